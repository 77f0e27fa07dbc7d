#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "data/dti_reader.h"
#include "data/phantom.h"
#include "io/data_files.h"
#include "io/result_colours.h"
#include "io_test_support.h"
#include "support/file_size_limit.h"
#include "support/recording_host.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

namespace fs = std::filesystem;
using test::FileSizeLimit;
using test::namesIn;
using test::readText;
using test::RecordingHost;
using test::TempDir;

// Every save of the ribbon and the files it writes: the one chosen, and the
// companions that go with it.
struct SaveCase {
    int command;
    const char* chosen;
    std::vector<const char*> files;
};
const SaveCase kSaves[] = {
    {1002, "x.hhr", {"x.hhr"}},
    {1002, "x.trk", {"x.trk"}},
    {1002, "x.tck", {"x.tck"}},
    {1002, "x.trx", {"x.trx"}},
    {1004, "x.mds", {"x.mds"}},
    {1006, "x.dm", {"x.dm"}},
    {1008, "x.res", {"x.res", "x.res.json"}},
    {1012, "x.conf",
     {"x.conf", "x_original.hhr", "x_original.mds", "x_original.dm", "x_abstract.hhr", "x_abstract.mds",
      "x_abstract.dm", "x.ar"}},
};

// 300 phantom fibers with classes, an embedding and a distance table: every
// file they make is larger than the limit below.
Workspace loadedWorkspace(const TempDir& dir) {
    Workspace ws;
    const std::string data = dir.file("phantom.data");
    PhantomOptions options;
    options.points = 12;
    EXPECT_TRUE(writePhantomFile(data, options).ok());
    EXPECT_TRUE(loadDtiFile(ws.leftSet, data).ok());
    FiberSet& set = ws.leftSet;
    const int n = set.fiberCount();
    set.labels.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) set.labels[static_cast<size_t>(i)] = phantomBundleOf(PhantomLayout::Shapes, i);
    set.classCount = 5;
    for (int i = 0; i < n; ++i) set.embedding.push_back({static_cast<float>(i % 17), static_cast<float>(i % 5)});
    set.closestPointDistances.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.25f);
    set.distancesValid = 1;
    return ws;
}

// A save cut short part way (here by a file-size limit far below what the
// file needs) leaves every file it would have replaced byte for byte as it
// was, no temporary file beside them, and says why. Without the limit the
// same save then replaces them all.
TEST(SaveCommands, AFailedSaveLeavesThePreviousFilesWholeAndReportsIt) {
    TempDir input;
    Workspace ws = loadedWorkspace(input);
    for (const SaveCase& c : kSaves) {
        SCOPED_TRACE(c.chosen);
        TempDir dir;
        std::map<std::string, std::string> previous;
        for (const char* name : c.files) {
            previous[name] = std::string("the good ") + name + " of an earlier save\n";
            dir.write(name, previous[name]);
        }
        const std::string folder = fs::path(dir.file("x")).parent_path().string();
        const std::set<std::string> before = namesIn(folder);
        {
            RecordingHost host;
            host.dialogAnswers.push_back(dir.file(c.chosen));
            const FileSizeLimit limit(512);
            ASSERT_TRUE(routeCommand(c.command, ws, host));
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].caption, "Error!");
            EXPECT_NE(host.messages[0].text.find("File too large"), std::string::npos) << host.messages[0].text;
        }
        for (const char* name : c.files) EXPECT_EQ(readText(dir.file(name)), previous[name]) << name;
        EXPECT_EQ(namesIn(folder), before);

        RecordingHost host;
        host.dialogAnswers.push_back(dir.file(c.chosen));
        ASSERT_TRUE(routeCommand(c.command, ws, host));
        for (const RecordingHost::Message& m : host.messages) EXPECT_EQ(m.caption, "Warning!") << m.text;
        for (const char* name : c.files) EXPECT_NE(readText(dir.file(name)), previous[name]) << name;
        EXPECT_EQ(namesIn(folder), before);
    }
}

// With no fibers loaded a save is refused before its dialog: it could only
// write an empty file over a good one.
TEST(SaveCommands, WithNothingLoadedEverySaveIsRefused) {
    for (const int command : {1002, 1004, 1006, 1008, 1012}) {
        SCOPED_TRACE(command);
        Workspace ws;
        RecordingHost host;
        ASSERT_TRUE(routeCommand(command, ws, host));
        EXPECT_TRUE(host.dialogs.empty());
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].caption, "Warning!");
    }
}

// Restores the program-wide palette that a test changes.
class PaletteGuard {
public:
    ~PaletteGuard() { classPalette() = saved_; }

private:
    ClassPalette saved_ = classPalette();
};

// Class colours chosen by hand survive Save Result and Open Result exactly;
// a colours file that cannot be used is reported, the labels load all the
// same and the palette stays as it was.
TEST(SaveCommands, ResultFilesKeepTheirClassColoursBeside) {
    const PaletteGuard guard;
    TempDir dir;
    Workspace ws;
    ws.leftSet = test::fiveFiberSet();
    ws.leftSet.labels = {0, 1, 1, -1, 2};
    ws.leftSet.classCount = 3;
    const Rgb chosen{0.1f, 0.2f, 1.0f / 3.0f};
    classPalette().classColours[1] = chosen;
    RecordingHost save;
    save.dialogAnswers.push_back(dir.file("c.res"));
    ASSERT_TRUE(routeCommand(1008, ws, save));
    ASSERT_TRUE(save.messages.empty());
    const std::string sidecar = readText(dir.file("c.res.json"));

    struct Case {
        const char* name;
        std::string sidecar;  // empty: no colours file
        bool applied;
        const char* warning;  // part of the warning; null when none
    };
    std::string otherLabels = sidecar;
    const size_t hash = otherLabels.find("labels_fnv1a64\": \"") + 18;
    otherLabels[hash] = otherLabels[hash] == '0' ? '1' : '0';
    std::string outOfRange = sidecar;
    outOfRange.replace(outOfRange.find("[0.1,"), 5, "[1.5,");
    // A sidecar is at most 1 MiB: padded to that it is used, one byte more is not.
    std::string padded = sidecar;
    padded.resize(size_t{1} << 20, ' ');
    const Case cases[] = {
        {"its own colours", sidecar, true, nullptr},
        {"padded to 1 MiB", padded, true, nullptr},
        {"a byte beyond 1 MiB", padded + ' ', false, "larger than 1 MiB"},
        {"no colours file", "", false, nullptr},
        {"not JSON", "{\"classes\": [", false, "is not valid JSON"},
        {"written for other labels", otherLabels, false, "other labels"},
        {"a channel above 1", outOfRange, false, "class entry 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir.file("c.res.json"));
        if (!c.sidecar.empty()) dir.write("c.res.json", c.sidecar);
        classPalette().classColours[1] = {1.0f, 1.0f, 0.0f};
        ws.leftSet.labels.assign(5, -1);
        RecordingHost open;
        open.dialogAnswers.push_back(dir.file("c.res"));
        ASSERT_TRUE(routeCommand(1007, ws, open));
        EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, 1, 1, -1, 2}));
        const Rgb expected = c.applied ? chosen : Rgb{1.0f, 1.0f, 0.0f};
        EXPECT_EQ(classPalette().classColours[1], expected);
        if (c.warning) {
            ASSERT_EQ(open.messages.size(), 1u);
            EXPECT_EQ(open.messages[0].caption, "Warning!");
            EXPECT_NE(open.messages[0].text.find(c.warning), std::string::npos) << open.messages[0].text;
        } else {
            EXPECT_TRUE(open.messages.empty());
        }
    }
}

}  // namespace
}  // namespace vardel
