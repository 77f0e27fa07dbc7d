/*
 * Checks that recovery files keep every value exactly through a write and a read, that a write
 * replaces the target whole or leaves it untouched, and that text spoiled in any one place is
 * refused. A refused read must leave the caller's record as it was, and only regular files within
 * kMaxRecoveryFileSize are read. awkwardRecord supplies the hard values and expectSameRecord
 * compares two records field by field. The files live under fixed names in the system temp folder,
 * so each run overwrites what an earlier run left there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/data_files.h"
#include "io/recovery_file.h"

namespace vardel {
namespace {

namespace fs = std::filesystem;

// Names are fixed rather than unique per run, so a repeated run reuses and overwrites the same
// files and folders.
fs::path scratch(const std::string& name) { return fs::temp_directory_path() / name; }

std::string contents(const fs::path& path) {
    // Binary mode keeps every byte as written, so comparing with formatRecoveryRecord's text is
    // exact.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Labels, colours and boxes with values that a lossy format would change:
// a path with every character JSON must escape and bytes that are not
// UTF-8, floats with no short decimal form, the lowest and highest labels.
RecoveryRecord awkwardRecord() {
    RecoveryRecord r;
    r.dataPath = std::string("/data/my \"tracts\"\\\n\t\x01 caf\xc3\xa9 \xff.trk");
    // 2^64 − 1, the largest unsigned 64-bit value; a double has only 53 bits of mantissa, so this
    // survives only if the writer keeps integers exact.
    r.dataSize = 18446744073709551615ull;
    // A size of 0 and the maximum size inside the further-files list test both ends of the range
    // there as well.
    r.furtherDataFiles = {{"/data/b \"2\".tck", 0}, {"/data/c.trx", 18446744073709551615ull}};
    r.savedAt = 1714567890;
    r.work.classCount = 3;
    // With classCount 3, the labels use -1 and every class from 0 to 2, so the lowest and highest
    // accepted labels are both present.
    r.work.labels = {-1, 0, 2, 1, -1, 2};
    r.work.classNames = {"", "Arcuate \"L\" \\ caf\xc3\xa9"};
    // Every colour gets 1/3, which has no short decimal, plus a channel stepping by 0.1 through k
    // % 10 and a channel alternating 0 and 1.
    for (size_t k = 0; k < r.work.classColours.size(); ++k)
        r.work.classColours[k] = {1.0f / 3.0f, 0.1f * static_cast<float>(k % 10), k % 2 ? 1.0f : 0.0f};
    // The second centre holds -0.0, and the other numbers need all their float digits, such as
    // 1e-7 and 0.333333.
    r.work.boxes = {{{-0.5f, 0.1f, 1e-7f}, 0.021f, {0.89411765f, 0.10196079f, 0.10980392f}},
                    {{0.0f, -0.0f, 0.333333f}, 0.201f, {1.0f, 1.0f, 0.0f}}};
    return r;
}

// A mismatch names the field that differs. halfSize and the box colour use ==, which counts 0 and
// -0 as equal, while centres and class colours use memcmp.
void expectSameRecord(const RecoveryRecord& a, const RecoveryRecord& b) {
    EXPECT_EQ(a.dataPath, b.dataPath);
    EXPECT_EQ(a.dataSize, b.dataSize);
    EXPECT_EQ(a.furtherDataFiles, b.furtherDataFiles);
    EXPECT_EQ(a.savedAt, b.savedAt);
    EXPECT_EQ(a.work.classCount, b.work.classCount);
    EXPECT_EQ(a.work.labels, b.work.labels);
    EXPECT_EQ(a.work.classNames, b.work.classNames);
    // Bit for bit: memcmp also tells 0 from -0.
    EXPECT_EQ(std::memcmp(a.work.classColours.data(), b.work.classColours.data(), sizeof a.work.classColours), 0);
    // ASSERT ends the helper when the counts differ, so the loop below never indexes past the
    // shorter list.
    ASSERT_EQ(a.work.boxes.size(), b.work.boxes.size());
    for (size_t k = 0; k < a.work.boxes.size(); ++k) {
        EXPECT_EQ(std::memcmp(&a.work.boxes[k].centre, &b.work.boxes[k].centre, sizeof(Vec3)), 0) << k;
        EXPECT_EQ(a.work.boxes[k].halfSize, b.work.boxes[k].halfSize) << k;
        EXPECT_EQ(a.work.boxes[k].colour, b.work.boxes[k].colour) << k;
    }
}

TEST(RecoveryFile, RoundTripKeepsEveryValueExactly) {
    const std::string path = scratch("round.classes.json").string();
    const RecoveryRecord written = awkwardRecord();
    ASSERT_TRUE(writeRecoveryFile(path, written).ok());
    // This record is reused for the second read, where bare has no labels or boxes. The check
    // there therefore also shows that a read replaces every field rather than merging into what
    // was there.
    RecoveryRecord read;
    const Outcome o = readRecoveryFile(path, read);
    ASSERT_TRUE(o.ok()) << o.message;
    expectSameRecord(read, written);

    // No labels and no boxes are a record too.
    RecoveryRecord bare;
    // Only the path is set, and every other field keeps its default.
    bare.dataPath = "/a.data";
    ASSERT_TRUE(writeRecoveryFile(path, bare).ok());
    ASSERT_TRUE(readRecoveryFile(path, read).ok());
    expectSameRecord(read, bare);
    // One data file is written as before further files came, so older
    // versions read it.
    EXPECT_EQ(formatRecoveryRecord(bare).find("furtherDataFiles"), std::string::npos);
}

TEST(RecoveryFile, WriteReplacesTheFileWholeAndLeavesNothingBeside) {
    const fs::path folder = scratch("replace");
    fs::create_directories(folder);
    const fs::path path = folder / "s.classes.json";
    // A previous file is seeded so the test can tell that the write replaced it, rather than
    // appending to it or leaving it.
    std::ofstream(path) << "the previous content";
    ASSERT_TRUE(writeRecoveryFile(path.string(), awkwardRecord()).ok());
    // The file holds exactly formatRecoveryRecord's text, with nothing added or dropped.
    EXPECT_EQ(contents(path), formatRecoveryRecord(awkwardRecord()));
    // Only the target remains in the folder, so no temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // A folder that cannot be written keeps the old file as it was.
    if (::geteuid() != 0) {
        // With read and search kept but write removed, no new file can be made in the folder,
        // while the existing file stays readable.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(writeRecoveryFile(path.string(), RecoveryRecord{}).ok());
        // Write permission comes back before the contents are checked and before a later run needs
        // to change the folder.
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_EQ(contents(path), formatRecoveryRecord(awkwardRecord()));
    }
    // A folder that does not exist must fail, and the message must name the file being written.
    const Outcome missing = writeRecoveryFile((folder / "no" / "x.json").string(), awkwardRecord());
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.message.find("x.json"), std::string::npos);
}

// Each case spoils the text of a good file in one place; the read must
// fail and leave the record it was given as it was.
TEST(RecoveryFile, RefusesDamagedFilesAndKeepsTheRecord) {
    RecoveryRecord small;
    small.dataPath = "/d.data";
    small.dataSize = 10;
    small.furtherDataFiles = {{"/e.trk", 12}};
    small.work.classCount = 2;
    small.work.labels = {1, -1, 0};
    small.work.classNames = {"AF_L"};
    // Only colour 0 is set to grey, so the first "[0.5, 0.5, 0.5]" in the text is that entry.
    small.work.classColours[0] = {0.5f, 0.5f, 0.5f};
    small.work.boxes = {{{0.0f, 0.0f, 0.0f}, 0.02f, {1.0f, 0.0f, 0.0f}}};
    // The good text comes from the writer itself, so each case depends on its exact spacing, such
    // as "\"version\": 1" and ", \"size\": 12".
    const std::string good = formatRecoveryRecord(small);
    struct Case {
        const char* name;
        std::string from, to;
    };
    // Taken together, the cases fix the reader's rules. Labels are a text of integers from -1 to
    // classCount − 1. Colour channels lie in [0, 1] and within float range, three numbers each. A
    // half-size must be above 0, sizes are non-negative integers, kMaxClassCount itself is
    // refused, and nothing may follow the closing brace.
    const Case kCases[] = {
        {"not JSON", "{", "["},
        {"another format", "Vardel recovery", "Vardel result"},
        {"another version", "\"version\": 1", "\"version\": 2"},
        {"no data file", "\"dataFile\": \"/d.data\"", "\"dataFile\": \"\""},
        {"a negative size", "\"dataSize\": 10", "\"dataSize\": -10"},
        {"a further file without a name", "\"file\": \"/e.trk\"", "\"file\": \"\""},
        {"a further file without a size", ", \"size\": 12", ""},
        {"further files that are no list", "\"furtherDataFiles\": [", "\"furtherDataFiles\": 3, \"f\": ["},
        {"a time with a fraction", "\"savedAt\": 0", "\"savedAt\": 0.5"},
        {"a class count at the limit", "\"classCount\": 2", "\"classCount\": " + std::to_string(kMaxClassCount)},
        {"a colour above 1", "[0.5, 0.5, 0.5]", "[0.5, 1.5, 0.5]"},
        {"a colour below 0", "[0.5, 0.5, 0.5]", "[0.5, -0.01, 0.5]"},
        {"a colour beyond the float range", "[0.5, 0.5, 0.5]", "[1e39, 0.5, 0.5]"},
        {"a colour of two values", "[0.5, 0.5, 0.5]", "[0.5, 0.5]"},
        {"a colour that is text", "[0.5, 0.5, 0.5]", "[0.5, \"0.5\", 0.5]"},
        {"91 colours", "[0.5, 0.5, 0.5],", ""},
        {"a centre beyond the float range", "\"centre\": [0, 0, 0]", "\"centre\": [0, 3.5e38, 0]"},
        {"a box of no size", "\"halfSize\": 0.02", "\"halfSize\": 0"},
        {"a box without a colour", ", \"colour\": [1, 0, 0]", ""},
        {"boxes that are no list", "\"boxes\": [", "\"boxes\": 5, \"b\": ["},
        {"a name that is no text", "[\"AF_L\"]", "[7]"},
        {"more names than classes", "[\"AF_L\"]", "[\"AF_L\", \"a\", \"b\"]"},
        {"a label below -1", "\"labels\": \"1 -1 0\"", "\"labels\": \"1 -2 0\""},
        {"a label at the class count", "\"labels\": \"1 -1 0\"", "\"labels\": \"1 -1 2\""},
        {"a label that is no number", "\"labels\": \"1 -1 0\"", "\"labels\": \"1 x 0\""},
        {"a label with a tail", "\"labels\": \"1 -1 0\"", "\"labels\": \"1 -1 0.5\""},
        {"labels as a list", "\"labels\": \"1 -1 0\"", "\"labels\": [1, -1, 0]"},
        {"text after the document", "\n}\n", "\n}\n}"},
    };
    const std::string path = scratch("damaged.classes.json").string();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string text = good;
        const size_t at = text.find(c.from);
        // Each from text must occur in the good text, so a change to the writer's layout fails
        // here instead of silently testing nothing.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        // trunc makes sure a shorter spoiled text leaves no tail from the previous case.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        // The record starts full of other values and must end equal to awkwardRecord, so a failed
        // read may not change any of it part way.
        RecoveryRecord record = awkwardRecord();
        const Outcome o = readRecoveryFile(path, record);
        EXPECT_FALSE(o.ok());
        EXPECT_NE(o.message.find(path), std::string::npos) << o.message;
        expectSameRecord(record, awkwardRecord());
    }
}

TEST(RecoveryFile, ReadsOnlyRegularFilesOfBoundedSize) {
    const fs::path folder = scratch("kinds");
    fs::create_directories(folder);
    const std::string fifo = (folder / "fifo").string();
    // POSIX opens of a FIFO for reading block until a writer appears, so the reader must refuse
    // the FIFO from its kind alone.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    RecoveryRecord record;
    EXPECT_NE(readRecoveryFile(fifo, record).message.find("FIFO"), std::string::npos);
    EXPECT_NE(readRecoveryFile(folder.string(), record).message.find("folder"), std::string::npos);
    // A path that does not exist fails as well.
    EXPECT_FALSE(readRecoveryFile((folder / "none").string(), record).ok());

    // Refused by its size before a byte is read (the file is sparse).
    const fs::path large = folder / "large.classes.json";
    // The text begins like JSON, so a parse would fail for another reason; the "larger than"
    // message shows the size was checked first.
    std::ofstream(large) << "{";
    // resize_file extends the file with a hole, so it reports kMaxRecoveryFileSize + 1 bytes
    // without those bytes being written.
    fs::resize_file(large, kMaxRecoveryFileSize + 1);
    const Outcome o = readRecoveryFile(large.string(), record);
    EXPECT_NE(o.message.find("larger than"), std::string::npos) << o.message;
}

}  // namespace
}  // namespace vardel
