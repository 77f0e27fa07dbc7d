#pragma once

#include <QString>
#include <QStringList>

namespace vardel {

struct ScreenshotRequest {
    QString output;
    int width = 1000;
    int height = 800;
    QStringList files;
};

// Opens the files through their commands, renders one frame off screen at
// the requested size through the same set-up and frame as the view, and
// writes it as PNG. Messages go to standard error. Returns the exit code:
// 0 on success, non-zero when the context, a file or the image failed.
int renderScreenshot(const ScreenshotRequest& request);

}  // namespace vardel
