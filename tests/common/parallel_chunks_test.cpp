#include "common/parallel_chunks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <vector>

#include "common/progress.h"

namespace vardel {
namespace {

// Answers from a list, then true; remembers what it was told.
class ScriptedProgress final : public Progress {
public:
    explicit ScriptedProgress(std::vector<bool> answers = {}) : answers_(std::move(answers)) {}
    bool update(double fraction) override {
        seen.push_back(fraction);
        if (calls_ < answers_.size()) return answers_[calls_++];
        return true;
    }
    std::vector<double> seen;

private:
    std::vector<bool> answers_;
    size_t calls_ = 0;
};

// Every item once, whatever the count, chunk and number of threads; the
// share reported rises to 1 on the calling thread.
TEST(ParallelChunks, CoversEveryItemOnceOnEveryThreadCount) {
    for (const size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{1000}, size_t{10001}})
        for (const size_t chunk : {size_t{1}, size_t{64}, size_t{4096}})
            for (const int workers : {1, 2, 5}) {
                SCOPED_TRACE(std::to_string(count) + " " + std::to_string(chunk) + " " + std::to_string(workers));
                std::vector<std::atomic<int>> hits(count);
                ScriptedProgress progress;
                ASSERT_TRUE(parallelChunks(count, chunk, workers, progress, [&](size_t begin, size_t end, int worker) {
                    ASSERT_LE(end - begin, chunk);
                    ASSERT_GE(worker, 0);
                    ASSERT_LT(worker, workers);
                    for (size_t i = begin; i < end; ++i) ++hits[i];
                }));
                for (size_t i = 0; i < count; ++i) ASSERT_EQ(hits[i].load(), 1) << i;
                ASSERT_FALSE(progress.seen.empty());
                EXPECT_EQ(progress.seen.front(), 0.0);
                if (count > 0 && workers == 1) {
                    EXPECT_EQ(progress.seen.back(), 1.0);
                }
            }
}

// A cancel stops the handing out of chunks; a body's exception stops it
// too and reaches the caller after every thread has stopped.
TEST(ParallelChunks, CancelAndFailureStopTheRun) {
    // One thread: only the calling thread hands out chunks, so the cancel
    // after its second chunk is seen at a known point. (With more, a fast
    // worker may finish everything before the caller asks again; the run
    // then rightly reports done.)
    std::atomic<size_t> done{0};
    ScriptedProgress cancelAfterTwo({true, true, false});
    EXPECT_FALSE(parallelChunks(100000, 10, 1, cancelAfterTwo, [&](size_t begin, size_t end, int) { done += end - begin; }));
    EXPECT_EQ(done.load(), size_t{20});

    ScriptedProgress refused({false});
    done = 0;
    EXPECT_FALSE(parallelChunks(100, 10, 2, refused, [&](size_t begin, size_t end, int) { done += end - begin; }));
    EXPECT_EQ(done.load(), 0u);

    NoProgress quiet;
    std::atomic<int> running{0};
    EXPECT_THROW(parallelChunks(100000, 10, 2, quiet,
                                [&](size_t begin, size_t, int) {
                                    ++running;
                                    if (begin == 500) throw std::bad_alloc();
                                    --running;
                                }),
                 std::bad_alloc);
    EXPECT_EQ(running.load(), 1);  // only the failed body did not finish
}

}  // namespace
}  // namespace vardel
