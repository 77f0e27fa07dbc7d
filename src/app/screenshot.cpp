#include "app/screenshot.h"

#include <QFile>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <sys/resource.h>
#include <numbers>
#include <vector>

#include "app/command_host.h"
#include "app/command_table.h"
#include "app/commands/view_commands.h"
#include "app/ribbon_description.h"
#include "app/open_by_extension.h"
#include "app/png_image_file.h"
#include "app/vardel_view.h"
#include "render/fiber_buffers.h"
#include "render/fiber_lod.h"
#include "render/frame.h"
#include "render/frame_cycle.h"
#include "render/gl_setup.h"
#include "workspace/camera.h"
#include "workspace/layout.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

// Captions of the boxes that report a refusal or an error; other boxes
// ("MDS time") only inform.
bool isRefusal(const std::string& caption) {
    for (const char* c : {"Warning!", "Warrning!", "Error!", "Error", "Sorry!"})
        if (caption == c) return true;
    return false;
}

// Runs commands without a window: messages and status texts go to standard
// error, dialogs are refused, controls read as the ribbon starts them.
class HeadlessHost final : public CommandHost {
public:
    // Set when a refusal, an error or a needed dialog was reported.
    bool failed = false;
    // While files open, a "Warning!" follows a file that was read (a short
    // volume, points outside a tensor image): only errors fail them.
    bool openingFiles = false;

    void messageBox(const std::string& text, const std::string& caption) override {
        const bool note = openingFiles && (caption == "Warning!" || caption == "Warrning!");
        if (isRefusal(caption) && !note) failed = true;
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    std::optional<std::string> openFileDialog(const std::string& title, const std::vector<FileFilter>&) override {
        return refuseDialog(title);
    }
    std::optional<std::string> saveFileDialog(const std::string& title, const std::vector<FileFilter>&) override {
        return refuseDialog(title);
    }
    std::optional<std::vector<double>> askNumbers(const std::string& title, const std::vector<NumberField>&) override {
        refuseDialog(title);
        return std::nullopt;
    }
    void setStatusPane(int, const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    int comboIndex(int id) override {
        const RibbonControl* c = findRibbonControl(id);
        return c ? c->selected : -1;
    }
    SliderState slider(int id) override {
        const RibbonControl* c = findRibbonControl(id);
        if (!c) return SliderState{};
        const auto moved = movedSliders_.find(id);
        return {moved != movedSliders_.end() ? moved->second : c->position, c->minimum, c->maximum};
    }
    void setSliderPosition(int id, int position) override { movedSliders_[id] = position; }
    uint32_t colourButton(int id) override {
        const RibbonControl* c = findRibbonControl(id);
        return c ? c->colour : 0;
    }
    void setEditText(int, const std::string&) override {}
    void addComboItem(int, const std::string&, bool) override {}
    void redraw() override {}
    std::unique_ptr<Progress> startProgress(const std::string&) override { return std::make_unique<NoProgress>(); }
    // The off-screen context is current for the whole run.
    void initIllumination(FiberSet& set) override { vardel::initIllumination(set); }

private:
    std::map<int, int> movedSliders_;

    std::optional<std::string> refuseDialog(const std::string& title) {
        failed = true;
        std::fprintf(stderr, "vardel: \"%s\" needs a dialog; not run\n", title.c_str());
        return std::nullopt;
    }
};

double residentMegabytes();

// The files through their open commands, then the commands; false after the
// first that fails.
bool openAndRun(const ScreenshotRequest& request, Workspace& ws) {
    const auto start = std::chrono::steady_clock::now();
    HeadlessHost host;
    std::vector<std::string> files;
    for (const QString& file : request.files) files.push_back(QFile::encodeName(file).toStdString());
    // Fiber files that follow one another are one set, a class per file.
    host.openingFiles = true;
    const std::vector<std::string> unread = openFilesByCommand(files, ws, host);
    host.openingFiles = false;
    for (const std::string& file : unread) {
        std::fprintf(stderr, "vardel: no command opens %s\n", file.c_str());
        return false;
    }
    if (host.failed) return false;
    for (const ScreenshotCommand& command : request.commands) {
        const int id = command.id;
        if (command.sliderPosition) {
            const RibbonControl* c = findRibbonControl(id);
            if (!c || c->kind != ControlKind::Slider || *command.sliderPosition < c->minimum ||
                *command.sliderPosition > c->maximum) {
                std::fprintf(stderr, "vardel: %d is no slider that goes to %d\n", id, *command.sliderPosition);
                return false;
            }
            host.setSliderPosition(id, *command.sliderPosition);
        }
        if (!routeCommand(id, ws, host)) {
            std::fprintf(stderr, "vardel: no command %d\n", id);
            return false;
        }
        if (host.failed) {
            std::fprintf(stderr, "vardel: command %d refused\n", id);
            return false;
        }
    }
    if (request.frameTimes > 0)
        std::printf("open: %.1f ms, resident %.0f MB\n",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
                    residentMegabytes());
    return true;
}

// One step of a rotation drag that turns the scene by `degrees` about the
// screen's vertical axis, composed onto the current rotation.
void turnCamera(ViewCamera& camera, float degrees) {
    const float a = degrees * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    camera.lastRotation = camera.currentRotation;
    applyRotation(camera, Mat3{c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c});
    camera.lastRotation = camera.currentRotation;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Resident memory of this process in MB, and its CPU time (all threads, the
// software renderer's included) in milliseconds.
double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0.0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0.0;
}

double cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return 1e3 * static_cast<double>(t.tv_sec) + 1e-3 * static_cast<double>(t.tv_usec); };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

int fail(const QString& why) {
    std::fprintf(stderr, "vardel: %s\n", qPrintable(why));
    return 1;
}

}  // namespace

std::optional<int> colourModeCommand(const QString& name) {
    if (name == QLatin1String("class")) return 1404;
    if (name == QLatin1String("orientation")) return 1405;
    if (name == QLatin1String("direction")) return kColourByDirectionCommand;
    return std::nullopt;
}

int renderScreenshot(const ScreenshotRequest& request) {
    if (request.width <= 0 || request.height <= 0) return fail(QStringLiteral("bad image size"));

    QOpenGLContext context;
    context.setFormat(viewSurfaceFormat());
    if (!context.create()) return fail(QStringLiteral("Cannot Create OpenGL!!"));
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return fail(QStringLiteral("Cannot Create OpenGL!!"));

    int code = 0;
    {
        QOpenGLFramebufferObjectFormat fboFormat;
        fboFormat.setAttachment(QOpenGLFramebufferObject::Depth);
        // Like the window's 24-bit colour buffer: no alpha, so translucent
        // lines cannot leave see-through pixels in the image.
        fboFormat.setInternalTextureFormat(GL_RGB8);
        QOpenGLFramebufferObject fbo(request.width, request.height, fboFormat);
        if (!fbo.isValid() || !fbo.bind()) {
            code = fail(QStringLiteral("cannot make an off-screen framebuffer of %1x%2")
                            .arg(request.width)
                            .arg(request.height));
        } else {
            initGlState();
            Workspace ws;
            computeLayout(ws, request.width, request.height);
            if (!openAndRun(request, ws)) code = 1;
            if (code == 0) {
                fbo.bind();
                // The window's frame cycle: with --frame-times the first
                // frame, then N frames of a turning camera (the coarse
                // frames of a drag), then the full frame that is written.
                FrameCycle cycle;
                const auto paint = [&](bool moving) {
                    const PaintResult r = cycle.paint(ws, request.width, request.height, fbo.handle(), moving);
                    context.functions()->glFinish();
                    return r;
                };
                std::vector<double> times;
                if (request.frameTimes > 0) {
                    const auto start = std::chrono::steady_clock::now();
                    const PaintResult first = paint(false);
                    std::printf("first frame: %.1f ms (%s), resident %.0f MB\n", millisecondsSince(start),
                                first == PaintResult::Complete ? "complete" : "coarse, drawing on", residentMegabytes());
                }
                for (int frame = 0; frame < request.frameTimes; ++frame) {
                    turnCamera(ws.fourViewLayout ? ws.leftCamera : ws.camera, 5.0f);
                    const auto start = std::chrono::steady_clock::now();
                    const double cpu = cpuMilliseconds();
                    paint(true);
                    times.push_back(millisecondsSince(start));
                    std::printf("frame %d: %.1f ms (cpu %.1f ms)\n", frame + 1, times.back(), cpuMilliseconds() - cpu);
                }
                if (!times.empty()) std::printf("median: %.1f ms, resident %.0f MB\n", median(times), residentMegabytes());
                const auto start = std::chrono::steady_clock::now();
                const double cpu = cpuMilliseconds();
                // The longest paint is how long a click waits at most while
                // the full frame is drawn in pieces.
                int paints = 0;
                double longest = 0.0, longestCpu = 0.0;
                for (bool done = false; !done; ++paints) {
                    const auto paintStart = std::chrono::steady_clock::now();
                    const double paintCpu = cpuMilliseconds();
                    done = paint(false) == PaintResult::Complete;
                    longest = std::max(longest, millisecondsSince(paintStart));
                    longestCpu = std::max(longestCpu, cpuMilliseconds() - paintCpu);
                }
                if (request.frameTimes > 0)
                    std::printf("full frame: %.1f ms (cpu %.1f ms) in %d paints (budget %.0f ms, longest %.1f ms, "
                                "cpu %.1f ms), resident %.0f MB\n",
                                millisecondsSince(start), cpuMilliseconds() - cpu, paints, cycle.budget(), longest,
                                longestCpu, residentMegabytes());
                if (request.frameTimes > 0) {
                    // The same frame drawn in one go, for the cost of the
                    // pieces; then the kept frame shown again for the image.
                    const auto oneGo = std::chrono::steady_clock::now();
                    const double oneGoCpu = cpuMilliseconds();
                    fbo.bind();
                    drawFrame(ws, request.width, request.height);
                    context.functions()->glFinish();
                    std::printf("one-go frame: %.1f ms (cpu %.1f ms), resident %.0f MB\n", millisecondsSince(oneGo),
                                cpuMilliseconds() - oneGoCpu, residentMegabytes());
                    paint(false);
                }
                std::fflush(stdout);
                cycle.release();
                releaseAllLods();
                const Outcome written = writePngImage(fbo.toImage(), request.output);
                if (!written.ok()) code = fail(QString::fromStdString(written.message));
            }
            // The sets' buffer objects go with the workspace, before the context.
            releaseAllFiberBuffers();
            fbo.release();
        }
    }
    context.doneCurrent();
    return code;
}

}  // namespace vardel
