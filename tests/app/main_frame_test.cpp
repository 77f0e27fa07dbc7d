#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QSettings>
#include <QSlider>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <sys/resource.h>

#include <cstdlib>
#include <map>

#include "app/app_settings.h"
#include "app/class_list_dock.h"
#include "app/colour_button.h"
#include "app/fa_statistics_window.h"
#include "app/main_frame.h"
#include "app/ribbon_description.h"
#include "app/ribbon_widget.h"
#include "app/vardel_app.h"
#include "app/vardel_view.h"
#include "data/fiber_set.h"
#include "io/nifti_test_support.h"
#include "selection/class_palette.h"
#include "support/file_size_limit.h"
#include "support/frame_fixture.h"
#include "workspace/colour_modes.h"
#include "workspace/layout.h"
#include "workspace/view_presets.h"
#include "x11_window_title.h"

namespace vardel {
namespace {

// One sample line block; fibers of two and three samples.
QByteArray smallDtiFile() {
    const QByteArray sample = "1 0 0\n0.7 0.2 0.1\n1 0 0 0 1 0 0 0 1\n0.6\n";
    return "2\n2\n" + sample + sample + "3\n" + sample + sample + sample;
}

// The widgets need one application object for the whole binary; settings
// go to a scratch directory, not the user's.
// The shared frame fixture under this file's name.
class MainFrameTest : public test::FrameFixture {};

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
        case ControlKind::ColourButton: {
            // The described colour is the "Automatic" entry's; the button
            // itself shows what the next class or box gets (controls_frame_test).
            ASSERT_NE(ribbon.colourButton(c->id), nullptr);
            const QAction* automatic = ribbon.colourButton(c->id)->menu()->actions().value(0);
            ASSERT_NE(automatic, nullptr);
            EXPECT_EQ(automatic->text(), QStringLiteral("Automatic"));
            EXPECT_EQ(automatic->icon().pixmap(14, 14).toImage().pixelColor(7, 7), unpackColour(c->colour));
            break;
        }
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
    EXPECT_TRUE(ribbon.slider(1150)->isEnabled());

    // A check box whose command selects the other mode: both marks follow.
    ribbon.button(1405)->click();
    EXPECT_EQ(ws().colorMode, ColorOrientation);
    EXPECT_TRUE(ribbon.button(1405)->isChecked());
    EXPECT_FALSE(ribbon.button(1404)->isChecked());
    // Clicking a checked mode again keeps it checked (it is a choice, not a toggle).
    ribbon.button(1405)->click();
    EXPECT_TRUE(ribbon.button(1405)->isChecked());
}

// The view presets answer their keys and buttons; the glyph and direction
// check boxes set their modes.
TEST_F(MainFrameTest, ViewPresetKeysAndButtonsTurnTheCameraAndNewModesAreChecked) {
    ASSERT_TRUE(takeKeyboardFocus());
    QTest::keyClick(frame.get(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(ws().camera.currentRotation, presetRotation(ViewPreset::SagittalLeft));
    QTest::keyClick(frame.get(), Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(ws().camera.currentRotation, presetRotation(ViewPreset::CoronalPosterior));
    ws().camera.zoom3D = 2.0f;
    QTest::keyClick(frame.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(ws().camera.transform, kIdentity4);
    EXPECT_EQ(ws().camera.zoom3D, 1.0f);

    RibbonWidget& ribbon = frame->ribbon();
    ribbon.button(1412)->click();
    EXPECT_EQ(ws().camera.currentRotation, presetRotation(ViewPreset::SagittalRight));
    ribbon.button(1402)->click();
    EXPECT_EQ(ws().presentationMode, PresentationPoints);
    EXPECT_TRUE(ribbon.button(1402)->isChecked());
    EXPECT_FALSE(ribbon.button(1401)->isChecked());
    ribbon.button(1406)->click();
    EXPECT_EQ(ws().colorMode, ColorDirection);
    EXPECT_TRUE(ribbon.button(1406)->isChecked());
    EXPECT_FALSE(ribbon.button(1404)->isChecked());
}

// One fiber across the middle of the data, one along its top and one along
// its bottom edge, as a DTI file in `dir`.
QString writeThreeLines(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("line.data"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    const QByteArray tensor = "0.7 0.2 0.1\n1 0 0 0 1 0 0 0 1\n0.6\n";
    file.write("3\n2\n-1 0 0\n" + tensor + "1 0 0\n" + tensor + "2\n-1 -1 0\n" + tensor + "1 -1 0\n" + tensor +
               "2\n-1 1 0\n" + tensor + "1 1 0\n" + tensor);
    return path;
}

// The middle of region 1, where the scene's origin (the data's centre) is
// drawn, in widget coordinates.
QPoint middleOf3D(const CVardelView& view, const Workspace& ws) {
    const Viewport r3 = ws.twoViewRects[Rect3D];
    return QPointF((r3.x0 + r3.x1) / 2.0 / view.devicePixelRatioF(), view.height() / 2.0).toPoint();
}

// A locked click on the fiber through the middle of the 3D view selects it
// through the view's own GL pass; Ctrl+Z and Ctrl+Shift+Z take it back and
// bring it again, and the status bar says so.
TEST_F(MainFrameTest, LockedClickPicksAFiberAndTheKeysUndoAndRedoIt) {
    QTemporaryDir dir;
    frame->openFromCommandLine(writeThreeLines(dir));
    ASSERT_EQ(ws().leftSet.fiberCount(), 3);
    RibbonWidget& ribbon = frame->ribbon();
    ribbon.button(1101)->click();
    ribbon.button(1102)->click();

    CVardelView& view = frame->view();
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, middleOf3D(view, ws()));
    EXPECT_EQ(ws().leftSet.selected, (std::vector<uint8_t>{1, 0, 0}));
    EXPECT_TRUE(frame->statusPane(120).startsWith(QStringLiteral("Selected line amount: 1 ")))
        << frame->statusPane(120).toStdString();

    ASSERT_TRUE(takeKeyboardFocus());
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

// The hover preview of a locked camera ends when the pointer leaves the
// view: the ribbon's commands then act on the committed selection.
TEST_F(MainFrameTest, LeavingTheViewEndsTheHoverPreview) {
    QTemporaryDir dir;
    frame->openFromCommandLine(writeThreeLines(dir));
    ASSERT_EQ(ws().leftSet.fiberCount(), 3);
    frame->ribbon().button(1101)->click();
    ASSERT_EQ(ws().selectionMode, SelectionNone);

    CVardelView& view = frame->view();
    // The events go straight to the view: crossings of the server's own
    // pointer, wherever it is, must not come in between. Those already
    // queued are handled first.
    QCoreApplication::processEvents();
    const QPoint middle = middleOf3D(view, ws());
    QMouseEvent move(QEvent::MouseMove, middle, view.mapToGlobal(middle), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    ASSERT_EQ(ws().leftSet.selected, (std::vector<uint8_t>{1, 0, 0})) << "the preview";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(ws().leftSet.selected, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_TRUE(frame->statusPane(120).startsWith(QStringLiteral("Selected line amount: 0")))
        << frame->statusPane(120).toStdString();
}

// A drag in the length widget filters the fibers as one undo step, which
// the undo button takes back whole.
TEST_F(MainFrameTest, LengthWidgetDragIsOneUndoStep) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lengths.data"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray tensor = "0.7 0.2 0.1\n1 0 0 0 1 0 0 0 1\n0.6\n";
        // Fibers 2, 1 and 0.5 long.
        file.write("3\n2\n-1 0 0\n" + tensor + "1 0 0\n" + tensor + "2\n-1 -1 0\n" + tensor + "0 -1 0\n" + tensor +
                   "2\n-1 1 0\n" + tensor + "-0.5 1 0\n" + tensor);
    }
    frame->openFromCommandLine(path);
    ASSERT_EQ(ws().leftSet.fiberCount(), 3);

    CVardelView& view = frame->view();
    const qreal ratio = view.devicePixelRatioF();
    const Viewport r = ws().twoViewRects[RectLengthWidget];
    const QPointF start((r.x0 + r.x1) / 2.0 / ratio, view.height() - (r.y0 + r.y1) / 2.0 / ratio);
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view.mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // 100 device pixels in all: the lower bound moves to 0.5, 1.25 long.
    for (int k = 1; k <= 4; ++k)
        send(QEvent::MouseMove, start + QPointF(25.0 * k / ratio, 0.0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPointF(100.0 / ratio, 0.0), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(ws().leftSet.passesFilter, (std::vector<uint8_t>{1, 0, 0}));

    frame->ribbon().button(57643)->click();
    EXPECT_EQ(frame->statusPane(121), QStringLiteral("Undo: Length Filter"));
    EXPECT_EQ(ws().lengthFilterLow, 0.0f);
    EXPECT_EQ(ws().leftSet.passesFilter, (std::vector<uint8_t>{1, 1, 1}));
    frame->ribbon().button(57643)->click();
    EXPECT_EQ(frame->statusPane(121), QStringLiteral("Nothing to undo"));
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
    ASSERT_TRUE(frame->saveViewImage(png).ok());
    const QImage image(png);
    EXPECT_EQ(image.width(), frame->view().clientWidth());
    EXPECT_EQ(image.height(), frame->view().clientHeight());
}

// An image that cannot be written whole (here past a file-size limit)
// leaves the previous file as it was, with nothing beside it, and says why:
// the view's "Save View as PNG" in the window, and --screenshot, which then
// fails.
TEST_F(MainFrameTest, AnImageCutShortLeavesThePreviousFile) {
    QTemporaryDir dir;
    const QByteArray previous = "the previous image";
    const QString png = dir.filePath(QStringLiteral("view.png"));
    const auto writePrevious = [&] {
        QFile f(png);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(previous);
    };
    const auto unchanged = [&] {
        QFile f(png);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), previous);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({QStringLiteral("view.png")}));
    };
    writePrevious();
    {
        const test::FileSizeLimit limit(32);  // below any PNG's first chunks
        const Outcome saved = frame->saveViewImage(png);
        ASSERT_FALSE(saved.ok());
        EXPECT_NE(saved.message.find("File too large"), std::string::npos) << saved.message;
    }
    unchanged();

    QProcess run;
    run.setChildProcessModifier([] {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 32;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    run.start(QStringLiteral(VARDEL_APP_BINARY), {QStringLiteral("--screenshot"), png, QStringLiteral("--size"),
                                                  QStringLiteral("64x48")});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_TRUE(run.readAllStandardError().contains("File too large"));
    unchanged();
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

QString fixture(const char* name) { return QStringLiteral(VARDEL_FIXTURES "/") + QLatin1String(name); }

// How far the darkest or brightest pixel of a button stands from its
// background (the most common colour), in 0-255 luma: the contrast of its
// text.
int textContrast(QWidget* w) {
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (const auto& [colour, n] : counts)
        if (n > most) {
            most = n;
            background = colour;
        }
    const int bg = qGray(background);
    int contrast = 0;
    for (const auto& [colour, n] : counts) contrast = std::max(contrast, std::abs(qGray(colour) - bg));
    return contrast;
}

// Greyed controls look greyed in every look: the text of a disabled button
// stands out far less from the ribbon than that of an enabled one.
TEST_F(MainFrameTest, DisabledControlsLookFadedInEveryLook) {
    RibbonWidget& ribbon = frame->ribbon();
    QAbstractButton* enabled = ribbon.button(57601);  // Open
    QAbstractButton* disabled = ribbon.button(57600);  // New: the document holds nothing
    ASSERT_TRUE(enabled->isEnabled());
    ASSERT_FALSE(disabled->isEnabled());
    for (int look : {215, 216, 217, 218}) {
        SCOPED_TRACE(look);
        frame->runCommand(look);
        QCoreApplication::processEvents();
        const int on = textContrast(enabled), off = textContrast(disabled);
        EXPECT_GT(on, 100);
        EXPECT_LT(off, on * 6 / 10);
    }
    // A look of 210-214, kept from a stored setting, too.
    setApplicationLook(212);
    frame = std::make_unique<CMainFrame>();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), 30000));
    const int on = textContrast(frame->ribbon().button(57601)), off = textContrast(frame->ribbon().button(57600));
    EXPECT_LT(off, on * 6 / 10);
    frame->runCommand(kDefaultLook);
}

TEST_F(MainFrameTest, StoredLooksOf210To218AreKept) {
    const struct {
        QVariant stored;
        int look;
    } cases[] = {{210, 210}, {214, 214}, {216, 216}, {218, 218}, {209, 215}, {219, 215}, {QStringLiteral("x"), 215}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        QSettings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication))
            .setValue(QStringLiteral("Settings/ApplicationLook"), c.stored);
        EXPECT_EQ(applicationLook(), c.look);
    }
    setApplicationLook(kDefaultLook);
}

// Combo fields show every item whole, or, where an item is too long for
// the ribbon, show it whole in their drop-down and tool tip; the edit box
// shows the widest text written into it without scrolling.
TEST_F(MainFrameTest, LabelsFitTheirControls) {
    RibbonWidget& ribbon = frame->ribbon();
    for (const auto& category : ribbonDescription().categories)
        for (const auto& panel : category.panels)
            for (const auto& c : panel.controls) {
                if (c.kind != ControlKind::Combo) continue;
                SCOPED_TRACE(c.id);
                QComboBox* box = ribbon.combo(c.id);
                QStyleOptionComboBox option;
                option.initFrom(box);
                const int field =
                    box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
                for (int i = 0; i < box->count(); ++i) {
                    box->setCurrentIndex(i);
                    const int text = box->fontMetrics().horizontalAdvance(box->itemText(i));
                    if (text <= field) continue;
                    EXPECT_EQ(box->toolTip(), box->itemText(i));
                    EXPECT_GE(box->view()->minimumWidth(), text);
                }
                box->setCurrentIndex(c.selected);
            }
    // The weighted definition is the one too long for its field.
    EXPECT_EQ(ribbon.combo(1202)->toolTip(), QStringLiteral("Mean"));

    QLineEdit* edit = ribbon.editBox(1215);
    const QString widest = QString::fromStdString(findRibbonControl(1215)->widestText);
    edit->setText(widest);
    edit->end(false);
    // Where the cursor stands after the text: scrolled text would put it
    // nearer the left edge than the text is wide.
    const QRect cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const int start = cursor.center().x() - edit->fontMetrics().horizontalAdvance(widest);
    EXPECT_GE(start, edit->contentsRect().left());
    EXPECT_LE(cursor.center().x(), edit->contentsRect().right());
}

TEST_F(MainFrameTest, SlidersAndButtonsCarryTheirTips) {
    RibbonWidget& ribbon = frame->ribbon();
    ribbon.slider(1203)->setValue(7);
    EXPECT_EQ(ribbon.slider(1203)->toolTip(), QStringLiteral("Alpha: 0.35"));
    EXPECT_EQ(ribbon.slider(1222)->toolTip(), QStringLiteral("Level 0"));
    EXPECT_EQ(ribbon.slider(1124)->toolTip(), QStringLiteral("X: 100"));
    // The tip follows what the value means now: the method combo of 1213.
    ribbon.combo(1211)->setCurrentIndex(1);
    frame->refreshCommandUpdates();
    EXPECT_TRUE(ribbon.slider(1213)->toolTip().startsWith(QStringLiteral("Mean-Shift: r=")));
    ribbon.combo(1211)->setCurrentIndex(0);

    EXPECT_EQ(ribbon.button(1201)->toolTip(), QStringLiteral("Calculate Distance Matrix"));
    EXPECT_EQ(ribbon.button(1403)->toolTip(), QStringLiteral("stream tubes"));
    EXPECT_EQ(ribbon.button(1003)->toolTip(), QStringLiteral("Open MDS"));
}

TEST_F(MainFrameTest, ClassListIsADockOpenedFromTheViewMenu) {
    ClassListDock& dock = frame->classList();
    EXPECT_FALSE(dock.isVisible());
    EXPECT_EQ(frame->dockWidgetArea(&dock), Qt::RightDockWidgetArea);
    QMenu* viewMenu = frame->ribbon().viewMenu();
    ASSERT_NE(viewMenu, nullptr);
    ASSERT_EQ(viewMenu->actions().size(), 1);
    QAction* toggle = viewMenu->actions()[0];
    EXPECT_EQ(toggle->text(), QStringLiteral("Class List"));

    // The command line opens the fibers and then their classes, in order.
    frame->openFromCommandLine(fixture("io_five.data"));
    frame->openFromCommandLine(fixture("io_five.res"));
    EXPECT_EQ(frame->statusPane(121), QStringLiteral("Line amount: 5"));
    toggle->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dock.isVisible());
    const auto summaries = [&dock] {
        std::vector<ClassSummary> out;
        for (const ClassListDock::Row& row : dock.rows()) out.push_back(row.summary);
        return out;
    };
    std::vector<ClassSummary> expected = summariseClasses(ws().leftSet);
    ASSERT_EQ(expected.size(), 3u);
    expected.push_back(summariseUnclassified(ws().leftSet));  // fiber 1 has no class
    EXPECT_EQ(summaries(), expected);
    QTableWidget* table = dock.table();
    ASSERT_EQ(table->rowCount(), 4);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(table->item(r, ClassListDock::ShownColumn)->text(), r < 3 ? QString::number(r) : QStringLiteral("-"));
        EXPECT_EQ(table->item(r, ClassListDock::FibersColumn)->text(), QString::number(expected[r].fiberCount));
    }
    EXPECT_EQ(table->item(3, ClassListDock::NameColumn)->text(), QStringLiteral("Unclassified"));

    // A command that changes labels updates the list.
    frame->ribbon().slider(1222)->setValue(0);
    frame->runCommand(1201);
    frame->runCommand(1227);
    frame->ribbon().slider(1222)->setValue(1);
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(summaries(), summariseClasses(ws().leftSet));
}

// Runs `id` through the frame while closing, and noting the title of,
// every modal window that comes up.
QStringList modalTitlesOf(CMainFrame& frame, int id) {
    QStringList titles;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&titles] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (titles.isEmpty() || titles.back() != modal->windowTitle()) titles << modal->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) box->accept();
        }
    });
    poll.start(20);
    frame.runCommand(id);
    return titles;
}

// Through the window's own host: a refused Create MDS shows its warning
// alone; a run shows the time it took once its progress has gone.
TEST_F(MainFrameTest, CreateMdsShowsItsTimeOrWhyNot) {
    frame->openFromCommandLine(fixture("io_five.data"));
    EXPECT_EQ(modalTitlesOf(*frame, 1230), QStringList{QStringLiteral("Warning!")});
    modalTitlesOf(*frame, 1201);
    ASSERT_TRUE(ws().leftSet.combinedDistances.has_value());
    const QStringList titles = modalTitlesOf(*frame, 1230);
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_EQ(titles.back(), QStringLiteral("MDS time"));
    EXPECT_EQ(ws().leftSet.embeddingCount(), 5);
}

// The X window title of a message box is its caption alone, without the
// application's name appended.
TEST_F(MainFrameTest, CaptionsShowAsTheyStand) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs X11";
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Sorry!"), QStringLiteral("text"), QMessageBox::Ok);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, 30000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), 30000));
    const auto title = [](WId window) { return test::x11WindowTitle(static_cast<unsigned long>(window)); };
    ASSERT_TRUE(title(box.winId()).has_value()) << "no display";
    EXPECT_EQ(*title(box.winId()), "Sorry!");
    EXPECT_EQ(*title(frame->winId()), "Vardel");
    box.close();
    QCoreApplication::processEvents();
}

// Scripted figures: files in order, then commands as if their controls
// were clicked; a command that needs a dialog, or is refused, fails the run.
TEST(Screenshot, RunsCommandsAfterTheFilesAndRefusesWhatNeedsADialog) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("figure.png"));
    const auto run = [](const QStringList& args, QByteArray* errors = nullptr) {
        QProcess p;
        p.start(QStringLiteral(VARDEL_APP_BINARY), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        if (errors) *errors = p.readAllStandardError();
        return p.exitCode();
    };
    QByteArray errors;
    ASSERT_EQ(run({QStringLiteral("--screenshot"), png, QStringLiteral("--size"), QStringLiteral("400x300"),
                   QStringLiteral("--command"), QStringLiteral("1201"), QStringLiteral("--command"),
                   QStringLiteral("1230"), fixture("io_five.data")},
                  &errors),
              0)
        << errors.toStdString();
    EXPECT_TRUE(errors.contains("MDS time"));
    const QImage image(png);
    ASSERT_EQ(image.size(), QSize(400, 300));
    // Two viewport layout: the 2D view is the upper part of the right
    // column; the created embedding puts points there.
    Workspace layout;
    computeLayout(layout, 400, 300);
    const Viewport v = layout.twoViewRects[Rect2D];
    int lit = 0;
    for (int y = 300 - v.y1 + 3; y < 300 - v.y0 - 3; ++y)
        for (int x = v.x0 + 3; x < v.x1 - 3; ++x)
            if (qGray(image.pixel(x, y)) > 100) ++lit;
    EXPECT_GT(lit, 20);

    const struct {
        const char* name;
        QStringList commands;
        const char* message;
    } refused[] = {
        {"needs a save dialog", {QStringLiteral("1002")}, "needs a dialog"},
        {"no such command", {QStringLiteral("4242")}, "no command 4242"},
        {"no distance matrix", {QStringLiteral("1230")}, "Warning!"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const QString out = dir.filePath(QStringLiteral("refused.png"));
        QStringList args{QStringLiteral("--screenshot"), out};
        for (const QString& id : r.commands) args << QStringLiteral("--command") << id;
        args << fixture("io_five.data");
        EXPECT_NE(run(args, &errors), 0);
        EXPECT_TRUE(errors.contains(r.message)) << errors.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

// --colour sets the colour mode: a fiber along x is red in direction
// colours and neutral in class colours; an unknown mode is refused.
TEST(Screenshot, ColourOptionSetsTheColourMode) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("along_x.data"));
    {
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray tensor = "0.7 0.2 0.1\n1 0 0 0 1 0 0 0 1\n0.6\n";
        QByteArray text = "1\n11\n";
        for (int k = 0; k <= 10; ++k) text += QByteArray::number(-1.0 + 0.2 * k) + " 0 0\n" + tensor;
        f.write(text);
    }
    Workspace layout;
    computeLayout(layout, 400, 300);
    const Viewport v = layout.twoViewRects[Rect3D];
    // The brightest pixel near the middle row of the 3D view, away from the
    // letters at its edges.
    const auto brightest = [&](const QImage& image) {
        QColor best(0, 0, 0);
        const int middle = 300 - (v.y0 + v.y1) / 2;
        for (int y = middle - 8; y <= middle + 8; ++y)
            for (int x = v.x0 + v.width() / 4; x < v.x1 - v.width() / 4; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() + c.green() + c.blue() > best.red() + best.green() + best.blue()) best = c;
            }
        return best;
    };
    const auto shot = [&](const QString& mode, int* code) {
        const QString png = dir.filePath(mode + QStringLiteral(".png"));
        QProcess p;
        p.start(QStringLiteral(VARDEL_APP_BINARY), {QStringLiteral("--screenshot"), png, QStringLiteral("--size"),
                                                     QStringLiteral("400x300"), QStringLiteral("--colour"), mode, data});
        EXPECT_TRUE(p.waitForFinished(60000));
        *code = p.exitCode();
        return QImage(png);
    };
    int code = -1;
    const QColor direction = brightest(shot(QStringLiteral("direction"), &code));
    ASSERT_EQ(code, 0);
    EXPECT_GT(direction.red(), direction.green() + 30);
    EXPECT_NEAR(direction.green(), direction.blue(), 3);
    const QColor byClass = brightest(shot(QStringLiteral("class"), &code));
    ASSERT_EQ(code, 0);
    EXPECT_GT(byClass.red(), 20);
    EXPECT_NEAR(byClass.red(), byClass.green(), 3);
    EXPECT_NEAR(byClass.green(), byClass.blue(), 3);
    EXPECT_TRUE(shot(QStringLiteral("rainbow"), &code).isNull());
    EXPECT_EQ(code, 2);
}

// A volume file on the command line opens through its command: at the
// start positions the back plane fills the middle of the 3D view with the
// voxels' grey, also from a short file after its warning. A volume that
// cannot be used fails the run.
TEST(Screenshot, ShowsAVolumeNamedOnTheCommandLine) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("two.data"));
    {
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(smallDtiFile());
    }
    const QString volume = dir.filePath(QStringLiteral("grey.dat"));
    {
        QFile f(volume);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::vector<float> voxels(static_cast<size_t>(256) * 256 * 180, 153.0f);
        f.write(reinterpret_cast<const char*>(voxels.data()), static_cast<qint64>(voxels.size() * sizeof(float)));
    }
    const QString png = dir.filePath(QStringLiteral("shot.png"));
    QProcess run;
    run.start(QStringLiteral(VARDEL_APP_BINARY),
              {QStringLiteral("--screenshot"), png, QStringLiteral("--size"), QStringLiteral("400x300"), data, volume});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    // Region 1 is (0, 0, 175, 300); 153 / 255 is 0.6.
    const QColor middle = image.pixelColor(87, 150);
    EXPECT_NEAR(middle.red(), 153, 2);
    EXPECT_NEAR(middle.green(), 153, 2);
    EXPECT_NEAR(middle.blue(), 153, 2);

    // A short volume (its first two z slices) is shown after its warning:
    // the back plane at z slice 0 holds the voxels.
    const QString shortVolume = dir.filePath(QStringLiteral("short.dat"));
    {
        QFile f(shortVolume);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::vector<float> voxels(static_cast<size_t>(256) * 256 * 2, 102.0f);
        f.write(reinterpret_cast<const char*>(voxels.data()), static_cast<qint64>(voxels.size() * sizeof(float)));
    }
    QFile::remove(png);
    QProcess shortRun;
    shortRun.start(QStringLiteral(VARDEL_APP_BINARY), {QStringLiteral("--screenshot"), png, QStringLiteral("--size"),
                                                       QStringLiteral("400x300"), data, shortVolume});
    ASSERT_TRUE(shortRun.waitForFinished(60000));
    const QByteArray shortErrors = shortRun.readAllStandardError();
    EXPECT_EQ(shortRun.exitCode(), 0) << shortErrors.toStdString();
    EXPECT_TRUE(shortErrors.contains("Warning!")) << shortErrors.toStdString();
    const QImage shortShot(png);
    ASSERT_FALSE(shortShot.isNull());
    const QColor shortMiddle = shortShot.pixelColor(87, 150);
    EXPECT_NEAR(shortMiddle.red(), 102, 2);
    EXPECT_NEAR(shortMiddle.blue(), 102, 2);

    const QString tiny = dir.filePath(QStringLiteral("tiny.dat"));
    {
        QFile f(tiny);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0123456789abcdef");
    }
    QProcess refused;
    refused.start(QStringLiteral(VARDEL_APP_BINARY),
                  {QStringLiteral("--screenshot"), dir.filePath(QStringLiteral("no.png")), data, tiny});
    ASSERT_TRUE(refused.waitForFinished(60000));
    EXPECT_NE(refused.exitCode(), 0);
    const QByteArray err = refused.readAllStandardError();
    EXPECT_TRUE(err.contains("Error!")) << err.toStdString();
    EXPECT_TRUE(err.contains("tiny.dat")) << err.toStdString();
}

// A compressed NIfTI image named on the command line opens through "Open
// Volume" and, alone, fits the view; --slider moves a plane as the ribbon
// slider would (z slice 9 of 20 at 128); a control that is no slider, or a
// position outside the slider's range, fails the run.
TEST(Screenshot, ShowsANiftiImageAtTheSlicesTheSlidersChoose) {
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("fa.nii.gz"));
    std::vector<float> values;
    for (int z = 0; z < 20; ++z)
        for (int k = 0; k < 20 * 20; ++k) values.push_back(static_cast<float>(z));
    ASSERT_TRUE(test::writeScalarNifti(QFile::encodeName(image).toStdString(), {20, 20, 20},
                                       Affine{1, 0, 0, -10, 0, 1, 0, 30, 0, 0, 1, 5, 0, 0, 0, 1}, values));
    const QString png = dir.filePath(QStringLiteral("shot.png"));
    const auto run = [&](const QStringList& sliders, QByteArray* errors) {
        QStringList args{QStringLiteral("--screenshot"), png, QStringLiteral("--size"), QStringLiteral("400x300")};
        for (const QString& s : sliders) args << QStringLiteral("--slider") << s;
        QProcess p;
        p.start(QStringLiteral(VARDEL_APP_BINARY), args << image);
        EXPECT_TRUE(p.waitForFinished(60000));
        *errors = p.readAllStandardError();
        return p.exitCode();
    };
    QByteArray errors;
    ASSERT_EQ(run({QStringLiteral("1152=128")}, &errors), 0) << errors.toStdString();
    const QImage shot(png);
    ASSERT_FALSE(shot.isNull());
    // Region 1 is (0, 0, 175, 300); slice 9 of 0 .. 19 is 9 / 19 grey.
    const QColor middle = shot.pixelColor(87, 150);
    EXPECT_NEAR(middle.red(), 121, 2);
    EXPECT_EQ(middle.red(), middle.blue());

    for (const char* bad : {"1021=3", "1152=256", "1152"}) {
        SCOPED_TRACE(bad);
        QFile::remove(png);
        EXPECT_NE(run({QString::fromLatin1(bad)}, &errors), 0);
        EXPECT_FALSE(QFile::exists(png));
    }
}

// The atlas tab's rejection box is read when "Perform" is clicked: typed
// into, it leaves the far fiber unlabelled and the status pane counts it.
TEST_F(MainFrameTest, AtlasRejectionBoxIsReadByPerform) {
    auto line = [](float y) {
        Fiber f;
        f.setPoints({{0, y, 0}, {10, y, 0}, {20, y, 0}});
        return f;
    };
    ws().leftSet.fibers = {line(0.5f), line(300.0f)};
    ws().leftSet.resetFiberFlags();
    ws().leftSet.rebuildVertexArrays();
    ws().rightSet.fibers = {line(0.0f)};
    ws().rightSet.resetFiberFlags();
    ws().rightSet.rebuildVertexArrays();
    ws().rightSet.labels = {0};
    ws().rightSet.classCount = 1;
    frame->ribbon().tabs()->setCurrentIndex(kAtlasCategoryIndex);
    QLineEdit* box = frame->ribbon().editBox(kRejectDistanceEditId);
    ASSERT_NE(box, nullptr);
    QTest::keyClicks(box, "5");
    frame->ribbon().button(1303)->click();
    EXPECT_EQ(ws().leftSet.labels, (std::vector<int32_t>{0, -1}));
    EXPECT_TRUE(frame->statusPane(121).contains(QStringLiteral("1 rejected (beyond 5 mm)")))
        << frame->statusPane(121).toStdString();
}

}  // namespace
}  // namespace vardel
