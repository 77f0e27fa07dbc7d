// A session of the real application that crashes on purpose, for the test
// of crash recovery: it starts as `vardel FILE` does (frame, crash recovery
// in the user's application data folder, FILE opened after the first
// frame), runs the given ribbon commands through the frame once the file is
// loaded, waits until the session has written its recovery file and then
// kills itself with SIGKILL, which no handler can catch.
//
//   vardel_crash_driver FILE COMMAND_ID...
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "app/main_frame.h"
#include "app/recovery_session.h"
#include "app/vardel_app.h"
#include "app/vardel_view.h"
#include "workspace/workspace.h"

int main(int argc, char** argv) {
    vardel::CVardelApp app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fputs("usage: vardel_crash_driver FILE COMMAND_ID...\n", stderr);
        return 2;
    }
    vardel::initRenderLibraries(argc, argv, [](const std::string& text, const std::string& caption) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    });
    if (!app.initInstance({args[1]}, vardel::RecoverySession::defaultFolder())) return 1;
    vardel::CMainFrame& frame = *app.mainFrame();
    const QString recovery = app.recovery()->recoveryFilePath();

    bool ran = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!ran && frame.view().workspace().leftSet.fiberCount() > 0) {
            ran = true;
            for (int i = 2; i < args.size(); ++i) frame.runCommand(args[i].toInt());
        }
        if (ran && QFileInfo::exists(recovery)) std::raise(SIGKILL);
    });
    poll.start(20);
    return app.exec();
}
