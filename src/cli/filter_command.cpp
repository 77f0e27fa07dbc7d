#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/fiber_filters.h"
#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/fiber_set.h"

namespace vardel::cli {
namespace {

constexpr const char* kUsage =
    "usage: vardel-cli filter FIBERS [--length LO HI] [--fa LO HI] [--curvature LO HI] "
    "[--planes YZ XZ XY] -o OUT.res|OUT.data";

// Reads "--name LO HI" into the two bounds; the widgets' drags stop at
// -0.01 and 1.01, so bounds beyond those cannot be set there either.
std::optional<std::string> readBounds(const ParsedArgs& parsed, const std::string& name, float& low, float& high) {
    const auto it = parsed.lists.find(name);
    if (it == parsed.lists.end()) return std::nullopt;
    const std::optional<float> lo = parseFloat(it->second[0]);
    const std::optional<float> hi = parseFloat(it->second[1]);
    if (!lo || !hi || !std::isfinite(*lo) || !std::isfinite(*hi))
        return "--" + name + " takes two numbers, the lower and the upper bound as fractions of the range";
    if (*lo < kLowestLowerBound) return "the lower bound of --" + name + " must not be below -0.01";
    if (*hi > kHighestUpperBound) return "the upper bound of --" + name + " must not be above 1.01";
    low = *lo;
    high = *hi;
    return std::nullopt;
}

}  // namespace

// The fibers that stay shown after the range filters and, when planes are
// given, the slice-plane filter: as a result file (class 0 kept, -1 not) or
// as the kept fibers in DTI text.
int runFilter(const Args& args) {
    const ParsedArgs parsed =
        parseArgs(args, {}, {{"length", 2}, {"fa", 2}, {"curvature", 2}, {"planes", 3}});
    if (parsed.error) return fail(*parsed.error);
    for (const auto& [key, value] : parsed.options) {
        if (key != "o" && key != "length" && key != "fa" && key != "curvature" && key != "planes")
            return fail("unknown option --" + key + "\n" + kUsage);
    }
    if (parsed.positional.size() != 1 || !parsed.has("o")) return fail(kUsage);

    RangeFilterBounds bounds;
    for (const auto& [name, low, high] : {std::tuple{"length", &bounds.lengthLow, &bounds.lengthHigh},
                                          std::tuple{"fa", &bounds.faLow, &bounds.faHigh},
                                          std::tuple{"curvature", &bounds.curvatureLow, &bounds.curvatureHigh}}) {
        if (auto error = readBounds(parsed, name, *low, *high)) return fail(*error);
    }
    int planes[3] = {0, 0, 0};
    const auto planeArgs = parsed.lists.find("planes");
    if (planeArgs != parsed.lists.end()) {
        for (int k = 0; k < 3; ++k) {
            const std::optional<int> p = parseInt(planeArgs->second[static_cast<size_t>(k)]);
            if (!p || *p < 0 || *p > 255)
                return fail("--planes takes three slider positions, whole numbers from 0 to 255");
            planes[k] = *p;
        }
    }

    FiberSet set;
    if (Outcome o = loadFiberInput(set, parsed.positional[0]); !o.ok()) return fail(o.message);
    applyRangeFilters(set, bounds);
    if (planeArgs != parsed.lists.end()) {
        filterBySlicePlanes(set, slicePlaneOffset(planes[0]), slicePlaneOffset(planes[1]),
                            slicePlaneOffset(planes[2]));
    }
    const std::vector<int> kept = set.shownFiberIndices();
    const std::string out = *parsed.get("o");
    if (Outcome o = writeFiberSubset(out, set, kept); !o.ok()) return fail(o.message);
    std::printf("%s: %zu of %d fibers kept\n", out.c_str(), kept.size(), set.fiberCount());
    return 0;
}

}  // namespace vardel::cli
