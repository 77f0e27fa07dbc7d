// The class list as a user drives it in the running frame: rows named after
// the files opened, swatches that follow colour changes and undo, a
// double-click that selects the class, check boxes that hide and show, the
// row menu's solo, names edited in place.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTest>

#include <string>
#include <vector>

#include "app/class_list_dock.h"
#include "app/colour_button.h"
#include "app/commands/undo_commands.h"
#include "app/ribbon_widget.h"
#include "io/io_test_support.h"
#include "io/tractogram_fiber_files.h"
#include "selection/class_names.h"
#include "support/frame_fixture.h"

namespace vardel {
namespace {

class ClassListDockTest : public test::FrameFixture {
protected:
    // Three bundles of the five-fiber set opened at once from the command
    // line, and the class list shown.
    void SetUp() override {
        FrameFixture::SetUp();
        QStringList files;
        for (const auto& [name, chosen] : {std::pair{"AF_L.trk", std::vector<int>{0, 1}},
                                           {"CST_R.tck", std::vector<int>{2}},
                                           {"UF.trx", std::vector<int>{3, 4}}}) {
            std::vector<std::string> dropped;
            const std::string path = dir.file(name);
            ASSERT_TRUE(writeFibersAsTractogram(path, test::fiveFiberSet(), chosen, dropped).ok());
            files << QString::fromStdString(path);
        }
        frame->openFilesFromCommandLine(files);
        frame->classList().show();
        QCoreApplication::processEvents();
        table = frame->classList().table();
        ASSERT_EQ(table->rowCount(), 3);
    }

    QColor swatchOf(int row) const {
        return table->item(row, ClassListDock::ShownColumn)->icon().pixmap(14, 14).toImage().pixelColor(7, 7);
    }
    static QColor colourOf(int id) {
        const Rgb c = classColour(id);
        return QColor::fromRgbF(c[0], c[1], c[2]);
    }
    // What the window system delivers for a double-click: a click, then a
    // second press that is the double-click.
    void doubleClick(int row) {
        const QPoint at = table->visualItemRect(table->item(row, ClassListDock::FibersColumn)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
        settle();
    }
    std::vector<uint8_t> visibleFlags() { return ws().leftSet.visible; }
    // The list runs its rows' actions once the table's own signal has
    // returned, as an event of their own: an edit committed while events
    // are processed posts its action then.
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    test::TempDir dir;
    QTableWidget* table = nullptr;
};

TEST_F(ClassListDockTest, RowsNameTheFilesAndDoubleClickSelectsTheClass) {
    const char* names[] = {"AF_L", "CST_R", "UF"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(table->item(r, ClassListDock::NameColumn)->text(), QString::fromLatin1(names[r]));
        EXPECT_EQ(swatchOf(r), colourOf(r)) << r;
    }
    EXPECT_EQ(table->item(1, ClassListDock::FibersColumn)->text(), QStringLiteral("1"));

    doubleClick(2);
    EXPECT_EQ(ws().leftSet.previousSelection, (std::vector<uint8_t>{0, 0, 0, 1, 1}));
    EXPECT_TRUE(frame->statusPane(120).startsWith(QStringLiteral("Selected line amount: 2")))
        << frame->statusPane(120).toStdString();
    doubleClick(0);  // adds the class, as a class-wide pick
    EXPECT_EQ(ws().leftSet.previousSelection, (std::vector<uint8_t>{1, 1, 0, 1, 1}));

    // "Class Color" recolours the selected class; its swatch follows, and
    // follows the undo back.
    const QColor before = swatchOf(0);
    frame->ribbon().colourButton(1112)->setColour(0x00ff00u);  // green
    frame->runCommand(1112);
    EXPECT_EQ(swatchOf(0), QColor(0, 255, 0));
    frame->runCommand(kUndoCommand);
    EXPECT_EQ(swatchOf(0), before);
}

TEST_F(ClassListDockTest, CheckBoxesHideAndSoloShowsOneClass) {
    table->item(1, ClassListDock::ShownColumn)->setCheckState(Qt::Unchecked);
    settle();
    EXPECT_EQ(visibleFlags(), (std::vector<uint8_t>{1, 1, 0, 1, 1}));
    EXPECT_EQ(table->item(1, ClassListDock::ShownColumn)->checkState(), Qt::Unchecked);

    QMenu* menu = frame->classList().rowMenu(2);
    ASSERT_NE(menu, nullptr);
    QAction* solo = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Show Only This Class")) solo = a;
    ASSERT_NE(solo, nullptr);
    solo->trigger();
    settle();
    EXPECT_EQ(visibleFlags(), (std::vector<uint8_t>{0, 0, 0, 1, 1}));
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(table->item(r, ClassListDock::ShownColumn)->checkState(), r == 2 ? Qt::Checked : Qt::Unchecked);

    // Each was one step.
    frame->runCommand(kUndoCommand);
    EXPECT_EQ(visibleFlags(), (std::vector<uint8_t>{1, 1, 0, 1, 1}));
    frame->runCommand(kUndoCommand);
    EXPECT_EQ(visibleFlags(), (std::vector<uint8_t>{1, 1, 1, 1, 1}));

    // Fibers without a class have a row of their own.
    doubleClick(1);
    frame->runCommand(1113);  // "Clear Class"
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(2, ClassListDock::NameColumn)->text(), QStringLiteral("Unclassified"));
    EXPECT_EQ(table->item(1, ClassListDock::NameColumn)->text(), QStringLiteral("UF"));
    table->item(2, ClassListDock::ShownColumn)->setCheckState(Qt::Unchecked);
    settle();
    EXPECT_EQ(visibleFlags(), (std::vector<uint8_t>{1, 1, 0, 1, 1}));
}

TEST_F(ClassListDockTest, NamesAreEditedInPlace) {
    QTableWidgetItem* name = table->item(0, ClassListDock::NameColumn);
    table->setCurrentItem(name);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_F2);
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Arcuate L"));
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    EXPECT_EQ(className(ws().leftSet, 0), "Arcuate L");
    EXPECT_EQ(table->item(0, ClassListDock::NameColumn)->text(), QStringLiteral("Arcuate L"));

    frame->runCommand(kUndoCommand);
    EXPECT_EQ(className(ws().leftSet, 0), "AF_L");
    EXPECT_EQ(table->item(0, ClassListDock::NameColumn)->text(), QStringLiteral("AF_L"));
}

}  // namespace
}  // namespace vardel
