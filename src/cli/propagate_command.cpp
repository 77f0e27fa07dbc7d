/*
 * Runs the propagate subcommand. After checking the options, it loads the fibers and the seed
 * labels, then spreads the seed classes by one of three routes. The first runs over a
 * representatives' distance matrix, when --representatives-above is given and
 * runsOnRepresentatives agrees. The second runs over a neighbour graph, when useGraph picks one.
 * The third runs over the full distance matrix, read from --dm or computed. The result file is
 * then written, and the command prints the fiber count, the class count and the fibers still at
 * -1, together with a description of the route taken.
 */
#include <cstdio>
#include <string>

#include "analysis/distance_matrix.h"
#include "analysis/label_propagation.h"
#include "analysis/representatives.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "cli/graph_choice.h"
#include "cli/representative_choice.h"
#include "data/fiber_set.h"
#include "io/data_files.h"

namespace vardel::cli {

// Spreads the classes of a result file (the seeds; -1 elsewhere) over the
// unlabelled fibers along the distance matrix or the neighbour graph.
int runPropagate(const Args& args) {
    // The usage text is built at run time because it joins in the shared graph and representative
    // usage pieces.
    const std::string kUsage = std::string("usage: vardel-cli propagate FIBERS --labels SEEDS.res -o OUT.res [--dm IN.dm] ") +
                               kGraphUsage + " " + kRepresentativeUsage;
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "o" && key != "labels" && key != "dm" && !isGraphOption(key) && !isRepresentativeOption(key))
            return fail("unknown option --" + key + "\n" + kUsage);
    // The input, -o and --labels are all required; a missing one prints the usage alone.
    if (parsed.positional.size() != 1 || !parsed.has("o") || !parsed.has("labels")) return fail(kUsage);
    GraphChoice choice;
    if (const auto error = parseGraphChoice(parsed, choice)) return fail(*error);
    // A k-nearest-neighbour graph and a full matrix file are two different routes, so asking for
    // both is refused.
    if (choice.mode == GraphChoice::Knn && parsed.has("dm"))
        return fail("--dm gives a full distance matrix; it does not go with --graph knn");
    RepresentativeChoice reduction;
    if (const auto error = parseRepresentativeChoice(parsed, reduction)) return fail(*error);
    // The representatives route computes its own matrix, so a limit is refused together with knn
    // or --dm.
    if (reduction.limitGiven() && (choice.mode == GraphChoice::Knn || parsed.has("dm")))
        return fail("--representatives-above runs on the representatives' distance matrix; it does not go with "
                    "--graph knn or --dm");
    // When --dm is given, the mode passed to useGraph below is Dense.
    if (parsed.has("dm")) choice.mode = GraphChoice::Dense;

    FiberSet set;
    if (Outcome o = loadFiberInput(set, parsed.positional[0]); !o.ok()) return fail(o.message);
    if (Outcome o = readLabels(*parsed.get("labels"), set); !o.ok()) return fail(o.message);
    // Known before any distance is computed.
    if (set.classCount <= 0) return fail(kNoUserLabelsMessage);
    std::string ranOn = "on the full distance matrix";
    // A given limit is not enough: runsOnRepresentatives also weighs the fiber count, and when it
    // declines, the graph or matrix routes are tried.
    if (reduction.limitGiven() && runsOnRepresentatives(set.fiberCount(), reduction.settings)) {
        RepresentativeAnalysis reps;
        if (Outcome o = groupFor(set, reduction, reps); !o.ok()) return fail(o.message);
        TerminalProgress progress("distance matrix");
        if (Outcome o = computeDistanceMatrix(reps, DistanceMean, 0.0f, 0.0f, progress); !o.ok())
            return fail(o.message.empty() ? "the distance matrix was not computed" : o.message);
        if (Outcome o = propagateLabels(set, reps); !o.ok()) return fail(o.message);
        ranOn = representativesDescription(reps);
    } else if (useGraph(choice, set.fiberCount())) {
        FiberGraph graph;
        if (Outcome o = buildGraphFor(set, choice, DistanceMean, graph); !o.ok()) return fail(o.message);
        if (Outcome o = propagateLabels(set, graph); !o.ok()) return fail(o.message);
        ranOn = "on the " + describeGraph(graph, choice.neighbours);
    } else {
        TerminalProgress progress("distance matrix");
        if (const auto dm = parsed.get("dm")) {
            // The matrix file is read into the set itself, as computeDistanceMatrix in the other
            // branch also works on the set.
            if (Outcome o = readDistanceMatrixFile(*dm, set); !o.ok()) return fail(o.message);
        } else if (Outcome o = computeDistanceMatrix(set, DistanceMean, 0.0f, 0.0f, progress); !o.ok()) {
            return fail(o.message.empty() ? "the distance matrix was not computed" : o.message);
        }
        if (Outcome o = propagateLabels(set); !o.ok()) return fail(o.message);
    }

    // Fibers still at -1 after propagation are those no seed reached; they are counted as
    // "unreached".
    int unlabelled = 0;
    for (const int32_t l : set.labels) unlabelled += l == -1;
    const std::string out = *parsed.get("o");
    if (Outcome o = writeResultFile(out, set); !o.ok()) return fail(o.message);
    std::printf("%s: %d fibers, %d classes, %d unreached (%s)\n", out.c_str(), set.fiberCount(),
                set.classCount, unlabelled, ranOn.c_str());
    return 0;
}

}  // namespace vardel::cli
