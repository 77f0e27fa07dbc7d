/*
 * Places and draws the four anatomical letters around a 3D viewport. orientationLetterPlacements
 * makes no GL call: it takes the letters from orientationLetters and widths from the given
 * function, and returns pixel positions. drawOrientationLetters sets a one-unit-per-pixel
 * orthographic projection over the viewport and draws each placement in the label font at kScale.
 */
#include "render/orientation_letters.h"

#include <GL/glew.h>

#include "render/text.h"
#include "workspace/view_presets.h"

namespace vardel {

namespace {

// The label font's capitals stand about 46 units tall at scale 1 (face
// size 64, cap height 0.72 em).
constexpr float kCapitalUnits = 46.0f;
// This scale makes a 46-unit capital 16 pixels tall, about 0.348.
constexpr float kScale = kOrientationLetterHeight / kCapitalUnits;
constexpr float kMargin = 6.0f;

float advanceInPixels(const std::string& letter) { return labelAdvance(letter) * kScale; }

}  // namespace

std::vector<LetterPlacement> orientationLetterPlacements(const Mat4& transform, int width, int height,
                                                         float (*advance)(const std::string&)) {
    const EdgeLetters e = orientationLetters(transform);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Example: a 400 x 300 viewport with letters 10 pixels wide gives left (6, 142), right (384,
    // 142), bottom (195, 6) and top (195, 278).
    const float middleY = 0.5f * (h - kOrientationLetterHeight);
    return {
        {e.left, kMargin, middleY},
        {e.right, w - kMargin - advance(e.right), middleY},
        {e.bottom, 0.5f * (w - advance(e.bottom)), kMargin},
        {e.top, 0.5f * (w - advance(e.top)), h - kMargin - kOrientationLetterHeight},
    };
}

void drawOrientationLetters(const Mat4& transform, const Viewport& r) {
    if (r.width() <= 0 || r.height() <= 0 || !labelFontReady()) return;
    glViewport(r.x0, r.y0, r.width(), r.height());
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The origin is at the bottom-left and units are pixels, matching the coordinates the
    // placements use.
    glOrtho(0.0, r.width(), 0.0, r.height(), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (const LetterPlacement& p : orientationLetterPlacements(transform, r.width(), r.height(), advanceInPixels))
        drawLabel(kOrientationLetterColour[0], kOrientationLetterColour[1], kOrientationLetterColour[2], p.letter, p.x,
                  p.y, kScale);
    glPopAttrib();
}

}  // namespace vardel
