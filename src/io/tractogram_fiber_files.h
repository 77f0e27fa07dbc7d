#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "common/progress.h"
#include "data/fiber_set.h"
#include "data/tensor_field.h"

namespace vardel {

// A tensor image to sample at the fibers' points, and the order of its
// six volumes.
struct TensorImageChoice {
    std::string path;
    TensorOrder order = TensorOrder::Fsl;
};

// Reads a tractography file (.trk, .tck, .trx) and, when given, a tensor
// image; makes the fibers and installs them in `set` with the after-load
// sequence. On failure or cancellation `set` is left exactly as it was.
// `warnings` receives what the reader assumed or left out and how many
// points had no tensor. Progress: the reading as the first fifth, then the
// fibers as they are made.
Outcome loadTractogramFile(FiberSet& set, const std::string& path, const std::optional<TensorImageChoice>& tensors,
                           std::vector<std::string>& warnings,
                           const std::function<void(FiberSet&)>& initIllumination = {}, Progress* progress = nullptr);

// Writes the chosen fibers of `set` (indices that name fibers) as a
// tractography file by the path's ending, with what their source file
// held for them (tractogramFromFibers). What the format cannot hold is
// left out and named in `dropped`.
Outcome writeFibersAsTractogram(const std::string& path, const FiberSet& set, const std::vector<int>& chosen,
                                std::vector<std::string>& dropped);

// "<path> holds no <what>; they were not written." for each item.
std::string droppedMessage(const std::string& path, const std::vector<std::string>& dropped);

}  // namespace vardel
