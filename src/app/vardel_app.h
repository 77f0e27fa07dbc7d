#pragma once

#include <QApplication>
#include <memory>

namespace vardel {

class CMainFrame;

// The application: one-time start-up of the libraries the renderer uses
// (GLUT, the fonts), the settings scope, the main frame and the file named
// on the command line.
class CVardelApp : public QApplication {
public:
    CVardelApp(int& argc, char** argv);
    ~CVardelApp() override;

    // Creates and shows the frame; false when no OpenGL context can be had
    // (the user has been told).
    bool initInstance(const QStringList& files);
    CMainFrame* mainFrame() const { return frame_.get(); }

private:
    std::unique_ptr<CMainFrame> frame_;
};

// Once per process, before any GLUT shape is drawn and before any window
// exists: GLUT and the text fonts. Font problems go to `showMessage`.
void initRenderLibraries(int& argc, char** argv,
                         const std::function<void(const std::string&, const std::string&)>& showMessage);

}  // namespace vardel
