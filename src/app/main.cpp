#include <QMessageBox>
#include <QStringList>
#include <cstdio>

#include "app/main_frame.h"
#include "app/recovery_session.h"
#include "app/screenshot.h"
#include "app/vardel_app.h"
#include "common/atomic_file.h"

namespace {

const char* const kUsage =
    "usage: vardel [FILE]...\n"
    "       vardel --screenshot OUT.png [--size WxH] [--frame-times N]\n"
    "              [--colour class|orientation|direction]\n"
    "              [--command ID | --slider ID=POSITION]... [FILE]...\n"
    "FILE: .data, .trk, .tck, .trx, .conf, .res, .mds, .dm, .dat, .nii or .nii.gz,\n"
    "      opened in the order given;\n"
    "ID: a ribbon command id, run after the files as if its control were clicked\n"
    "    (--slider: as if its slider were moved to POSITION)\n"
    "--colour: the colour mode of the 3D view, set where it stands among the\n"
    "    commands (Classification, Orientation by position, Direction)\n"
    "N: frames drawn first while the camera turns by 5 degrees a frame; their\n"
    "   milliseconds and median are printed\n";

bool parseSize(const QString& text, int& width, int& height) {
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2) return false;
    bool okW = false, okH = false;
    width = parts[0].toInt(&okW);
    height = parts[1].toInt(&okH);
    return okW && okH && width > 0 && height > 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit then fails a save with a message instead of ending
    // the session (see atomic_file.h).
    vardel::reportFileSizeLimitAsError();
    vardel::CVardelApp app(argc, argv);

    QStringList files;
    bool screenshot = false;
    vardel::ScreenshotRequest request;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--screenshot") && i + 1 < args.size()) {
            screenshot = true;
            request.output = args[++i];
        } else if (a == QLatin1String("--size") && i + 1 < args.size()) {
            if (!parseSize(args[++i], request.width, request.height)) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if (a == QLatin1String("--frame-times") && i + 1 < args.size()) {
            bool ok = false;
            request.frameTimes = args[++i].toInt(&ok);
            if (!ok || request.frameTimes < 0) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if (a == QLatin1String("--command") && i + 1 < args.size()) {
            bool ok = false;
            const int id = args[++i].toInt(&ok);
            if (!ok) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            request.commands.push_back({id, std::nullopt});
        } else if (a == QLatin1String("--colour") && i + 1 < args.size()) {
            const std::optional<int> id = vardel::colourModeCommand(args[++i]);
            if (!id) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            request.commands.push_back({*id, std::nullopt});
        } else if (a == QLatin1String("--slider") && i + 1 < args.size()) {
            const QStringList parts = args[++i].split(QLatin1Char('='));
            bool okId = false, okPosition = false;
            const int id = parts.size() == 2 ? parts[0].toInt(&okId) : 0;
            const int position = parts.size() == 2 ? parts[1].toInt(&okPosition) : 0;
            if (!okId || !okPosition) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            request.commands.push_back({id, position});
        } else if (a.startsWith(QLatin1String("--"))) {
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            files << a;
        }
    }

    if ((!request.commands.empty() || request.frameTimes > 0) && !screenshot) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (screenshot) {
        vardel::initRenderLibraries(argc, argv, [](const std::string& text, const std::string& caption) {
            std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        });
        request.files = files;
        return vardel::renderScreenshot(request);
    }

    vardel::initRenderLibraries(argc, argv, [](const std::string& text, const std::string& caption) {
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::Ok);
        box.exec();
    });
    if (!app.initInstance(files, vardel::RecoverySession::defaultFolder())) return 1;
    return app.exec();
}
