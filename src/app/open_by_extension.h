#pragma once

#include <string>
#include <vector>

namespace vardel {

struct Workspace;
class CommandHost;
struct FileFilter;

// The command that opens files of `path`'s kind (by the ending of its file
// name, any case, so that ".nii.gz" counts as a whole), or 0 when no built
// command reads it.
int openCommandFor(const std::string& path);

// The endings openCommandFor() knows, with their dots.
std::vector<std::string> openableExtensions();

// The filters of the quick-access Open dialog: one per openable kind
// ("Volume Files (*.dat *.nii *.nii.gz)"), then all files.
std::vector<FileFilter> openableFileFilters();

// 57601, quick-access Open: one dialog for every kind above, in which
// several files can be chosen; they are opened as openFilesByCommand does.
// A file of no known kind is refused in an "Error!" box.
void onOpenByExtension(Workspace& ws, CommandHost& host);

// Opens `path` as if the user had chosen it in the dialog of its open
// command: the command runs through the routing table with a host whose
// next file dialog answers `path`. False when no command reads the file.
bool openFileByCommand(const std::string& path, Workspace& ws, CommandHost& host);

// Opens the files in order as above, except that fiber files that follow
// one another (.data, .trk, .tck, .trx) are opened together: two or more
// become one set with a class per file (openFiberFilesAsClasses). Returns
// the paths no command reads (the others are opened all the same).
std::vector<std::string> openFilesByCommand(const std::vector<std::string>& paths, Workspace& ws, CommandHost& host);

}  // namespace vardel
