#pragma once

#include <string>
#include <vector>

#include "workspace/viewport.h"
#include "workspace/workspace.h"

namespace vardel {

// One anatomical letter at an edge of a 3D viewport: the left end of its
// baseline in pixels from the viewport's bottom-left corner.
struct LetterPlacement {
    std::string letter;
    float x = 0.0f, y = 0.0f;
};

// Where the four letters of orientationLetters(transform) stand in a
// viewport of width x height pixels: each centred on its edge, a margin
// inside it. `advance` gives a letter's width in pixels.
std::vector<LetterPlacement> orientationLetterPlacements(const Mat4& transform, int width, int height,
                                                         float (*advance)(const std::string&));

// The letters over the 3D viewport `r` for the camera `transform`, as flat
// text in the label font (nothing without it). Leaves the viewport set to
// `r` and both matrices replaced; restores the enables and the colour.
void drawOrientationLetters(const Mat4& transform, const Viewport& r);

// The letters' colour and their height in pixels (capital letters).
inline constexpr float kOrientationLetterColour[3] = {0.85f, 0.85f, 0.85f};
inline constexpr float kOrientationLetterHeight = 16.0f;

}  // namespace vardel
