/*
 * Joins MPI only when the environment shows an MPI launcher; otherwise every job runs in this
 * process, in dealing order. Under MPI, process 0 deals. Workers announce themselves with an empty
 * result message, receive one job index at a time, and send the index back together with the
 * result bytes, so each result lands by its job index in whatever order jobs finish. Process 0
 * also runs jobs on a separate thread that makes no MPI calls, keeping to the funneled threading
 * level it asks for.
 */
#include "cli/cohort_ranks.h"

#include <cstdlib>
#include <string>

#ifdef VARDEL_WITH_MPI
#include <mpi.h>

#include <chrono>
#include <future>
#include <thread>
#endif

namespace vardel::cli {
namespace {

int environmentNumber(const char* name) {
    const char* v = std::getenv(name);
    // Gives 0 for an unset variable and, through atoi, for text that does not start with a number;
    // either way it reads as no count.
    return v ? std::atoi(v) : 0;
}

bool startedByMpiLauncher() {
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
        if (std::getenv(name)) return true;
    return false;
}

// How many processes the launcher started, as it tells them.
int launchedProcesses() {
    // The first variable holding a nonzero number wins. With none, 0 comes back and the
    // constructor raises no problem.
    if (const int n = environmentNumber("OMPI_COMM_WORLD_SIZE")) return n;
    if (const int n = environmentNumber("PMI_SIZE")) return n;
    return environmentNumber("SLURM_STEP_NUM_TASKS");
}

#ifdef VARDEL_WITH_MPI
constexpr int kResultTag = 1;  // worker -> 0: empty (ready) or "job\nbytes"
constexpr int kJobTag = 2;     // 0 -> worker: the job's index
constexpr int kStopTag = 3;    // 0 -> worker: no more jobs

void sendJob(int worker, size_t job) {
    unsigned long index = job;
    MPI_Send(&index, 1, MPI_UNSIGNED_LONG, worker, kJobTag, MPI_COMM_WORLD);
}

void sendStop(int worker) { MPI_Send(nullptr, 0, MPI_CHAR, worker, kStopTag, MPI_COMM_WORLD); }

// The size comes from the earlier probe's status, so the buffer fits the waiting message before it
// is received.
std::string receiveBytes(int source, int tag, MPI_Status& status) {
    int count = 0;
    MPI_Get_count(&status, MPI_CHAR, &count);
    std::string bytes(static_cast<size_t>(count), '\0');
    MPI_Recv(bytes.data(), count, MPI_CHAR, source, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    return bytes;
}

void dealAsRankZero(int size, const std::vector<size_t>& order, const std::function<std::string(size_t)>& run,
                    std::vector<std::string>& results) {
    size_t next = 0;
    int working = size - 1;  // workers not yet stopped
    std::future<std::string> local;
    size_t localJob = 0;
    // Runs while any worker still waits for a stop, the local job is running or jobs remain.
    // Example: with 3 processes and 1 job, process 0 takes the job locally and both workers' ready
    // messages are answered with stops.
    while (working > 0 || local.valid() || next < order.size()) {
        // This process runs jobs too, on a thread of its own that calls no MPI.
        if (!local.valid() && next < order.size()) {
            localJob = order[next++];
            local = std::async(std::launch::async, run, localJob);
        }
        if (local.valid() && local.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            results[localJob] = local.get();
            // Looping straight back lets the freed local thread take the next job before any
            // message is handled.
            continue;
        }
        int waiting = 0;
        MPI_Status status;
        MPI_Iprobe(MPI_ANY_SOURCE, kResultTag, MPI_COMM_WORLD, &waiting, &status);
        if (!waiting) {
            // Polled rather than blocked on, to leave the cores to the work.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        const int worker = status.MPI_SOURCE;
        const std::string bytes = receiveBytes(worker, kResultTag, status);
        // A ready message is empty and stores nothing. A reply's index is checked against
        // `results` before it is used.
        if (const size_t newline = bytes.find('\n'); !bytes.empty() && newline != std::string::npos) {
            const size_t job = std::stoul(bytes.substr(0, newline));
            if (job < results.size()) results[job] = bytes.substr(newline + 1);
        }
        // The worker that just answered is free, so it gets the next job, or a stop once the list
        // is exhausted, which removes it from `working`.
        if (next < order.size()) {
            sendJob(worker, order[next++]);
        } else {
            sendStop(worker);
            --working;
        }
    }
}

void dealAsWorker(const std::function<std::string(size_t)>& run) {
    // This empty message is the first ready signal; after it, each reply also serves as the
    // request for more work.
    MPI_Send(nullptr, 0, MPI_CHAR, 0, kResultTag, MPI_COMM_WORLD);
    while (true) {
        MPI_Status status;
        // Probes first because the tag decides which receive follows: a stop carries no data and a
        // job carries one index.
        MPI_Probe(0, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
        if (status.MPI_TAG == kStopTag) {
            MPI_Recv(nullptr, 0, MPI_CHAR, 0, kStopTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            return;
        }
        unsigned long job = 0;
        MPI_Recv(&job, 1, MPI_UNSIGNED_LONG, 0, kJobTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        const std::string reply = std::to_string(job) + '\n' + run(static_cast<size_t>(job));
        MPI_Send(reply.data(), static_cast<int>(reply.size()), MPI_CHAR, 0, kResultTag, MPI_COMM_WORLD);
    }
}
#endif

}  // namespace

CohortRanks::CohortRanks() {
#ifdef VARDEL_WITH_MPI
    if (startedByMpiLauncher()) {
        int provided = 0;
        MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided);
        joined_ = true;
        MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
        MPI_Comm_size(MPI_COMM_WORLD, &size_);
    }
#endif
    const int launched = launchedProcesses();
    // size_ stays 1 when no MPI run was joined, so several launched processes that each see
    // themselves alone are stopped.
    if (launched > 1 && size_ == 1) {
#ifdef VARDEL_WITH_MPI
        problem_ = "the launcher started " + std::to_string(launched) +
                   " processes that do not form one MPI run (with srun: --mpi=pmix), so each would run the whole "
                   "cohort";
#else
        problem_ = "the launcher started " + std::to_string(launched) +
                   " processes, but this vardel-cli was built without MPI, so each would run the whole cohort";
#endif
    }
}

CohortRanks::~CohortRanks() {
#ifdef VARDEL_WITH_MPI
    if (joined_) MPI_Finalize();
#endif
}

bool CohortRanks::allAgree(bool ok) {
#ifdef VARDEL_WITH_MPI
    if (joined_) {
        int mine = ok ? 1 : 0, all = 0;
        // The minimum of 1s and 0s: with verdicts 1, 1 and 0, every process gets 0.
        MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
        return all == 1;
    }
#endif
    return ok;
}

void CohortRanks::deal(const std::vector<size_t>& order, const std::function<std::string(size_t)>& run,
                       std::vector<std::string>& results) {
#ifdef VARDEL_WITH_MPI
    // An MPI run of one process takes the plain loop below, as does any process that did not join.
    if (joined_ && size_ > 1) {
        if (rank_ == 0)
            dealAsRankZero(size_, order, run, results);
        else
            dealAsWorker(run);
        return;
    }
#endif
    for (const size_t job : order) results[job] = run(job);
}

int CohortRanks::shareFromRankZero(int value) {
#ifdef VARDEL_WITH_MPI
    if (joined_) MPI_Bcast(&value, 1, MPI_INT, 0, MPI_COMM_WORLD);
#endif
    return value;
}

}  // namespace vardel::cli
