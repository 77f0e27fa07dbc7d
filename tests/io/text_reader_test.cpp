#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "io/text_reader.h"
#include "io/text_writer.h"
#include "io_test_support.h"
#include "support/file_size_limit.h"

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

// The forms scanf's "%f" takes besides plain decimals; what it would turn
// into an infinite or NaN float is refused, naming the word and its line.
TEST(TextReader, ReadsFloatsInEveryFormScanfTakesButRefusesNonFiniteOnes) {
    TempDir dir;
    TextReader in;
    ASSERT_TRUE(in.open(dir.write("f.txt", "+1.5 -0x1p3 0X.8 -1e-50 2.5e-3x 0.1 3.4028235e38")).ok());
    std::vector<float> got;
    float f = 0;
    while (in.readFloat(f)) got.push_back(f);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], 1.5f);
    EXPECT_EQ(got[1], -8.0f);
    EXPECT_EQ(got[2], 0.5f);
    EXPECT_EQ(got[3], 0.0f);
    EXPECT_TRUE(std::signbit(got[3]));
    EXPECT_EQ(got[4], 2.5e-3f);
    std::string word;
    ASSERT_TRUE(in.readWord(word));
    EXPECT_EQ(word, "x");
    ASSERT_TRUE(in.readFloat(f));
    EXPECT_EQ(f, 0.1f);
    ASSERT_TRUE(in.readFloat(f));
    EXPECT_EQ(f, FLT_MAX);

    const struct {
        const char* word;
        const char* says;
    } refused[] = {
        {"nan", "\"nan\" is not a finite number (expected x)"},
        {"-NaN", "\"-NaN\" is not a finite number (expected x)"},
        {"inf", "\"inf\" is not a finite number (expected x)"},
        {"-inf", "\"-inf\" is not a finite number (expected x)"},
        {"+Infinity", "\"+Infinity\" is not a finite number (expected x)"},
        {"1e39", "1e39 is out of range (expected x)"},
        {"-1e39", "-1e39 is out of range (expected x)"},
        {"3.5e38", "3.5e38 is out of range (expected x)"},
        {"0x1p200", "0x1p200 is out of range (expected x)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.word);
        const std::string path = dir.write("bad.txt", std::string("1.5\n\n") + c.word + " 2\n");
        TextReader bad;
        ASSERT_TRUE(bad.open(path).ok());
        float v = 7.0f;
        ASSERT_TRUE(bad.readFloat(v));
        EXPECT_FALSE(bad.readFloat(v));
        EXPECT_EQ(v, 1.5f);
        EXPECT_EQ(bad.fail("x").message, "\"" + path + "\", line 3: " + c.says);
    }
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

// Words and white space that straddle the read buffer are read whole; a
// word longer than any number or name is refused with its line and skipped,
// however long it is, without buffering it whole.
TEST(TextReader, ReadsValuesAcrossBufferBoundariesAndRefusesOverlongWords) {
    TempDir dir;
    const std::string padding(300000, ' ');
    const std::string longest = std::string(TextReader::kMaxWordLength - 2, '0') + "42";
    const std::string tooLong = std::string(TextReader::kMaxWordLength - 1, '0') + "42";
    const std::string huge = std::string(5000000, '7');
    const std::string path = dir.write("long.txt", padding + "\n1.25" + padding + longest + "\n\n7\n" + tooLong +
                                                       " 8\n" + huge + "\n" + padding + "9 " + huge);
    TextReader in;
    ASSERT_TRUE(in.open(path).ok());
    float f = 0;
    int32_t i = 0;
    std::string word;
    ASSERT_TRUE(in.readFloat(f));
    EXPECT_EQ(f, 1.25f);
    EXPECT_EQ(in.line(), 2);
    ASSERT_TRUE(in.readInt(i));
    EXPECT_EQ(i, 42);
    ASSERT_TRUE(in.readInt(i));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(in.line(), 4);
    EXPECT_FALSE(in.readInt(i));
    EXPECT_EQ(in.fail("the count").message,
              "\"" + path + "\", line 5: \"" + std::string(64, '0') +
                  "...\" is longer than any number or name (more than 1024 characters; expected the count)");
    ASSERT_TRUE(in.readInt(i));
    EXPECT_EQ(i, 8);
    EXPECT_FALSE(in.readWord(word));
    EXPECT_NE(in.fail("a name").message.find("line 6: \"7777"), std::string::npos);
    ASSERT_TRUE(in.readInt(i));
    EXPECT_EQ(i, 9);
    EXPECT_EQ(in.line(), 7);
    EXPECT_FALSE(in.readWord(word));
    EXPECT_EQ(in.remainingBytes(), 0u);
    EXPECT_FALSE(in.readInt(i));
    EXPECT_TRUE(in.ended());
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

// A write that fails part way (here past the file-size limit) is reported
// and leaves the previous file; a device is refused, never replaced.
TEST(TextWriter, ReportsAFailedWrite) {
    TempDir dir;
    const std::string path = dir.write("n.txt", "old\n");
    {
        TextWriter out;
        ASSERT_TRUE(out.open(path).ok());
        const test::FileSizeLimit limit(1024);
        for (int k = 0; k < 1000; ++k) out.real(1.0f);
        const Outcome o = out.finish();
        ASSERT_FALSE(o.ok());
        EXPECT_EQ(o.message, "Could not write all of \"" + path + "\": File too large");
    }
    EXPECT_EQ(test::readText(path), "old\n");
    TextWriter device;
    EXPECT_EQ(device.open("/dev/full").message, "Cannot write \"/dev/full\": it is not a regular file");

    TextWriter nowhere;
    const Outcome n = nowhere.open(dir.file("no/such/folder/x.res"));
    ASSERT_FALSE(n.ok());
    EXPECT_NE(n.message.find("Cannot write"), std::string::npos);
}

}  // namespace
}  // namespace vardel
