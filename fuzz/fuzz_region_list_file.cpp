// Region list files (.json): the text alone, as parseRegionList reads it
// (the masks it names are read by the NIfTI reader, fuzzed on its own). An
// accepted list keeps sound regions, and writing it out reads back the same.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "io/region_list_file.h"

using namespace vardel;

namespace {

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string path = "/nonexistent/lists/regions.json";
    std::string why;
    const auto regions = parseRegionList(text, path, why);
    if (!regions) {
        fuzz::require(!why.empty(), "a refusal says why");
        return 0;
    }
    for (const SelectionRegion& r : *regions) {
        switch (r.kind) {
        case RegionKind::Sphere: fuzz::require(finite(r.centre) && r.radius > 0.0f, "a sound sphere"); break;
        case RegionKind::Cube: fuzz::require(finite(r.centre) && r.halfSize > 0.0f, "a sound cube"); break;
        case RegionKind::Box:
            fuzz::require(finite(r.low) && finite(r.high) && r.low.x <= r.high.x && r.low.y <= r.high.y &&
                              r.low.z <= r.high.z,
                          "a sound box");
            break;
        case RegionKind::Mask: fuzz::require(!r.maskPath.empty() && !r.mask, "a mask named, not yet read"); break;
        }
    }
    const auto again = parseRegionList(regionListJson(*regions, path), path, why);
    fuzz::require(again && sameRegions(*again, *regions), "a written list reads back the same");
    return 0;
}
