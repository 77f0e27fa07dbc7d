#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "analysis/tract_profile.h"
#include "app/command_host.h"

namespace vardel::test {

// A CommandHost that records what a command showed and answers dialogs and
// ribbon reads from values the test sets up.
class RecordingHost : public CommandHost {
public:
    struct Message {
        std::string text, caption;
    };
    struct Dialog {
        bool save;
        std::string title;
        std::vector<FileFilter> filters;
    };

    std::vector<Message> messages;
    // Questions asked (askSaveDiscardCancel and askYesNo), in order.
    std::vector<Message> questions;
    std::vector<Dialog> dialogs;
    std::map<int, std::string> statusPanes;
    std::map<int, std::string> editTexts;
    std::map<int, std::vector<std::string>> comboItems;
    // Image windows shown, with a copy of each image.
    struct Image {
        std::string title;
        cv::Mat image;
    };
    std::vector<Image> images;
    // Profiles shown, each a copy.
    std::vector<TractProfiles> profiles;
    std::map<int, int> comboSelection;
    int redraws = 0;
    int illuminationInits = 0;
    int progressStarted = 0;
    // Progress displays that appeared: those whose work reported a step.
    int progressShown = 0;

    // Answers to the next Save / Discard / Cancel questions, in order;
    // nothing left answers Cancel.
    std::deque<SaveChoice> saveAnswers;
    // Answers to the next Yes / No questions, in order; nothing left answers No.
    std::deque<bool> yesNoAnswers;
    // Paths the next dialogs return, in order; nothing left means cancelled.
    std::deque<std::string> dialogAnswers;
    // Files the next dialogs of several files return, in order; nothing left
    // answers as a dialog of one file does.
    std::deque<std::vector<std::string>> fileListAnswers;
    // Filters the next dialogs that report one answer, in order; 0 when
    // none is left.
    std::deque<int> filterAnswers;
    // Ribbon state the handlers read.
    std::map<int, SliderState> sliders;
    std::map<int, uint32_t> colours;
    // Number dialogs shown, and the values the next ones answer in order;
    // nothing left means cancelled.
    struct NumberDialog {
        std::string title;
        std::vector<NumberField> fields;
    };
    std::vector<NumberDialog> numberDialogs;
    std::deque<std::vector<double>> numberAnswers;
    // Makes the progress of long work ask for cancellation at once.
    bool cancelProgress = false;

    void messageBox(const std::string& text, const std::string& caption) override {
        messages.push_back({text, caption});
    }
    std::optional<std::string> openFileDialog(const std::string& title,
                                              const std::vector<FileFilter>& filters) override {
        return answer(false, title, filters);
    }
    std::optional<std::string> saveFileDialog(const std::string& title,
                                              const std::vector<FileFilter>& filters) override {
        return answer(true, title, filters);
    }
    std::optional<FileChoice> openFileDialogWithFilter(const std::string& title,
                                                       const std::vector<FileFilter>& filters) override {
        auto path = answer(false, title, filters);
        int filter = 0;
        if (!filterAnswers.empty()) {
            filter = filterAnswers.front();
            filterAnswers.pop_front();
        }
        if (!path) return std::nullopt;
        return FileChoice{*path, filter};
    }
    std::vector<std::string> openFilesDialog(const std::string& title, const std::vector<FileFilter>& filters) override {
        if (fileListAnswers.empty()) {
            auto path = answer(false, title, filters);
            if (!path) return {};
            return {*path};
        }
        dialogs.push_back({false, title, filters});
        std::vector<std::string> paths = std::move(fileListAnswers.front());
        fileListAnswers.pop_front();
        return paths;
    }
    std::optional<FileChoice> chooseFolderWithFilter(const std::string& title,
                                                     const std::vector<FileFilter>& filters) override {
        return openFileDialogWithFilter(title, filters);
    }
    void setStatusPane(int paneId, const std::string& text) override { statusPanes[paneId] = text; }
    SaveChoice askSaveDiscardCancel(const std::string& text, const std::string& caption) override {
        questions.push_back({text, caption});
        if (saveAnswers.empty()) return SaveChoice::Cancel;
        const SaveChoice answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    bool askYesNo(const std::string& text, const std::string& caption) override {
        questions.push_back({text, caption});
        if (yesNoAnswers.empty()) return false;
        const bool answer = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return answer;
    }
    int comboIndex(int id) override {
        const auto it = comboSelection.find(id);
        return it == comboSelection.end() ? -1 : it->second;
    }
    SliderState slider(int id) override { return sliders[id]; }
    uint32_t colourButton(int id) override { return colours[id]; }
    void setEditText(int id, const std::string& text) override { editTexts[id] = text; }
    std::string editText(int id) override { return editTexts[id]; }
    void addComboItem(int id, const std::string& text, bool select) override {
        comboItems[id].push_back(text);
        if (select) comboSelection[id] = static_cast<int>(comboItems[id].size()) - 1;
    }
    void redraw() override { ++redraws; }
    std::unique_ptr<Progress> startProgress(const std::string&) override {
        ++progressStarted;
        return std::make_unique<Scripted>(cancelProgress, progressShown);
    }
    void initIllumination(FiberSet&) override { ++illuminationInits; }
    void showImageWindow(const std::string& title, const cv::Mat& image) override {
        images.push_back({title, image.clone()});
    }
    void showProfiles(const TractProfiles& shown) override { profiles.push_back(shown); }
    std::optional<std::vector<double>> askNumbers(const std::string& title,
                                                  const std::vector<NumberField>& fields) override {
        numberDialogs.push_back({title, fields});
        if (numberAnswers.empty()) return std::nullopt;
        std::vector<double> values = numberAnswers.front();
        numberAnswers.pop_front();
        return values;
    }
    int comboCount(int id) override { return static_cast<int>(comboItems[id].size()); }
    void removeComboItem(int id, int index) override {
        std::vector<std::string>& items = comboItems[id];
        if (index < 0 || index >= static_cast<int>(items.size())) return;
        items.erase(items.begin() + index);
        if (comboIndex(id) >= static_cast<int>(items.size())) comboSelection[id] = -1;
    }
    void selectComboItem(int id, int index) override {
        comboSelection[id] = index >= 0 && index < comboCount(id) ? index : -1;
    }
    void setSliderPosition(int id, int position) override { sliders[id].position = position; }
    void setColourButton(int id, uint32_t packed) override { colours[id] = packed; }

private:
    class Scripted final : public Progress {
    public:
        Scripted(bool cancel, int& shown) : cancel_(cancel), shown_(shown) {}
        bool update(double) override {
            if (!stepped_) ++shown_;
            stepped_ = true;
            return !cancel_;
        }

    private:
        bool cancel_;
        int& shown_;
        bool stepped_ = false;
    };

    std::optional<std::string> answer(bool save, const std::string& title,
                                      const std::vector<FileFilter>& filters) {
        dialogs.push_back({save, title, filters});
        if (dialogAnswers.empty()) return std::nullopt;
        std::string path = dialogAnswers.front();
        dialogAnswers.pop_front();
        return path;
    }
};

}  // namespace vardel::test
