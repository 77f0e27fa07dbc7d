// The view's frame cycle as a user meets it: a drag shows coarse frames and
// its release the full one; repaints that change nothing in 3D (a ribbon
// tab, a dialog closing) show the kept layer; a full frame drawn in pieces
// says "Drawing..." and lets events in between.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "support/frame_fixture.h"

namespace vardel {
namespace {

// n fibers of 12 samples as a DTI fiber file, spread through a block.
QByteArray fiberFile(int n) {
    QByteArray text = QByteArray::number(n) + "\n";
    for (int i = 0; i < n; ++i) {
        text += "12\n";
        for (int k = 0; k < 12; ++k) {
            const double x = k * 1.5, y = (i % 40) * 0.5 + 0.2 * k * ((i / 40) % 3), z = (i / 40) * 0.5;
            text += QByteArray::number(x) + " " + QByteArray::number(y) + " " + QByteArray::number(z) +
                    "\n0.7 0.2 0.1\n1 0 0 0 1 0 0 0 1\n0.6\n";
        }
    }
    return text;
}

class ViewFrameCycleTest : public test::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        const QString path = dir.filePath(QStringLiteral("fibers.data"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fiberFile(2000));
        f.close();
        frame->openFromCommandLine(path);
        ASSERT_EQ(view().workspace().leftSet.fiberCount(), 2000);
        ASSERT_TRUE(settle());
    }

    CVardelView& view() { return frame->view(); }
    const FrameCycleCounters& counters() { return view().frameCycle().counters(); }
    // Lets the view paint until it shows the complete frame of the present
    // state.
    bool settle() {
        const int64_t paints = counters().paints;
        view().update();
        return QTest::qWaitFor(
            [&] {
                return counters().paints > paints && view().lastPaint() == PaintResult::Complete &&
                       !view().moving() && frame->statusBar()->currentMessage().isEmpty();
            },
            60000);
    }
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, at, view().mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(&view(), &e);
    }
    // One paint of what is pending.
    void paintNow() {
        view().update();
        const int64_t paints = counters().paints;
        EXPECT_TRUE(QTest::qWaitFor([&] { return counters().paints > paints; }, 10000));
    }
    QPointF centre3D() {
        const Viewport r = view().workspace().twoViewRects[Rect3D];
        const qreal ratio = view().devicePixelRatioF();
        return {(r.x0 + r.x1) / 2.0 / ratio, view().height() / 2.0};
    }

    QTemporaryDir dir;
};

TEST_F(ViewFrameCycleTest, DragShowsCoarseFramesAndItsReleaseTheFullOne) {
    const FrameCycleCounters before = counters();
    const QPointF at = centre3D();
    // A paint slower than the still delay on a busy machine would end the
    // drag between two moves; the drag's own frames are what is tested.
    view().setStillDelay(60000);
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step) {
        send(QEvent::MouseMove, at + QPointF(8 * step, 3 * step), Qt::NoButton, Qt::LeftButton);
        EXPECT_TRUE(view().moving());
        paintNow();
    }
    EXPECT_GE(counters().coarseScenes, before.coarseScenes + 4);
    EXPECT_EQ(counters().fullScenesStarted, before.fullScenesStarted);
    send(QEvent::MouseButtonRelease, at + QPointF(32, 12), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(view().moving());
    ASSERT_TRUE(settle());
    EXPECT_EQ(counters().fullScenesDone, before.fullScenesDone + 1);

    // The wheel has no release: the gesture ends when it has been still.
    view().setStillDelay(150);
    QWheelEvent wheel(at, view().mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view(), &wheel);
    EXPECT_TRUE(view().moving());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !view().moving(); }, 5000));
    ASSERT_TRUE(settle());
    EXPECT_EQ(counters().fullScenesDone, before.fullScenesDone + 2);
    EXPECT_EQ(view().lastPaint(), PaintResult::Complete);
}

TEST_F(ViewFrameCycleTest, RibbonTabAndPlainRepaintsShowTheKeptLayer) {
    const FrameCycleCounters before = counters();
    auto* tabs = frame->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    // Any tab but the atlas one (the last) keeps the two-viewport layout.
    tabs->setCurrentIndex(1);
    paintNow();
    tabs->setCurrentIndex(0);
    paintNow();
    view().update();
    paintNow();
    EXPECT_GE(counters().reusedScenes, before.reusedScenes + 3);
    EXPECT_EQ(counters().fullScenesStarted, before.fullScenesStarted);
    EXPECT_EQ(counters().fullSlices, before.fullSlices);
    EXPECT_EQ(counters().coarseScenes, before.coarseScenes);
}

TEST_F(ViewFrameCycleTest, FrameInPiecesSaysDrawingAndLetsEventsIn) {
    // A budget no piece fits in: one piece of a few fibers per paint.
    view().frameCycle().setBudget(0.001);
    view().workspace().camera.pan3DX = 0.1f;
    paintNow();
    paintNow();
    EXPECT_EQ(frame->statusBar()->currentMessage(), QString::fromLatin1(CVardelView::kDrawingStatus));
    const FrameCycleCounters during = counters();
    EXPECT_EQ(view().lastPaint(), PaintResult::Drawing);

    // A click and a wheel notch posted while the frame is drawn are
    // handled before the next piece: the event loop runs between any two.
    const QPointF at = centre3D();
    int64_t posted = counters().paints;
    QCoreApplication::postEvent(&view(), new QMouseEvent(QEvent::MouseButtonPress, at, view().mapToGlobal(at),
                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    ASSERT_TRUE(QTest::qWaitFor([this] { return view().workspace().dragRegion == Region3D; }, 10000));
    EXPECT_LE(counters().paints - posted, 1);
    QCoreApplication::postEvent(&view(), new QMouseEvent(QEvent::MouseButtonRelease, at, view().mapToGlobal(at),
                                                         Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    ASSERT_TRUE(QTest::qWaitFor([this] { return view().workspace().dragRegion == RegionNone; }, 10000));
    EXPECT_EQ(view().lastPaint(), PaintResult::Drawing);

    // The wheel changes the camera: the frame being drawn is dropped.
    posted = counters().paints;
    QCoreApplication::postEvent(&view(), new QWheelEvent(at, view().mapToGlobal(at), QPoint(), QPoint(0, 120),
                                                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
    ASSERT_TRUE(QTest::qWaitFor([this] { return view().workspace().camera.zoom3D != 1.0f; }, 10000));
    EXPECT_LE(counters().paints - posted, 1);
    EXPECT_FLOAT_EQ(view().workspace().camera.zoom3D, 1.1f);
    view().frameCycle().setBudget(50.0);
    ASSERT_TRUE(settle());
    EXPECT_GE(counters().fullScenesDropped, during.fullScenesDropped + 1);
    EXPECT_EQ(counters().fullScenesDone, during.fullScenesDone + 1);
    EXPECT_TRUE(frame->statusBar()->currentMessage().isEmpty());
}

}  // namespace
}  // namespace vardel
