#include "app/commands/opened_files_watch.h"

#include "app/commands/fiber_files_commands.h"
#include "app/open_by_extension.h"

namespace vardel {

bool opensDocument(int id) {
    switch (id) {
    case 1001:  // fibers
    case 1003:  // embedding
    case 1005:  // distance matrix
    case 1007:  // result
    case kAppendFibersCommand:
    case 1011:   // configuration
    case 1021:   // volume
    case 57601:  // quick-access Open, any kind
        return true;
    default: return false;
    }
}

void OpenedFilesWatch::messageBox(const std::string& text, const std::string& caption) {
    if (caption == "Error!") refused_ = true;
    ForwardingHost::messageBox(text, caption);
}

SaveChoice OpenedFilesWatch::askSaveDiscardCancel(const std::string& text, const std::string& caption) {
    const SaveChoice choice = ForwardingHost::askSaveDiscardCancel(text, caption);
    if (choice == SaveChoice::Cancel) refused_ = true;
    return choice;
}

std::optional<std::string> OpenedFilesWatch::openFileDialog(const std::string& title,
                                                            const std::vector<FileFilter>& filters) {
    std::optional<std::string> path = ForwardingHost::openFileDialog(title, filters);
    if (path) chosen_.push_back(*path);
    return path;
}

std::vector<std::string> OpenedFilesWatch::openFilesDialog(const std::string& title,
                                                          const std::vector<FileFilter>& filters) {
    std::vector<std::string> paths = ForwardingHost::openFilesDialog(title, filters);
    chosen_.insert(chosen_.end(), paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> OpenedFilesWatch::openedFiles() const {
    if (refused_) return {};
    std::vector<std::string> out;
    for (const std::string& p : chosen_)
        if (openCommandFor(p) != 0) out.push_back(p);
    return out;
}

}  // namespace vardel
