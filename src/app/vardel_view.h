#pragma once

#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QTimer>

#include "render/fiber_pick.h"
#include "render/frame_cycle.h"
#include "workspace/mouse.h"
#include "workspace/wheel_notches.h"
#include "workspace/workspace.h"

namespace vardel {

// The format the view and the off-screen renderer ask for: the fixed-function
// pipeline (compatibility profile), 24 colour bits, a depth buffer and double
// buffering.
QSurfaceFormat viewSurfaceFormat();

// Whether a context of viewSurfaceFormat() can be created and made current.
bool openGlAvailable();

// The button state of a pointer message as the navigation code compares it:
// the held buttons and the Shift and Ctrl keys, all in one value.
ButtonState buttonStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// The single drawing surface. It owns the Workspace and hands its size and
// pointer messages to the layout and navigation code; one paint is one
// frame of the renderer.
class CVardelView : public QOpenGLWidget {
public:
    explicit CVardelView(QWidget* parent = nullptr);
    ~CVardelView() override;

    Workspace& workspace() { return workspace_; }
    // Client size in device pixels, as the layout and the frame see it.
    int clientWidth() const { return clientWidth_; }
    int clientHeight() const { return clientHeight_; }
    // Lays out the current layout for the present client size.
    void relayout();

    // Gestures handed on to the selection and the filter widgets.
    MouseHandoffs& mouseHandoffs() { return handoffs_; }

    // A selection-mode pick of the left 3D viewport in this view's context;
    // no records before the context exists.
    PickHits pickFibers(const Workspace& ws, int x, int y);

    // The paints so far: what they reused, drew coarsely or in pieces.
    const FrameCycle& frameCycle() const { return cycle_; }
    FrameCycle& frameCycle() { return cycle_; }
    // Whether a drag or wheel gesture is in progress (the coarse frames).
    bool moving() const { return moving_; }
    // How long the view must be still before a gesture without a release
    // (the wheel, a drag held still) counts as ended; 150 ms by default.
    void setStillDelay(int milliseconds) { stillTimer_.setInterval(milliseconds); }
    // What the last paint showed.
    PaintResult lastPaint() const { return lastPaint_; }
    // The status text shown while a full frame is incomplete.
    static constexpr const char* kDrawingStatus = "Drawing...";

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void dispatch(const MouseEvent& event);
    // A gesture moved the view: coarse frames until it ends.
    void gestureMoved();
    void gestureEnded();
    void showDrawingStatus(bool drawing);

    int clientWidth_ = 0;
    int clientHeight_ = 0;
    Workspace workspace_;
    MouseHandoffs handoffs_;
    FiberPicker picker_;
    // Wheel deltas below a notch (high-resolution wheels, touchpads) are
    // summed into whole notches within one gesture over one viewport.
    WheelNotches wheelNotches_;

    FrameCycle cycle_;
    bool moving_ = false;
    PaintResult lastPaint_ = PaintResult::Complete;
    bool drawingShown_ = false;
    // A gesture that stops moving for this long counts as ended (the wheel
    // has no release).
    QTimer stillTimer_;
};

}  // namespace vardel
