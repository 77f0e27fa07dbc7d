#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_host.h"

namespace vardel {

// A CommandHost that passes every call on to another one; a subclass
// overrides only what it changes (a preset dialog answer, a watch on the
// dialogs a command shows).
class ForwardingHost : public CommandHost {
public:
    explicit ForwardingHost(CommandHost& inner) : inner_(inner) {}

    void messageBox(const std::string& text, const std::string& caption) override {
        inner_.messageBox(text, caption);
    }
    std::optional<std::string> openFileDialog(const std::string& title,
                                              const std::vector<FileFilter>& filters) override {
        return inner_.openFileDialog(title, filters);
    }
    std::optional<std::string> saveFileDialog(const std::string& title,
                                              const std::vector<FileFilter>& filters) override {
        return inner_.saveFileDialog(title, filters);
    }
    std::optional<FileChoice> openFileDialogWithFilter(const std::string& title,
                                                       const std::vector<FileFilter>& filters) override {
        return inner_.openFileDialogWithFilter(title, filters);
    }
    std::vector<std::string> openFilesDialog(const std::string& title, const std::vector<FileFilter>& filters) override {
        return inner_.openFilesDialog(title, filters);
    }
    std::optional<FileChoice> chooseFolderWithFilter(const std::string& title,
                                                     const std::vector<FileFilter>& filters) override {
        return inner_.chooseFolderWithFilter(title, filters);
    }
    void setStatusPane(int paneId, const std::string& text) override { inner_.setStatusPane(paneId, text); }
    SaveChoice askSaveDiscardCancel(const std::string& text, const std::string& caption) override {
        return inner_.askSaveDiscardCancel(text, caption);
    }
    bool askYesNo(const std::string& text, const std::string& caption) override {
        return inner_.askYesNo(text, caption);
    }
    int comboIndex(int id) override { return inner_.comboIndex(id); }
    SliderState slider(int id) override { return inner_.slider(id); }
    uint32_t colourButton(int id) override { return inner_.colourButton(id); }
    void setEditText(int id, const std::string& text) override { inner_.setEditText(id, text); }
    std::string editText(int id) override { return inner_.editText(id); }
    void addComboItem(int id, const std::string& text, bool select) override {
        inner_.addComboItem(id, text, select);
    }
    void redraw() override { inner_.redraw(); }
    std::unique_ptr<Progress> startProgress(const std::string& title) override {
        return inner_.startProgress(title);
    }
    void initIllumination(FiberSet& set) override { inner_.initIllumination(set); }
    void showImageWindow(const std::string& title, const cv::Mat& image) override {
        inner_.showImageWindow(title, image);
    }
    void showProfiles(const TractProfiles& profiles) override { inner_.showProfiles(profiles); }
    void showFaStatistics(const cv::Mat& chart, const ClassStatisticsTable& table) override {
        inner_.showFaStatistics(chart, table);
    }
    std::optional<std::vector<double>> askNumbers(const std::string& title,
                                                  const std::vector<NumberField>& fields) override {
        return inner_.askNumbers(title, fields);
    }
    int comboCount(int id) override { return inner_.comboCount(id); }
    void removeComboItem(int id, int index) override { inner_.removeComboItem(id, index); }
    void selectComboItem(int id, int index) override { inner_.selectComboItem(id, index); }
    void setSliderPosition(int id, int position) override { inner_.setSliderPosition(id, position); }
    void setColourButton(int id, uint32_t packed) override { inner_.setColourButton(id, packed); }

protected:
    CommandHost& inner() { return inner_; }

private:
    CommandHost& inner_;
};

}  // namespace vardel
