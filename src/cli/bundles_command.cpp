/*
 * Implements the bundles command. It validates the threshold, point count, coarser thresholds and
 * centroid path, then loads the fibers and groups them with reduceFibers. Each fiber's group is
 * written as its class to a result file. With --centroids it also writes one streamline per group
 * carrying a member_count value, and warns about anything the tractogram writer dropped.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/quick_bundles.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/fiber_set.h"
#include "io/data_files.h"
#include "io/tractogram_files.h"

namespace vardel::cli {
namespace {

constexpr const char* kUsage =
    "usage: vardel-cli bundles FIBERS --threshold MM -o OUT.res [--centroids OUT.trk|OUT.tck|OUT.trx] "
    "[--points K] [--coarser MM,MM,...]";

// "40,30,20" -> the coarser thresholds, coarsest first.
std::optional<std::vector<float>> parseThresholds(const std::string& text) {
    // Each comma-separated piece must parse as a float; one bad piece, or no pieces at all,
    // rejects the whole list. The values are not range-checked here.
    std::vector<float> values;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        const auto v = parseFloat(part);
        if (!v) return std::nullopt;
        values.push_back(*v);
    }
    if (values.empty()) return std::nullopt;
    return values;
}

// The centroids as streamlines of K points each, in group order, with the
// member count of each group; in the space of the tractogram the fibers
// came from, so that they lie over the fibers in other tools.
Tractogram centroidTractogram(const FiberSet& set, const StreamlineGroups& groups) {
    Tractogram t;
    // The space is copied only when the set came from a tractogram; otherwise t keeps its default
    // space.
    if (set.tractogramSource) t.space = set.tractogramSource->space;
    const size_t k = static_cast<size_t>(groups.pointsPerStreamline);
    t.positions = groups.centroids;
    t.offsets.resize(static_cast<size_t>(groups.groupCount()) + 1);
    // There are groupCount + 1 offsets at multiples of k. With 3 groups and k = 12 they are 0, 12,
    // 24 and 36, so each streamline spans k points of the centroids array.
    for (size_t g = 0; g < t.offsets.size(); ++g) t.offsets[g] = g * k;
    NamedArray members{"member_count", ScalarType::Float32, 1, {}};
    // Four bytes per group hold one Float32 value each.
    members.bytes.resize(4 * static_cast<size_t>(groups.groupCount()));
    for (int g = 0; g < groups.groupCount(); ++g) {
        const float count = static_cast<float>(groups.membersOf(g).size());
        // memcpy stores the float's bytes in the machine's own byte order without a pointer cast.
        std::memcpy(members.bytes.data() + 4 * static_cast<size_t>(g), &count, 4);
    }
    t.streamlineData.push_back(std::move(members));
    return t;
}

}  // namespace

// Groups the fibers by QuickBundles: each fiber's group as its class in a
// result file, and the groups' centroids as a tractogram.
int runBundles(const Args& args) {
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options)
        if (key != "o" && key != "threshold" && key != "centroids" && key != "points" && key != "coarser")
            return fail("unknown option --" + key + "\n" + kUsage);
    if (parsed.positional.size() != 1 || !parsed.has("o") || !parsed.has("threshold")) return fail(kUsage);
    QuickBundlesOptions options;
    const auto threshold = parseFloat(*parsed.get("threshold"));
    // The negated comparison also rejects NaN, since NaN fails every comparison; isfinite rejects
    // infinity.
    if (!threshold || !(*threshold > 0.0f) || !std::isfinite(*threshold))
        return fail("--threshold needs a distance in millimetres above 0, not \"" + *parsed.get("threshold") + "\"");
    options.threshold = *threshold;
    int points = kDefaultResampledPoints;
    if (const auto text = parsed.get("points")) {
        const auto v = parseInt(*text);
        if (!v || *v < 2) return fail("--points needs a whole number of 2 or more, not \"" + *text + "\"");
        points = *v;
    }
    if (const auto text = parsed.get("coarser")) {
        const auto values = parseThresholds(*text);
        if (!values) return fail("--coarser needs distances separated by commas, not \"" + *text + "\"");
        options.coarserThresholds = *values;
    }
    const std::string out = *parsed.get("o");
    const auto centroids = parsed.get("centroids");
    // The centroid path is checked before loading, so a wrong extension fails without doing the
    // grouping.
    if (centroids && !isTractogramPath(*centroids))
        return fail("the centroids go to a tractography file (.trk, .tck or .trx), not " + *centroids);

    FiberSet set;
    if (Outcome o = loadFiberInput(set, parsed.positional[0]); !o.ok()) return fail(o.message);
    StreamlineGroups groups;
    {
        TerminalProgress progress("grouping");
        const Outcome o = reduceFibers(set, options, points, progress, groups);
        if (!o.ok()) return fail(o.message.empty() ? "the fibers were not grouped" : o.message);
    }
    // The result file's readers take fewer than kMaxClassCount classes.
    if (groups.groupCount() >= kMaxClassCount)
        return fail(std::to_string(groups.groupCount()) + " groups are more than a result file holds (fewer than " +
                    std::to_string(kMaxClassCount) + " classes); nothing was written. A larger --threshold makes fewer.");
    if (Outcome o = writeResultFile(out, groups.groupOf, groups.groupCount()); !o.ok()) return fail(o.message);
    int withoutPoints = 0;
    // A negative group marks a fiber without points, which is the case the message below reports.
    for (const int32_t g : groups.groupOf) withoutPoints += g < 0;
    std::printf("%s: %d fibers in %d groups (MDF below %g mm over %d points)\n", out.c_str(), set.fiberCount(),
                groups.groupCount(), static_cast<double>(options.threshold), points);
    if (withoutPoints > 0) std::printf("%d fibers without points are in no group (class -1)\n", withoutPoints);
    if (centroids) {
        std::vector<std::string> dropped;
        if (Outcome o = writeTractogramFile(*centroids, centroidTractogram(set, groups), &dropped); !o.ok())
            return fail(o.message);
        if (!dropped.empty()) std::fprintf(stderr, "warning: %s\n", droppedMessage(*centroids, dropped).c_str());
        std::printf("%s: the centroids of the %d groups, %d points each\n", centroids->c_str(), groups.groupCount(),
                    points);
    }
    return 0;
}

}  // namespace vardel::cli
