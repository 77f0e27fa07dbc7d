#pragma once

#include <functional>
#include <string>

#include "workspace/workspace.h"

namespace vardel {

// Shows a modal message (text, caption).
using MessageSink = std::function<void(const std::string& text, const std::string& caption)>;

// Where the program looks for its TrueType font unless the settings say
// otherwise.
inline constexpr const char* kDefaultFontPath =
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// Builds the label fonts (face size 64) and the axis fonts (face size 1,
// extruded 0.2 deep, Unicode map) from one TrueType file, six kinds each.
// Each font that fails reports "Failed to open font !" and "Failed to open
// font size!" (caption "Error") through `showMessage`; a failed font draws
// nothing later. No GL context is needed. Calling it again replaces the fonts.
void createFonts(const std::string& fontPath, const MessageSink& showMessage);
void destroyFonts();
// True when the font used for labels / for the axis letters can draw.
bool labelFontReady();
bool axisFontReady();

// Flat text in the current 2D coordinates, origin at the left end of the
// baseline, scaled by s.
void drawLabel(float r, float g, float b, const std::string& text, float x, float y, float s);
// The advance of `text` in the label font at scale 1 (0 without the font):
// how far drawLabel moves along the baseline, before its scale.
float labelAdvance(const std::string& text);
// Extruded text whose origin lies at d * (x, y, z); turns depth testing on
// and blending off while it draws, then blending on and depth testing off.
void draw3DLabel(float r, float g, float b, const std::string& text, float x, float y, float z, float d);
// The material and state for lit 3D text. It stays in effect afterwards:
// tubes and glyphs rely on it.
void applyTextMaterial();
// The X/Y/Z axes turned by `rotation` (the left 3D viewport's transform),
// for a small corner viewport with a -1..1 orthographic projection.
void drawAxisGizmo(const Mat4& rotation);

}  // namespace vardel
