// Recovery files (NAME.classes.json) that a session keeps while its classes
// are unsaved. An accepted file must hold what the reader promises (colours
// in 0..1, finite boxes of some size, labels -1 or below the class count)
// and must come back unchanged through the writer and the reader.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "io/data_files.h"
#include "io/recovery_file.h"

using namespace vardel;

namespace {

bool sameRecord(const RecoveryRecord& a, const RecoveryRecord& b) {
    if (a.dataPath != b.dataPath || a.dataSize != b.dataSize || a.furtherDataFiles != b.furtherDataFiles ||
        a.savedAt != b.savedAt ||
        a.work.classCount != b.work.classCount || a.work.labels != b.work.labels ||
        a.work.boxes.size() != b.work.boxes.size())
        return false;
    if (std::memcmp(a.work.classColours.data(), b.work.classColours.data(), sizeof a.work.classColours) != 0)
        return false;
    for (size_t k = 0; k < a.work.boxes.size(); ++k) {
        const BoxGeometry& x = a.work.boxes[k];
        const BoxGeometry& y = b.work.boxes[k];
        if (std::memcmp(&x.centre, &y.centre, sizeof x.centre) != 0 || x.halfSize != y.halfSize ||
            x.colour != y.colour)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RecoveryRecord record;
    record.dataPath = "untouched";
    if (!readRecoveryFile(fuzz::inputPath(data, size), record).ok()) {
        fuzz::require(record.dataPath == "untouched" && record.work.labels.empty(),
                      "a refused file leaves the record as it was");
        return 0;
    }
    const HandMadeWork& w = record.work;
    fuzz::require(w.classCount >= 0 && w.classCount < kMaxClassCount, "a class count below the limit");
    for (const int32_t label : w.labels) fuzz::require(label >= -1 && label < w.classCount, "labels below the class count");
    for (const Rgb& c : w.classColours)
        for (const float v : c) fuzz::require(v >= 0.0f && v <= 1.0f, "class colours in 0..1");
    for (const BoxGeometry& b : w.boxes) {
        fuzz::require(std::isfinite(b.centre.x) && std::isfinite(b.centre.y) && std::isfinite(b.centre.z),
                      "finite box centres");
        fuzz::require(std::isfinite(b.halfSize) && b.halfSize > 0.0f, "boxes of some size");
        for (const float v : b.colour) fuzz::require(v >= 0.0f && v <= 1.0f, "box colours in 0..1");
    }
    fuzz::require(!record.dataPath.empty(), "a data file");

    const std::string again = fuzz::scratchFolder() + "again.classes.json";
    fuzz::require(writeRecoveryFile(again, record).ok(), "an accepted record can be written");
    RecoveryRecord back;
    fuzz::require(readRecoveryFile(again, back).ok(), "a written record can be read");
    fuzz::require(sameRecord(record, back), "a record comes back unchanged");
    return 0;
}
