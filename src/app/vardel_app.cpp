#include "app/vardel_app.h"

#include <QMessageBox>
#include <QFile>

#include "app/app_settings.h"
#include "app/fa_statistics_window.h"
#include "app/main_frame.h"
#include "app/recovery_session.h"
#include "app/vardel_view.h"
#include "render/gl_setup.h"
#include "render/text.h"

namespace vardel {

void initRenderLibraries(int& argc, char** argv,
                         const std::function<void(const std::string&, const std::string&)>& showMessage) {
    static bool done = false;
    if (done) return;
    done = true;
    initGlut(argc, argv);
    createFonts(QFile::encodeName(fontPathSetting()).toStdString(), showMessage);
}

CVardelApp::CVardelApp(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName(QString::fromLatin1(kSettingsOrganisation));
    setApplicationName(QString::fromLatin1(kSettingsApplication));
    // No display name: Qt would append it to every window title (" — Vardel"),
    // and captions such as "Sorry!" are shown as they stand. The frame sets
    // its own title.
}

CVardelApp::~CVardelApp() {
    closeImageWindow();
    recovery_.reset();
    frame_.reset();
    destroyFonts();
}

bool CVardelApp::initInstance(const QStringList& files, const QString& recoveryFolder) {
    if (!openGlAvailable()) {
        QMessageBox box(QMessageBox::NoIcon, QString(), QStringLiteral("Cannot Create OpenGL!!"), QMessageBox::Ok);
        box.exec();
        return false;
    }
    frame_ = std::make_unique<CMainFrame>();
    recovery_ = std::make_unique<RecoverySession>(*frame_, recoveryFolder, RecoverySession::intervalMs());
    frame_->show();
    // After the first frame, so the view's context exists for the GL step of
    // the after-load sequence. Left classes first: the files named now are
    // opened after them and ask before replacing restored classes.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&frame_->view(), &QOpenGLWidget::frameSwapped, frame_.get(),
                             [frame = frame_.get(), recovery = recovery_.get(), files, once] {
                                 QObject::disconnect(*once);
                                 recovery->offerLeftWork();
                                 frame->openFilesFromCommandLine(files);
                             });
    return true;
}

}  // namespace vardel
