#include "app/screenshot.h"

#include <QFile>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <cstdio>
#include <map>

#include "app/command_host.h"
#include "app/command_table.h"
#include "app/ribbon_description.h"
#include "app/open_by_extension.h"
#include "app/png_image_file.h"
#include "app/vardel_view.h"
#include "render/fiber_buffers.h"
#include "render/frame.h"
#include "render/gl_setup.h"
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

    void messageBox(const std::string& text, const std::string& caption) override {
        if (isRefusal(caption)) failed = true;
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

// The files through their open commands, then the commands; false after the
// first that fails.
bool openAndRun(const ScreenshotRequest& request, Workspace& ws) {
    HeadlessHost host;
    for (const QString& file : request.files) {
        if (!openFileByCommand(QFile::encodeName(file).toStdString(), ws, host)) {
            std::fprintf(stderr, "vardel: no command opens %s\n", qPrintable(file));
            return false;
        }
        if (host.failed) return false;
    }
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
    return true;
}

int fail(const QString& why) {
    std::fprintf(stderr, "vardel: %s\n", qPrintable(why));
    return 1;
}

}  // namespace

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
                drawFrame(ws, request.width, request.height);
                context.functions()->glFinish();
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
