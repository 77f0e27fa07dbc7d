#include <gtest/gtest.h>

#include "selection/class_palette.h"

namespace vardel {
namespace {

uint32_t pack(int r, int g, int b) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

Rgb fromBytes(int r, int g, int b) {
    return {static_cast<float>(r / 255.0), static_cast<float>(g / 255.0), static_cast<float>(b / 255.0)};
}

TEST(ClassPalette, PairedEntriesAndTheirMeansPackAsPublished) {
    const ClassPalette palette;
    EXPECT_EQ(palette.classColours[0], fromBytes(166, 206, 227));
    EXPECT_EQ(palette.classColours[10], fromBytes(255, 255, 153));
    // Entry 11 + i is the float mean of entries i and i + 1.
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        for (int c = 0; c < 3; ++c) {
            const float sum = palette.classColours[i][c] + palette.classColours[i + 1][c];
            EXPECT_EQ(palette.classColours[11 + i][c], sum * 0.5f);
        }
    }
    const uint32_t means[10] = {pack(98, 163, 203),  pack(104, 171, 159), pack(114, 191, 91),
                                pack(151, 157, 98),  pack(239, 90, 90),   pack(240, 108, 69),
                                pack(254, 159, 55),  pack(228, 152, 107), pack(154, 119, 184),
                                pack(180, 158, 153)};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(palette.classColourList[11 + i], means[i]) << "entry " << 11 + i;
    EXPECT_EQ(palette.classColourList[0], pack(166, 206, 227));
    EXPECT_EQ(palette.classColourList[7], pack(255, 127, 0));
}

TEST(ClassPalette, CubeColoursFollowBase3OrderWithoutBlackAndOrange) {
    const int cube[25][3] = {{0, 0, 127},     {0, 0, 255},     {0, 127, 0},     {0, 127, 127},
                             {0, 127, 255},   {0, 255, 0},     {0, 255, 127},   {0, 255, 255},
                             {127, 0, 0},     {127, 0, 127},   {127, 0, 255},   {127, 127, 0},
                             {127, 127, 127}, {127, 127, 255}, {127, 255, 0},   {127, 255, 127},
                             {127, 255, 255}, {255, 0, 0},     {255, 0, 127},   {255, 0, 255},
                             {255, 127, 127}, {255, 127, 255}, {255, 255, 0},   {255, 255, 127},
                             {255, 255, 255}};
    const ClassPalette palette;
    for (int k = 0; k < 25; ++k) {
        SCOPED_TRACE(21 + k);
        EXPECT_EQ(palette.classColours[21 + k], fromBytes(cube[k][0], cube[k][1], cube[k][2]));
        EXPECT_EQ(palette.classColourList[21 + k], pack(cube[k][0], cube[k][1], cube[k][2]));
    }
    EXPECT_NEAR(palette.classColours[33][0], 0.498039f, 1e-6f);  // 127, not 128, is the middle level
}

TEST(ClassPalette, SecondHalfRepeatsTheFirstAndIdsWrapAround) {
    ClassPalette& palette = classPalette();
    for (int k = 0; k < 46; ++k) {
        EXPECT_EQ(palette.classColours[46 + k], palette.classColours[k]) << k;
        EXPECT_EQ(palette.classColourList[46 + k], palette.classColourList[k]) << k;
    }
    EXPECT_EQ(classColour(-1), (Rgb{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(classColour(46), palette.classColours[0]);
    EXPECT_EQ(classColour(92), palette.classColours[0]);
    EXPECT_EQ(classColour(92 + 11), palette.classColours[11]);
    EXPECT_EQ(classColour(1000), palette.classColours[1000 % 92]);
}

TEST(ClassPalette, BoxColoursAreSet1PackedFromTheirBytes) {
    const ClassPalette palette;
    const int set1[8][3] = {{228, 26, 28},  {55, 126, 184}, {77, 175, 74},  {152, 78, 163},
                            {255, 127, 0},  {255, 255, 51}, {166, 86, 40},  {247, 129, 191}};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(palette.boxColours[k], fromBytes(set1[k][0], set1[k][1], set1[k][2])) << k;
        EXPECT_EQ(palette.boxColourList[k], pack(set1[k][0], set1[k][1], set1[k][2])) << k;
    }
}

TEST(ClassPalette, ChangedClassColourLeavesThePackedListAlone) {
    ClassPalette& palette = classPalette();
    const Rgb saved = palette.classColours[5];
    const uint32_t packed = palette.classColourList[5];
    palette.classColours[5] = {0.0f, 1.0f, 0.0f};
    EXPECT_EQ(classColour(5), (Rgb{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(classColour(97), (Rgb{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(palette.classColourList[5], packed);
    palette.classColours[5] = saved;
}

}  // namespace
}  // namespace vardel
