#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vardel {

struct FiberSet;
struct Tractogram;
class Progress;

// Streamlines as flat point arrays: streamline i is made of the points
// offsets[i] up to offsets[i + 1] of `xyz` (x, y, z per point), as a
// tractogram stores them.
struct StreamlinePoints {
    const float* xyz = nullptr;
    std::span<const uint64_t> offsets;  // streamline count + 1 entries

    size_t count() const { return offsets.empty() ? 0 : offsets.size() - 1; }
};

// The view of a tractogram's streamlines.
StreamlinePoints streamlinePointsOf(const Tractogram& t);
// The view of a set's fibers: through its flat vertex array while that
// holds the fibers' points, else through a copy of them in `copied`.
// `offsets` (and `copied`) receive what the view points into and must
// outlive it.
StreamlinePoints streamlinePointsOf(const FiberSet& set, std::vector<uint64_t>& offsets, std::vector<float>& copied);

// Every streamline resampled to the same number of points K, in one block:
// point p of streamline i is xyz[3 (K i + p) ...]. The block is what the
// reduction and the neighbour search compare, K x 3 floats per streamline.
struct ResampledStreamlines {
    int pointsPerStreamline = 0;
    std::vector<float> xyz;
    // 1 for a streamline without points: its K points are NaN.
    std::vector<uint8_t> empty;

    size_t count() const { return empty.size(); }
    const float* streamline(size_t i) const {
        return xyz.data() + i * 3 * static_cast<size_t>(pointsPerStreamline);
    }
};

// The number of points QuickBundles compares by default, as DIPY's
// QuickBundles does: at thresholds of several millimetres twelve points
// follow a bundle's bends closely enough, and every distance costs a third
// less than at twenty.
inline constexpr int kDefaultResampledPoints = 12;

// K points at equal arc-length steps along the polyline, the first and the
// last point kept (DIPY's set_number_of_points: arc lengths in double
// precision, linear interpolation on the segment that holds each step). A
// streamline of one point, or of points that all coincide, becomes K copies
// of its first point. K must be at least 2. Runs on `threads` workers (0:
// one per hardware thread); the result does not depend on their number.
// Returns false, with `out` unspecified, when cancelled.
bool resampleStreamlines(const StreamlinePoints& in, int pointsPerStreamline, ResampledStreamlines& out,
                         Progress& progress, int threads = 0);

// One streamline of `count` points resampled into `out` (K x 3 floats).
void resampleStreamline(const float* xyz, size_t count, int pointsPerStreamline, float* out);

}  // namespace vardel
