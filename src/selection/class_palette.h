#pragma once

#include <array>
#include <cstdint>

namespace vardel {

using Rgb = std::array<float, 3>;

constexpr int kClassColourCount = 92;
constexpr int kBoxColourCount = 8;

// The program-wide class and box colours and the two packed colour lists of
// the ribbon's colour buttons. Packed colours hold red in bits 0-7, green in
// 8-15, blue in 16-23. The packed lists keep their start-up values when an
// entry of classColours is replaced later.
struct ClassPalette {
    std::array<Rgb, kClassColourCount> classColours{};
    std::array<Rgb, kBoxColourCount> boxColours{};
    std::array<uint32_t, kClassColourCount> classColourList{};
    std::array<uint32_t, kBoxColourCount> boxColourList{};

    // Builds the start-up colours.
    ClassPalette();
};

// The one palette of the program, built on first use.
ClassPalette& classPalette();

// Colour of a class id: white for -1 (no class); ids beyond the table reuse
// entry id % 92, since class ids are not bounded by the palette.
Rgb classColour(int id);

// red | green << 8 | blue << 16, each channel times 255.0 (in double),
// truncated toward zero.
uint32_t packColour(const Rgb& colour);

}  // namespace vardel
