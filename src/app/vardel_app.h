#pragma once

#include <QApplication>
#include <memory>

namespace vardel {

class CMainFrame;
class RecoverySession;

// The application: one-time start-up of the libraries the renderer uses
// (GLUT, the fonts), the settings scope, the main frame, the crash recovery
// of its classes and the files named on the command line.
class CVardelApp : public QApplication {
public:
    CVardelApp(int& argc, char** argv);
    // A normal exit: the session's recovery files go.
    ~CVardelApp() override;

    // Creates and shows the frame and starts keeping its unsaved classes in
    // `recoveryFolder`; after the first frame offers the classes of sessions
    // that did not exit normally, then opens `files`. False when no OpenGL
    // context can be had (the user has been told).
    bool initInstance(const QStringList& files, const QString& recoveryFolder);
    CMainFrame* mainFrame() const { return frame_.get(); }
    RecoverySession* recovery() const { return recovery_.get(); }

private:
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<RecoverySession> recovery_;
};

// Once per process, before any GLUT shape is drawn and before any window
// exists: GLUT and the text fonts. Font problems go to `showMessage`.
void initRenderLibraries(int& argc, char** argv,
                         const std::function<void(const std::string&, const std::string&)>& showMessage);

}  // namespace vardel
