#include <cstdio>
#include <optional>
#include <string>

#include "analysis/distance_matrix.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "cli/representative_choice.h"
#include "data/fiber_set.h"
#include "io/data_files.h"

namespace vardel::cli {
namespace {

const std::string kUsage =
    std::string("usage: vardel-cli distance FIBERS -o OUT.dm [--method mean|weighted|min|max] [--alpha A] "
                "[--beta B] [--dm IN.dm] ") +
    kRepresentativeUsage;

struct MethodName {
    const char* name;
    DistanceMethod method;
};
constexpr MethodName kMethods[] = {
    {"mean", DistanceMean},
    {"weighted", DistanceWeighted},
    {"min", DistanceMin},
    {"max", DistanceMax},
};

std::optional<DistanceMethod> methodNamed(const std::string& name) {
    for (const MethodName& m : kMethods)
        if (name == m.name) return m.method;
    return std::nullopt;
}

}  // namespace

// The file holds the closest-point table, as "Save DM" writes it; the method
// and weights decide only the combined matrix, which is reported. On
// representatives the table's rows are the groups' representatives in group
// order (the groups `vardel-cli bundles` makes at the same threshold).
int runDistance(const Args& args) {
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "o" && key != "method" && key != "alpha" && key != "beta" && key != "dm" &&
            !isRepresentativeOption(key))
            return fail("unknown option --" + key + "\n" + kUsage);
    if (parsed.positional.size() != 1 || !parsed.has("o")) return fail(kUsage);

    const auto method = methodNamed(parsed.get("method").value_or("mean"));
    if (!method) return fail("unknown method \"" + *parsed.get("method") + "\" (mean, weighted, min or max)");
    const auto alpha = parseFloat(parsed.get("alpha").value_or("0"));
    if (!alpha) return fail("--alpha needs a number, not \"" + *parsed.get("alpha") + "\"");
    const auto beta = parseFloat(parsed.get("beta").value_or("0"));
    if (!beta) return fail("--beta needs a number, not \"" + *parsed.get("beta") + "\"");

    RepresentativeChoice choice;
    if (const auto error = parseRepresentativeChoice(parsed, choice)) return fail(*error);
    if (choice.limitGiven() && parsed.has("dm"))
        return fail("--dm gives the distances of every fiber; it does not go with --representatives-above");

    FiberSet set;
    if (Outcome o = loadFiberInput(set, parsed.positional[0]); !o.ok()) return fail(o.message);
    RepresentativeAnalysis reps;
    const bool onRepresentatives = !parsed.has("dm") && runsOnRepresentatives(set.fiberCount(), choice.settings);
    if (onRepresentatives) {
        if (Outcome o = groupFor(set, choice, reps); !o.ok()) return fail(o.message);
    } else if (const auto dm = parsed.get("dm")) {
        if (Outcome o = readDistanceMatrixFile(*dm, set); !o.ok()) return fail(o.message);
    }
    FiberSet& tables = onRepresentatives ? reps.set : set;
    TerminalProgress progress("distance matrix");
    if (Outcome o = computeDistanceMatrix(tables, *method, *alpha, *beta, progress); !o.ok())
        return fail(o.message.empty() ? "the distance matrix was not computed" : o.message);
    const std::string out = *parsed.get("o");
    if (Outcome o = writeDistanceMatrixFile(out, tables.closestPointDistances, tables.fiberCount()); !o.ok())
        return fail(o.message);
    std::printf("%s: %d x %d closest-point distances%s\n", out.c_str(), tables.fiberCount(), tables.fiberCount(),
                ranOnText(onRepresentatives ? &reps : nullptr).c_str());
    return 0;
}

}  // namespace vardel::cli
