#pragma once

#include <array>
#include <optional>
#include <string>

namespace vardel {

struct FiberSet;

// The fifteen buttons that move the atlas by hand. Each acts on one axis of
// every point of every fiber, with lo and hi the axis's range over all
// points, found afresh each time:
//   Mirror*:  v := lo + (hi - v)
//   Enlarge*: v := m + (v - m) * 1.1, m the middle of the range
//   Reduce*:  v := m + (v - m) * 0.9
//   ShiftPlus* ("Transfer +X" ...):  v := v - (hi - lo) / 20
//   ShiftMinus* ("Transfer -X" ...): v := v + (hi - lo) / 20
enum class AlignOperation {
    MirrorX, MirrorY, MirrorZ,
    EnlargeX, EnlargeY, EnlargeZ,
    ReduceX, ReduceY, ReduceZ,
    ShiftPlusX, ShiftPlusY, ShiftPlusZ,
    ShiftMinusX, ShiftMinusY, ShiftMinusZ,
};

// Applies one button to the set's points and rebuilds its vertex arrays and
// bounds. Centre and scale stay, so the set moves within the view; stored
// lengths, curvature, tube rings, embedding and tables keep their values.
// A set without points is left as it is.
void applyAlignment(FiberSet& set, AlignOperation op);

// The command-line names: "flip-x", "enlarge-y", "reduce-z", "shift+x",
// "shift-z" ... (the sign is the button's: "shift+x" is "Transfer +X").
std::optional<AlignOperation> alignOperationNamed(const std::string& name);
std::string alignOperationName(AlignOperation op);

// 3 x 4 row-major affine map p' = A p + t, in double precision (the
// alignment's own form; image affines are 4 x 4, in data/affine.h).
using PointMap = std::array<double, 12>;
inline constexpr PointMap kIdentityPointMap{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

// Maps every point of every fiber (rounded back to float) and rebuilds the
// vertex arrays, like the buttons: centre and scale stay.
void applyAffine(FiberSet& set, const PointMap& map);

}  // namespace vardel
