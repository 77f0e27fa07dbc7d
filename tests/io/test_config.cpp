/*
 * Checks that a fiber set saved as a configuration file can be read back, and how saving and
 * reading behave when the files are damaged. writeConfigurationFile stores a set as a .conf file
 * plus seven companion files in the same folder. readConfigurationFile fills a FiberSet from the
 * .conf and its companions and returns a ConfigurationReport. In that report, outcome tells
 * whether the read failed as a whole, and skipped lists each companion that was passed over, with
 * its reason. Most tests first save abstractedSet() into a fresh ConfigFolder, then change or
 * replace one companion, then read into a FiberSet and compare it with the source.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/line_abstraction.h"
#include "data/fiber_set.h"
#include "analysis/memory_guard.h"
#include "io/config_file.h"
#include "support/allocation_failure.h"
#include "support/read_within.h"
#include "support/scoped_locale.h"
#include "test_config_support.h"

namespace vardel {
namespace {

using namespace vardel::test;
namespace fs = std::filesystem;

const char* const kCompanions[] = {"brain_original.hhr", "brain_original.mds", "brain_original.dm",
                                   "brain_abstract.hhr", "brain_abstract.mds", "brain_abstract.dm",
                                   "brain.ar"};

// Passes 1u as the reader's third argument, and a callback that counts its calls in *inits when a
// counter is given; the callback ignores the set it receives. Tests use the count to show the
// callback ran once on a good read and never on a failed one.
ConfigurationReport readInto(FiberSet& set, const std::string& path, int* inits = nullptr) {
    return readConfigurationFile(set, path, 1u, [inits](FiberSet&) {
        if (inits) ++*inits;
    });
}

// Bare file names in the folder, not recursive; a set makes the comparison independent of the
// order the directory iterator uses.
std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// rfind(start, 0) can only match at position 0, so this is a prefix test over the skipped entries;
// an empty list gives false.
bool listed(const ConfigurationReport& r, const std::string& start) {
    for (const std::string& s : r.skipped)
        if (s.rfind(start, 0) == 0) return true;
    return false;
}

// Line k (1-based) of a configuration file replaced by `text`.
void replaceLine(const std::string& path, int k, const std::string& text) {
    // Splits on '\n' and ends every rebuilt line with a newline, so a last line without one gains
    // one. A trailing newline adds no empty line, because the loop stops once start reaches the
    // size. For example, "a\nb" with k = 2 and text "x" becomes "a\nx\n". A k beyond the last line
    // leaves the lines as they were.
    std::string content = readText(path), out;
    size_t start = 0;
    for (int line = 1; start < content.size(); ++line) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        out += (line == k ? text : content.substr(start, end - start)) + "\n";
        // Skips the newline itself; when no newline was found, start passes the end and the loop
        // stops.
        start = end + 1;
    }
    writeText(path, out);
}

TEST(ConfigurationFile, RoundTripWritesEightFilesAndRestoresTheOriginalLines) {
    ConfigFolder dir;
    const FiberSet source = abstractedSet();
    const ConfigurationReport written = writeConfigurationFile(source, dir.path("brain.xyz"));
    ASSERT_TRUE(written.outcome.ok()) << written.outcome.message;
    EXPECT_TRUE(written.skipped.empty());

    std::set<std::string> expectedFiles{"brain.conf"};
    for (const char* name : kCompanions) expectedFiles.insert(name);
    // dir.path names files inside root()/a, so this is the folder the save wrote into.
    EXPECT_EQ(filesIn(dir.root() / "a"), expectedFiles);
    const std::string conf = dir.path("brain.conf");
    EXPECT_EQ(readText(conf),
              "3\t3\n2\t2\n1.500000\t-2.250000\t3.000000\n0.125000\nbrain_original.hhr\n"
              "brain_original.mds\nbrain_original.dm\nbrain_abstract.hhr\nbrain_abstract.mds\n"
              "brain_abstract.dm\nbrain.ar\n");
    // The map: header "AR", the count 3 (one entry per original fiber), then one tab-ended
    // abstract-line index per fiber with no final newline; it reads back as abstractIndex {0, 0,
    // 1}.
    EXPECT_EQ(readText(dir.path("brain.ar")), "AR\n3\n0\t0\t1\t");

    // The target held another list with classes: all of it goes.
    FiberSet target;
    // Prefilled fibers, labels, class count, linkage table and class curves, so the checks below
    // show that a read clears each of them.
    target.fibers = {fiberOf({{9, 9, 9}, {9, 9, 8}}, 0.1f)};
    target.labels = {2};
    target.classCount = 3;
    target.linkageTable = {0};
    target.classCurves.resize(4);
    int inits = 0;
    const ConfigurationReport read = readInto(target, conf, &inits);
    ASSERT_TRUE(read.outcome.ok()) << read.outcome.message;
    EXPECT_TRUE(read.skipped.empty()) << read.skippedMessage();
    EXPECT_EQ(inits, 1);

    // After the read an abstraction can be switched to, but the original fibers are the ones
    // shown.
    EXPECT_EQ(target.abstractionAvailable, 1);
    EXPECT_EQ(target.abstractShown, 0);
    EXPECT_EQ(pointsOf(target.fibers), pointsOf(source.originalFibers));
    EXPECT_EQ(pointsOf(target.originalFibers), pointsOf(source.originalFibers));
    EXPECT_EQ(pointsOf(target.abstractFibers), pointsOf(source.abstractFibers));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(target.fibers[i].meanFA, source.originalFibers[i].meanFA);
        EXPECT_EQ(target.fibers[i].meanLinear, 1.0f);
        EXPECT_EQ(target.fibers[i].profileSize, 20);
    }
    // Embeddings read through a configuration are normalised per axis.
    const std::vector<float> originalEmbedding{-0.5f, -0.5f, 0.0f, 1.0f / 3.0f - 0.5f, 0.5f, 0.5f};
    ASSERT_EQ(target.embeddingCount(), 3);
    // FLOAT_EQ because 1/3 - 0.5 is not exact in float; the abstract embedding holds only ±0.5, so
    // it is compared exactly.
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(flat(target.embedding)[k], originalEmbedding[k]);
    EXPECT_EQ(flat(target.abstractEmbedding), (std::vector<float>{-0.5f, -0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(target.closestPointDistances, source.originalClosestPointDistances);
    // Nine zeros fill the 3 × 3 tables of the three original fibers; the abstract table is 2 × 2,
    // so four.
    EXPECT_EQ(target.profileDistances, std::vector<float>(9, 0.0f));
    EXPECT_EQ(target.faDistances, std::vector<float>(9, 0.0f));
    EXPECT_EQ(target.abstractProfileDistances, std::vector<float>(4, 0.0f));
    ASSERT_TRUE(target.combinedDistances.has_value());
    // Row-major over 3 × 3, so index 1 is entry [0][1] and index 5 is entry [1][2].
    EXPECT_FLOAT_EQ((*target.combinedDistances)[1], 0.375f);
    EXPECT_FLOAT_EQ((*target.combinedDistances)[5], 0.4375f);
    EXPECT_EQ(target.abstractIndex, (std::vector<int32_t>{0, 0, 1}));
    // Every fiber's label is reset to -1 and the class data is emptied, whatever the target held
    // before.
    EXPECT_EQ(target.labels, (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_EQ(target.classCount, 0);
    EXPECT_TRUE(target.linkageTable.empty());
    EXPECT_TRUE(target.classCurves.empty());
    EXPECT_EQ(target.center, source.center);
    EXPECT_EQ(target.scale, source.scale);
    EXPECT_EQ(target.vertexTotal(), 9);
    EXPECT_EQ(target.selected.size(), 3u);

    // The abstract lines are the alternative the switch shows.
    switchAbstraction(target, 1u);
    EXPECT_EQ(pointsOf(target.fibers), pointsOf(source.abstractFibers));
    EXPECT_EQ(target.closestPointDistances, source.abstractClosestPointDistances);
    EXPECT_EQ(target.labels, (std::vector<int32_t>{-1, -1}));
}

// The .conf stores bare companion names, so they resolve against whatever folder the .conf is in
// after the move.
TEST(ConfigurationFile, MovedWithItsCompanionsItReadsTheSame) {
    ConfigFolder dir;
    ASSERT_TRUE(writeConfigurationFile(abstractedSet(), dir.path("brain.conf")).outcome.ok());
    fs::rename(dir.root() / "a", dir.root() / "b");
    FiberSet target;
    const ConfigurationReport read = readInto(target, (dir.root() / "b" / "brain.conf").string());
    ASSERT_TRUE(read.outcome.ok());
    EXPECT_TRUE(read.skipped.empty()) << read.skippedMessage();
    EXPECT_EQ(pointsOf(target.fibers), pointsOf(abstractedSet().originalFibers));
    EXPECT_EQ(target.abstractFibers.size(), 2u);
}

TEST(ConfigurationFile, CompanionNamesOutsideItsFolderAreSkippedAndListed) {
    ConfigFolder dir;
    ASSERT_TRUE(writeConfigurationFile(abstractedSet(), dir.path("brain.conf")).outcome.ok());
    // Valid fiber files wait at both places a path could lead to.
    fs::copy_file(dir.path("brain_original.hhr"), dir.root() / "brain_original.hhr");
    // Each name would reach a real file by a relative, absolute or backslash path, or is "..". All
    // of them must be refused as not bare.
    const std::string names[] = {
        "../brain_original.hhr",
        dir.path("brain_original.hhr"),
        "a/brain_original.hhr",
        "a\\brain_original.hhr",
        "..",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The fifth line is the name of the original fibers' file, the first companion.
        replaceLine(dir.path("brain.conf"), 5, name);
        FiberSet target;
        const ConfigurationReport read = readInto(target, dir.path("brain.conf"));
        ASSERT_TRUE(read.outcome.ok());
        ASSERT_FALSE(read.skipped.empty());
        // The refused name is the first entry, and the original list stays empty.
        EXPECT_EQ(read.skipped.front(), name + ": not a file name in the configuration file's folder");
        EXPECT_TRUE(target.originalFibers.empty());
        EXPECT_EQ(target.fiberCount(), 0);
        // The abstract list does not depend on the original one.
        EXPECT_EQ(target.abstractFibers.size(), 2u);
    }
}

TEST(ConfigurationFile, ABlankInTheBaseNameIsRefusedBeforeWriting) {
    ConfigFolder dir;
    const ConfigurationReport written = writeConfigurationFile(abstractedSet(), dir.path("my brain.conf"));
    // The blank in "my brain" is refused as a whole failure, and the folder stays empty, so the
    // check comes before any file is written.
    EXPECT_EQ(written.outcome.kind, Outcome::Failed);
    EXPECT_NE(written.outcome.message.find("blank"), std::string::npos) << written.outcome.message;
    EXPECT_TRUE(filesIn(dir.root() / "a").empty());
}

TEST(ConfigurationFile, AnEmbeddingOfTheWrongCountIsIgnored) {
    ConfigFolder dir;
    ASSERT_TRUE(writeConfigurationFile(abstractedSet(), dir.path("brain.conf")).outcome.ok());
    FiberSet target;
    // A first, clean read gives the embedding that must survive the bad one.
    ASSERT_TRUE(readInto(target, dir.path("brain.conf")).skipped.empty());
    const std::vector<float> embedding = flat(target.originalEmbedding);

    // The MDS companion now holds two points, but there are three fibers, so it is skipped. The
    // target already has a three-point embedding of the right size, and that embedding stays.
    writeText(dir.path("brain_original.mds"), "MDS\n2\n0.0\t0.0\n1.0\t1.0\n");
    const ConfigurationReport again = readInto(target, dir.path("brain.conf"));
    ASSERT_TRUE(again.outcome.ok());
    ASSERT_EQ(again.skipped.size(), 1u) << again.skippedMessage();
    EXPECT_TRUE(listed(again, "brain_original.mds: "));
    EXPECT_EQ(flat(target.originalEmbedding), embedding);
    EXPECT_EQ(flat(target.embedding), embedding);
    EXPECT_EQ(target.fiberCount(), 3);

    // A kept embedding that does not fit the fibers read is dropped, not
    // kept beside a list of another size.
    FiberSet other;
    // Five points cannot belong to three fibers, so the kept embedding is dropped and gets its own
    // skipped entry.
    other.originalEmbedding.assign(5, Point2{1, 1});
    const ConfigurationReport third = readInto(other, dir.path("brain.conf"));
    EXPECT_TRUE(listed(third, "brain_original.mds: "));
    EXPECT_TRUE(listed(third, "(the previous original embedding"));
    EXPECT_TRUE(other.embedding.empty());
    EXPECT_EQ(other.fiberCount(), 3);
}

TEST(ConfigurationFile, AnUnreadableConfigurationChangesNothing) {
    struct Case {
        const char* name;
        // The missing-file case writes nothing, so the reader finds no file at all.
        std::optional<std::string> content;  // none: no file at all
    };
    // The 2000-digit count is longer than the 1024-character limit for a word. 1e39 is above the
    // largest float, about 3.4e38.
    const Case cases[] = {
        {"missing file", std::nullopt},
        {"empty file", ""},
        {"letters for a count", "3\tthree\n2\t2\n0\t0\t0\n1\n"},
        {"centre cut short", "3\t3\n2\t2\n1.5\t-2.25\n"},
        {"scale not a number", "3\t3\n2\t2\n1.5\t-2.25\t3\nbig\n"},
        {"centre not finite", "3\t3\n2\t2\n1.5\tnan\t3\n1\n"},
        {"scale beyond the float range", "3\t3\n2\t2\n1.5\t-2.25\t3\n1e39\n"},
        {"count longer than any number", "3\t" + std::string(2000, '3') + "\n2\t2\n1.5\t-2.25\t3\n1\n"},
    };
    ConfigFolder dir;
    ASSERT_TRUE(writeConfigurationFile(abstractedSet(), dir.path("brain.conf")).outcome.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FiberSet target;
        ASSERT_TRUE(readInto(target, dir.path("brain.conf")).outcome.ok());
        // The target shows abstract lines, holds labels {4, 5} and has a centre, so any change a
        // failed read makes would show up.
        switchAbstraction(target, 1u);
        target.labels = {4, 5};
        const std::string path = dir.path("bad.conf");
        // The file is removed first so that the missing-file case does not find the file an
        // earlier case wrote.
        fs::remove(path);
        if (c.content) writeText(path, *c.content);
        int inits = 0;
        const ConfigurationReport read = readInto(target, path, &inits);
        EXPECT_EQ(read.outcome.kind, Outcome::Failed);
        EXPECT_NE(read.outcome.message.find("bad.conf"), std::string::npos) << read.outcome.message;
        // A failed read never calls the callback, and the set keeps what was shown.
        EXPECT_EQ(inits, 0);
        EXPECT_EQ(target.abstractShown, 1);
        EXPECT_EQ(pointsOf(target.fibers), pointsOf(abstractedSet().abstractFibers));
        EXPECT_EQ(target.labels, (std::vector<int32_t>{4, 5}));
        EXPECT_EQ(target.center, abstractedSet().center);
    }
}

TEST(ConfigurationFile, MissingNamesAreListedAndTheirPartsStayEmpty) {
    ConfigFolder dir;
    ASSERT_TRUE(writeConfigurationFile(abstractedSet(), dir.path("brain.conf")).outcome.ok());
    // Only five names are listed. The sixth (the abstract distance table) and seventh (the
    // abstraction map) are absent, and each is reported with a parenthesised entry while the read
    // still succeeds.
    writeText(dir.path("short.conf"),
              "3\t3\n2\t2\n0\t0\t0\n1\nbrain_original.hhr\nbrain_original.mds\nbrain_original.dm\n"
              "brain_abstract.hhr\nbrain_abstract.mds\n");
    FiberSet target;
    const ConfigurationReport read = readInto(target, dir.path("short.conf"));
    ASSERT_TRUE(read.outcome.ok());
    EXPECT_EQ(read.skipped, (std::vector<std::string>{"(no name for the abstract distance table)",
                                                      "(no name for the abstraction map)"}));
    EXPECT_EQ(target.fiberCount(), 3);
    EXPECT_TRUE(target.abstractIndex.empty());
    // The abstract lines have no table: after the switch there is no
    // matrix rather than one of the wrong size.
    switchAbstraction(target, 1u);
    // Two lines are shown after the switch, with no combined matrix and distancesValid 0.
    EXPECT_EQ(target.fiberCount(), 2);
    EXPECT_FALSE(target.combinedDistances.has_value());
    EXPECT_EQ(target.distancesValid, 0);
    EXPECT_EQ(target.labels, (std::vector<int32_t>{-1, -1}));
}

TEST(ConfigurationFile, AnAbstractionMapThatDoesNotFitIsRejected) {
    // Index 2 points past the two abstract lines. A count of 2 does not match the three fibers.
    // "XR" is not the header. Two indices cannot cover three fibers.
    const std::pair<const char*, const char*> cases[] = {
        {"a line that does not exist", "AR\n3\n0\t0\t2\t"},
        {"another fiber count", "AR\n2\n0\t0\t"},
        {"another header", "XR\n3\n0\t0\t1\t"},
        {"cut short", "AR\n3\n0\t0\t"},
    };
    ConfigFolder dir;
    ASSERT_TRUE(writeConfigurationFile(abstractedSet(), dir.path("brain.conf")).outcome.ok());
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        writeText(dir.path("brain.ar"), content);
        FiberSet target;
        const ConfigurationReport read = readInto(target, dir.path("brain.conf"));
        ASSERT_TRUE(read.outcome.ok());
        // Each bad map is one skipped entry; the fibers are still read.
        EXPECT_EQ(read.skipped.size(), 1u) << read.skippedMessage();
        EXPECT_TRUE(listed(read, "brain.ar: "));
        EXPECT_TRUE(target.abstractIndex.empty());
        EXPECT_EQ(target.fiberCount(), 3);
    }
}

// A map that no longer fits could not be read back: an empty one replaces
// the previous file (which belonged to another save) and the user is told.
TEST(ConfigurationFile, AMapOfAnotherListIsWrittenEmptyAndListed) {
    ConfigFolder dir;
    // A map from another save, holding two entries.
    writeText(dir.path("brain.ar"), "AR\n2\n0\t0\t");
    FiberSet source = abstractedSet();
    // Two indices for three fibers, so the map cannot fit the list being saved.
    source.abstractIndex = {0, 0};
    // A chosen name without an extension still produces brain.conf, and the .conf still names
    // brain.ar.
    const ConfigurationReport written = writeConfigurationFile(source, dir.path("brain"));
    ASSERT_TRUE(written.outcome.ok());
    ASSERT_EQ(written.skipped.size(), 1u);
    EXPECT_TRUE(listed(written, "brain.ar: the abstraction map does not match"));
    EXPECT_EQ(readText(dir.path("brain.ar")), "AR\n0\n");
    EXPECT_NE(readText(dir.path("brain.conf")).find("brain.ar\n"), std::string::npos);
}

// A set never abstracted is saved as it is shown: its fibers, embedding and
// table are the original part, the abstract part is empty, and it reads
// back as that set, with no abstraction to switch to.
TEST(ConfigurationFile, WithoutAnAbstractionTheShownListsAreSavedAndReadBack) {
    ConfigFolder dir;
    FiberSet shown;
    shown.fibers = abstractedSet().originalFibers;
    // Spanning -0.5..0.5 on both axes: the reader's normalisation keeps it.
    shown.embedding = {{-0.5f, 0.5f}, {0.5f, -0.5f}, {0.25f, 0.0f}};
    // A 3 × 3 table, row-major, as the reader returns it.
    shown.closestPointDistances = {0, 0.25f, 1, 0.5f, 0, 0.75f, 1, 0.125f, 0};
    shown.distancesValid = 1;
    shown.labels = {0, 1, 0};
    shown.classCount = 2;
    const ConfigurationReport written = writeConfigurationFile(shown, dir.path("atlas.conf"));
    ASSERT_TRUE(written.outcome.ok()) << written.outcome.message;
    EXPECT_TRUE(written.skipped.empty()) << written.skippedMessage();
    // The first eight characters, "3\t3\n0\t0\n": the second count line is 0 0 when there is no
    // abstraction.
    EXPECT_EQ(readText(dir.path("atlas.conf")).substr(0, 8), "3\t3\n0\t0\n");
    EXPECT_EQ(readText(dir.path("atlas.ar")), "AR\n0\n");

    // The target starts out abstracted, so the read must clear its abstract lines, map and
    // availability flag.
    FiberSet target = abstractedSet();
    const ConfigurationReport read = readInto(target, dir.path("atlas.conf"));
    ASSERT_TRUE(read.outcome.ok()) << read.outcome.message;
    EXPECT_TRUE(read.skipped.empty()) << read.skippedMessage();
    EXPECT_EQ(pointsOf(target.fibers), pointsOf(shown.fibers));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(target.fibers[i].meanFA, shown.fibers[i].meanFA);
    EXPECT_EQ(flat(target.embedding), flat(shown.embedding));
    EXPECT_EQ(target.closestPointDistances, shown.closestPointDistances);
    EXPECT_EQ(target.distancesValid, 1);
    EXPECT_EQ(target.abstractionAvailable, 0);
    EXPECT_TRUE(target.abstractFibers.empty());
    EXPECT_TRUE(target.abstractIndex.empty());

    // Without an embedding or a table those companions are written empty,
    // and the save says so.
    FiberSet bare;
    // Only fibers: the embedding and distance companions are written empty, giving two skipped
    // entries on save. The empty table is written as "DM\n0\nSPACE\n".
    bare.fibers = shown.fibers;
    const ConfigurationReport lacking = writeConfigurationFile(bare, dir.path("bare.conf"));
    ASSERT_TRUE(lacking.outcome.ok());
    ASSERT_EQ(lacking.skipped.size(), 2u) << lacking.skippedMessage();
    EXPECT_TRUE(listed(lacking, "bare_original.mds: the original fibers have no embedding"));
    EXPECT_TRUE(listed(lacking, "bare_original.dm: the original fibers have no distance matrix"));
    EXPECT_EQ(readText(dir.path("bare_original.dm")), "DM\n0\nSPACE\n");
}

// A companion that is not a regular file is skipped at once with the reason
// (a FIFO would block the window, a link to /dev/zero would never end, a
// folder is no file); the other companions are read.
TEST(ConfigurationFile, CompanionsThatAreNotRegularFilesAreSkipped) {
    ConfigFolder dir;
    ASSERT_TRUE(writeConfigurationFile(abstractedSet(), dir.path("brain.conf")).outcome.ok());
    // The original embedding's path becomes a FIFO, the abstract table a link to /dev/zero, and
    // the map a folder.
    const std::string fifo = dir.path("brain_original.mds");
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::remove(dir.path("brain_abstract.dm"));
    fs::create_symlink("/dev/zero", dir.path("brain_abstract.dm"));
    fs::remove(dir.path("brain.ar"));
    fs::create_directory(dir.path("brain.ar"));
    // A link that ends in a regular file is followed.
    fs::rename(dir.path("brain_original.hhr"), dir.path("fibers.hhr"));
    fs::create_symlink(dir.path("fibers.hhr"), dir.path("brain_original.hhr"));

    FiberSet target;
    // The read runs through readWithin, which is given the FIFO's path.
    const ConfigurationReport read =
        test::readWithin([&] { return readInto(target, dir.path("brain.conf")); }, fifo);
    ASSERT_TRUE(read.outcome.ok()) << read.outcome.message;
    // The entries follow the order of the names in the .conf.
    EXPECT_EQ(read.skipped,
              (std::vector<std::string>{
                  "brain_original.mds: Cannot open \"" + fifo + "\": it is a FIFO (named pipe), not a file",
                  "brain_abstract.dm: Cannot open \"" + dir.path("brain_abstract.dm") +
                      "\": it is a device, not a file",
                  "brain.ar: Cannot open \"" + dir.path("brain.ar") + "\": it is a folder"}));
    EXPECT_EQ(pointsOf(target.fibers), pointsOf(abstractedSet().originalFibers));
    EXPECT_TRUE(target.embedding.empty());
    // The original distance table is a regular file and is read normally.
    EXPECT_EQ(target.closestPointDistances, abstractedSet().originalClosestPointDistances);
    EXPECT_TRUE(target.abstractClosestPointDistances.empty());
    EXPECT_TRUE(target.abstractIndex.empty());
}

// Names from a configuration file go into the warning cut like other quoted
// texts; a word longer than any name is refused with its line.
TEST(ConfigurationFile, LongCompanionNamesAreCutInTheWarning) {
    ConfigFolder dir;
    ASSERT_TRUE(writeConfigurationFile(abstractedSet(), dir.path("brain.conf")).outcome.ok());
    // The names are 300 characters, then "../" with 200 more, then a 5000-character word. Each
    // warning cuts the quoted text to 64 characters plus "...", so the outside name keeps "../"
    // and 61 letters.
    const std::string longName(300, 'n');
    const std::string outside = "../" + std::string(200, 'o');
    const std::string overlong(5000, 'w');
    replaceLine(dir.path("brain.conf"), 5, longName);
    replaceLine(dir.path("brain.conf"), 6, outside);
    replaceLine(dir.path("brain.conf"), 7, overlong);
    FiberSet target;
    const ConfigurationReport read = readInto(target, dir.path("brain.conf"));
    ASSERT_TRUE(read.outcome.ok());
    ASSERT_EQ(read.skipped.size(), 4u) << read.skippedMessage();
    EXPECT_EQ(read.skipped[0], std::string(64, 'n') + "...: longer than any file name (300 characters)");
    EXPECT_EQ(read.skipped[1],
              "../" + std::string(61, 'o') + "...: not a file name in the configuration file's folder");
    // The 5000-character word exceeds the 1024-character limit and is reported with the .conf's
    // path and line. It is still a skipped entry, not a whole failure.
    EXPECT_EQ(read.skipped[2], "\"" + dir.path("brain.conf") + "\", line 7: \"" + std::string(64, 'w') +
                                   "...\" is longer than any number or name (more than 1024 characters; "
                                   "expected the name of the original distance table)");
    // The names after the long word are read as usual; the map has no
    // original fibers to fit.
    EXPECT_EQ(read.skipped[3].rfind("brain.ar: ", 0), 0u) << read.skipped[3];
    // Every entry stays under 300 characters, however long the text it quotes.
    for (const std::string& s : read.skipped) EXPECT_LT(s.size(), 300u) << s;
    EXPECT_EQ(target.abstractFibers.size(), 2u);
}

// The distance tables a read will hold are checked against the memory
// available before a table is read, as the distance-matrix command does:
// 7 tables for the original list (its three, the switch's copies, the
// derived one) and 3 for the abstract lines.
TEST(ConfigurationFile, TablesThatWouldNotFitAreRefusedBeforeReading) {
    ConfigFolder dir;
    ASSERT_TRUE(writeConfigurationFile(abstractedSet(), dir.path("brain.conf")).outcome.ok());
    // 4 × (7 × 9 + 3 × 4) = 4 × 75 = 300 bytes.
    const uint64_t needed = sizeof(float) * (7 * 9 + 3 * 4);
    {
        // The budget is 251 bytes, below the 252 the original side alone needs, so both distance
        // companions are refused. The original count stays 3 in both messages.
        ScopedTableBudget budget(sizeof(float) * 7 * 9 - 1);
        FiberSet target;
        const ConfigurationReport read = readInto(target, dir.path("brain.conf"));
        ASSERT_TRUE(read.outcome.ok());
        ASSERT_EQ(read.skipped.size(), 2u) << read.skippedMessage();
        EXPECT_EQ(read.skipped[0].rfind("brain_original.dm: Not enough memory for the distance tables of 3 "
                                        "original fibers and 0 abstract lines",
                                        0),
                  0u)
            << read.skipped[0];
        EXPECT_EQ(read.skipped[1].rfind("brain_abstract.dm: Not enough memory for the distance tables of 3 "
                                        "original fibers and 2 abstract lines",
                                        0),
                  0u)
            << read.skipped[1];
        EXPECT_EQ(target.fiberCount(), 3);
        // Without the original table there is no closest-point table and no combined matrix.
        EXPECT_TRUE(target.closestPointDistances.empty());
        EXPECT_FALSE(target.combinedDistances.has_value());
    }
    {
        // The budget is 299 bytes: the original side's 252 fits, but adding the abstract side's 48
        // makes 300, so only the abstract table is refused.
        ScopedTableBudget budget(needed - 1);
        FiberSet target;
        const ConfigurationReport read = readInto(target, dir.path("brain.conf"));
        ASSERT_EQ(read.skipped.size(), 1u) << read.skippedMessage();
        EXPECT_EQ(read.skipped[0].rfind("brain_abstract.dm: Not enough memory", 0), 0u) << read.skipped[0];
        EXPECT_EQ(target.closestPointDistances, abstractedSet().originalClosestPointDistances);
    }
    ScopedTableBudget budget(needed);
    FiberSet target;
    EXPECT_TRUE(readInto(target, dir.path("brain.conf")).skipped.empty());
}

// A companion holding a value that is not finite is skipped with its line.
TEST(ConfigurationFile, CompanionsWithValuesThatAreNotFiniteAreSkipped) {
    ConfigFolder dir;
    ASSERT_TRUE(writeConfigurationFile(abstractedSet(), dir.path("brain.conf")).outcome.ok());
    // Blank-separated values are read as well as the tabs the writer uses.
    writeText(dir.path("brain_abstract.mds"), "MDS\n2\n0 0\ninf 1\n");
    // "DM", count, "SPACE", then rows from the fourth line, so the fifth line is row 1 and 1e39 is
    // entry [1][2].
    writeText(dir.path("brain_original.dm"), "DM\n3\nSPACE\n0 0.25 1\n0.5 0 1e39\n1 0.125 0\n");
    FiberSet target;
    const ConfigurationReport read = readInto(target, dir.path("brain.conf"));
    ASSERT_TRUE(read.outcome.ok());
    EXPECT_EQ(read.skipped, (std::vector<std::string>{
                                "brain_original.dm: \"" + dir.path("brain_original.dm") +
                                    "\", line 5: 1e39 is out of range (expected entry [1][2])",
                                "brain_abstract.mds: \"" + dir.path("brain_abstract.mds") +
                                    "\", line 4: \"inf\" is not a finite number (expected x of point 1)"}));
    // The fibers are read, and both affected parts stay empty.
    EXPECT_EQ(target.fiberCount(), 3);
    EXPECT_TRUE(target.closestPointDistances.empty());
    EXPECT_TRUE(target.abstractEmbedding.empty());
}

// Under a comma-decimal locale a configuration reads as in the C locale.
TEST(ConfigurationFile, ReadsTheSameUnderACommaDecimalLocale) {
    ConfigFolder dir;
    ASSERT_TRUE(writeConfigurationFile(abstractedSet(), dir.path("brain.conf")).outcome.ok());
    FiberSet inC;
    // A read under the C locale is the reference for the read under the comma locale.
    ASSERT_TRUE(readInto(inC, dir.path("brain.conf")).skipped.empty());
    const test::ScopedLocale comma(test::kCommaLocale);
    // The assert fails with a stated reason when the comma locale is not installed.
    ASSERT_TRUE(comma.active()) << test::kMissingCommaLocale;
    FiberSet target;
    const ConfigurationReport read = readInto(target, dir.path("brain.conf"));
    ASSERT_TRUE(read.outcome.ok());
    EXPECT_TRUE(read.skipped.empty()) << read.skippedMessage();
    EXPECT_EQ(pointsOf(target.fibers), pointsOf(inC.fibers));
    EXPECT_EQ(pointsOf(target.abstractFibers), pointsOf(inC.abstractFibers));
    EXPECT_EQ(flat(target.embedding), flat(inC.embedding));
    EXPECT_EQ(target.closestPointDistances, inC.closestPointDistances);
    EXPECT_EQ(target.center, inC.center);
    EXPECT_EQ(target.scale, inC.scale);
}

// Running out of memory at any allocation of a read gives a message and
// leaves the set as it was, with no companion listed; nothing escapes.
TEST(ConfigurationFile, RunningOutOfMemoryAnywhereInAReadChangesNothing) {
    ConfigFolder dir;
    ASSERT_TRUE(writeConfigurationFile(abstractedSet(), dir.path("brain.conf")).outcome.ok());
    // The set read into already shows the abstract lines of another read.
    FiberSet before;
    ASSERT_TRUE(readInto(before, dir.path("brain.conf")).skipped.empty());
    switchAbstraction(before, 1u);
    // Labels, class count and diffuseTexture 5 are set so that a failed read that touched them
    // would be seen.
    before.labels = {1, 0};
    before.classCount = 2;
    before.illumination.diffuseTexture = 5;
    // normal is the result of an undisturbed read into the same starting set.
    FiberSet normal = before;
    ASSERT_TRUE(readInto(normal, dir.path("brain.conf")).outcome.ok());

    const std::string conf = dir.path("brain.conf");
    FiberSet target;
    ConfigurationReport read;
    int inits = 0;
    // The first function resets target and the counter before each turn, the second reads, and the
    // third checks the result given whether an allocation was made to fail. The count returned
    // must exceed 100.
    const long allocations = test::failEachAllocationInTurn(
        [&] {
            target = before;
            inits = 0;
        },
        [&] { read = readInto(target, conf, &inits); },
        [&](bool failed) {
            // A read that still succeeds must equal the undisturbed one.
            if (read.outcome.ok()) {
                EXPECT_TRUE(read.skipped.empty()) << read.skippedMessage();
                EXPECT_EQ(pointsOf(target.fibers), pointsOf(normal.fibers));
                EXPECT_EQ(target.closestPointDistances, normal.closestPointDistances);
                EXPECT_EQ(flat(target.embedding), flat(normal.embedding));
                return;
            }
            // A failure may only come from a failed allocation. It must carry the out-of-memory
            // message, list no companion, and leave the shown abstract lines, labels, classes,
            // table and illumination as they were.
            EXPECT_TRUE(failed) << read.outcome.message;
            EXPECT_NE(read.outcome.message.find("Not enough memory to read"), std::string::npos)
                << read.outcome.message;
            EXPECT_TRUE(read.skipped.empty()) << read.skippedMessage();
            EXPECT_EQ(target.abstractShown, 1);
            EXPECT_EQ(pointsOf(target.fibers), pointsOf(before.fibers));
            EXPECT_EQ(pointsOf(target.originalFibers), pointsOf(before.originalFibers));
            EXPECT_EQ(target.labels, before.labels);
            EXPECT_EQ(target.classCount, 2);
            EXPECT_EQ(target.closestPointDistances, before.closestPointDistances);
            EXPECT_EQ(target.illumination.diffuseTexture, 5u);
        });
    EXPECT_GT(allocations, 100);
}

// The extension is replaced by, or gains, ".conf". The folder keeps its trailing separator and is
// empty for a bare name. Only the last dot in the file part counts, so "/data.v2/brain" has no
// extension and "brain.x.txt" has the base "brain.x".
TEST(ConfigurationPaths, SplitsFolderBaseAndExtension) {
    struct Case {
        const char* chosen;
        const char* configPath;
        const char* folder;
        const char* base;
    };
    const Case cases[] = {
        {"/data/brain.conf", "/data/brain.conf", "/data/", "brain"},
        {"/data/brain", "/data/brain.conf", "/data/", "brain"},
        {"/data.v2/brain", "/data.v2/brain.conf", "/data.v2/", "brain"},
        {"C:\\data\\brain.x.txt", "C:\\data\\brain.x.conf", "C:\\data\\", "brain.x"},
        {"brain.conf", "brain.conf", "", "brain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        const ConfigurationPaths p = configurationPaths(c.chosen);
        EXPECT_EQ(p.configPath, c.configPath);
        EXPECT_EQ(p.folder, c.folder);
        EXPECT_EQ(p.base, c.base);
    }
    EXPECT_TRUE(isBareFileName("brain_original.hhr"));
    EXPECT_TRUE(isBareFileName("..brain"));
    // The length-3 constructor keeps the embedded NUL, so this name has a NUL inside it.
    const std::string bad[] = {"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3)};
    for (const std::string& name : bad) EXPECT_FALSE(isBareFileName(name)) << name;
}

}  // namespace
}  // namespace vardel
