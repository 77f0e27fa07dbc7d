#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/vardel_app.h"
#include "app/vardel_view.h"
#include "selection/class_palette.h"
#include "workspace/workspace.h"

namespace vardel::test {

// The running window as a user meets it: one application object for the
// whole test binary, the settings and application data in a scratch
// folder, Qt's own file dialogs (which a test can answer), and a fresh
// frame shown for every test. The program-wide class colours are put back
// after each test.
class FrameFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        static int argc = 1;
        static char name[] = "vardel_frame_test";
        static char* argv[] = {name, nullptr};
        // Never destroyed: as a function-local static it would outlive Qt's
        // own caches made after it (a message box's icons) and its clean-up
        // would touch them after they are gone.
        static CVardelApp* app = new CVardelApp(argc, argv);
        (void)app;
        initRenderLibraries(argc, argv, [](const std::string&, const std::string&) {});
    }

    void SetUp() override {
        colours_ = classPalette().classColours;
        frame = openFrame();
    }
    void TearDown() override {
        frame.reset();
        classPalette().classColours = colours_;
    }

    static std::unique_ptr<CMainFrame> openFrame() {
        auto f = std::make_unique<CMainFrame>();
        f->resize(1200, 900);
        f->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f.get(), 30000));
        QCoreApplication::processEvents();
        return f;
    }

    Workspace& ws() { return frame->view().workspace(); }

    // The shown top-level windows of one kind, such as a report window the
    // frame opened.
    template <class Window>
    static std::vector<Window*> shownWindows() {
        std::vector<Window*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<Window*>(w); window && window->isVisible()) found.push_back(window);
        return found;
    }

    // Shortcuts reach only the active window. With no window manager,
    // another test's window on the same X server can take the focus at any
    // moment and keep it: ask again until the frame has it.
    bool takeKeyboardFocus() {
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            frame->activateWindow();
            if (QTest::qWaitForWindowActive(frame.get(), 200)) return true;
        }
        return false;
    }

    std::unique_ptr<CMainFrame> frame;

private:
    std::array<Rgb, kClassColourCount> colours_{};
};

}  // namespace vardel::test
