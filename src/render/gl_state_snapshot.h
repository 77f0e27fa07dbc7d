#pragma once

#include <array>
#include <cstdint>

namespace vardel {

// The fixed-function state that one pass of a frame leaves to the next:
// switches, widths, colours, blending, depth, lighting material of the
// front faces, viewport and the projection and model-view matrices. A frame
// drawn in pieces across several paints takes a snapshot where a piece
// stops and puts it back where the next one starts, so that every piece
// sees the state it would have seen in one go. The attribute stacks cannot
// do this: a snapshot outlives the paint that took it.
struct GlStateSnapshot {
    std::array<uint8_t, 16> enabled{};
    float lineWidth = 1.0f;
    float pointSize = 1.0f;
    std::array<float, 4> colour{};
    int32_t blendSource = 0, blendDestination = 0;
    int32_t depthFunction = 0;
    uint8_t depthWrites = 1;
    int32_t frontFace = 0, cullFace = 0, shadeModel = 0;
    float polygonOffsetFactor = 0.0f, polygonOffsetUnits = 0.0f;
    int32_t colourMaterialFace = 0, colourMaterialParameter = 0;
    int32_t alphaFunction = 0;
    float alphaReference = 0.0f;
    int32_t matrixMode = 0;
    int32_t activeTexture = 0;
    std::array<float, 4> frontEmission{}, frontAmbient{}, frontDiffuse{}, frontSpecular{};
    float frontShininess = 0.0f;
    std::array<int32_t, 4> viewport{};
    std::array<float, 16> projection{};
    std::array<float, 16> modelView{};
};

// Reads the state from the current context; puts it back.
GlStateSnapshot captureGlState();
void restoreGlState(const GlStateSnapshot& snapshot);

}  // namespace vardel
