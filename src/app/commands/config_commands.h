#pragma once

#include <string>

namespace vardel {

struct Workspace;
class CommandHost;

// 1011: reads a configuration file into the left set; the status pane
// shows the line amount after every attempt. Unsaved classes of the left
// set are settled first (settleUnsavedWork).
void onOpenConfigFile(Workspace& ws, CommandHost& host);
// 1012: writes the left set's configuration file and its companions (a set
// never abstracted as its current lists); refused while no fibers are
// loaded. A failure is shown and leaves every previous file as it was;
// companions written empty for lack of data are listed in a warning.
void onSaveConfigFile(Workspace& ws, CommandHost& host);

// The read behind 1011 for a path already chosen (a file named on the
// command line): a refused file is shown in an "Error!" box, skipped
// companions in a "Warning!" box; the line amount goes to the status pane.
// Does not redraw.
void openConfigurationFile(Workspace& ws, CommandHost& host, const std::string& path);

}  // namespace vardel
