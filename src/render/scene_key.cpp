/*
 * Turns workspace state into 64-bit fingerprints that tell whether a layer of the frame must be
 * drawn again: sceneKey for the 3D layer (cameras kept apart from the rest), overlayKey for what
 * is drawn over it, and fiberColourKey for the inputs of a set's fiber colours. Every key runs
 * through one Hasher that folds raw bytes word by word. The helpers feed fields in a fixed order,
 * so a key depends on that order as well as on the values. Vectors go in with their size first, so
 * [a, b] followed by [] hashes differently from [a] followed by [b].
 */
#include "render/scene_key.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "selection/class_palette.h"

namespace vardel {

namespace {

// Word-wise multiply-xor hash: fast over megabytes of flags, and any change
// of a byte changes the result with overwhelming probability.
class Hasher {
public:
    // Words are read through memcpy, so unaligned data is fine. The last 0 to 7 bytes go into a
    // zeroed tail that is mixed with the low byte of n in its top byte. For n = 11, one word is
    // mixed, then 3 tail bytes combined with 11 << 56. For n = 16, the tail is 0 ^ (16 << 56).
    void bytes(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        size_t k = 0;
        for (; k + 8 <= n; k += 8) {
            uint64_t w;
            std::memcpy(&w, p + k, 8);
            mix(w);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, p + k, n - k);
        mix(tail ^ (static_cast<uint64_t>(n) << 56));
    }
    template <typename T>
    void value(const T& v) {
        // Hashes the object's bytes as stored. Types with pointers or owned heap data are refused,
        // because their bytes would not describe their contents.
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&v, sizeof(T));
    }
    template <typename T, typename A>
    void vector(const std::vector<T, A>& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        // Hashing the length first separates adjacent vectors. The empty case skips data(), which
        // may not point anywhere.
        value(v.size());
        if (!v.empty()) bytes(v.data(), sizeof(T) * v.size());
    }
    // The final xor-shift folds the high bits, where the multiply collects most of its mixing,
    // into the low ones.
    uint64_t result() const { return h_ ^ (h_ >> 29); }

private:
    void mix(uint64_t w) {
        h_ = (h_ ^ w) * 0x9E3779B97F4A7C15ULL;
        h_ ^= h_ >> 32;
    }
    uint64_t h_ = 0xCBF29CE484222325ULL;
};

// Only the 3D fields are hashed. The 2D zoom and pan go through hash2DCamera instead, so panning
// an embedding view leaves the scene key unchanged.
void hashCamera(Hasher& h, const ViewCamera& c) {
    h.value(c.transform);
    h.value(c.zoom3D);
    h.value(c.pan3DX);
    h.value(c.pan3DY);
}

// The per-fiber labels and flags, which set each fiber's colour and
// whether it is drawn.
void hashFiberFlags(Hasher& h, const FiberSet& set) {
    h.vector(set.labels);
    h.vector(set.selected);
    h.vector(set.visible);
    h.vector(set.passesFilter);
}

void hashSet(Hasher& h, const FiberSet& set) {
    // The stamp stands in for the point coordinates, which are not hashed themselves. The counts
    // that follow still change the key when fibers are added or removed.
    h.value(set.pointsStamp);
    h.value(set.fiberCount());
    h.value(set.vertexTotal());
    hashFiberFlags(h, set);
    h.value(set.classCount);
    h.value(set.center);
    h.value(set.scale);
    h.value(set.boundsMin);
    h.value(set.boundsMax);
    h.value(set.illumination.initialised);
    h.value(set.classCurves.size());
    // The class curves are drawn in 3D, so their points are hashed in full.
    for (const Fiber& curve : set.classCurves) h.vector(curve.points);
}

}  // namespace

// Neither the points nor the colour mode take part here. A caller that caches colours must compare
// those separately.
uint64_t fiberColourKey(const FiberSet& set) {
    Hasher h;
    h.value(set.fiberCount());
    hashFiberFlags(h, set);
    h.value(set.boundsMin);
    h.value(set.boundsMax);
    h.value(classPalette().classColours);
    return h.result();
}

namespace {

void hash2DCamera(Hasher& h, const ViewCamera& c) {
    h.value(c.zoom2D);
    h.value(c.pan2DX);
    h.value(c.pan2DY);
}

// What the embedding points and the filter widgets of a set show.
void hashSetOverlay(Hasher& h, const FiberSet& set, int pointSizeMode) {
    h.value(set.pointsStamp);
    h.value(set.fiberCount());
    h.vector(set.embedding);
    hashFiberFlags(h, set);
    h.value(set.classCount);
    h.value(set.classCurves.size());
    // Only whether each class curve is empty matters here; its 2D position is covered by
    // classCurveEmbedding.
    for (const Fiber& curve : set.classCurves) h.value(curve.points.empty());
    h.vector(set.classCurveEmbedding);
    // Length, FA and curvature set the point sizes only when a size mode is active. With
    // PointSizeNone they are skipped, so recomputing them does not redraw the overlay.
    if (pointSizeMode != PointSizeNone) {
        for (const Fiber& f : set.fibers) {
            h.value(f.length);
            h.value(f.meanFA);
            h.value(f.meanCurvature);
        }
    }
    for (const float v : {set.lengthMin, set.lengthMax, set.faMin, set.faMax, set.curvatureMin, set.curvatureMax})
        h.value(v);
    for (const int n : {set.lengthBinCount, set.faBinCount, set.curvatureBinCount}) h.value(n);
    h.vector(set.lengthHistogram);
    h.vector(set.faHistogram);
    h.vector(set.curvatureHistogram);
    h.vector(set.lengthBinEdges);
    h.vector(set.faBinEdges);
    h.vector(set.curvatureBinEdges);
}

}  // namespace

uint64_t overlayKey(const Workspace& ws, int width, int height) {
    Hasher h;
    h.value(width);
    h.value(height);
    h.value(ws.fourViewLayout);
    h.value(classPalette().classColours);
    h.value(classPalette().boxColours);
    h.value(ws.pointSizeMode);
    // The four-view branch hashes both sets but none of the filters, boxes or brush state, which
    // only the two-view branch hashes.
    if (ws.fourViewLayout) {
        h.value(ws.fourViewRects);
        hash2DCamera(h, ws.leftCamera);
        hash2DCamera(h, ws.rightCamera);
        hashSetOverlay(h, ws.leftSet, ws.pointSizeMode);
        hashSetOverlay(h, ws.rightSet, ws.pointSizeMode);
    } else {
        h.value(ws.twoViewRects);
        hash2DCamera(h, ws.camera);
        h.value(ws.mdsMagnifier);
        h.value(ws.pointer2D);
        h.value(ws.dragRegion);
        h.vector(ws.brushPath);
        for (const float v : {ws.lengthFilterLow, ws.lengthFilterHigh, ws.faFilterLow, ws.faFilterHigh,
                              ws.curvatureFilterLow, ws.curvatureFilterHigh})
            h.value(v);
        h.value(ws.selectionBoxes.size());
        for (const SelectionBox& box : ws.selectionBoxes) {
            h.value(box.colour);
            h.vector(box.members);
        }
        h.vector(ws.boxCommonFibers);
        hashSetOverlay(h, ws.leftSet, ws.pointSizeMode);
    }
    return h.result();
}

SceneKey sceneKey(const Workspace& ws, int width, int height) {
    Hasher cameras;
    Hasher look;
    look.value(width);
    look.value(height);
    look.value(ws.fourViewLayout);
    // Class colours can be changed one by one ("Class Color").
    look.value(classPalette().classColours);
    look.value(classPalette().boxColours);
    // The two branches hash different workspace fields, and fourViewLayout itself is in the key.
    // Switching layout therefore always changes the key, even if every other field happened to
    // match.
    if (ws.fourViewLayout) {
        hashCamera(cameras, ws.leftCamera);
        hashCamera(cameras, ws.rightCamera);
        look.value(ws.fourViewRects[RectLeft3D]);
        look.value(ws.fourViewRects[RectRight3D]);
        look.value(ws.atlasOverlay);
        hashSet(look, ws.leftSet);
        hashSet(look, ws.rightSet);
    } else {
        hashCamera(cameras, ws.camera);
        look.value(ws.twoViewRects[Rect3D]);
        look.value(ws.twoViewRects[RectDtiMagnifier]);
        look.value(ws.dtiMagnifier);
        look.value(ws.presentationMode);
        look.value(ws.colorMode);
        hashSet(look, ws.leftSet);
        look.value(ws.volumeLoaded);
        // Slice positions and volume fields count only while a volume is loaded. Moving a slider
        // with no volume changes nothing.
        if (ws.volumeLoaded) {
            look.value(ws.sliceTextures);
            look.value(ws.slicePositionXY);
            look.value(ws.slicePositionXZ);
            look.value(ws.slicePositionYZ);
            look.value(ws.volume.sizeX);
            look.value(ws.volume.sizeY);
            look.value(ws.volume.sizeZ);
            // Only the address of the voxel storage is hashed, not the voxels. A volume loaded
            // into new storage changes the key, but values written in place do not.
            look.value(static_cast<const void*>(ws.volume.voxels.data()));
            look.value(ws.volume.voxelToWorld.has_value());
            if (ws.volume.voxelToWorld) look.value(*ws.volume.voxelToWorld);
        }
        look.value(ws.selectionBoxes.size());
        for (const SelectionBox& box : ws.selectionBoxes) {
            look.value(box.centre);
            look.value(box.halfSize);
            look.value(box.colour);
            look.vector(box.members);
        }
        look.vector(ws.boxCommonFibers);
    }
    return SceneKey{cameras.result(), look.result()};
}

}  // namespace vardel
