#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "selection/unsaved_work.h"

namespace vardel {

// The unsaved hand-made work of a session, kept aside while it runs so that
// it survives a crash: the data file the labels belong to (its path and its
// size when it was read) and the files whose fibers followed its fibers in
// the set, when the work was written, and the work.
struct RecoveryRecord {
    std::string dataPath;
    uint64_t dataSize = 0;
    std::vector<SourceFile> furtherDataFiles;
    int64_t savedAt = 0;  // seconds since 1970-01-01 UTC
    HandMadeWork work;
};

// Larger recovery files are refused unread: at a few bytes per label this
// holds the labels of well over fifty million fibers.
inline constexpr uint64_t kMaxRecoveryFileSize = uint64_t{512} << 20;
// More boxes than anyone places by hand.
inline constexpr size_t kMaxRecoveryBoxes = 4096;
// More files than anyone opens as one set.
inline constexpr size_t kMaxRecoveryDataFiles = 4096;

// A JSON document: {"format": "Vardel recovery", "version": 1, "dataFile",
// "dataSize", "furtherDataFiles" ([{"file", "size"}], only when there are
// any: files without it read as one data file), "savedAt", "classCount", "classColours" (92 [r, g, b]),
// "boxes" ([{"centre", "halfSize", "colour"}]), "labels"}. The labels are
// one string of decimal numbers separated by spaces, so that a large set
// costs one string to parse rather than one JSON value per fiber. Floats are
// written in their shortest exact form and read back unchanged.
std::string formatRecoveryRecord(const RecoveryRecord& record);

// Writes the record to `path` atomically: a crash at any moment leaves
// either the previous file or the new one whole.
Outcome writeRecoveryFile(const std::string& path, const RecoveryRecord& record);

// Reads a recovery file into `record`, changed only on success. Refuses
// anything but a regular file of at most kMaxRecoveryFileSize bytes, another
// format or version, colours outside 0..1, non-finite numbers, boxes with no
// size, a class count not below kMaxClassCount and labels other than -1 or
// below the class count.
Outcome readRecoveryFile(const std::string& path, RecoveryRecord& record);

}  // namespace vardel
