#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cstdlib>

#include "app/colour_button.h"
#include "app/main_frame.h"
#include "app/ribbon_description.h"
#include "app/ribbon_widget.h"
#include "app/vardel_app.h"
#include "app/vardel_view.h"
#include "workspace/layout.h"

namespace vardel {
namespace {

// One sample line block; fibers of two and three samples.
QByteArray smallDtiFile() {
    const QByteArray sample = "1 0 0\n0.7 0.2 0.1\n1 0 0 0 1 0 0 0 1\n0.6\n";
    return "2\n2\n" + sample + sample + "3\n" + sample + sample + sample;
}

// The widgets need one application object for the whole binary; settings
// go to a scratch directory, not the user's.
class MainFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        static int argc = 1;
        static char name[] = "main_frame_test";
        static char* argv[] = {name, nullptr};
        static CVardelApp app(argc, argv);
        initRenderLibraries(argc, argv, [](const std::string&, const std::string&) {});
    }

    void SetUp() override {
        frame = std::make_unique<CMainFrame>();
        frame->resize(1200, 900);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        QCoreApplication::processEvents();
    }
    void TearDown() override { frame.reset(); }

    Workspace& ws() { return frame->view().workspace(); }

    std::unique_ptr<CMainFrame> frame;
};

TEST_F(MainFrameTest, AtlasTabShowsFourViewportsAndOtherTabsTwo) {
    QTabWidget* tabs = frame->ribbon().tabs();
    ASSERT_EQ(tabs->count(), 5);
    CVardelView& view = frame->view();
    ASSERT_GT(view.clientWidth(), 200);

    tabs->setCurrentIndex(kAtlasCategoryIndex);
    EXPECT_EQ(ws().fourViewLayout, 1);
    Workspace expected;
    expected.fourViewLayout = 1;
    computeLayout(expected, view.clientWidth(), view.clientHeight());
    for (int r = 0; r < FourViewRectCount; ++r) {
        EXPECT_EQ(ws().fourViewRects[r].x1, expected.fourViewRects[r].x1) << r;
        EXPECT_EQ(ws().fourViewRects[r].y1, expected.fourViewRects[r].y1) << r;
    }
    // The "LOCK" check mark follows the layout at once.
    EXPECT_TRUE(frame->ribbon().button(1301)->isChecked());

    tabs->setCurrentIndex(1);
    EXPECT_EQ(ws().fourViewLayout, 0);
    EXPECT_FALSE(frame->ribbon().button(1301)->isChecked());
    EXPECT_EQ(ws().viewWidth, view.clientWidth());
}

TEST_F(MainFrameTest, RibbonWidgetsCarryTheDescribedValues) {
    RibbonWidget& ribbon = frame->ribbon();
    std::vector<const RibbonControl*> all;
    for (const auto& cat : ribbonDescription().categories)
        for (const auto& panel : cat.panels)
            for (const auto& c : panel.controls) {
                all.push_back(&c);
                for (const auto& child : c.children) all.push_back(&child);
            }
    for (const RibbonControl* c : all) {
        SCOPED_TRACE(c->id);
        switch (c->kind) {
        case ControlKind::Button:
        case ControlKind::CheckBox:
            ASSERT_NE(ribbon.button(c->id), nullptr);
            if (c->id != 1251) {
                EXPECT_EQ(ribbon.button(c->id)->text().toStdString(), c->label);
            }
            break;
        case ControlKind::Slider: {
            QSlider* s = ribbon.slider(c->id);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->minimum(), c->minimum);
            EXPECT_EQ(s->maximum(), c->maximum);
            EXPECT_EQ(s->value(), c->position);
            break;
        }
        case ControlKind::Combo: {
            QComboBox* box = ribbon.combo(c->id);
            ASSERT_NE(box, nullptr);
            ASSERT_EQ(box->count(), static_cast<int>(c->items.size()));
            for (int i = 0; i < box->count(); ++i) EXPECT_EQ(box->itemText(i).toStdString(), c->items[i]);
            EXPECT_EQ(box->currentIndex(), c->selected);
            break;
        }
        case ControlKind::ColourButton:
            ASSERT_NE(ribbon.colourButton(c->id), nullptr);
            EXPECT_EQ(ribbon.colourButton(c->id)->colour(), c->colour);
            break;
        case ControlKind::EditBox: EXPECT_NE(ribbon.editBox(c->id), nullptr); break;
        default: break;
        }
    }
    // The abstraction switch is named by its update handler.
    EXPECT_EQ(ribbon.button(1251)->text(), QStringLiteral("Switch Off"));
    EXPECT_EQ(frame->statusPane(120), QStringLiteral("Pane 1"));
    EXPECT_EQ(frame->statusPane(121), QStringLiteral("Pane 2"));
}

TEST_F(MainFrameTest, RibbonClicksRunCommandsAndCheckMarksFollow) {
    RibbonWidget& ribbon = frame->ribbon();
    ribbon.button(1101)->click();
    EXPECT_EQ(ws().cameraLocked, 1);
    EXPECT_TRUE(ribbon.button(1101)->isChecked());
    ribbon.button(1101)->click();
    EXPECT_EQ(ws().cameraLocked, 0);
    EXPECT_FALSE(ribbon.button(1101)->isChecked());

    // Controls whose command has no route are greyed; routed ones are not.
    EXPECT_TRUE(ribbon.button(1101)->isEnabled());
    EXPECT_TRUE(ribbon.slider(1222)->isEnabled());
    EXPECT_TRUE(ribbon.button(1102)->isEnabled());
    EXPECT_FALSE(ribbon.slider(1150)->isEnabled());  // the volume planes are not built

    // A check box whose command selects the other mode: both marks follow.
    ribbon.button(1405)->click();
    EXPECT_EQ(ws().colorMode, ColorOrientation);
    EXPECT_TRUE(ribbon.button(1405)->isChecked());
    EXPECT_FALSE(ribbon.button(1404)->isChecked());
    // Clicking a checked mode again keeps it checked (it is a choice, not a toggle).
    ribbon.button(1405)->click();
    EXPECT_TRUE(ribbon.button(1405)->isChecked());
}

// A locked click on the fiber through the middle of the 3D view selects it
// through the view's own GL pass; Ctrl+Z and Ctrl+Shift+Z take it back and
// bring it again, and the status bar says so.
TEST_F(MainFrameTest, LockedClickPicksAFiberAndTheKeysUndoAndRedoIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("line.data"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray tensor = "0.7 0.2 0.1\n1 0 0 0 1 0 0 0 1\n0.6\n";
        // One fiber across the middle of the data, one along its top and one
        // along its bottom edge.
        file.write("3\n2\n-1 0 0\n" + tensor + "1 0 0\n" + tensor + "2\n-1 -1 0\n" + tensor + "1 -1 0\n" + tensor +
                   "2\n-1 1 0\n" + tensor + "1 1 0\n" + tensor);
    }
    frame->openFromCommandLine(path);
    ASSERT_EQ(ws().leftSet.fiberCount(), 3);
    RibbonWidget& ribbon = frame->ribbon();
    ribbon.button(1101)->click();
    ribbon.button(1102)->click();

    CVardelView& view = frame->view();
    const qreal ratio = view.devicePixelRatioF();
    const Viewport r3 = ws().twoViewRects[Rect3D];
    // The data's centre is the scene's origin, in the middle of region 1.
    const QPointF middle((r3.x0 + r3.x1) / 2.0 / ratio, view.height() / 2.0);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
    EXPECT_EQ(ws().leftSet.selected, (std::vector<uint8_t>{1, 0, 0}));
    EXPECT_TRUE(frame->statusPane(120).startsWith(QStringLiteral("Selected line amount: 1 ")))
        << frame->statusPane(120).toStdString();

    // Shortcuts reach only the active window.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QTest::keyClick(frame.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ws().leftSet.selected, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(frame->statusPane(121), QStringLiteral("Undo: Pick"));
    QTest::keyClick(frame.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ws().leftSet.selected, (std::vector<uint8_t>{1, 0, 0}));
    EXPECT_EQ(frame->statusPane(121), QStringLiteral("Redo: Pick"));
    ASSERT_NE(ribbon.button(57643), nullptr);
    ribbon.button(57643)->click();
    EXPECT_EQ(ws().leftSet.selected, (std::vector<uint8_t>{0, 0, 0}));
}

// "New Box" fills the box combo and writes the box into its controls
// without running their commands.
TEST_F(MainFrameTest, NewBoxesFillTheComboAndTheControls) {
    RibbonWidget& ribbon = frame->ribbon();
    for (int k = 0; k < 3; ++k) ribbon.button(1121)->click();
    QComboBox* boxes = ribbon.combo(1122);
    ASSERT_EQ(boxes->count(), 3);
    EXPECT_EQ(boxes->itemText(2), QStringLiteral("3"));
    EXPECT_EQ(boxes->currentIndex(), 2);
    EXPECT_EQ(ribbon.slider(1123)->value(), 9);
    EXPECT_EQ(ribbon.slider(1124)->value(), 100);
    EXPECT_EQ(ribbon.colourButton(1130)->colour(), 77u | (175u << 8) | (74u << 16));
    ribbon.slider(1124)->setValue(150);
    EXPECT_FLOAT_EQ(ws().selectionBoxes[2].centre.x, 0.25f);
    ribbon.button(1131)->click();
    EXPECT_EQ(boxes->count(), 2);
    EXPECT_EQ(boxes->currentIndex(), 1);
    EXPECT_EQ(ws().selectionBoxes.size(), 2u);
}

TEST_F(MainFrameTest, PointerMessagesReachTheCamera) {
    struct StateCase {
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        ButtonState expected;
    };
    const StateCase states[] = {
        {Qt::LeftButton, Qt::NoModifier, ButtonState::Left},
        {Qt::LeftButton, Qt::ShiftModifier, ButtonState::Left | ButtonState::Shift},
        {Qt::MiddleButton, Qt::ControlModifier, ButtonState::Middle | ButtonState::Control},
        {Qt::LeftButton | Qt::RightButton, Qt::NoModifier, ButtonState::Left | ButtonState::Right},
        {Qt::NoButton, Qt::NoModifier, ButtonState::None},
    };
    for (const StateCase& s : states) EXPECT_EQ(buttonStateOf(s.buttons, s.modifiers), s.expected);

    CVardelView& view = frame->view();
    const qreal ratio = view.devicePixelRatioF();
    // A point well inside the 3D viewport (left column, full height).
    const Viewport r3 = ws().twoViewRects[Rect3D];
    const QPointF inside((r3.x0 + r3.x1) / 2.0 / ratio, view.height() / 2.0);

    QWheelEvent wheel(inside, view.mapToGlobal(inside), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_FLOAT_EQ(ws().camera.zoom3D, 1.1f);
    // A high-resolution wheel sends parts of a notch; they add up to one notch
    // instead of each shrinking the zoom.
    for (int i = 0; i < 4; ++i) {
        QWheelEvent part(inside, view.mapToGlobal(inside), QPoint(), QPoint(0, 30), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &part);
        if (i < 3) {
            EXPECT_FLOAT_EQ(ws().camera.zoom3D, 1.1f);
        }
    }
    EXPECT_FLOAT_EQ(ws().camera.zoom3D, 1.1f * 1.1f);

    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
                    Qt::KeyboardModifiers mods) {
        QMouseEvent e(type, at, view.mapToGlobal(at), button, held, mods);
        QApplication::sendEvent(&view, &e);
    };
    const QPointF moved = inside + QPointF(40, 25);
    const Mat4 before = ws().camera.transform;
    send(QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseMove, moved, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(ws().camera.transform, before) << "Shift+Left must not rotate";
    send(QEvent::MouseMove, moved, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_NE(ws().camera.transform, before);
    send(QEvent::MouseButtonRelease, moved, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(ws().dragRegion, 0);
}

TEST_F(MainFrameTest, CommandLineFileLoadsAndTheViewSavesAsPng) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("two.data"));
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(smallDtiFile());
    f.close();

    frame->openFromCommandLine(data);
    EXPECT_EQ(ws().leftSet.fiberCount(), 2);
    EXPECT_EQ(frame->statusPane(121), QStringLiteral("Line amount: 2"));

    const QString png = dir.filePath(QStringLiteral("view.png"));
    ASSERT_TRUE(frame->saveViewImage(png));
    const QImage image(png);
    EXPECT_EQ(image.width(), frame->view().clientWidth());
    EXPECT_EQ(image.height(), frame->view().clientHeight());
}

TEST(Screenshot, WritesAPngOfTheRequestedSizeAndRefusesBadFiles) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("two.data"));
    {
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(smallDtiFile());
    }
    const QString png = dir.filePath(QStringLiteral("shot.png"));
    QProcess run;
    run.start(QStringLiteral(VARDEL_APP_BINARY),
              {QStringLiteral("--screenshot"), png, QStringLiteral("--size"), QStringLiteral("320x240"), data});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(320, 240));
    // The viewport borders are drawn in (0.7, 0.8, 0.99) along the edges.
    const QColor corner = image.pixelColor(1, 120);
    EXPECT_NEAR(corner.blueF(), 0.99, 0.02);
    EXPECT_NEAR(corner.redF(), 0.7, 0.02);

    const QString bad = dir.filePath(QStringLiteral("bad.data"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("3\n1\n");
    }
    QProcess refused;
    refused.start(QStringLiteral(VARDEL_APP_BINARY),
                  {QStringLiteral("--screenshot"), dir.filePath(QStringLiteral("no.png")), bad});
    ASSERT_TRUE(refused.waitForFinished(60000));
    EXPECT_NE(refused.exitCode(), 0);
    EXPECT_TRUE(refused.readAllStandardError().contains("Error!"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("no.png"))));
}

}  // namespace
}  // namespace vardel
