#include <cstdio>
#include <string>

#include "analysis/distance_matrix.h"
#include "analysis/embedding.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/fiber_set.h"
#include "io/data_files.h"

namespace vardel::cli {

int runEmbed(const Args& args) {
    constexpr const char* kUsage = "usage: vardel-cli embed FIBERS -o OUT.mds [--dm IN.dm]";
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "o" && key != "dm") return fail("unknown option --" + key + "\n" + kUsage);
    if (parsed.positional.size() != 1 || !parsed.has("o")) return fail(kUsage);

    FiberSet set;
    if (Outcome o = loadFiberInput(set, parsed.positional[0]); !o.ok()) return fail(o.message);
    TerminalProgress progress("embedding");
    if (const auto dm = parsed.get("dm")) {
        // The file's table with its Mean derivation, as "Open DM" leaves it.
        if (Outcome o = readDistanceMatrixFile(*dm, set); !o.ok()) return fail(o.message);
    } else if (Outcome o = computeDistanceMatrix(set, DistanceMean, 0.0f, 0.0f, progress); !o.ok()) {
        return fail(o.message.empty() ? "the distance matrix was not computed" : o.message);
    }
    int elapsedMs = 0;
    if (Outcome o = computeEmbedding(set, clockSeed(), elapsedMs, progress); !o.ok())
        return fail(o.message.empty() ? "the embedding was not computed" : o.message);
    const std::string out = *parsed.get("o");
    if (Outcome o = writeEmbeddingFile(out, set.embedding); !o.ok()) return fail(o.message);
    std::printf("%s: %d points (MDS time %d ms)\n", out.c_str(), set.embeddingCount(), elapsedMs);
    return 0;
}

}  // namespace vardel::cli
