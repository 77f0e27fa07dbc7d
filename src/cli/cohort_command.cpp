/*
 * Runs the cohort subcommand. It checks the options and builds CohortOptions. Then every process
 * reads the subject list and the labelled atlas, and the run starts only when all processes agree
 * they could. Subjects are dealt through CohortRanks in dealingOrder's order; each is run by
 * runCohortSubject and comes back as encoded bytes. Process 0 alone decodes the results, prints a
 * line per subject, writes cohort.csv and picks the exit status, which is then broadcast so that
 * every process returns it.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "analysis/tract_profile.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "cli/cohort_ranks.h"
#include "cli/cohort_run.h"
#include "cli/cohort_subjects.h"
#include "data/fiber_set.h"

namespace vardel::cli {
namespace {

constexpr const char* kUsage =
    "usage: vardel-cli cohort SUBJECTS.tsv --atlas ATLAS --atlas-labels ATLAS.res -o OUTDIR [--auto-align "
    "[--single-start]] [--reject MM] [--dense-up-to N] [--image-column COL] [--profile [--nodes N]] [--threads N]   (--help: details)";

constexpr const char* kHelp =
    "Classifies every subject of a study with the classes of one atlas, as `vardel-cli atlas` does for one.\n"
    "Run as it is, the subjects go one after another; started by mpirun or srun (vardel-cli built with MPI),\n"
    "they are dealt to the processes, largest fiber file first, each to the next free process.\n"
    "\n"
    "  SUBJECTS.tsv    one subject per line: id<TAB>fiber file[<TAB>scalar image]; paths relative to the\n"
    "                  list's folder; blank lines and lines starting with # are skipped; a first line\n"
    "                  starting with id, subject or participant_id is a header. An id is letters, digits,\n"
    "                  '.', '_', '-' and '+', not starting with '.'\n"
    "  --image-column COL  the column of the scalar image (a number from 3, or a header name); default the\n"
    "                  third column where a line has one\n"
    "  --auto-align [--single-start], --reject MM  as for `vardel-cli atlas`\n"
    "  --dense-up-to N up to N fibers a subject's classes spread over the full table of its fibers and the\n"
    "                  prototypes, above each fiber takes the class of its nearest prototype (default 5000;\n"
    "                  fixed, so that the result never depends on the memory a process finds free)\n"
    "  --profile       along-tract profiles of each class (`vardel-cli profile`) of the image, or without\n"
    "                  one of the FA the fibers keep; --nodes N nodes (default 100)\n"
    "  --threads N     threads per process (default: one per core)\n"
    "\n"
    "Writes per subject OUTDIR/ID.res (the classes), OUTDIR/ID.json (the alignment found, the mean distance\n"
    "after it, fibers per class, rejected and unlabelled fibers, seconds) and with --profile\n"
    "OUTDIR/ID_profile.csv; at the end OUTDIR/cohort.csv, columns\n"
    "subject,class,name,fibers,mean_length,mean_fa[,profile_mean],error: a row per subject and atlas class\n"
    "and one (class -1) for the subject's unlabelled fibers; a subject that failed has one row, its reason in\n"
    "error. mean_length in the fibers' units, mean_fa over the fibers' own FA (empty when they keep none),\n"
    "profile_mean the mean over the nodes of the class's profile. The .res files and cohort.csv depend\n"
    "only on the inputs, not on the number of processes; seconds appear only in the .json files.\n"
    "A subject that fails (a bad line, an unreadable file) does not stop the others.\n"
    "Exit status: the number of subjects that failed (at most 100); 101 when the cohort cannot start.\n";

// Keeps the failure count below kCannotStart: 250 failed subjects still exit with 100, so 101 only
// ever means the cohort never began.
constexpr int kMaxFailureStatus = 100;
constexpr int kCannotStart = 101;

int cannotStart(const std::string& message) {
    fail(message);
    return kCannotStart;
}

}  // namespace

int runCohort(const Args& args) {
    // No option takes several values here. Only these four flags take none, so every other option
    // consumes the next token.
    const ParsedArgs parsed = parseArgs(args, {"auto-align", "single-start", "profile", "help"});
    if (parsed.error) return cannotStart(*parsed.error);
    if (parsed.has("help")) {
        std::printf("%s\n\n%s", kUsage, kHelp);
        return 0;
    }
    // This check runs before CohortRanks is made, so a usage error returns before any MPI run is
    // joined. Every process parses the same arguments, so all of them stop alike.
    for (const auto& [key, value] : parsed.options)
        if (key != "o" && key != "atlas" && key != "atlas-labels" && key != "auto-align" && key != "single-start" && key != "reject" &&
            key != "dense-up-to" && key != "image-column" && key != "profile" && key != "nodes" && key != "threads")
            return cannotStart("unknown option --" + key + "\n" + kUsage);
    if (parsed.positional.size() != 1 || !parsed.has("o") || !parsed.has("atlas") || !parsed.has("atlas-labels"))
        return cannotStart(kUsage);
    if (parsed.has("single-start") && !parsed.has("auto-align"))
        return cannotStart("--single-start goes with --auto-align");

    CohortOptions options;
    options.outDir = *parsed.get("o");
    options.atlas.autoAlign = parsed.has("auto-align");
    options.atlas.singleStart = parsed.has("single-start");
    options.profile = parsed.has("profile");
    // A parse with neither an error nor a value is refused too, so --reject always sets a
    // distance.
    if (const auto text = parsed.get("reject")) {
        const RejectParse r = parseRejectDistance(*text);
        if (r.error) return cannotStart(*r.error);
        if (!r.value) return cannotStart("--reject needs a distance in millimetres >= 0");
        options.atlas.transfer.rejectBeyond = r.value;
    }
    // 5000 applies unless --dense-up-to gives another whole number >= 0; 0 is accepted.
    options.atlas.transfer.denseUpTo = 5000;
    if (const auto text = parsed.get("dense-up-to")) {
        const auto v = parseInt(*text);
        if (!v || *v < 0) return cannotStart("--dense-up-to needs a whole number >= 0, not '" + *text + "'");
        options.atlas.transfer.denseUpTo = *v;
    }
    if (const auto text = parsed.get("nodes")) {
        // --nodes without --profile is refused rather than ignored, and its value must lie in
        // 2..kMaxProfileNodes.
        if (!options.profile) return cannotStart("--nodes belongs to --profile");
        const auto n = parseInt(*text);
        if (!n || *n < 2 || *n > kMaxProfileNodes)
            return cannotStart("--nodes takes a whole number from 2 to " + std::to_string(kMaxProfileNodes) +
                               ", not " + *text);
        options.nodes = *n;
    }
    if (const auto text = parsed.get("threads")) {
        const auto n = parseInt(*text);
        if (!n || *n < 1) return cannotStart("--threads takes a whole number from 1, not " + *text);
        options.atlas.threads = *n;
    }

    // The MPI run is joined here when a launcher started this process. From this point every
    // process must reach the same calls, because allAgree, deal and shareFromRankZero all wait on
    // one another.
    CohortRanks ranks;
    if (ranks.problem()) return cannotStart(*ranks.problem());
    const bool rankZero = ranks.rank() == 0;
    // The rank is kept in the options so that each subject's .json names the process that ran it.
    options.process = ranks.rank();

    // Every process reads the list and the atlas itself; none starts unless
    // all could.
    std::string problem;
    std::vector<CohortEntry> entries;
    FiberSet atlas;
    // Stops at the first failure: the list must read, the atlas must read, its labels must read,
    // and it must hold at least one fiber.
    if (Outcome o = readCohortList(parsed.positional[0], parsed.get("image-column").value_or(""), entries); !o.ok())
        problem = o.message;
    else if (Outcome a = loadFiberInput(atlas, *parsed.get("atlas")); !a.ok())
        problem = a.message;
    else if (Outcome l = readLabels(*parsed.get("atlas-labels"), atlas); !l.ok())
        problem = l.message;
    else if (atlas.fiberCount() == 0)
        problem = *parsed.get("atlas") + " holds no fibers";
    if (problem.empty()) {
        std::error_code ec;
        // The error code keeps create_directories from throwing. Success is judged by
        // is_directory, so a folder that already exists passes.
        std::filesystem::create_directories(options.outDir, ec);
        if (!std::filesystem::is_directory(options.outDir))
            problem = "Cannot create the folder " + options.outDir + (ec ? ": " + ec.message() : "");
    }
    // Each process passes only its own verdict. A process that read everything but sees another
    // fail prints the generic message, so the real reason appears only from the processes that hit
    // it.
    if (!ranks.allAgree(problem.empty())) {
        if (!problem.empty()) return cannotStart(problem);
        return cannotStart("another process of the run could not start");
    }

    // deal requires `run` not to throw, so running out of memory becomes a failed subject that is
    // carried back like any other result.
    const auto run = [&](size_t k) {
        try {
            return encodeSubjectOutcome(runCohortSubject(entries[k], atlas, options));
        } catch (const std::bad_alloc&) {
            return encodeSubjectOutcome(failedSubject(entries[k], "not enough memory", options.profile));
        }
    };
    // Results are indexed by entry, not by dealing order, so rows return to list order whichever
    // process ran them; entries never dealt keep an empty string.
    std::vector<std::string> results(entries.size());
    const std::vector<size_t> order = dealingOrder(entries);
    // order.size() counts only the dealt subjects; lines that failed to parse are left out of this
    // count.
    if (rankZero)
        std::printf("cohort: %zu subjects on %d process%s\n", order.size(), ranks.size(), ranks.size() > 1 ? "es" : "");
    ranks.deal(order, run, results);

    int status = 0;
    if (rankZero) {
        int failed = 0;
        std::vector<SubjectOutcome> outcomes(entries.size());
        for (size_t k = 0; k < entries.size(); ++k) {
            SubjectOutcome& o = outcomes[k];
            // Lines with a parse error were never dealt and keep their own reason. An empty or
            // undecodable result becomes "no result came back".
            if (entries[k].error || results[k].empty() || !decodeSubjectOutcome(results[k], o))
                o = failedSubject(entries[k], entries[k].error.value_or("no result came back"), options.profile);
            // A line without an id is named by its line number in the list.
            const std::string name = entries[k].id.empty() ? "line " + std::to_string(entries[k].line) : entries[k].id;
            if (o.ok) {
                std::printf("%s: %s\n", name.c_str(), o.message.c_str());
            } else {
                ++failed;
                std::printf("%s: FAILED: %s\n", name.c_str(), o.message.c_str());
                // Failures go to standard output, with the other subject lines, and also to
                // standard error.
                std::fprintf(stderr, "error: %s: %s\n", name.c_str(), o.message.c_str());
            }
        }
        if (Outcome w = writeCohortCsv(options.outDir, options.profile, outcomes); !w.ok()) {
            fail(w.message);
            // Without cohort.csv the run counts as not started, whatever the subject count.
            status = kCannotStart;
        } else {
            std::printf("cohort: %zu subjects, %d failed; %s written\n", entries.size(), failed,
                        (std::filesystem::path(options.outDir) / "cohort.csv").string().c_str());
            status = std::min(failed, kMaxFailureStatus);
        }
    }
    // This process's output is written out before the final broadcast and before the MPI shutdown
    // in CohortRanks's destructor.
    std::fflush(stdout);
    // Every process ends with the same status, so that the launcher passes it on.
    return ranks.shareFromRankZero(status);
}

}  // namespace vardel::cli
