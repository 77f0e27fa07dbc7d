#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/progress.h"

namespace cv {
class Mat;
}

namespace vardel {

struct FiberSet;
struct TractProfiles;
struct ClassStatisticsTable;

// A filter pair of a file dialog: the text shown and the pattern.
struct FileFilter {
    std::string text;
    std::string pattern;
};

// A confirmed open dialog: the path and which of its filters was chosen.
struct FileChoice {
    std::string path;
    int filter = 0;
};

// The answers to "Save the classes of the current data set?".
enum class SaveChoice { Save, Discard, Cancel };

// One number a dialog asks for: its label, the value it starts with and
// the range it must lie in.
struct NumberField {
    std::string label;
    double value = 0.0;
    double minimum = -1e6, maximum = 1e6;
};

struct SliderState {
    int position = 0;
    int minimum = 0;
    int maximum = 0;
    // Most handlers read a slider as position / (maximum - minimum).
    float fraction() const {
        return maximum == minimum ? 0.0f
                                  : static_cast<float>(position) / static_cast<float>(maximum - minimum);
    }
};

// Everything a command handler needs from the shell around it: message
// boxes, file dialogs, status panes, the ribbon controls it reads or writes,
// redraws, progress of long work and the GL-side step after a load. The Qt
// shell implements it; tests use a recording fake.
class CommandHost {
public:
    virtual ~CommandHost() = default;

    // Modal message box with an OK button.
    virtual void messageBox(const std::string& text, const std::string& caption) = 0;
    // Empty when the user cancels.
    virtual std::optional<std::string> openFileDialog(const std::string& title,
                                                      const std::vector<FileFilter>& filters) = 0;
    virtual std::optional<std::string> saveFileDialog(const std::string& title,
                                                      const std::vector<FileFilter>& filters) = 0;
    // As openFileDialog, also telling which filter the user had chosen, for
    // dialogs whose filters carry a choice (the order of a tensor image's
    // components). A host that cannot tell answers the first filter.
    virtual std::optional<FileChoice> openFileDialogWithFilter(const std::string& title,
                                                               const std::vector<FileFilter>& filters) {
        auto path = openFileDialog(title, filters);
        if (!path) return std::nullopt;
        return FileChoice{std::move(*path), 0};
    }
    virtual void setStatusPane(int paneId, const std::string& text) = 0;
    // An open dialog in which several files can be chosen at once: their
    // paths, none when the user cancels. A host that cannot offer it asks
    // for one file.
    virtual std::vector<std::string> openFilesDialog(const std::string& title, const std::vector<FileFilter>& filters) {
        auto path = openFileDialog(title, filters);
        if (!path) return {};
        return {std::move(*path)};
    }
    // A folder dialog whose filters offer a choice of format: the folder
    // and the filter chosen, empty when the user cancels. Hosts without a
    // screen answer empty.
    virtual std::optional<FileChoice> chooseFolderWithFilter(const std::string& title,
                                                             const std::vector<FileFilter>& filters) {
        (void)title;
        (void)filters;
        return std::nullopt;
    }

    // A question with the answers Save (the default), Discard and Cancel. A
    // host that cannot ask anybody answers Cancel: work is never thrown away
    // without a person's word.
    virtual SaveChoice askSaveDiscardCancel(const std::string& text, const std::string& caption) {
        (void)text;
        (void)caption;
        return SaveChoice::Cancel;
    }
    // A question with the answers Yes (the default) and No; a host that
    // cannot ask anybody answers No.
    virtual bool askYesNo(const std::string& text, const std::string& caption) {
        (void)text;
        (void)caption;
        return false;
    }

    // Ribbon controls, found by command id.
    virtual int comboIndex(int id) = 0;
    virtual SliderState slider(int id) = 0;
    virtual uint32_t colourButton(int id) = 0;  // packed, red in the low byte
    virtual void setEditText(int id, const std::string& text) = 0;
    // The text of an edit box the user may type in; empty for a host
    // without one.
    virtual std::string editText(int id) {
        (void)id;
        return {};
    }
    virtual void addComboItem(int id, const std::string& text, bool select) = 0;

    // Invalidate the whole view without erasing.
    virtual void redraw() = 0;
    // A modal progress display for long work, with a cancel button. It
    // appears only once the work reports its first step: work refused
    // before it starts (a missing prerequisite) shows its message alone.
    virtual std::unique_ptr<Progress> startProgress(const std::string& title) = 0;
    // GL-side part of the after-load sequence (lookup textures of the lit
    // lines); does nothing without a drawing context.
    virtual void initIllumination(FiberSet& set) = 0;
    // Shows an 8-bit blue-green-red image in a window of its own titled
    // `title`, sized to the image; a new one closes the previous window.
    // Hosts without a screen show nothing.
    virtual void showImageWindow(const std::string& title, const cv::Mat& image) {
        (void)title;
        (void)image;
    }
    // Shows along-tract profiles in the "Profiles" window, which plots them
    // and exports them as CSV; a new one replaces the previous. Hosts
    // without a screen show nothing.
    virtual void showProfiles(const TractProfiles& profiles) { (void)profiles; }
    // Shows the FA statistics chart with the table it was drawn from (N,
    // mean and SD per class) in the "FA Statistics" window, which exports
    // the table as CSV; a new one replaces the previous. Hosts that only
    // show images show the chart.
    virtual void showFaStatistics(const cv::Mat& chart, const ClassStatisticsTable& table) {
        (void)table;
        showImageWindow("FA Statistics", chart);
    }

    // A modal dialog titled `title` asking for the given numbers (a region's
    // centre and radius): their values when the user confirms, empty when
    // the user cancels. Hosts without a screen answer empty.
    virtual std::optional<std::vector<double>> askNumbers(const std::string& title,
                                                          const std::vector<NumberField>& fields) {
        (void)title;
        (void)fields;
        return std::nullopt;
    }

    // Ribbon controls the box commands write. A host without a ribbon
    // ignores them (and has no combo items).
    virtual int comboCount(int /*id*/) { return 0; }
    virtual void removeComboItem(int /*id*/, int /*index*/) {}
    virtual void selectComboItem(int /*id*/, int /*index*/) {}
    // Moves a slider without issuing its command.
    virtual void setSliderPosition(int /*id*/, int /*position*/) {}
    // Sets a colour button (packed, red in the low byte) without issuing its
    // command.
    virtual void setColourButton(int /*id*/, uint32_t /*packed*/) {}
};

// Runs `work(progress)` under a progress display titled `title` and closes
// the display before returning, so that a message shown afterwards (the
// time taken, a refusal) is not covered by it.
template <typename Work>
auto withProgress(CommandHost& host, const std::string& title, Work&& work) {
    const std::unique_ptr<Progress> progress = host.startProgress(title);
    return work(*progress);
}

}  // namespace vardel
