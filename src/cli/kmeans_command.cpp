#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "analysis/embedding.h"
#include "analysis/embedding_clustering.h"
#include "analysis/representatives.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "cli/representative_choice.h"
#include "data/fiber_set.h"
#include "io/data_files.h"

namespace vardel::cli {
namespace {

// The fibers and their embedding; every fiber visible and passing the
// filters, as after a load.
int loadWithEmbedding(const ParsedArgs& parsed, FiberSet& set) {
    if (Outcome o = loadFiberInput(set, parsed.positional[0]); !o.ok()) return fail(o.message);
    if (Outcome o = readEmbeddingFile(*parsed.get("mds"), set, 0); !o.ok()) return fail(o.message);
    return 0;
}

int writeClasses(const ParsedArgs& parsed, const FiberSet& set, const std::string& description,
                 const RepresentativeAnalysis* reps) {
    const std::string out = *parsed.get("o");
    if (Outcome o = writeResultFile(out, set); !o.ok()) return fail(o.message);
    std::printf("%s: %s, %d classes%s\n", out.c_str(), description.c_str(), set.classCount, ranOnText(reps).c_str());
    return 0;
}

// The clustering, on the fibers or (above the limit) on their groups'
// representatives; the grouping, when made, stays in `reps`.
int cluster(const ParsedArgs& parsed, FiberSet& set, RepresentativeAnalysis& reps, bool& onRepresentatives,
            const std::function<Outcome(FiberSet&)>& onFibers,
            const std::function<Outcome(FiberSet&, RepresentativeAnalysis&)>& onReps) {
    RepresentativeChoice choice;
    if (const auto error = parseRepresentativeChoice(parsed, choice)) return fail(*error);
    if (int rc = loadWithEmbedding(parsed, set); rc != 0) return rc;
    onRepresentatives = runsOnRepresentatives(set.fiberCount(), choice.settings);
    if (onRepresentatives)
        if (Outcome o = groupFor(set, choice, reps); !o.ok()) return fail(o.message);
    const Outcome o = onRepresentatives ? onReps(set, reps) : onFibers(set);
    return o.ok() ? 0 : fail(o.message);
}

}  // namespace

int runKMeans(const Args& args) {
    const std::string kUsage =
        std::string("usage: vardel-cli kmeans FIBERS --mds IN.mds -k K -o OUT.res [--seed S] ") + kRepresentativeUsage;
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "o" && key != "mds" && key != "k" && key != "seed" && !isRepresentativeOption(key))
            return fail("unknown option --" + key + "\n" + kUsage);
    if (parsed.positional.size() != 1 || !parsed.has("o") || !parsed.has("mds") || !parsed.has("k"))
        return fail(kUsage);
    const auto k = parseInt(*parsed.get("k"));
    if (!k) return fail("-k needs a whole number, not \"" + *parsed.get("k") + "\"");
    uint64_t seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    if (const auto text = parsed.get("seed")) {
        const auto value = parseInt(*text);
        if (!value || *value < 0) return fail("--seed needs a whole number of 0 or more, not \"" + *text + "\"");
        seed = static_cast<uint64_t>(*value);
    }

    FiberSet set;
    RepresentativeAnalysis reps;
    bool onRepresentatives = false;
    if (int rc = cluster(
            parsed, set, reps, onRepresentatives, [&](FiberSet& s) { return clusterKMeans(s, *k, seed); },
            [&](FiberSet& s, RepresentativeAnalysis& r) { return clusterKMeans(s, r, *k, seed); });
        rc != 0)
        return rc;
    return writeClasses(parsed, set, kMeansDescription(*k), onRepresentatives ? &reps : nullptr);
}

int runMeanShift(const Args& args) {
    const std::string kUsage =
        std::string("usage: vardel-cli meanshift FIBERS --mds IN.mds -r R -o OUT.res ") + kRepresentativeUsage;
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "o" && key != "mds" && key != "r" && !isRepresentativeOption(key))
            return fail("unknown option --" + key + "\n" + kUsage);
    if (parsed.positional.size() != 1 || !parsed.has("o") || !parsed.has("mds") || !parsed.has("r"))
        return fail(kUsage);
    const auto r = parseFloat(*parsed.get("r"));
    if (!r) return fail("-r needs a number (the squared window radius), not \"" + *parsed.get("r") + "\"");

    FiberSet set;
    RepresentativeAnalysis reps;
    bool onRepresentatives = false;
    if (int rc = cluster(
            parsed, set, reps, onRepresentatives, [&](FiberSet& s) { return clusterMeanShift(s, *r); },
            [&](FiberSet& s, RepresentativeAnalysis& g) { return clusterMeanShift(s, g, *r); });
        rc != 0)
        return rc;
    return writeClasses(parsed, set, meanShiftDescription(*r), onRepresentatives ? &reps : nullptr);
}

}  // namespace vardel::cli
