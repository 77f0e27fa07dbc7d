/*
 * Builds the single program-wide palette once from fixed byte tables and hands out colours by
 * class id. First come 46 distinct class colours: 11 table colours, 10 midpoints between
 * neighbouring entries, and 25 levels of the colour cube. These 46 are then repeated to fill 92
 * entries. The box colours come straight from their table. Each packed list is computed once in
 * the constructor from the values at that time.
 */
#include "selection/class_palette.h"

namespace vardel {

namespace {

struct Bytes {
    int r, g, b;
};

// The first eleven colours of ColorBrewer "Paired".
constexpr std::array<Bytes, 11> kPaired{{{166, 206, 227},
                                         {31, 120, 180},
                                         {178, 223, 138},
                                         {51, 160, 44},
                                         {251, 154, 153},
                                         {227, 26, 28},
                                         {253, 191, 111},
                                         {255, 127, 0},
                                         {202, 178, 214},
                                         {106, 61, 154},
                                         {255, 255, 153}}};

// ColorBrewer "Set1".
constexpr std::array<Bytes, kBoxColourCount> kSet1{{{228, 26, 28},
                                                    {55, 126, 184},
                                                    {77, 175, 74},
                                                    {152, 78, 163},
                                                    {255, 127, 0},
                                                    {255, 255, 51},
                                                    {166, 86, 40},
                                                    {247, 129, 191}}};

// The division is done in double and only the quotient is rounded to float,
// which is what the packed lists' truncation relies on.
Rgb fromBytes(const Bytes& b) {
    return {static_cast<float>(b.r / 255.0), static_cast<float>(b.g / 255.0),
            static_cast<float>(b.b / 255.0)};
}

}  // namespace

ClassPalette::ClassPalette() {
    for (int i = 0; i < 11; ++i) classColours[i] = fromBytes(kPaired[i]);
    // Entry 11 + i is the channel-wise mean of entries i and i + 1. For the red channel of entries
    // 0 and 1, this is the mean of 166/255 and 31/255, near 98.5/255, which packs to 98.
    for (int i = 0; i < 10; ++i) {
        for (int c = 0; c < 3; ++c) {
            const float sum = classColours[i][c] + classColours[i + 1][c];
            classColours[11 + i][c] = sum * 0.5f;
        }
    }
    // Every colour of the 0/127/255 cube in base-3 order (red digit first),
    // without black and without (255, 127, 0), which "Paired" already has.
    constexpr int kLevels[3] = {0, 127, 255};
    // The 25 cube colours that remain after the two skips fill entries 21 to 45.
    int next = 21;
    for (int code = 0; code < 27; ++code) {
        const Bytes b{kLevels[code / 9], kLevels[(code / 3) % 3], kLevels[code % 3]};
        if (code == 0 || (b.r == 255 && b.g == 127 && b.b == 0)) continue;
        classColours[next++] = fromBytes(b);
    }
    // Entries 46 to 91 repeat entries 0 to 45, so ids 0 and 46 start out with the same colour.
    for (int k = 0; k < 46; ++k) classColours[46 + k] = classColours[k];

    for (int i = 0; i < kBoxColourCount; ++i) {
        boxColours[i] = fromBytes(kSet1[i]);
        // Packed straight from the bytes rather than through packColour, so these values are the
        // table's exact bytes.
        boxColourList[i] = static_cast<uint32_t>(kSet1[i].r) |
                           static_cast<uint32_t>(kSet1[i].g) << 8 |
                           static_cast<uint32_t>(kSet1[i].b) << 16;
    }
    // This runs after the copy, so entries 46 to 91 pack the same as 0 to 45.
    for (int k = 0; k < kClassColourCount; ++k) classColourList[k] = packColour(classColours[k]);
}

// A function-local static is initialised on the first call, and every caller shares and may modify
// it.
ClassPalette& classPalette() {
    static ClassPalette palette;
    return palette;
}

Rgb classColour(int id) {
    // Every negative id gets white, not only -1. Id 95 maps to entry 3.
    if (id < 0) return {1.0f, 1.0f, 1.0f};
    return classPalette().classColours[id % kClassColourCount];
}

uint32_t packColour(const Rgb& colour) {
    // Truncation rounds down: 0.5 gives 127.5, which packs to 127.
    const auto channel = [](float v) { return static_cast<uint32_t>(static_cast<int>(v * 255.0)); };
    return channel(colour[0]) | channel(colour[1]) << 8 | channel(colour[2]) << 16;
}

}  // namespace vardel
