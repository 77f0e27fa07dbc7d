#include <cstdio>
#include <string>

#include "analysis/distance_matrix.h"
#include "analysis/embedding.h"
#include "analysis/representatives.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "cli/representative_choice.h"
#include "data/fiber_set.h"
#include "io/data_files.h"

namespace vardel::cli {

int runEmbed(const Args& args) {
    const std::string kUsage = std::string("usage: vardel-cli embed FIBERS -o OUT.mds [--dm IN.dm] ") +
                               kRepresentativeUsage;
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "o" && key != "dm" && !isRepresentativeOption(key))
            return fail("unknown option --" + key + "\n" + kUsage);
    if (parsed.positional.size() != 1 || !parsed.has("o")) return fail(kUsage);
    RepresentativeChoice choice;
    if (const auto error = parseRepresentativeChoice(parsed, choice)) return fail(*error);
    if (choice.limitGiven() && parsed.has("dm"))
        return fail("--dm gives the distances of every fiber; it does not go with --representatives-above");

    FiberSet set;
    if (Outcome o = loadFiberInput(set, parsed.positional[0]); !o.ok()) return fail(o.message);
    RepresentativeAnalysis reps;
    const bool onRepresentatives = !parsed.has("dm") && runsOnRepresentatives(set.fiberCount(), choice.settings);
    if (onRepresentatives)
        if (Outcome o = groupFor(set, choice, reps); !o.ok()) return fail(o.message);
    TerminalProgress progress("embedding");
    if (const auto dm = parsed.get("dm")) {
        // The file's table with its Mean derivation, as "Open DM" leaves it.
        if (Outcome o = readDistanceMatrixFile(*dm, set); !o.ok()) return fail(o.message);
    } else if (Outcome o = computeDistanceMatrix(onRepresentatives ? reps.set : set, DistanceMean, 0.0f, 0.0f, progress);
               !o.ok()) {
        return fail(o.message.empty() ? "the distance matrix was not computed" : o.message);
    }
    int elapsedMs = 0;
    const Outcome embedded = onRepresentatives ? computeEmbedding(set, reps, clockSeed(), elapsedMs, progress)
                                               : computeEmbedding(set, clockSeed(), elapsedMs, progress);
    if (!embedded.ok()) return fail(embedded.message.empty() ? "the embedding was not computed" : embedded.message);
    const std::string out = *parsed.get("o");
    if (Outcome o = writeEmbeddingFile(out, set.embedding); !o.ok()) return fail(o.message);
    std::printf("%s: %d points (MDS time %d ms)%s\n", out.c_str(), set.embeddingCount(), elapsedMs,
                ranOnText(onRepresentatives ? &reps : nullptr).c_str());
    return 0;
}

}  // namespace vardel::cli
