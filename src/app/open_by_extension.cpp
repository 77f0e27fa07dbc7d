#include "app/open_by_extension.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "app/command_host.h"
#include "app/command_table.h"

namespace vardel {
namespace {

struct OpenRoute {
    const char* extension;
    int command;
};

// Extensions a file given on the command line may have; a kind is added
// here together with the open command that reads it.
constexpr OpenRoute kOpenRoutes[] = {
    {".data", 1001},
    {".conf", 1011},
};

// Passes everything through to the real host, except that the first open
// dialog is answered with a fixed path instead of being shown.
class PresetDialogHost final : public CommandHost {
public:
    PresetDialogHost(CommandHost& inner, std::string path) : inner_(inner), path_(std::move(path)) {}

    void messageBox(const std::string& text, const std::string& caption) override {
        inner_.messageBox(text, caption);
    }
    std::optional<std::string> openFileDialog(const std::string& title,
                                              const std::vector<FileFilter>& filters) override {
        if (answered_) return inner_.openFileDialog(title, filters);
        answered_ = true;
        return path_;
    }
    std::optional<std::string> saveFileDialog(const std::string& title,
                                              const std::vector<FileFilter>& filters) override {
        return inner_.saveFileDialog(title, filters);
    }
    void setStatusPane(int paneId, const std::string& text) override { inner_.setStatusPane(paneId, text); }
    int comboIndex(int id) override { return inner_.comboIndex(id); }
    SliderState slider(int id) override { return inner_.slider(id); }
    uint32_t colourButton(int id) override { return inner_.colourButton(id); }
    void setEditText(int id, const std::string& text) override { inner_.setEditText(id, text); }
    void addComboItem(int id, const std::string& text, bool select) override {
        inner_.addComboItem(id, text, select);
    }
    void redraw() override { inner_.redraw(); }
    std::unique_ptr<Progress> startProgress(const std::string& title) override {
        return inner_.startProgress(title);
    }
    void initIllumination(FiberSet& set) override { inner_.initIllumination(set); }
    int comboCount(int id) override { return inner_.comboCount(id); }
    void removeComboItem(int id, int index) override { inner_.removeComboItem(id, index); }
    void selectComboItem(int id, int index) override { inner_.selectComboItem(id, index); }
    void setSliderPosition(int id, int position) override { inner_.setSliderPosition(id, position); }
    void setColourButton(int id, uint32_t packed) override { inner_.setColourButton(id, packed); }

private:
    CommandHost& inner_;
    std::string path_;
    bool answered_ = false;
};

}  // namespace

int openCommandFor(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const OpenRoute& r : kOpenRoutes)
        if (ext == r.extension) return r.command;
    return 0;
}

std::vector<std::string> openableExtensions() {
    std::vector<std::string> out;
    for (const OpenRoute& r : kOpenRoutes) out.push_back(r.extension);
    return out;
}

bool openFileByCommand(const std::string& path, Workspace& ws, CommandHost& host) {
    const int command = openCommandFor(path);
    if (command == 0) return false;
    PresetDialogHost preset(host, path);
    return routeCommand(command, ws, preset);
}

}  // namespace vardel
