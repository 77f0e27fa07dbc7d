#include <cstdio>
#include <optional>
#include <string>

#include "analysis/distance_matrix.h"
#include "analysis/representatives.h"
#include "analysis/single_linkage.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "cli/graph_choice.h"
#include "cli/representative_choice.h"
#include "data/fiber_set.h"
#include "io/data_files.h"

namespace vardel::cli {
namespace {

const std::string kUsage =
    std::string("usage: vardel-cli linkage FIBERS --level L -o OUT.res [--dm IN.dm] [--method mean|weighted|min|max] ") +
    kGraphUsage + " " + kRepresentativeUsage;

std::optional<DistanceMethod> methodNamed(const std::string& name) {
    if (name == "mean") return DistanceMean;
    if (name == "weighted") return DistanceWeighted;
    if (name == "min") return DistanceMin;
    if (name == "max") return DistanceMax;
    return std::nullopt;
}

}  // namespace

// Single linkage over the distance matrix (the file's Mean derivation as
// "Open DM" leaves it, or computed from the fibers) or over the neighbour
// graph, labelled at one level.
int runLinkage(const Args& args) {
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "o" && key != "level" && key != "dm" && key != "method" && !isGraphOption(key) &&
            !isRepresentativeOption(key))
            return fail("unknown option --" + key + "\n" + kUsage);
    if (parsed.positional.size() != 1 || !parsed.has("o") || !parsed.has("level")) return fail(kUsage);
    const auto level = parseInt(*parsed.get("level"));
    if (!level || *level < 0) return fail("--level needs a whole number of 0 or more, not \"" + *parsed.get("level") + "\"");
    std::optional<DistanceMethod> method;
    if (const auto name = parsed.get("method")) {
        method = methodNamed(*name);
        if (!method) return fail("unknown method \"" + *name + "\" (mean, weighted, min or max)");
    }
    GraphChoice choice;
    if (const auto error = parseGraphChoice(parsed, choice)) return fail(*error);
    if (choice.mode == GraphChoice::Knn && parsed.has("dm"))
        return fail("--dm gives a full distance matrix; it does not go with --graph knn");
    if (choice.mode == GraphChoice::Knn && method == DistanceWeighted)
        return fail("the neighbour graph takes --method mean, min or max; weighted needs the full distance matrix");
    RepresentativeChoice reduction;
    if (const auto error = parseRepresentativeChoice(parsed, reduction)) return fail(*error);
    if (reduction.limitGiven() && (choice.mode == GraphChoice::Knn || parsed.has("dm")))
        return fail("--representatives-above runs on the representatives' distance matrix; it does not go with "
                    "--graph knn or --dm");
    if (parsed.has("dm") || method == DistanceWeighted) choice.mode = GraphChoice::Dense;

    FiberSet set;
    if (Outcome o = loadFiberInput(set, parsed.positional[0]); !o.ok()) return fail(o.message);
    if (*level >= set.fiberCount())
        return fail("--level " + std::to_string(*level) + " needs more than " +
                    std::to_string(set.fiberCount()) + " fibers");
    std::string ranOn = "on the full distance matrix";
    if (reduction.limitGiven() && runsOnRepresentatives(set.fiberCount(), reduction.settings)) {
        RepresentativeAnalysis reps;
        if (Outcome o = groupFor(set, reduction, reps); !o.ok()) return fail(o.message);
        if (*level >= reps.representativeCount())
            return fail("--level " + std::to_string(*level) + " needs more than the " +
                        std::to_string(reps.representativeCount()) + " representatives");
        TerminalProgress progress("single linkage");
        if (Outcome o = computeDistanceMatrix(reps, method.value_or(DistanceMean), 0.0f, 0.0f, progress); !o.ok())
            return fail(o.message.empty() ? "the distance matrix was not computed" : o.message);
        if (Outcome o = buildSingleLinkage(reps, progress); !o.ok())
            return fail(o.message.empty() ? "single linkage was not computed" : o.message);
        applyLinkageLevel(set, reps, *level);
        ranOn = representativesDescription(reps);
    } else if (useGraph(choice, set.fiberCount())) {
        FiberGraph graph;
        if (Outcome o = buildGraphFor(set, choice, method.value_or(DistanceMean), graph); !o.ok()) return fail(o.message);
        LinkageMerges merges;
        TerminalProgress progress("single linkage");
        if (!buildLinkageMerges(graph, merges, progress)) return fail("single linkage was not computed");
        applyLinkageLevel(set, merges, *level);
        ranOn = "on the " + describeGraph(graph, choice.neighbours);
    } else {
        TerminalProgress progress("single linkage");
        if (const auto dm = parsed.get("dm"))
            if (Outcome o = readDistanceMatrixFile(*dm, set); !o.ok()) return fail(o.message);
        if (method || !parsed.has("dm"))
            if (Outcome o = computeDistanceMatrix(set, method.value_or(DistanceMean), 0.0f, 0.0f, progress); !o.ok())
                return fail(o.message.empty() ? "the distance matrix was not computed" : o.message);
        if (Outcome o = buildSingleLinkage(set, progress); !o.ok())
            return fail(o.message.empty() ? "single linkage was not computed" : o.message);
        applyLinkageLevel(set, *level);
    }

    const std::string out = *parsed.get("o");
    if (Outcome o = writeResultFile(out, set); !o.ok()) return fail(o.message);
    std::printf("%s: %d fibers in %d classes (level %d, %s)\n", out.c_str(), set.fiberCount(), set.classCount,
                *level, ranOn.c_str());
    return 0;
}

}  // namespace vardel::cli
