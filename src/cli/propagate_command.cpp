#include <cstdio>
#include <string>

#include "analysis/distance_matrix.h"
#include "analysis/label_propagation.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/dti_reader.h"
#include "io/data_files.h"

namespace vardel::cli {

// Spreads the classes of a result file (the seeds; -1 elsewhere) over the
// unlabelled fibers along the distance matrix.
int runPropagate(const Args& args) {
    constexpr const char* kUsage = "usage: vardel-cli propagate IN.data --labels SEEDS.res -o OUT.res [--dm IN.dm]";
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "o" && key != "labels" && key != "dm") return fail("unknown option --" + key + "\n" + kUsage);
    if (parsed.positional.size() != 1 || !parsed.has("o") || !parsed.has("labels")) return fail(kUsage);

    FiberSet set;
    if (Outcome o = loadDtiFile(set, parsed.positional[0]); !o.ok()) return fail(o.message);
    if (Outcome o = readLabels(*parsed.get("labels"), set); !o.ok()) return fail(o.message);
    TerminalProgress progress("distance matrix");
    if (const auto dm = parsed.get("dm")) {
        if (Outcome o = readDistanceMatrixFile(*dm, set); !o.ok()) return fail(o.message);
    } else if (Outcome o = computeDistanceMatrix(set, DistanceMean, 0.0f, 0.0f, progress); !o.ok()) {
        return fail(o.message.empty() ? "the distance matrix was not computed" : o.message);
    }
    if (Outcome o = propagateLabels(set); !o.ok()) return fail(o.message);

    int unlabelled = 0;
    for (const int32_t l : set.labels) unlabelled += l == -1;
    const std::string out = *parsed.get("o");
    if (Outcome o = writeResultFile(out, set); !o.ok()) return fail(o.message);
    std::printf("%s: %d fibers, %d classes, %d unreached\n", out.c_str(), set.fiberCount(), set.classCount,
                unlabelled);
    return 0;
}

}  // namespace vardel::cli
