// The ribbon's controls as a user meets them in the running window: colour
// buttons that show what the next class or box gets, the linkage level's
// spin box, save commands that can only be clicked with something to save,
// file dialogs, Recent Documents, and what the status pane says.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_settings.h"
#include "app/colour_button.h"
#include "app/qt_command_host.h"
#include "app/ribbon_widget.h"
#include "selection/selection_boxes.h"
#include "lines_fixture.h"
#include "support/frame_fixture.h"
#include "support/modal_answers.h"

namespace vardel {
namespace {

using test::ModalAnswers;

// Each test gets a three-fiber data file in a temporary folder, but nothing is opened until a test
// calls openFromCommandLine, so tests start with an empty workspace.
class ControlsFrame : public test::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        data = test::writeFile(dir.filePath(QStringLiteral("lines.data")), test::threeLines());
    }

    RibbonWidget& ribbon() { return frame->ribbon(); }
    // processEvents lets updates queued by the click land before the test checks anything.
    void click(int id) {
        QAbstractButton* b = ribbon().button(id);
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // The quick-access Undo.
    void undo() { click(57643); }
    // Sets the same flag in both selected and previousSelection; `i` must be below the fiber
    // count.
    void selectFiber(int i) {
        ws().leftSet.selected[static_cast<size_t>(i)] = 1;
        ws().leftSet.previousSelection = ws().leftSet.selected;
    }
    // The colour the button holds; swatchOf reads what the button actually draws.
    uint32_t shown(int id) { return ribbon().colourButton(id)->colour(); }
    // The swatch the button draws.
    QColor swatchOf(int id) {
        // Samples the centre pixel of a 14x14 rendering of the icon.
        return ribbon().colourButton(id)->icon().pixmap(14, 14).toImage().pixelColor(7, 7);
    }
    QString info() const { return frame->statusPane(121); }

    QTemporaryDir dir;
    QString data;
};

TEST_F(ControlsFrame, ColourButtonsShowTheColourTheNextClassAndBoxGet) {
    // Before anything exists: the first class's and the first box's colours.
    const uint32_t firstClass = packColour(classColour(0));
    const uint32_t firstBox = packBoxColour(classPalette().boxColours[0]);
    EXPECT_EQ(shown(1112), firstClass);
    EXPECT_EQ(swatchOf(1112), unpackColour(firstClass));
    EXPECT_EQ(shown(1130), firstBox);
    EXPECT_EQ(swatchOf(1130), unpackColour(firstBox));

    frame->openFromCommandLine(data);
    selectFiber(0);
    click(1111);
    ASSERT_EQ(ws().leftSet.labels[0], 0);
    EXPECT_EQ(packColour(classColour(ws().leftSet.labels[0])), firstClass);
    // Class 0 now exists, so the button moves on to the colour of class 1.
    EXPECT_EQ(shown(1112), packColour(classColour(1)));
    undo();
    EXPECT_EQ(ws().leftSet.classCount, 0);
    EXPECT_EQ(shown(1112), firstClass);

    click(1121);
    ASSERT_EQ(ws().selectionBoxes.size(), 1u);
    EXPECT_EQ(packBoxColour(ws().selectionBoxes[0].colour), firstBox);
    click(1121);
    const uint32_t secondBox = packBoxColour(ws().selectionBoxes[1].colour);
    EXPECT_EQ(shown(1130), secondBox);
    EXPECT_EQ(swatchOf(1130), unpackColour(secondBox));
    // Both undos are needed, one for each box, before the button shows the first box's colour
    // again.
    undo();
    undo();
    EXPECT_TRUE(ws().selectionBoxes.empty());
    EXPECT_EQ(shown(1130), firstBox);
}

// Command 1201 builds the distance matrix and 1227 builds the labels the undo must bring back.
// Here level n gives n + 1 classes: level 0 gives 1, level 1 gives 2, level 2 gives 3.
TEST_F(ControlsFrame, LinkageSpinBoxAndSliderFollowEachOtherAsOneUndoStep) {
    frame->openFromCommandLine(data);
    frame->runCommand(1201);
    frame->runCommand(1227);
    const std::vector<int32_t> built = ws().leftSet.labels;
    QSpinBox* spin = ribbon().spinBox(1222);
    QSlider* slider = ribbon().slider(1222);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->maximum(), slider->maximum());

    // A typed level counts once entered; the arrow keys step one level.
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("1"));
    // Typed digits do nothing until Return, so the slider stays at its starting level 0.
    EXPECT_EQ(slider->value(), 0);
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(slider->value(), 1);
    EXPECT_EQ(ws().leftSet.classCount, 2);
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(slider->value(), 2);
    EXPECT_EQ(ws().leftSet.classCount, 3);

    // The slider moved by the user and by a command: the spin box follows.
    slider->setValue(0);
    EXPECT_EQ(spin->value(), 0);
    EXPECT_EQ(ws().leftSet.classCount, 1);
    // A command moves the slider through the host, and the spin box follows it to 7.
    frame->host().setSliderPosition(1222, 7);
    EXPECT_EQ(spin->value(), 7);

    // Moves in a row are one step.
    undo();
    EXPECT_EQ(info(), QStringLiteral("Undo: Single-Linkage Level"));
    EXPECT_EQ(ws().leftSet.labels, built);
}

// This file gives no embedding, so 1004 stays off. There is no region either, so 1192 stays off.
// Making a class turns on 1008 and 1010, and the distance matrix turns on 1006.
TEST_F(ControlsFrame, SaveCommandsCanBeClickedOnlyWithSomethingToSave) {
    const int saves[] = {1002, 1004, 1006, 1008, 1010, 1012, 1192};
    for (int id : saves) EXPECT_FALSE(ribbon().button(id)->isEnabled()) << id;

    frame->openFromCommandLine(data);
    const auto enabled = [this, &saves] {
        std::vector<int> out;
        for (int id : saves)
            if (ribbon().button(id)->isEnabled()) out.push_back(id);
        return out;
    };
    EXPECT_EQ(enabled(), (std::vector<int>{1002, 1012}));
    selectFiber(1);
    click(1111);
    EXPECT_EQ(enabled(), (std::vector<int>{1002, 1008, 1010, 1012}));
    frame->runCommand(1201);
    EXPECT_EQ(enabled(), (std::vector<int>{1002, 1006, 1008, 1010, 1012}));
}

// With no data loaded, the open dialog starts in the folder set as the last one.
TEST_F(ControlsFrame, OpenDialogsStartWithAllSupportedFilesAndSavesAddTheFiltersExtension) {
    // No data yet: the folder the last dialog was confirmed in.
    QTemporaryDir last;
    setLastDialogFolder(last.path());
    {
        ModalAnswers answers({ModalAnswers::file(data)});
        click(57601);
        ASSERT_EQ(answers.dialogFolders.size(), 1);
        EXPECT_EQ(answers.dialogFolders[0], QDir(last.path()).absolutePath());
        const QStringList filters = answers.dialogFilters[0];
        EXPECT_TRUE(filters[0].startsWith(QStringLiteral("All supported files (*.data *.conf *.res")))
            << filters[0].toStdString();
        EXPECT_TRUE(filters.contains(QStringLiteral("Tractography Files (*.trk *.tck *.trx)")));
    }
    // Opened through the dialog: read, and first on the recent list.
    ASSERT_EQ(ws().leftSet.fiberCount(), 3);
    EXPECT_EQ(recentFiles().value(0), QFileInfo(data).absoluteFilePath());
    EXPECT_EQ(ribbon().recentMenu()->actions().value(0)->data().toString(), QFileInfo(data).absoluteFilePath());

    selectFiber(0);
    click(1111);
    const struct {
        int command;
        const char* typed;
        int filter;
        const char* written;
    } saves[] = {
        {1008, "labels", -1, "labels.res"},
        {1008, "labels.txt", -1, "labels.txt"},
        {1008, "plain", 1, "plain"},  // "All Files (*.*)"
        {1002, "tracts", 1, "tracts.trk"},
        {1002, "export", 0, "export.hhr"},
    };
    for (const auto& s : saves) {
        SCOPED_TRACE(s.typed);
        ModalAnswers answers({ModalAnswers::file(dir.filePath(QString::fromLatin1(s.typed)), s.filter)});
        click(s.command);
        // done() shows that every queued answer was used, and an empty `texts` shows that no
        // message box came up.
        EXPECT_TRUE(answers.done());
        ASSERT_EQ(answers.dialogFolders.size(), 1);
        EXPECT_EQ(answers.dialogFolders[0], QDir(dir.path()).absolutePath());  // the data's folder
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QString::fromLatin1(s.written))));
        EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join(' ').toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("labels"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("tracts"))));
}

// The list is emptied first, since it lives in the settings. After twelve opens and reopening
// files[5], that file moves to the front and files[0] and files[1] fall off the ten places.
TEST_F(ControlsFrame, RecentDocumentsKeepTheLastTenFilesMostRecentFirst) {
    for (const QString& f : recentFiles()) removeRecentFile(f);
    QStringList files;
    for (int k = 0; k < 12; ++k) {
        files << test::writeFile(dir.filePath(QStringLiteral("lines%1.data").arg(k)), test::threeLines());
        frame->openFromCommandLine(files.back());
    }
    frame->openFromCommandLine(files[5]);  // opened again: first once more
    const auto listed = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) out << a->data().toString();
        return out;
    };
    const QStringList expected = {files[5], files[11], files[10], files[9], files[8],
                                  files[7], files[6],  files[4],  files[3], files[2]};
    EXPECT_EQ(listed(ribbon().recentMenu()), expected);
    // Menu entries carry an accelerator number and the file name; the full path is in the action's
    // data.
    EXPECT_EQ(ribbon().recentMenu()->actions().front()->text(), QStringLiteral("&1 lines5.data"));

    // Kept in the settings: the next window lists them too, in both places.
    frame.reset();
    frame = openFrame();
    EXPECT_EQ(listed(ribbon().recentMenu()), expected);
    EXPECT_EQ(listed(ribbon().quickRecentMenu()), expected);

    // A file that is gone is taken off with a word; one that is there opens.
    QFile::remove(files[11]);
    {
        ModalAnswers answers({ModalAnswers::box(QMessageBox::Ok)});
        // Index 1 is files[11], which was deleted; the one message box is answered with Ok and the
        // entry is removed, leaving 9.
        ribbon().recentMenu()->actions()[1]->trigger();
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_TRUE(answers.texts[0].contains(QStringLiteral("no longer exists"))) << answers.texts[0].toStdString();
    }
    EXPECT_FALSE(listed(ribbon().recentMenu()).contains(files[11]));
    EXPECT_EQ(listed(ribbon().recentMenu()).size(), 9);
    // After the removal the list reads files[5], files[10], files[9], so index 2 opens files[9]
    // and moves it to the front.
    ribbon().quickRecentMenu()->actions()[2]->trigger();  // files[9]
    EXPECT_EQ(QString::fromStdString(ws().leftSourcePath), files[9]);
    EXPECT_EQ(listed(ribbon().recentMenu()).front(), files[9]);
}

TEST_F(ControlsFrame, StatusPaneSaysHowPickingStartsAndWhatTheDistanceMatrixTook) {
    // The frame starts unlocked, and each click of 1101 flips the lock. The mode hint shows the
    // lock state when the mode or the lock changes, so Brush chosen while locked gets the locked
    // text.
    click(1102);
    EXPECT_EQ(info(), QStringLiteral("Single: press \"Lock\" to start picking, then click fibers"));
    click(1101);
    EXPECT_EQ(info(), QStringLiteral("Single: click fibers to pick them"));
    click(1103);
    EXPECT_EQ(info(), QStringLiteral("Brush: drag over fibers to pick them"));
    click(1101);
    EXPECT_EQ(info(), QStringLiteral("Brush: press \"Lock\" to start picking, then drag over fibers"));

    frame->openFromCommandLine(data);
    click(1201);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Distance matrix of 3 fibers in \\d+\\.\\d\\d s$")).match(info()).hasMatch())
        << info().toStdString();
}

}  // namespace
}  // namespace vardel
