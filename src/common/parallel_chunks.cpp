#include "common/parallel_chunks.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "common/progress.h"

namespace vardel {

int chunkWorkers(int threads) {
    return threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

bool parallelChunks(std::size_t count, std::size_t chunk, int workers, Progress& progress,
                    const std::function<void(std::size_t begin, std::size_t end, int worker)>& body) {
    chunk = std::max<std::size_t>(chunk, 1);
    std::atomic<std::size_t> next{0}, done{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    // Takes chunks until none is left or the run stops.
    const auto work = [&](int worker, bool reports) {
        for (;;) {
            if (stop.load(std::memory_order_relaxed)) return;
            const std::size_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
            if (begin >= count) return;
            const std::size_t end = std::min(count, begin + chunk);
            try {
                body(begin, end, worker);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure) failure = std::current_exception();
                stop.store(true);
                return;
            }
            done.fetch_add(end - begin, std::memory_order_relaxed);
            if (reports && !progress.update(static_cast<double>(done.load()) / static_cast<double>(count)))
                stop.store(true);
        }
    };
    bool cancelled = !progress.update(0.0);
    if (!cancelled && count > 0) {
        std::vector<std::thread> threads;
        for (int w = 1; w < std::max(workers, 1) && static_cast<std::size_t>(w) * chunk < count; ++w)
            threads.emplace_back(work, w, false);
        work(0, true);
        for (std::thread& t : threads) t.join();
        if (failure) std::rethrow_exception(failure);
        cancelled = stop.load();
    }
    return !cancelled;
}

}  // namespace vardel
