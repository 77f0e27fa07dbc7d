#include "app/open_by_extension.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command_host.h"
#include "app/command_table.h"
#include "app/forwarding_host.h"

namespace vardel {
namespace {

struct OpenRoute {
    const char* extension;  // the whole ending, with every dot: ".nii.gz"
    int command;
    const char* kind;  // the open dialog's filter of the kind
};

// Endings a file given on the command line or to the quick-access Open may
// have, each with the open command that reads it, so that its messages and
// checks are that command's. Adding a readable format is adding a row.
constexpr OpenRoute kOpenRoutes[] = {
    {".data", 1001, "DTI Files"},              // DTI fiber file
    {".conf", 1011, "Config Files"},           // configuration file with its companions
    {".res", 1007, "Result Files"},            // result file of the left set
    {".mds", 1003, "MDS Files"},               // embedding file
    {".dm", 1005, "Distance Matrix Files"},    // distance-matrix file
    {".dat", 1021, "Volume Files"},            // raw volume behind the slice planes
    {".trk", 1001, "Tractography Files"},      // TrackVis tractogram
    {".tck", 1001, "Tractography Files"},      // MRtrix tractogram
    {".trx", 1001, "Tractography Files"},      // TRX tractogram
    {".nii", 1021, "Volume Files"},            // NIfTI scalar image behind the slice planes
    {".nii.gz", 1021, "Volume Files"},         // the same, compressed
};

// Passes everything through to the real host, except that the first open
// dialog is answered with a fixed path instead of being shown. A file
// opened by name comes alone: the open dialogs a command may show after
// the first (the optional tensor image of a tractogram) count as cancelled.
class PresetDialogHost final : public ForwardingHost {
public:
    PresetDialogHost(CommandHost& inner, std::vector<std::string> paths)
        : ForwardingHost(inner), paths_(std::move(paths)) {}

    std::optional<std::string> openFileDialog(const std::string&, const std::vector<FileFilter>&) override {
        if (answered_ || paths_.empty()) return std::nullopt;
        answered_ = true;
        return paths_.front();
    }
    std::vector<std::string> openFilesDialog(const std::string&, const std::vector<FileFilter>&) override {
        if (answered_) return {};
        answered_ = true;
        return paths_;
    }
    std::optional<FileChoice> openFileDialogWithFilter(const std::string& title,
                                                       const std::vector<FileFilter>& filters) override {
        auto path = openFileDialog(title, filters);
        if (!path) return std::nullopt;
        return FileChoice{std::move(*path), 0};
    }

private:
    std::vector<std::string> paths_;
    bool answered_ = false;
};

}  // namespace

int openCommandFor(const std::string& path) {
    // The whole name's ending rather than its last suffix, which a
    // compressed image's ".gz" would be; the name must hold more than the
    // ending (".dat" alone is a hidden file without one, as for
    // std::filesystem).
    std::string name = std::filesystem::path(path).filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const OpenRoute& r : kOpenRoutes) {
        const std::string_view ending(r.extension);
        if (name.size() > ending.size() && name.ends_with(ending)) return r.command;
    }
    return 0;
}

std::vector<std::string> openableExtensions() {
    std::vector<std::string> out;
    for (const OpenRoute& r : kOpenRoutes) out.push_back(r.extension);
    return out;
}

std::vector<FileFilter> openableFileFilters() {
    // One filter per kind, in the order the kinds first appear.
    std::vector<std::pair<std::string, std::string>> kinds;
    for (const OpenRoute& r : kOpenRoutes) {
        auto it = std::find_if(kinds.begin(), kinds.end(), [&r](const auto& k) { return k.first == r.kind; });
        if (it == kinds.end()) it = kinds.insert(kinds.end(), {r.kind, std::string()});
        it->second += (it->second.empty() ? "*" : " *") + std::string(r.extension);
    }
    std::vector<FileFilter> filters;
    for (const auto& [kind, patterns] : kinds) filters.push_back({kind + " (" + patterns + ")", patterns});
    filters.push_back({"All Files (*.*)", "*.*"});
    return filters;
}

void onOpenByExtension(Workspace& ws, CommandHost& host) {
    const std::vector<std::string> paths = host.openFilesDialog("Open", openableFileFilters());
    for (const std::string& path : openFilesByCommand(paths, ws, host))
        host.messageBox("No command opens the file " + path, "Error!");
}

bool openFileByCommand(const std::string& path, Workspace& ws, CommandHost& host) {
    const int command = openCommandFor(path);
    if (command == 0) return false;
    PresetDialogHost preset(host, {path});
    return routeCommand(command, ws, preset);
}

std::vector<std::string> openFilesByCommand(const std::vector<std::string>& paths, Workspace& ws, CommandHost& host) {
    constexpr int kOpenFibers = 1001;
    std::vector<std::string> unread;
    for (size_t k = 0; k < paths.size();) {
        const int command = openCommandFor(paths[k]);
        size_t end = k + 1;
        if (command == kOpenFibers)
            while (end < paths.size() && openCommandFor(paths[end]) == kOpenFibers) ++end;
        if (command == 0) {
            unread.push_back(paths[k]);
        } else {
            PresetDialogHost preset(host, std::vector<std::string>(paths.begin() + static_cast<std::ptrdiff_t>(k),
                                                                   paths.begin() + static_cast<std::ptrdiff_t>(end)));
            routeCommand(command, ws, preset);
        }
        k = end;
    }
    return unread;
}

}  // namespace vardel
