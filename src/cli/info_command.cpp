#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/fiber_set.h"

namespace vardel::cli {

namespace {

void printSummary(const std::string& path, const FiberSet& set) {
    std::printf("file: %s\n", path.c_str());
    std::printf("fibers: %d\n", set.fiberCount());
    std::printf("points: %d\n", set.vertexTotal());
    if (set.vertexTotal() > 0) {
        std::printf("bounds min: %g %g %g\n", set.boundsMin[0], set.boundsMin[1], set.boundsMin[2]);
        std::printf("bounds max: %g %g %g\n", set.boundsMax[0], set.boundsMax[1], set.boundsMax[2]);
    } else {
        std::printf("bounds: none (no points)\n");
    }
    std::printf("centre: %g %g %g\n", set.center[0], set.center[1], set.center[2]);
    std::printf("scale: %g\n", set.scale);
    std::printf("length range: %g %g\n", set.lengthMin, set.lengthMax);
    std::printf("FA range: %g %g\n", set.faMin, set.faMax);
    std::printf("curvature range: %g %g\n", set.curvatureMin, set.curvatureMax);
}

}  // namespace

int runInfo(const Args& args) {
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    if (parsed.positional.size() != 1 || !parsed.options.empty())
        return fail("usage: vardel-cli info FILE.data|FILE.conf");
    const std::string& path = parsed.positional[0];
    FiberSet set;
    const Outcome result = loadFiberSet(set, path);
    if (!result.ok()) return fail(result.message);
    printSummary(path, set);
    return 0;
}

}  // namespace vardel::cli
