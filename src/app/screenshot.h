#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vardel {

// A command run after the files: a control clicked, or (with a position) a
// slider moved there, which issues the slider's command.
struct ScreenshotCommand {
    int id = 0;
    std::optional<int> sliderPosition;
};

struct ScreenshotRequest {
    QString output;
    int width = 1000;
    int height = 800;
    QStringList files;
    // Run after the files are open, in order.
    std::vector<ScreenshotCommand> commands;
    // Frames drawn before the written one while the camera turns by 5
    // degrees a frame, as a rotation drag would; each one's milliseconds and
    // their median are printed. 0: only the written frame.
    int frameTimes = 0;
};

// The command that sets the colour mode named on the command line
// ("class", "orientation", "direction"); nothing for another name.
std::optional<int> colourModeCommand(const QString& name);

// Opens the files through their commands, runs the commands as if their
// ribbon controls were clicked with the controls' start-up values (a slider
// moved by a command keeps its new position for the commands after it;
// moving a control that is no slider, or outside its range, fails), renders
// one frame off screen at the requested size through the same set-up and
// frame as the view, and writes it as PNG. Messages go to standard error. A
// command that would need a dialog is refused. Returns the exit code: 0 on
// success, non-zero (and no image) when the context, a file, a command or
// the image failed; a file fails when it is refused or shows an error (a
// warning about a file that was read, such as a short volume, is printed
// and the file shown), a command when it is refused or shows a warning or
// error.
int renderScreenshot(const ScreenshotRequest& request);

}  // namespace vardel
