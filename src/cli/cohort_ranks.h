#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vardel::cli {

// The processes that run one cohort together: the MPI run the process was
// started in (by mpirun or a scheduler's launcher such as srun), or this
// process alone. The only place that calls MPI; without MPI at build time
// every process is alone.
class CohortRanks {
public:
    // Joins the MPI run only when an MPI launcher started the process, so a
    // plain vardel-cli never starts MPI.
    CohortRanks();
    ~CohortRanks();
    CohortRanks(const CohortRanks&) = delete;
    CohortRanks& operator=(const CohortRanks&) = delete;

    int rank() const { return rank_; }
    int size() const { return size_; }
    // Set when the launcher started several processes that do not form one
    // MPI run: each would run the whole cohort, so none may start.
    const std::optional<std::string>& problem() const { return problem_; }

    // Whether `ok` holds on every process; every process must ask.
    bool allAgree(bool ok);

    // Runs jobs (the indices in `order`, dealt in that order to whichever
    // process is free next; process 0 deals and runs jobs too). On process
    // 0, results[job] holds the bytes run(job) returned for every job of
    // `order`; elsewhere `results` is left alone. `run` must not throw.
    void deal(const std::vector<size_t>& order, const std::function<std::string(size_t)>& run,
              std::vector<std::string>& results);

    // Process 0's `value`, on every process.
    int shareFromRankZero(int value);

private:
    int rank_ = 0;
    int size_ = 1;
    bool joined_ = false;
    std::optional<std::string> problem_;
};

}  // namespace vardel::cli
