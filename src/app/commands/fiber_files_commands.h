#pragma once

#include <string>
#include <vector>

#include "app/command_host.h"

namespace vardel {

struct Workspace;

inline constexpr int kAppendFibersCommand = 1009;
inline constexpr int kExportClassesCommand = 1010;

inline constexpr const char* kNoClassesToExportMessage = "No fiber has a class: there are no classes to export.";

// The filters of the dialogs that open fibers: every fiber kind at once,
// then each kind, then all files.
std::vector<FileFilter> fiberFileFilters();

// Opens several fiber files at once as one set, each file one class named
// after it (loadFiberFilesAsClasses). Without `append` the files replace
// the left set, once its unsaved classes are settled, and are what the set
// was read from; with it they follow the fibers already loaded, whose
// classes stay and which become a class of their own file when they had
// none, and are remembered after the set's own files. Either way the fibers are a new list, which clears the undo
// history. A tensor image the user may add applies to every tractogram.
// The status pane shows the line amount after every attempt. `settled`: the
// caller has settled the unsaved work already (the question is asked once).
void openFiberFilesAsClasses(Workspace& ws, CommandHost& host, const std::vector<std::string>& paths, bool append,
                             bool settled = false);

// 1009, "Append": fiber files chosen in a dialog (several at once) added
// to the left set as classes, as above.
void onAppendFibers(Workspace& ws, CommandHost& host);

// 1010, "Export Classes": the fibers of every class as a tractography file
// of its own, named after the class, in the folder and format the user
// chooses (exportClassFiles). The status pane says how many were written.
void onExportClasses(Workspace& ws, CommandHost& host);

}  // namespace vardel
