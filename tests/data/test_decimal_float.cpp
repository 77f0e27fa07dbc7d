#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "data/decimal_float.h"

namespace vardel {
namespace {

// The exact path must agree with strtof bit for bit wherever it answers.
TEST(DecimalFloat, RoundsLikeStrtofIncludingTiesAndNearTies) {
    std::mt19937_64 rng(5);
    const char* formats[] = {"%f", "%.9g", "%.3f", "%.11f", "%.0f", "%.7f", "%.12g"};
    long answered = 0;
    for (int i = 0; i < 400000; ++i) {
        double v;
        if (i % 3 == 0) {
            const float f = std::bit_cast<float>(static_cast<uint32_t>(rng() % 0x7F000000u));
            v = (static_cast<double>(f) + std::nextafter(f, INFINITY)) / 2;  // a tie
        } else if (i % 3 == 1) {
            v = std::bit_cast<float>(static_cast<uint32_t>(rng() % 0x7F000000u));
        } else {
            v = std::ldexp(static_cast<double>(rng() % 100000000), static_cast<int>(rng() % 40) - 30);
        }
        if (rng() & 1) v = -v;
        char text[64];
        std::snprintf(text, sizeof text, formats[rng() % 7], v);
        const size_t len = std::strlen(text);
        float got = 0.0f;
        const char* end = parsePlainDecimal(text, text + len, got);
        if (!end) continue;
        ++answered;
        ASSERT_EQ(end, text + len) << text;
        ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(std::strtof(text, nullptr))) << text;
    }
    EXPECT_GT(answered, 200000);
}

TEST(DecimalFloat, AnswersOnlyForPlainDecimals) {
    const struct {
        const char* text;
        bool answered;
        float value;
    } cases[] = {
        {"16777217", true, 16777216.0f},  // tie: to even
        {"16777219", true, 16777220.0f},
        {"-0.000000", true, -0.0f},
        {"+.5", true, 0.5f},
        {"7.", true, 7.0f},
        {"0.001700 ", true, 0.0017f},  // stops at white space
        {"1e5", false, 0},
        {"inf", false, 0},
        {"0x1p3", false, 0},
        {"1.2.3", false, 0},
        {"-", false, 0},
        {".", false, 0},
        {"1.123456789012", false, 0},        // more decimals than the exact path takes
        {"12345678901234567890", false, 0},  // more digits than it takes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        float got = 123.0f;
        const char* end = parsePlainDecimal(c.text, c.text + std::strlen(c.text), got);
        EXPECT_EQ(end != nullptr, c.answered);
        if (c.answered) {
            EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(c.value));
        } else {
            EXPECT_EQ(got, 123.0f);
        }
    }
}

}  // namespace
}  // namespace vardel
