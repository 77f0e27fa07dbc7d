/*
 * Drives a real main frame through the questions that guard unsaved classes and through the
 * recovery session that keeps them across a crash. Each test scripts its dialogs with
 * ModalAnswers, usually held in a block of its own: the message box and file answers queued in its
 * constructor are used in order by the dialogs that appear, and the texts and captions shown are
 * recorded for the checks that follow. The fixture writes a three-fiber data file into a fresh
 * temporary folder. loadWithAClass brings the frame to the state most tests start from: one
 * classified fiber, unsaved.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>

#include "app/command_host.h"
#include "app/commands/recovery_commands.h"
#include "app/main_frame.h"
#include "app/recovery_session.h"
#include "app/ribbon_description.h"
#include "app/ribbon_widget.h"
#include "app/vardel_app.h"
#include "app/vardel_view.h"
#include "io/recovery_file.h"
#include "selection/unsaved_work.h"
#include "lines_fixture.h"
#include "support/frame_fixture.h"
#include "support/modal_answers.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

using test::ModalAnswers;
using test::readFile;
using test::threeLines;
using test::writeFile;

// Each test gets its own temporary folder, so result files and recovery folders never meet between
// tests.
class UnsavedWorkFrame : public test::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        data = writeFile(dir.filePath(QStringLiteral("lines.data")), threeLines());
    }


    // lines.data loaded, its first fiber made a class through the ribbon.
    void loadWithAClass() {
        frame->openFromCommandLine(data);
        ASSERT_EQ(ws().leftSet.fiberCount(), 3);
        // Only fiber 0 is selected when 1111 runs, so the new class holds exactly that fiber.
        ws().leftSet.selected[0] = 1;
        frame->ribbon().button(1111)->click();
        ASSERT_EQ(ws().leftSet.classCount, 1);
        ASSERT_TRUE(hasUnsavedWork(ws()));
    }

    QTemporaryDir dir;
    QString data;
};

TEST_F(UnsavedWorkFrame, ClosingAsksAndCancelKeepsTheWindow) {
    loadWithAClass();
    {
        ModalAnswers answers({ModalAnswers::box(QMessageBox::Cancel)});
        // A cancelled question makes close() return false rather than hiding the window.
        EXPECT_FALSE(frame->close());
        EXPECT_EQ(answers.texts, QStringList{QStringLiteral("Save the classes of the current data set?")});
        EXPECT_EQ(answers.captions, QStringList{QStringLiteral("Unsaved Classes")});
    }
    EXPECT_TRUE(frame->isVisible());
    // Fiber 0 carries class 0 and the other two stay at -1, so cancelling changed no labels.
    EXPECT_EQ(ws().leftSet.labels, (std::vector<int32_t>{0, -1, -1}));
    {
        // "Exit" of the application menu goes the same way.
        ModalAnswers answers({ModalAnswers::box(QMessageBox::Cancel)});
        frame->runCommand(kExitCommand);
        EXPECT_EQ(answers.texts.size(), 1);
    }
    EXPECT_TRUE(frame->isVisible());
    {
        // Save, but the save dialog cancelled: the window stays.
        ModalAnswers answers({ModalAnswers::box(QMessageBox::Save), ModalAnswers::file({})});
        EXPECT_FALSE(frame->close());
    }
    EXPECT_TRUE(frame->isVisible());
    {
        ModalAnswers answers({ModalAnswers::box(QMessageBox::Discard)});
        // Discard closes without writing anything, so this is the only branch that ends with the
        // window hidden.
        EXPECT_TRUE(frame->close());
    }
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(UnsavedWorkFrame, SaveOnCloseWritesTheResultFirst) {
    loadWithAClass();
    const QString result = dir.filePath(QStringLiteral("lines.res"));
    {
        ModalAnswers answers({ModalAnswers::box(QMessageBox::Save), ModalAnswers::file(result)});
        EXPECT_TRUE(frame->close());
    }
    // After the header come 3 and 1, matching the fiber and class counts, then one label per
    // fiber: 0, -1, -1.
    EXPECT_EQ(readFile(result), QByteArray("RES\n3\n1\n0\n-1\n-1\n"));
    // Saved work closes without a question.
    frame->show();
    // With no answers queued, any question would be recorded, so the empty texts prove none was
    // asked.
    ModalAnswers none({});
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(none.texts.isEmpty());
}

TEST_F(UnsavedWorkFrame, NewIsEnabledWithADataSetAndAsksBeforeEmptyingIt) {
    QAbstractButton* newButton = frame->ribbon().button(57600);
    ASSERT_NE(newButton, nullptr);
    // Disabled while no data set is loaded.
    EXPECT_FALSE(newButton->isEnabled());
    loadWithAClass();
    // 1121 adds a selection box (the recovery record below holds one), which the emptying must
    // clear.
    frame->ribbon().button(1121)->click();
    EXPECT_TRUE(newButton->isEnabled());
    {
        ModalAnswers answers({ModalAnswers::box(QMessageBox::Cancel)});
        // Cancel leaves the data set in place: still 3 fibers.
        newButton->click();
        EXPECT_EQ(answers.texts.size(), 1);
    }
    EXPECT_EQ(ws().leftSet.fiberCount(), 3);
    {
        ModalAnswers answers({ModalAnswers::box(QMessageBox::Discard)});
        newButton->click();
    }
    // Discard clears the fibers, the boxes, the entries of combo 1122 and the line count, and New
    // is disabled again because no data set remains.
    EXPECT_EQ(ws().leftSet.fiberCount(), 0);
    EXPECT_TRUE(ws().selectionBoxes.empty());
    EXPECT_EQ(frame->ribbon().combo(1122)->count(), 0);
    EXPECT_EQ(frame->statusPane(121), QStringLiteral("Line amount: 0"));
    EXPECT_FALSE(newButton->isEnabled());
}

// The session writes its recovery file while work is unsaved and changed,
// and only then; removes it once the work is saved; and a normal end takes
// its lock with it.
TEST_F(UnsavedWorkFrame, RecoveryFileFollowsTheUnsavedWork) {
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    auto session = std::make_unique<RecoverySession>(*frame, folder, 3600000);
    // If the session were not active, none of the file checks below would mean anything.
    ASSERT_TRUE(session->active());
    const QString file = session->recoveryFilePath();
    const std::string path = QFile::encodeName(file).toStdString();

    frame->openFromCommandLine(data);
    // Loading alone leaves nothing unsaved, so no recovery file is written.
    session->keepWork();
    EXPECT_FALSE(QFileInfo::exists(file)) << "nothing unsaved yet";

    ws().leftSet.selected[0] = 1;
    frame->runCommand(1111);
    frame->runCommand(1121);
    session->keepWork();
    RecoveryRecord record;
    ASSERT_TRUE(readRecoveryFile(path, record).ok());
    // The record names the data file by its absolute path and byte size.
    EXPECT_EQ(record.dataPath, QFile::encodeName(QFileInfo(data).absoluteFilePath()).toStdString());
    EXPECT_EQ(record.dataSize, static_cast<uint64_t>(QFileInfo(data).size()));
    EXPECT_EQ(record.work.labels, (std::vector<int32_t>{0, -1, -1}));
    EXPECT_EQ(record.work.boxes.size(), 1u);

    // Unchanged work is not written again.
    writeFile(file, "kept");
    session->keepWork();
    EXPECT_EQ(readFile(file), QByteArray("kept"));
    // Fiber 2 gets a second class, index 1, so the labels become {0, -1, 1} and the file is
    // written again.
    ws().leftSet.selected[2] = 1;
    frame->runCommand(1111);
    session->keepWork();
    ASSERT_TRUE(readRecoveryFile(path, record).ok());
    EXPECT_EQ(record.work.labels, (std::vector<int32_t>{0, -1, 1}));

    {
        ModalAnswers answers({ModalAnswers::file(dir.filePath(QStringLiteral("saved.res")))});
        // Saving the result through 1008 clears the unsaved state, and the next keepWork removes
        // the recovery file.
        frame->runCommand(1008);
    }
    ASSERT_FALSE(hasUnsavedWork(ws()));
    session->keepWork();
    EXPECT_FALSE(QFileInfo::exists(file));

    ws().leftSet.selected[1] = 1;
    frame->runCommand(1111);
    session->keepWork();
    EXPECT_TRUE(QFileInfo::exists(file));
    // Destroying the session is a normal end: it must take both its recovery file and its lock.
    // The message lists anything left behind.
    session.reset();
    EXPECT_TRUE(QDir(folder).isEmpty()) << QDir(folder).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
}

// What a crashed session leaves (its recovery file, its lock file unlocked
// and a half-written temporary) is offered once and removed; a running
// session's files are left alone.
TEST_F(UnsavedWorkFrame, LeftClassesAreOfferedOnceAndRestored) {
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Three files share this prefix, as a crashed session would leave them.
    const QString crashed = folder + QStringLiteral("/session-1-1");
    RecoveryRecord left;
    left.dataPath = QFile::encodeName(QFileInfo(data).absoluteFilePath()).toStdString();
    left.dataSize = static_cast<uint64_t>(QFileInfo(data).size());
    left.savedAt = 1714567890;
    left.work.labels = {-1, 0, 0};
    left.work.classCount = 1;
    left.work.classColours = classPalette().classColours;
    // Class 0's colour is changed from the palette's so that the restore can be seen to bring
    // colours back as well.
    left.work.classColours[0] = {0.0f, 0.5f, 1.0f};
    left.work.boxes = {{{0.0f, 0.0f, 0.0f}, 0.05f, {1.0f, 1.0f, 0.0f}}};
    ASSERT_TRUE(writeRecoveryFile(QFile::encodeName(crashed + QStringLiteral(".classes.json")).toStdString(), left)
                    .ok());
    // An empty lock file that no process holds.
    writeFile(crashed + QStringLiteral(".lock"), {});
    // A temporary with a suffix after ".classes.json", holding half a record.
    writeFile(crashed + QStringLiteral(".classes.json.x1Y2z3"), "{\"half");

    // Another session, running, with unsaved work of its own.
    CMainFrame otherFrame;
    // This session runs alongside with its own frame and unsaved work. Its recovery file must
    // survive the other session's cleanup.
    RecoverySession running(otherFrame, folder, 3600000);
    otherFrame.openFromCommandLine(data);
    otherFrame.view().workspace().leftSet.selected[2] = 1;
    otherFrame.runCommand(1111);
    running.keepWork();
    ASSERT_TRUE(QFileInfo::exists(running.recoveryFilePath()));

    RecoverySession session(*frame, folder, 3600000);
    {
        ModalAnswers answers({ModalAnswers::box(QMessageBox::Yes)});
        // The single queued answer accepts the restore question.
        session.offerLeftWork();
        EXPECT_EQ(answers.texts, QStringList{QString::fromStdString(restoreQuestion(left))});
        EXPECT_EQ(answers.captions, QStringList{QStringLiteral("Restore Classes")});
    }
    EXPECT_EQ(ws().leftSet.fiberCount(), 3);
    EXPECT_EQ(ws().leftSet.labels, left.work.labels);
    EXPECT_EQ(classPalette().classColours[0], (Rgb{0.0f, 0.5f, 1.0f}));
    ASSERT_EQ(ws().selectionBoxes.size(), 1u);
    EXPECT_EQ(ws().selectionBoxes[0].members, std::vector<int>{0});
    EXPECT_EQ(frame->ribbon().combo(1122)->count(), 1);
    EXPECT_TRUE(hasUnsavedWork(ws()));

    const QStringList files = QDir(folder).entryList(QDir::Files);
    // Every file of the crashed session is gone, including the lock and the temporary.
    for (const QString& f : files) EXPECT_FALSE(f.startsWith(QStringLiteral("session-1-1."))) << f.toStdString();
    EXPECT_TRUE(QFileInfo::exists(running.recoveryFilePath()));

    // Once: nothing is left to offer.
    ModalAnswers none({});
    session.offerLeftWork();
    // Gives any deferred dialog a chance to appear before the check that none did.
    QTest::qWait(100);
    EXPECT_TRUE(none.texts.isEmpty());
}

TEST_F(UnsavedWorkFrame, UnreadableLeftClassesAreReportedAndRemoved) {
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A file whose version is not 1 cannot be read, so it is reported rather than offered.
    writeFile(folder + QStringLiteral("/session-2-2.classes.json"), "{\"format\": \"Vardel recovery\", \"version\": 7}");
    RecoverySession session(*frame, folder, 3600000);
    {
        ModalAnswers answers({ModalAnswers::box(QMessageBox::Ok)});
        session.offerLeftWork();
        ASSERT_EQ(answers.captions, QStringList{QStringLiteral("Warning!")});
        EXPECT_TRUE(answers.texts[0].contains(QStringLiteral("its version is not 1")));
    }
    // The unreadable file is removed and nothing is loaded into the frame.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/session-2-2.classes.json")));
    EXPECT_EQ(ws().leftSet.fiberCount(), 0);
}


}  // namespace
}  // namespace vardel
