#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "io/text_reader.h"
#include "io/text_writer.h"
#include "io_test_support.h"

namespace vardel {
namespace {

using test::TempDir;

// A number is the longest prefix of a word that converts, as with scanf; the
// rest of the word is what the next read sees.
TEST(TextReader, ReadsLikeScanfAndCountsLines) {
    TempDir dir;
    const std::string path = dir.write("values.txt", "  RESX\n\n 12abc\r\n-7 +4\t1.5e2 0x10\n");
    TextReader in;
    ASSERT_TRUE(in.open(path).ok());
    std::string word;
    int32_t i = 0;
    float f = 0;
    ASSERT_TRUE(in.readWord(word));
    EXPECT_EQ(word, "RESX");
    EXPECT_EQ(in.line(), 1);
    ASSERT_TRUE(in.readInt(i));
    EXPECT_EQ(i, 12);
    EXPECT_EQ(in.line(), 3);
    EXPECT_FALSE(in.readInt(i));  // "abc"
    const Outcome bad = in.fail("a count");
    EXPECT_EQ(bad.message, "\"" + path + "\", line 3: \"abc\" is not a number (expected a count)");
    ASSERT_TRUE(in.readWord(word));
    EXPECT_EQ(word, "abc");
    ASSERT_TRUE(in.readInt(i));
    EXPECT_EQ(i, -7);
    EXPECT_EQ(in.line(), 4);
    ASSERT_TRUE(in.readInt(i));
    EXPECT_EQ(i, 4);
    ASSERT_TRUE(in.readFloat(f));
    EXPECT_EQ(f, 150.0f);
    ASSERT_TRUE(in.readInt(i));  // "%d" stops at the x of a hex prefix
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(in.readInt(i));
    ASSERT_TRUE(in.readWord(word));
    EXPECT_EQ(word, "x10");
    EXPECT_FALSE(in.readFloat(f));
    EXPECT_EQ(in.fail("x of point 2").message,
              "\"" + path + "\", line 5: the file ends early (x of point 2 is missing)");
}

// The forms scanf's "%f" takes besides plain decimals.
TEST(TextReader, ReadsFloatsInEveryFormScanfTakes) {
    TempDir dir;
    TextReader in;
    ASSERT_TRUE(in.open(dir.write("f.txt", "+1.5 -0x1p3 0X.8 1e50 -1e-50 inf -nan 2.5e-3x 0.1")).ok());
    std::vector<float> got;
    float f = 0;
    while (in.readFloat(f)) got.push_back(f);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0], 1.5f);
    EXPECT_EQ(got[1], -8.0f);
    EXPECT_EQ(got[2], 0.5f);
    EXPECT_EQ(got[3], HUGE_VALF);
    EXPECT_EQ(got[4], 0.0f);
    EXPECT_TRUE(std::signbit(got[4]));
    EXPECT_EQ(got[5], HUGE_VALF);
    EXPECT_TRUE(std::isnan(got[6]));
    EXPECT_EQ(got[7], 2.5e-3f);
    std::string word;
    ASSERT_TRUE(in.readWord(word));
    EXPECT_EQ(word, "x");
    ASSERT_TRUE(in.readFloat(f));
    EXPECT_EQ(f, 0.1f);
}

TEST(TextReader, RefusesIntegersBeyondThirtyTwoBits) {
    TempDir dir;
    TextReader in;
    ASSERT_TRUE(in.open(dir.write("big.txt", "2147483647 2147483648 -99999999999999999999")).ok());
    int32_t i = 0;
    ASSERT_TRUE(in.readInt(i));
    EXPECT_EQ(i, 2147483647);
    EXPECT_FALSE(in.readInt(i));
    EXPECT_NE(in.fail("the count").message.find("2147483648 is out of range"), std::string::npos);
}

// Words and white space that straddle the read buffer, and a word longer
// than the buffer, are read whole.
TEST(TextReader, ReadsValuesAcrossBufferBoundaries) {
    TempDir dir;
    const std::string padding(300000, ' ');
    const std::string longNumber = std::string(700000, '0') + "42";
    const std::string path = dir.write("long.txt", padding + "\n1.25" + padding + longNumber + "\n\n7");
    TextReader in;
    ASSERT_TRUE(in.open(path).ok());
    float f = 0;
    int32_t i = 0;
    ASSERT_TRUE(in.readFloat(f));
    EXPECT_EQ(f, 1.25f);
    EXPECT_EQ(in.line(), 2);
    ASSERT_TRUE(in.readInt(i));
    EXPECT_EQ(i, 42);
    ASSERT_TRUE(in.readInt(i));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(in.line(), 4);
    EXPECT_EQ(in.remainingBytes(), 0u);
    EXPECT_FALSE(in.readInt(i));
}

// Each value takes at least one character and one separator, so a count can
// be refused against the file's size before anything is allocated.
TEST(TextReader, BoundsValuesByTheBytesLeft) {
    TempDir dir;
    TextReader in;
    ASSERT_TRUE(in.open(dir.write("four.txt", "3\n1 2 3")).ok());
    int32_t n = 0;
    ASSERT_TRUE(in.readInt(n));
    EXPECT_EQ(in.remainingBytes(), 6u);
    EXPECT_TRUE(in.mayHold(3));
    EXPECT_FALSE(in.mayHold(4));
    EXPECT_FALSE(in.mayHold(uint64_t{1} << 63));
}

TEST(TextReader, NamesAFileThatCannotBeOpened) {
    TempDir dir;
    TextReader in;
    const Outcome o = in.open(dir.file("missing.res"));
    ASSERT_FALSE(o.ok());
    EXPECT_NE(o.message.find("Cannot open \"" + dir.file("missing.res") + "\""), std::string::npos);
    TextReader folder;
    EXPECT_FALSE(folder.open(dir.file("")).ok());
}

// The writer's numbers must be the C runtime's "%d" / "%f" text, so files
// stay interchangeable with those written by other tools.
TEST(TextWriter, WritesNumbersAsPrintfDoes) {
    const float reals[] = {0.0f, -0.0f, 1e-7f, -1.5f, 0.1f, 123456.789f, 3.4028235e38f, -2.5e-6f, 0.0000005f};
    const int32_t ints[] = {0, -1, 2147483647, -2147483647 - 1};
    std::string expected;
    char buf[128];
    for (float v : reals) {
        std::snprintf(buf, sizeof buf, "%f ", v);
        expected += buf;
    }
    for (int32_t v : ints) {
        std::snprintf(buf, sizeof buf, "%d ", v);
        expected += buf;
    }
    TempDir dir;
    TextWriter out;
    ASSERT_TRUE(out.open(dir.file("n.txt")).ok());
    for (float v : reals) {
        out.real(v);
        out.character(' ');
    }
    for (int32_t v : ints) {
        out.integer(v);
        out.character(' ');
    }
    ASSERT_TRUE(out.finish().ok());
    EXPECT_EQ(test::readText(dir.file("n.txt")), expected);
}

TEST(TextWriter, ReportsAFailedWrite) {
    TextWriter full;
    ASSERT_TRUE(full.open("/dev/full").ok());
    for (int k = 0; k < 1000; ++k) full.real(1.0f);
    const Outcome o = full.finish();
    ASSERT_FALSE(o.ok());
    EXPECT_NE(o.message.find("Could not write all of \"/dev/full\""), std::string::npos);

    TempDir dir;
    TextWriter nowhere;
    const Outcome n = nowhere.open(dir.file("no/such/folder/x.res"));
    ASSERT_FALSE(n.ok());
    EXPECT_NE(n.message.find("Cannot write"), std::string::npos);
}

}  // namespace
}  // namespace vardel
