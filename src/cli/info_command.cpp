#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_support.h"
#include "data/fiber_set.h"

namespace vardel::cli {

namespace {

void printArrays(const char* title, const std::vector<NamedArray>& arrays) {
    if (arrays.empty()) return;
    std::printf("%s:", title);
    for (const NamedArray& a : arrays) std::printf(" %s (%d x %s)", a.name.c_str(), a.components, scalarTypeName(a.type));
    std::printf("\n");
}

// What the tractography file holds beyond the points.
void printTractogramSource(const Tractogram& t) {
    const Affine& m = t.space.voxelToRasmm;
    std::printf("image dimensions: %d %d %d\n", t.space.dimensions[0], t.space.dimensions[1], t.space.dimensions[2]);
    std::printf("voxel to RAS+ mm:");
    for (int r = 0; r < 3; ++r) std::printf(" [%g %g %g %g]", m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]);
    std::printf("\n");
    printArrays("per-point arrays", t.pointData);
    printArrays("per-streamline arrays", t.streamlineData);
    if (!t.groups.empty()) {
        std::printf("groups:");
        for (const StreamlineGroup& g : t.groups) std::printf(" %s (%zu)", g.name.c_str(), g.members.size());
        std::printf("\n");
    }
}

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
    if (set.tractogramSource) printTractogramSource(*set.tractogramSource);
}

}  // namespace

int runInfo(const Args& args) {
    const ParsedArgs parsed = parseArgs(args);
    if (parsed.error) return fail(*parsed.error);
    if (parsed.positional.size() != 1 || !parsed.options.empty())
        return fail("usage: vardel-cli info FILE.data|FILE.conf|FILE.trk|FILE.tck|FILE.trx");
    const std::string& path = parsed.positional[0];
    FiberSet set;
    const Outcome result = loadFiberInput(set, path);
    if (!result.ok()) return fail(result.message);
    printSummary(path, set);
    return 0;
}

}  // namespace vardel::cli
