#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace vardel {

struct ScreenshotRequest {
    QString output;
    int width = 1000;
    int height = 800;
    QStringList files;
    // Command ids run after the files are open, in order.
    std::vector<int> commands;
};

// Opens the files through their commands, runs the commands as if their
// ribbon controls were clicked with the controls' start-up values, renders
// one frame off screen at the requested size through the same set-up and
// frame as the view, and writes it as PNG. Messages go to standard error. A
// command that would need a dialog is refused. Returns the exit code: 0 on
// success, non-zero (and no image) when the context, a file, a command or
// the image failed; a file or command fails when it is refused or shows a
// warning or error.
int renderScreenshot(const ScreenshotRequest& request);

}  // namespace vardel
