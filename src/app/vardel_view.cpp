#include "app/vardel_view.h"

#include <QMainWindow>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QStatusBar>
#include <QWheelEvent>
#include <cmath>

#include "render/fiber_buffers.h"
#include "render/fiber_lod.h"
#include "render/frame.h"
#include "render/gl_setup.h"
#include "render/illuminated_lines.h"
#include "render/slice_planes.h"
#include "render/tubes_and_glyphs.h"
#include "workspace/layout.h"

namespace vardel {

QSurfaceFormat viewSurfaceFormat() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    // The renderer uses the fixed-function pipeline throughout.
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    f.setAlphaBufferSize(0);
    f.setDepthBufferSize(24);
    f.setStencilBufferSize(0);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return f;
}

bool openGlAvailable() {
    QOpenGLContext context;
    context.setFormat(viewSurfaceFormat());
    if (!context.create()) return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
    context.doneCurrent();
    return true;
}

ButtonState buttonStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    ButtonState s = ButtonState::None;
    if (buttons & Qt::LeftButton) s = s | ButtonState::Left;
    if (buttons & Qt::RightButton) s = s | ButtonState::Right;
    if (buttons & Qt::MiddleButton) s = s | ButtonState::Middle;
    if (buttons & Qt::XButton1) s = s | ButtonState::X1;
    if (buttons & Qt::XButton2) s = s | ButtonState::X2;
    if (modifiers & Qt::ShiftModifier) s = s | ButtonState::Shift;
    if (modifiers & Qt::ControlModifier) s = s | ButtonState::Control;
    return s;
}

CVardelView::CVardelView(QWidget* parent) : QOpenGLWidget(parent) {
    setFormat(viewSurfaceFormat());
    // Translucent lines leave alpha below 1 in the colour buffer; without an
    // alpha channel the picture composes like the window's own 24-bit buffer.
    setTextureFormat(GL_RGB8);
    // Moves without a button are wanted too: the magnifiers follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
    stillTimer_.setSingleShot(true);
    stillTimer_.setInterval(150);
    connect(&stillTimer_, &QTimer::timeout, this, [this] { gestureEnded(); });
}

CVardelView::~CVardelView() {
    // The lookup textures and buffer objects belong to this context: free
    // them while it exists.
    if (!context()) return;
    makeCurrent();
    releaseIllumination(workspace_.leftSet.illumination);
    releaseIllumination(workspace_.rightSet.illumination);
    releaseSliceTextures(workspace_);
    releaseGlyphSphere();
    releaseAllFiberBuffers();
    releaseAllLods();
    cycle_.release();
    doneCurrent();
}

void CVardelView::initializeGL() {
    initGlState();
    createSliceTextures(workspace_);
}

void CVardelView::resizeGL(int, int) { relayout(); }

void CVardelView::relayout() {
    // The layout and the frame count device pixels; pointer positions are
    // scaled the same way below.
    const qreal ratio = devicePixelRatioF();
    clientWidth_ = static_cast<int>(std::lround(width() * ratio));
    clientHeight_ = static_cast<int>(std::lround(height() * ratio));
    computeLayout(workspace_, clientWidth_, clientHeight_);
}

void CVardelView::paintGL() {
    const PaintResult result =
        cycle_.paint(workspace_, clientWidth_, clientHeight_, defaultFramebufferObject(), moving_);
    lastPaint_ = result;
    showDrawingStatus(result == PaintResult::Drawing);
    // The next piece after the events that have come in meanwhile: a click
    // is answered between two pieces, and a newer state drops the frame.
    if (result == PaintResult::Drawing) QTimer::singleShot(0, this, [this] { update(); });
}

void CVardelView::showDrawingStatus(bool drawing) {
    if (drawing == drawingShown_) return;
    drawingShown_ = drawing;
    auto* frame = qobject_cast<QMainWindow*>(window());
    if (frame == nullptr) return;
    if (drawing)
        frame->statusBar()->showMessage(QString::fromLatin1(kDrawingStatus));
    else
        frame->statusBar()->clearMessage();
}

void CVardelView::gestureMoved() {
    moving_ = true;
    stillTimer_.start();
}

void CVardelView::gestureEnded() {
    stillTimer_.stop();
    if (!moving_) return;
    moving_ = false;
    update();
}

PickHits CVardelView::pickFibers(const Workspace& ws, int x, int y) {
    if (!context()) return {};
    makeCurrent();
    PickHits hits = picker_.pick(ws, x, y);
    doneCurrent();
    return hits;
}

void CVardelView::dispatch(const MouseEvent& event) {
    if (!handleMouse(workspace_, event, handoffs_)) return;
    // A move with a button held, or a wheel notch, is part of a gesture.
    constexpr auto kHeld = static_cast<uint8_t>(ButtonState::Left | ButtonState::Right | ButtonState::Middle);
    if ((event.message == MouseMessage::Move && (static_cast<uint8_t>(event.buttons) & kHeld) != 0) ||
        event.message == MouseMessage::Wheel)
        gestureMoved();
    update();
}

namespace {

MouseEvent pointerEvent(const QWidget& w, MouseMessage message, QPointF position) {
    const qreal ratio = w.devicePixelRatioF();
    MouseEvent e;
    e.message = message;
    e.x = static_cast<int>(std::floor(position.x() * ratio));
    e.y = static_cast<int>(std::floor(position.y() * ratio));
    return e;
}

}  // namespace

void CVardelView::mousePressEvent(QMouseEvent* event) {
    switch (event->button()) {
    case Qt::LeftButton: dispatch(pointerEvent(*this, MouseMessage::LeftPress, event->position())); break;
    case Qt::MiddleButton: dispatch(pointerEvent(*this, MouseMessage::MiddlePress, event->position())); break;
    case Qt::RightButton: dispatch(pointerEvent(*this, MouseMessage::RightPress, event->position())); break;
    default: break;
    }
    QOpenGLWidget::mousePressEvent(event);
}

void CVardelView::mouseReleaseEvent(QMouseEvent* event) {
    // The right button's release has no handler: a widget drag begun with it
    // lasts until the next left or middle release.
    switch (event->button()) {
    case Qt::LeftButton: dispatch(pointerEvent(*this, MouseMessage::LeftRelease, event->position())); break;
    case Qt::MiddleButton: dispatch(pointerEvent(*this, MouseMessage::MiddleRelease, event->position())); break;
    default: break;
    }
    if (event->buttons() == Qt::NoButton) gestureEnded();
    QOpenGLWidget::mouseReleaseEvent(event);
}

void CVardelView::mouseMoveEvent(QMouseEvent* event) {
    MouseEvent e = pointerEvent(*this, MouseMessage::Move, event->position());
    e.buttons = buttonStateOf(event->buttons(), event->modifiers());
    dispatch(e);
    QOpenGLWidget::mouseMoveEvent(event);
}

namespace {

WheelNotches::Phase phaseOf(Qt::ScrollPhase phase) {
    switch (phase) {
    case Qt::ScrollBegin: return WheelNotches::Phase::Begin;
    case Qt::ScrollUpdate: return WheelNotches::Phase::Update;
    case Qt::ScrollEnd: return WheelNotches::Phase::End;
    case Qt::ScrollMomentum: return WheelNotches::Phase::Momentum;
    case Qt::NoScrollPhase: break;
    }
    return WheelNotches::Phase::None;
}

}  // namespace

void CVardelView::leaveEvent(QEvent* event) {
    MouseEvent e;
    e.message = MouseMessage::Leave;
    dispatch(e);
    QOpenGLWidget::leaveEvent(event);
}

void CVardelView::wheelEvent(QWheelEvent* event) {
    // Eighths of a degree, 120 per notch; the position is already the
    // widget's own.
    MouseEvent e = pointerEvent(*this, MouseMessage::Wheel, event->position());
    const int wholeNotches = wheelNotches_.add(event->angleDelta().y(), phaseOf(event->phase()),
                                               hitTest(workspace_, e.x, e.y), event->timestamp());
    if (wholeNotches != 0) {
        e.wheelDelta = wholeNotches;
        dispatch(e);
    }
    event->accept();
}

}  // namespace vardel
