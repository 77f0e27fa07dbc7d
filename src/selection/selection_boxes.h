#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "data/fiber.h"
#include "selection/class_palette.h"

namespace vardel {

struct FiberSet;
struct SelectionBox;
struct Workspace;

// The three-box selection on the left set. Box ids are positions in
// `selectionBoxes`. Operations that need a box return false (or nothing)
// when there is none, changing nothing: the caller shows the warning. An id
// outside the list with boxes present changes nothing either.

// Half size and first colour of a new box.
inline constexpr float kNewBoxHalfSize = 0.02f;

// Appends a box at the view centre with half size 0.02 in the next table
// colour (entry box count mod 8: from the ninth box on the colours repeat)
// and computes its members. Returns the new box count.
int addBox(Workspace& ws);
// Erases box `id` (later boxes move down one id) and returns the remaining
// count; the common fibers are not recomputed. Empty with no box.
std::optional<int> removeBox(Workspace& ws, int id);
bool setBoxSize(Workspace& ws, int id, float halfSize);
bool setBoxCentre(Workspace& ws, int id, float x, float y, float z);
// The colour only: members stay.
bool setBoxColour(Workspace& ws, int id, const Rgb& colour);
// Selects the common fibers (others keep their state), commits and returns
// the box count. With no box the common list left by earlier boxes applies;
// entries that are not fibers of the set are skipped.
int applyBoxSelection(Workspace& ws);

// The fibers of the left set in `box`: first those with a sample inside
// (bounds included), ascending, then those with a segment through a face, in
// the face order x = max, x = min, y = max, y = min, z = max, z = min. All in
// float, visibility and filters not looked at. A segment lying in a face's
// plane crosses that face when the part of it in the plane meets the face.
std::vector<int> boxMembers(const FiberSet& set, const SelectionBox& box);
// Whether a fiber with these points is a member of the box [lo, hi] (data
// coordinates, lo <= hi) by the rule of boxMembers.
bool fiberMeetsBoxBounds(const std::vector<Vec3>& points, const std::array<float, 3>& lo,
                         const std::array<float, 3>& hi);
// Members of box `id`, then the common fibers of all boxes.
void updateBoxMembers(Workspace& ws, int id);
// boxCommonFibers := the fibers, ascending, that are members of every box.
void updateBoxCommonFibers(Workspace& ws);
// Members of every box and the common list, for a new fiber list; without
// boxes the common list is emptied, so nothing of an earlier list remains.
void refreshAllBoxMembers(Workspace& ws);

// Ribbon controls of a box: slider 1123 holds the half size, sliders
// 1124-1126 the centre, over a slider range R (maximum - minimum).
float halfSizeOfSlider(int position, int range);
int sliderOfHalfSize(float halfSize, int range);
float centreOfSlider(int position, int range);
int sliderOfCentre(float coordinate, int range);
// The colour button's packed value of a box colour: each byte trunc(c * 255).
uint32_t packBoxColour(const std::array<float, 3>& colour);

}  // namespace vardel
