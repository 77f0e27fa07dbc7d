#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "common/progress.h"
#include "data/fiber_set.h"
#include "io/tractogram_fiber_files.h"

namespace vardel {

// The name a file gives the class of its fibers: its file name without the
// folder and without the ending ("AF_L" for "/data/AF_L.trk", "b" for
// "b.nii.gz").
std::string classNameOfFile(const std::string& path);

// Reads fiber files (DTI fiber text .data, or tractography .trk, .tck,
// .trx, by their endings, every tractogram sampled in `tensors` when given)
// and puts their fibers into `set`, in file order, each file one class
// named after it (classNameOfFile) with the next class id. With `append`
// the fibers follow those already in `set`, whose labels and class names
// stay; a set without classes then first makes its own fibers one class,
// named after `appendedTo` (the file they came from) when one is given.
// Without `append` the files replace the set. The joined fibers are a new
// fiber list (the after-load sequence runs on them); the first tractogram's
// space is kept for writing them back. Nothing changes in `set` unless
// every file was read: the message of a failure names the file.
Outcome loadFiberFilesAsClasses(FiberSet& set, const std::vector<std::string>& paths, bool append,
                                const std::string& appendedTo, const std::optional<TensorImageChoice>& tensors,
                                std::vector<std::string>& warnings,
                                const std::function<void(FiberSet&)>& initIllumination = {},
                                Progress* progress = nullptr);

}  // namespace vardel
