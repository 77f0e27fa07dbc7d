#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace vardel {

enum IlluminationError : int32_t {
    NoError = 0,
    NotInitialised = 1,
    GlError = 2,
    NoMultitexture = 4,
};

// The lit-line renderer's state as a set owns it: plain data, so the core can
// hold it without GL. The render layer's illuminated_lines.cpp creates the
// lookup textures, fills this record and draws through it.
struct IlluminationState {
    uint32_t diffuseTexture = 0;
    uint32_t specularTexture = 0;
    std::array<float, 16> textureMatrix{};  // column-major
    uint8_t initialised = 0;
    int32_t lastError = NoError;
    int32_t lastGlError = 0;
    std::function<void(IlluminationState&)> errorCallback;
};

}  // namespace vardel
