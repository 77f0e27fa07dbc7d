#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/atlas_run.h"
#include "cli/cohort_subjects.h"
#include "common/outcome.h"

namespace vardel {
struct FiberSet;
}

namespace vardel::cli {

struct CohortOptions {
    AtlasRunOptions atlas;
    bool profile = false;
    int nodes = 100;
    std::string outDir;
    int process = 0;  // the MPI rank that runs the subjects, for the .json
};

// What the summary needs of one subject, whichever process ran it.
struct SubjectOutcome {
    bool ok = false;
    std::string rows;     // its lines of cohort.csv
    std::string message;  // a line for the summary: what was found, or why it failed
};

// The first line of cohort.csv.
std::string cohortCsvHeader(bool profile);

// Runs one subject: reads its fibers, transfers the classes of a copy of
// `atlas` (moved as the options ask), profiles its classes when asked, and
// only when all of that worked writes OUTDIR/ID.res, OUTDIR/ID_profile.csv
// and OUTDIR/ID.json (that last), each put in place whole. Its rows of
// cohort.csv: one per class of the atlas and one for the unlabelled fibers
// (fibers, mean length, mean FA, mean of the profile); a failed subject has
// one row with the reason. The rows depend only on the inputs, never on the
// process or the moment that ran them.
SubjectOutcome runCohortSubject(const CohortEntry& entry, const FiberSet& atlas, const CohortOptions& options);

// The outcome of a subject that could not be run, with `reason`.
SubjectOutcome failedSubject(const CohortEntry& entry, const std::string& reason, bool profile);

// The indices of the entries that can run (no error), largest fiber file
// first; equal sizes (and unreadable ones, as 0) in list order.
std::vector<size_t> dealingOrder(const std::vector<CohortEntry>& entries);

// One outcome as bytes to send between processes, and back; decoding fails
// on bytes that no encoding made.
std::string encodeSubjectOutcome(const SubjectOutcome& outcome);
bool decodeSubjectOutcome(const std::string& bytes, SubjectOutcome& outcome);

// OUTDIR/cohort.csv: the header and every outcome's rows in list order.
Outcome writeCohortCsv(const std::string& outDir, bool profile, const std::vector<SubjectOutcome>& outcomes);

}  // namespace vardel::cli
