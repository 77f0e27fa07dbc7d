#pragma once

#include <cstddef>
#include <functional>

namespace vardel {

class Progress;

// The threads parallelChunks runs on: one per hardware thread for 0.
int chunkWorkers(int threads = 0);

// Runs body(begin, end, worker) over [0, count) in chunks of `chunk` items,
// on `workers` threads (from chunkWorkers), the calling thread among them
// as worker 0. Between its own chunks the calling thread reports the share
// done and asks whether to cancel, so a progress display is only ever
// touched from it. An exception thrown by a body (std::bad_alloc) stops the
// handing out of chunks and is thrown again here once all threads have
// stopped. Returns false when cancelled; chunks already started finish.
bool parallelChunks(std::size_t count, std::size_t chunk, int workers, Progress& progress,
                    const std::function<void(std::size_t begin, std::size_t end, int worker)>& body);

}  // namespace vardel
