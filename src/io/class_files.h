#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "data/fiber_set.h"

namespace vardel {

// One file written by exportClassFiles.
struct ClassFile {
    int32_t classId = 0;
    std::string path;
    int fibers = 0;
};

// The file name (without folder and ending) of each class: its name, with
// every character a file name cannot hold ('/', '\\', control characters)
// and a leading dot made '_'; a name that two classes share gets " (2)",
// " (3)"... on the later ones, compared without case so that the files do
// not collide on a case-blind disk.
std::vector<std::string> classFileStems(const FiberSet& set, const std::vector<int32_t>& classIds);

// Writes the fibers of every class that has any as a tractography file of
// its own in `folder`, named after the class and ending in `extension`
// (".trk", ".tck" or ".trx"), with what their source file held for them.
// Fibers without a class are not written. Each file is written aside and
// put in place whole; the first that fails ends the export, and the
// message names it and the files already written. What the format cannot
// hold is named in `dropped` (once per kind).
Outcome exportClassFiles(const FiberSet& set, const std::string& folder, const std::string& extension,
                         std::vector<ClassFile>& written, std::vector<std::string>& dropped);

}  // namespace vardel
