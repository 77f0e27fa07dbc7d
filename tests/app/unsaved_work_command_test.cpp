/*
 * Tests the guard that asks before unsaved hand-made classes of the left set are replaced, and the
 * offer to restore recovered work. The fixture writes a.data with three fibers and b.data with
 * two, and saves c.conf through command 1012 from test::abstractedSet. loadWithAClass opens a.data
 * and makes fiber 0 a class, which hasUnsavedWork must then report. Each test drives openers,
 * onNewDataSet or offerRecoveredWork with a RecordingHost whose queued save choices, yes/no
 * answers and dialog answers are used in order. It then checks the questions, messages and dialogs
 * the host recorded.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/command_table.h"
#include "app/commands/new_data_set.h"
#include "app/commands/recovery_commands.h"
#include "app/commands/unsaved_work_guard.h"
#include "app/open_by_extension.h"
#include "io/recovery_file.h"
#include "io/test_config_support.h"
#include "selection/selection_boxes.h"
#include "selection/unsaved_work.h"
#include "support/recording_host.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::RecordingHost;
namespace fs = std::filesystem;

// One sample, written unchanged for every point of every fiber.
constexpr const char* kSample = "1 0 0\n0.7 0.2 0.1\n1 0 0 0 1 0 0 0 1\n0.6\n";

// `n` fibers of two samples each.
std::string fibers(int n) {
    // The file starts with the fiber count; each fiber then has its point count 2 and two copies
    // of kSample, so fibers(3) gives the three-fiber a.data.
    std::string s = std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) s += std::string("2\n") + kSample + kSample;
    return s;
}

std::string readAll(const std::string& path) { return test::readText(path); }

// Three fibers loaded from a.data, fiber 0 made a class through "Create New
// Class": unsaved work. b.data (two fibers) and c.conf (three) are the
// files that would replace it.
class UnsavedWorkCommands : public ::testing::Test {
protected:
    // The class colours are saved because the restore tests write classPalette(). c.conf is
    // written from a separate workspace and host, so each test starts with no questions or dialogs
    // recorded.
    void SetUp() override {
        colours = classPalette().classColours;
        a = path("a.data");
        b = path("b.data");
        c = folder.path("c.conf");
        test::writeText(a, fibers(3));
        test::writeText(b, fibers(2));
        Workspace config;
        config.leftSet = test::abstractedSet();
        RecordingHost save;
        save.dialogAnswers.push_back(c);
        ASSERT_TRUE(routeCommand(1012, config, save));
        ASSERT_TRUE(fs::exists(c));
    }
    void TearDown() override { classPalette().classColours = colours; }

    std::string path(const std::string& name) const { return (folder.root() / name).string(); }

    // Each ASSERT is a precondition of the tests: the fresh load asks nothing and has no unsaved
    // work, and only the new class makes the work unsaved. A failed ASSERT leaves only this
    // helper, and the caller goes on.
    void loadWithAClass(Workspace& ws) {
        RecordingHost host;
        host.dialogAnswers.push_back(a);
        ASSERT_TRUE(routeCommand(1001, ws, host));
        ASSERT_EQ(ws.leftSet.fiberCount(), 3);
        ASSERT_FALSE(hasUnsavedWork(ws));
        ws.leftSet.selected[0] = 1;
        ASSERT_TRUE(routeCommand(1111, ws, host));
        ASSERT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, -1, -1}));
        ASSERT_TRUE(hasUnsavedWork(ws));
        ASSERT_TRUE(host.questions.empty());
    }

    test::ConfigFolder folder;
    std::string a, b, c;
    std::array<Rgb, kClassColourCount> colours{};
};

// Every way of replacing the left set, with every answer to the question.
TEST_F(UnsavedWorkCommands, ReplacingTheLeftSetAsksFirstAndFollowsTheAnswer) {
    // Where the opener's own file dialog stands: after the question, before
    // it (the quick-access Open learns the file's kind from it), or nowhere
    // (a file named on the command line).
    enum class Dialog { After, Before, None };
    // fibersAfter is the fiber count once the file is open. open runs the opener, and only the
    // command-line opener uses its file argument.
    struct Opener {
        const char* name;
        std::string file;
        int fibersAfter;
        Dialog dialog;
        std::function<void(Workspace&, RecordingHost&, const std::string&)> open;
    };
    const Opener kOpeners[] = {
        {"Open DTI", b, 2, Dialog::After,
         [](Workspace& ws, RecordingHost& h, const std::string&) { routeCommand(1001, ws, h); }},
        {"Open Config File", c, 3, Dialog::After,
         [](Workspace& ws, RecordingHost& h, const std::string&) { routeCommand(1011, ws, h); }},
        {"quick-access Open", b, 2, Dialog::Before,
         [](Workspace& ws, RecordingHost& h, const std::string&) { routeCommand(57601, ws, h); }},
        {"a file named on the command line", c, 3, Dialog::None,
         [](Workspace& ws, RecordingHost& h, const std::string& f) { openFileByCommand(f, ws, h); }},
    };
    enum class Then { Opened, Kept };
    // then says whether the new file is opened or the work is kept, and saved whether kept.res
    // must hold the classes afterwards.
    struct Answer {
        const char* name;
        SaveChoice choice;
        std::optional<std::string> savePath;  // the save dialog's answer
        Then then;
        bool saved;
    };
    const Answer kAnswers[] = {
        {"Cancel", SaveChoice::Cancel, std::nullopt, Then::Kept, false},
        {"Discard", SaveChoice::Discard, std::nullopt, Then::Opened, false},
        {"Save", SaveChoice::Save, path("kept.res"), Then::Opened, true},
        {"Save, its dialog cancelled", SaveChoice::Save, std::nullopt, Then::Kept, false},
        {"Save, the save failing", SaveChoice::Save, path("no/such/folder/kept.res"), Then::Kept, false},
    };
    // Every opener meets every answer, each on a fresh workspace with kept.res removed, so a file
    // saved by an earlier pair cannot pass for this one.
    for (const Opener& o : kOpeners) {
        for (const Answer& answer : kAnswers) {
            SCOPED_TRACE(std::string(o.name) + ", " + answer.name);
            fs::remove(path("kept.res"));
            Workspace ws;
            loadWithAClass(ws);
            RecordingHost host;
            host.saveAnswers.push_back(answer.choice);
            // The dialogs answer in the order they come; the queue running
            // out cancels the save dialog.
            const bool saveCancelled = answer.choice == SaveChoice::Save && !answer.savePath;
            // The queue follows the order in which the dialogs appear: the quick-access file
            // dialog before the question, then the save dialog, then the opener's own dialog. When
            // the save dialog is to be cancelled, the open path is held back; otherwise the save
            // dialog would take it as its answer.
            if (o.dialog == Dialog::Before) host.dialogAnswers.push_back(o.file);
            if (answer.savePath) host.dialogAnswers.push_back(*answer.savePath);
            if (o.dialog == Dialog::After && !saveCancelled) host.dialogAnswers.push_back(o.file);
            o.open(ws, host, o.file);

            // Every pair asks exactly once, whatever the answer.
            ASSERT_EQ(host.questions.size(), 1u);
            EXPECT_EQ(host.questions[0].text, "Save the classes of the current data set?");
            EXPECT_EQ(host.questions[0].caption, "Unsaved Classes");
            // Cancel, a cancelled save dialog and a failed save all leave the three fibers, the
            // class, the unsaved state and the source path as they were.
            if (answer.then == Then::Kept) {
                EXPECT_EQ(ws.leftSet.fiberCount(), 3);
                EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, -1, -1}));
                EXPECT_TRUE(hasUnsavedWork(ws));
                EXPECT_EQ(ws.leftSourcePath, a);
                // The opener's own dialog was never shown.
                for (const RecordingHost::Dialog& d : host.dialogs) {
                    if (!d.save) {
                        EXPECT_EQ(d.title, "Open") << "only the quick-access dialog came first";
                    }
                }
            } else {
                // The new file's fiber count and size are recorded, with no classes and so nothing
                // unsaved.
                EXPECT_EQ(ws.leftSet.fiberCount(), o.fibersAfter);
                EXPECT_EQ(ws.leftSet.classCount, 0);
                EXPECT_FALSE(hasUnsavedWork(ws));
                EXPECT_EQ(ws.leftSourcePath, o.file);
                EXPECT_EQ(ws.leftSourceSize, fs::file_size(o.file));
            }
            if (answer.saved) {
                // The saved result holds the header, fiber count 3, class count 1 and the labels
                // 0, -1, -1 of the loaded set.
                EXPECT_EQ(readAll(path("kept.res")), "RES\n3\n1\n0\n-1\n-1\n");
            }
            // A save path was queued but nothing was saved, which is the failing save; it must
            // report exactly one error.
            if (answer.savePath && !answer.saved) {
                ASSERT_EQ(host.messages.size(), 1u);
                EXPECT_EQ(host.messages[0].caption, "Error!");
            }
        }
    }
}

// Saving the result through command 1008 settles the work, so opening b.data asks nothing. A new
// class makes the work unsaved again, yet opening a .res file through openFileByCommand still asks
// nothing.
TEST_F(UnsavedWorkCommands, NothingIsAskedWithoutUnsavedWork) {
    Workspace ws;
    loadWithAClass(ws);
    RecordingHost host;
    host.dialogAnswers.push_back(path("kept.res"));
    ASSERT_TRUE(routeCommand(1008, ws, host));
    EXPECT_FALSE(hasUnsavedWork(ws));
    host.dialogAnswers.push_back(b);
    ASSERT_TRUE(routeCommand(1001, ws, host));
    EXPECT_EQ(ws.leftSet.fiberCount(), 2);
    EXPECT_TRUE(host.questions.empty());
    // Files that do not replace the left set never ask.
    ws.leftSet.selected[1] = 1;
    ASSERT_TRUE(routeCommand(1111, ws, host));
    ASSERT_TRUE(hasUnsavedWork(ws));
    EXPECT_TRUE(openFileByCommand(path("none.res"), ws, host));
    EXPECT_TRUE(host.questions.empty());
}

// Classes read from a result file are saved ones: replacing them loses
// nothing, until they are changed again.
TEST_F(UnsavedWorkCommands, ClassesOpenedFromAResultAreSavedWork) {
    // A result saved with fiber 0's class is reopened over an unsaved class of fiber 2 without a
    // question. Its labels replace the work and count as saved until the next class is made.
    Workspace ws;
    loadWithAClass(ws);
    RecordingHost host;
    host.dialogAnswers.push_back(path("kept.res"));
    ASSERT_TRUE(routeCommand(1008, ws, host));
    ws.leftSet.selected[2] = 1;
    ASSERT_TRUE(routeCommand(1111, ws, host));
    ASSERT_TRUE(hasUnsavedWork(ws));
    host.dialogAnswers.push_back(path("kept.res"));
    ASSERT_TRUE(routeCommand(1007, ws, host));
    EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, -1, -1}));
    EXPECT_FALSE(hasUnsavedWork(ws));
    ws.leftSet.selected[1] = 1;
    ASSERT_TRUE(routeCommand(1111, ws, host));
    EXPECT_TRUE(hasUnsavedWork(ws));
    EXPECT_TRUE(host.questions.empty());
}

// An empty workspace cannot start a new data set; a loaded one can. Cancel keeps the fibers and
// the box. Save writes new.res, then empties the set, its boxes, the combo and the source path,
// which disables New again. questions counts both calls, with one question each.
TEST_F(UnsavedWorkCommands, NewEmptiesTheLeftSetOnceSettled) {
    Workspace ws;
    EXPECT_FALSE(newDataSetEnabled(ws));
    loadWithAClass(ws);
    EXPECT_TRUE(newDataSetEnabled(ws));
    RecordingHost host;
    ASSERT_TRUE(routeCommand(1121, ws, host));
    ASSERT_EQ(host.comboItems[1122].size(), 1u);

    host.saveAnswers = {SaveChoice::Cancel};
    onNewDataSet(ws, host);
    EXPECT_EQ(ws.leftSet.fiberCount(), 3);
    EXPECT_EQ(ws.selectionBoxes.size(), 1u);

    host.saveAnswers = {SaveChoice::Save};
    host.dialogAnswers = {path("new.res")};
    onNewDataSet(ws, host);
    EXPECT_EQ(readAll(path("new.res")), "RES\n3\n1\n0\n-1\n-1\n");
    EXPECT_EQ(host.questions.size(), 2u);
    EXPECT_EQ(ws.leftSet.fiberCount(), 0);
    EXPECT_TRUE(ws.selectionBoxes.empty());
    EXPECT_TRUE(host.comboItems[1122].empty());
    EXPECT_EQ(host.statusPanes[121], "Line amount: 0");
    EXPECT_TRUE(ws.leftSourcePath.empty());
    EXPECT_FALSE(newDataSetEnabled(ws));

    // Discard: no save dialog.
    Workspace other;
    // Discard empties the set without showing any dialog.
    loadWithAClass(other);
    RecordingHost discard;
    discard.saveAnswers = {SaveChoice::Discard};
    onNewDataSet(other, discard);
    EXPECT_EQ(other.leftSet.fiberCount(), 0);
    EXPECT_TRUE(discard.dialogs.empty());
}

// A host that cannot ask (the screenshot mode's) answers Cancel: nothing is
// thrown away without a person's word.
TEST_F(UnsavedWorkCommands, AHostWithoutAScreenKeepsTheWork) {
    // Mute hands the question to the CommandHost default, bypassing RecordingHost's queued save
    // answers. settleUnsavedWork then returns false, and the open that follows keeps the three
    // fibers.
    struct Mute final : RecordingHost {
        SaveChoice askSaveDiscardCancel(const std::string& t, const std::string& c) override {
            return CommandHost::askSaveDiscardCancel(t, c);
        }
    };
    Workspace ws;
    loadWithAClass(ws);
    Mute host;
    host.dialogAnswers.push_back(b);
    EXPECT_FALSE(settleUnsavedWork(ws, host));
    ASSERT_TRUE(routeCommand(1001, ws, host));
    EXPECT_EQ(ws.leftSet.fiberCount(), 3);
}

class RestoreCommands : public UnsavedWorkCommands {
protected:
    // The work of a session on a.data: a class of fiber 0 in a colour of its
    // own and a box.
    RecoveryRecord leftRecord() {
        // The colour is set before captureHandMadeWork and reset afterwards, so a restore can only
        // get it back from the captured work. The record names a.data with its size, no further
        // files and a fixed save time.
        Workspace ws;
        loadWithAClass(ws);
        addBox(ws);
        classPalette().classColours[0] = {0.25f, 0.5f, 0.75f};
        RecoveryRecord record{ws.leftSourcePath, ws.leftSourceSize, {}, 1714567890, captureHandMadeWork(ws)};
        classPalette().classColours = colours;
        return record;
    }
};

// Yes opens a.data and puts back the class, its colour, and the box with its combo item. The work
// counts as unsaved, and one undo returns to the file as read, with no labels or boxes.
TEST_F(RestoreCommands, YesOpensTheFileAndPutsTheWorkBackAsOneStep) {
    const RecoveryRecord record = leftRecord();
    Workspace ws;
    RecordingHost host;
    host.yesNoAnswers = {true};
    EXPECT_TRUE(offerRecoveredWork(record, ws, host));
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].text, restoreQuestion(record));
    EXPECT_EQ(host.questions[0].caption, "Restore Classes");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(ws.leftSet.fiberCount(), 3);
    EXPECT_EQ(ws.leftSourcePath, a);
    EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{0, -1, -1}));
    EXPECT_EQ(ws.leftSet.classCount, 1);
    EXPECT_EQ(classPalette().classColours[0], (Rgb{0.25f, 0.5f, 0.75f}));
    ASSERT_EQ(ws.selectionBoxes.size(), 1u);
    EXPECT_EQ(host.comboItems[1122], std::vector<std::string>{"1"});
    // Restored is not saved.
    EXPECT_TRUE(hasUnsavedWork(ws));
    // One undo step takes it back to the file as read.
    ASSERT_EQ(ws.undoHistory.undoCount(), 1u);
    ASSERT_TRUE(ws.undoHistory.undo(ws).has_value());
    EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_TRUE(ws.selectionBoxes.empty());
    EXPECT_FALSE(hasUnsavedWork(ws));
}

TEST_F(RestoreCommands, NoOrAChangedFileRestoresNothing) {
    const RecoveryRecord record = leftRecord();
    struct Case {
        const char* name;
        std::function<void(RecoveryRecord&)> spoil;
        const char* warning;  // nothing: no message
    };
    // Each case spoils one field of the record. The last case adds a label, so the record claims 4
    // fibers against the 3 in a.data.
    const Case kCases[] = {
        {"No", nullptr, nullptr},
        {"a file of another size", [](RecoveryRecord& r) { r.dataSize += 1; }, "the file has changed since"},
        {"a file that is gone", [this](RecoveryRecord& r) { r.dataPath = path("gone.data"); }, "cannot be read"},
        {"labels for another fiber count", [](RecoveryRecord& r) { r.work.labels.push_back(-1); },
         "the file has 3 fibers but the classes were made on 4"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RecoveryRecord r = record;
        if (c.spoil) c.spoil(r);
        Workspace ws;
        RecordingHost host;
        // The answer is No only for the unspoiled case, so each spoiled case fails on the record's
        // check rather than on the answer. Every case must restore nothing, and each case with a
        // warning shows one message naming the file.
        host.yesNoAnswers = {c.spoil != nullptr};
        EXPECT_FALSE(offerRecoveredWork(r, ws, host));
        EXPECT_EQ(host.questions.size(), 1u);
        EXPECT_EQ(ws.leftSet.classCount, 0);
        EXPECT_TRUE(ws.selectionBoxes.empty());
        EXPECT_FALSE(hasUnsavedWork(ws));
        if (!c.warning) {
            EXPECT_TRUE(host.messages.empty());
            EXPECT_TRUE(host.dialogs.empty());
            continue;
        }
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].caption, "Warning!");
        EXPECT_NE(host.messages[0].text.find(c.warning), std::string::npos) << host.messages[0].text;
        EXPECT_NE(host.messages[0].text.find(r.dataPath), std::string::npos);
    }
}

// A set opened from one file with two more appended comes back from all
// three, in order; one file changed since restores nothing and is named.
TEST_F(RestoreCommands, ASetOfSeveralFilesComesBackFromThemAll) {
    // Here b is the local bundle of test files, which hides the fixture's b path. The open takes
    // b.af, the append command 1009 adds b.cst and b.uf, and the five labels are set by hand
    // before capture.
    const test::BundleFiles b;
    RecoveryRecord record;
    {
        Workspace ws;
        RecordingHost host;
        host.fileListAnswers = {{b.af}, {b.cst, b.uf}};
        ASSERT_TRUE(routeCommand(1001, ws, host));
        ASSERT_TRUE(routeCommand(1009, ws, host));
        ws.leftSet.labels = {2, 0, -1, 1, 2};
        ASSERT_EQ(ws.leftFurtherSources.size(), 2u);
        record = {ws.leftSourcePath, ws.leftSourceSize, ws.leftFurtherSources, 1714567890, captureHandMadeWork(ws)};
    }
    const std::string question = restoreQuestion(record);
    // The question lists the main file, then the further files joined by ", " and " and ",
    // followed by " from ".
    EXPECT_NE(question.find(record.dataPath + ", " + record.furtherDataFiles[0].path + " and " +
                            record.furtherDataFiles[1].path + " from "),
              std::string::npos)
        << question;
    {
        Workspace ws;
        RecordingHost host;
        host.yesNoAnswers = {true};
        EXPECT_TRUE(offerRecoveredWork(record, ws, host));
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(ws.leftSet.labels, (std::vector<int32_t>{2, 0, -1, 1, 2}));
        EXPECT_EQ(ws.leftFurtherSources, record.furtherDataFiles);
        EXPECT_EQ(ws.undoHistory.undoCount(), 1u);
    }
    {
        // With the second further file's recorded size off by one, the check fails. Nothing is
        // opened, and the message names that file.
        RecoveryRecord changed = record;
        changed.furtherDataFiles[1].size += 1;
        Workspace ws;
        RecordingHost host;
        host.yesNoAnswers = {true};
        EXPECT_FALSE(offerRecoveredWork(changed, ws, host));
        EXPECT_EQ(ws.leftSet.fiberCount(), 0);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_NE(host.messages[0].text.find(changed.furtherDataFiles[1].path + " has changed since"), std::string::npos)
            << host.messages[0].text;
    }
}

TEST(RestoreQuestion, NamesTheFileAndTheLocalTime) {
    // TZ is forced to UTC so the local time in the question is fixed. The former value, or its
    // absence, is put back at the end, so later tests see the zone they started with. The time is
    // written as year-month-day, then hours:minutes.
    const char* zone = std::getenv("TZ");
    const std::string before = zone ? zone : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    RecoveryRecord record;
    record.dataPath = "/data/brain.trk";
    record.savedAt = 1714567890;
    EXPECT_EQ(restoreQuestion(record), "Restore the classes of /data/brain.trk from 2024-05-01 12:51?");
    if (zone)
        ::setenv("TZ", before.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace vardel
