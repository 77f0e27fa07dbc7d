#include "app/screenshot.h"

#include <QFile>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <cstdio>

#include "app/command_host.h"
#include "app/open_by_extension.h"
#include "app/vardel_view.h"
#include "render/frame.h"
#include "render/gl_setup.h"
#include "workspace/layout.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

// Runs the open commands without a window: messages and status texts go to
// standard error, dialogs are cancelled, controls read as their defaults.
class HeadlessHost final : public CommandHost {
public:
    int messages = 0;

    void messageBox(const std::string& text, const std::string& caption) override {
        ++messages;
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    std::optional<std::string> openFileDialog(const std::string&, const std::vector<FileFilter>&) override {
        return std::nullopt;
    }
    std::optional<std::string> saveFileDialog(const std::string&, const std::vector<FileFilter>&) override {
        return std::nullopt;
    }
    void setStatusPane(int, const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    int comboIndex(int) override { return -1; }
    SliderState slider(int) override { return {}; }
    uint32_t colourButton(int) override { return 0; }
    void setEditText(int, const std::string&) override {}
    void addComboItem(int, const std::string&, bool) override {}
    void redraw() override {}
    std::unique_ptr<Progress> startProgress(const std::string&) override { return std::make_unique<NoProgress>(); }
    // The off-screen context is current for the whole run.
    void initIllumination(FiberSet& set) override { vardel::initIllumination(set); }
};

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
            HeadlessHost host;
            for (const QString& file : request.files) {
                const int before = host.messages;
                if (!openFileByCommand(QFile::encodeName(file).toStdString(), ws, host))
                    code = fail(QStringLiteral("no command opens %1").arg(file));
                else if (host.messages != before)
                    code = 1;
            }
            if (code == 0) {
                fbo.bind();
                drawFrame(ws, request.width, request.height);
                context.functions()->glFinish();
                const QImage image = fbo.toImage();
                if (image.isNull() || !image.save(request.output, "PNG"))
                    code = fail(QStringLiteral("cannot write %1").arg(request.output));
            }
            fbo.release();
        }
    }
    context.doneCurrent();
    return code;
}

}  // namespace vardel
