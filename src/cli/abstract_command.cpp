/*
 * Implements the abstract command. It checks the options, then loads a fiber set and its
 * embedding. It gets a Mean distance table, either from the --dm file or by computing it,
 * abstracts the lines and writes the configuration. When runsOnRepresentatives says the set should
 * run on representatives, a grouping is built first, and both the distance table and the
 * abstraction work on it. That path also turns skipped companion tables from an error into a note.
 */
#include <cstdio>
#include <string>

#include "analysis/distance_matrix.h"
#include "analysis/embedding.h"
#include "analysis/line_abstraction.h"
#include "analysis/representatives.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "cli/representative_choice.h"
#include "data/fiber_set.h"
#include "io/config_file.h"
#include "io/data_files.h"

namespace vardel::cli {
namespace {

const std::string kUsage =
    std::string("usage: vardel-cli abstract FIBERS --mds IN.mds -o OUT.conf [--dm IN.dm] ") + kRepresentativeUsage;

}  // namespace

// The steps a user takes in the program: read the fibers and their
// embedding, take the distances (Mean) from a file or compute them, abstract
// the lines and save the configuration with its companions.
int runAbstract(const Args& args) {
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "o" && key != "mds" && key != "dm" && !isRepresentativeOption(key))
            return fail("unknown option --" + key + "\n" + kUsage);
    // Exactly one fiber input, together with both -o and --mds, is required; anything else prints
    // the usage.
    if (parsed.positional.size() != 1 || !parsed.has("o") || !parsed.has("mds")) return fail(kUsage);
    RepresentativeChoice choice;
    if (const auto error = parseRepresentativeChoice(parsed, choice)) return fail(*error);
    // The two options conflict because the file holds distances for every fiber, while the
    // representative path computes its table on the representatives' set only.
    if (choice.limitGiven() && parsed.has("dm"))
        return fail("--dm gives the distances of every fiber; it does not go with --representatives-above");

    // One clock-based seed serves both the embedding read and the abstraction, so both steps of a
    // run share it.
    const uint32_t seed = clockSeed();
    FiberSet set;
    if (Outcome o = loadFiberInput(set, parsed.positional[0]); !o.ok()) return fail(o.message);
    if (Outcome o = readEmbeddingFile(*parsed.get("mds"), set, seed); !o.ok()) return fail(o.message);
    RepresentativeAnalysis reps;
    // Giving --dm forces the full-set path whatever the fiber count.
    const bool onRepresentatives = !parsed.has("dm") && runsOnRepresentatives(set.fiberCount(), choice.settings);
    if (onRepresentatives)
        if (Outcome o = groupFor(set, choice, reps); !o.ok()) return fail(o.message);
    if (const auto dm = parsed.get("dm")) {
        if (Outcome o = readDistanceMatrixFile(*dm, set); !o.ok()) return fail(o.message);
    } else {
        TerminalProgress progress("distance matrix");
        // The table is computed for reps.set on the representative path and for the set itself
        // otherwise; a failure with an empty message gets a generic text.
        if (Outcome o = computeDistanceMatrix(onRepresentatives ? reps.set : set, DistanceMean, 0.0f, 0.0f, progress);
            !o.ok())
            return fail(o.message.empty() ? "the distance matrix was not computed" : o.message);
    }

    // Taken before the abstraction, because afterwards set.fiberCount() is the number of lines,
    // and the summary prints both counts.
    const int fibers = set.fiberCount();
    int elapsedMs = 0;
    {
        TerminalProgress progress("abstract lines");
        const Outcome o = onRepresentatives ? abstractLines(set, reps, seed, elapsedMs, progress)
                                            : abstractLines(set, seed, elapsedMs, progress);
        if (!o.ok()) return fail(o.message.empty() ? "the lines were not abstracted" : o.message);
    }

    const std::string out = *parsed.get("o");
    const ConfigurationReport report = writeConfigurationFile(set, out);
    if (!report.outcome.ok()) return fail(report.outcome.message);
    // The original fibers' tables were never built on representatives: their
    // companions are written empty, which is said, not an error.
    if (!report.skipped.empty()) {
        // On the full-set path any skipped companion fails the command.
        if (!onRepresentatives) return fail(report.skippedMessage());
        std::fprintf(stderr, "note: %s\n", report.skippedMessage().c_str());
    }
    std::printf("%s: %d fibers abstracted to %d lines (embedding of the lines: %d ms)%s\n",
                configurationPaths(out).configPath.c_str(), fibers, set.fiberCount(), elapsedMs,
                ranOnText(onRepresentatives ? &reps : nullptr).c_str());
    return 0;
}

}  // namespace vardel::cli
