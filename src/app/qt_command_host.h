#pragma once

#include <QString>

#include "app/command_host.h"

namespace vardel {

class CMainFrame;

// The CommandHost of the running application: modal boxes and dialogs
// without an owner window, the frame's status panes and ribbon controls,
// and the view for redraws and GL work.
class QtCommandHost final : public CommandHost {
public:
    explicit QtCommandHost(CMainFrame& frame) : frame_(frame) {}

    void messageBox(const std::string& text, const std::string& caption) override;
    std::optional<std::string> openFileDialog(const std::string& title,
                                              const std::vector<FileFilter>& filters) override;
    std::optional<std::string> saveFileDialog(const std::string& title,
                                              const std::vector<FileFilter>& filters) override;
    std::vector<std::string> openFilesDialog(const std::string& title, const std::vector<FileFilter>& filters) override;
    std::optional<FileChoice> chooseFolderWithFilter(const std::string& title,
                                                     const std::vector<FileFilter>& filters) override;
    std::optional<FileChoice> openFileDialogWithFilter(const std::string& title,
                                                       const std::vector<FileFilter>& filters) override;
    void setStatusPane(int paneId, const std::string& text) override;
    SaveChoice askSaveDiscardCancel(const std::string& text, const std::string& caption) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    int comboIndex(int id) override;
    SliderState slider(int id) override;
    uint32_t colourButton(int id) override;
    void setEditText(int id, const std::string& text) override;
    std::string editText(int id) override;
    void addComboItem(int id, const std::string& text, bool select) override;
    void redraw() override;
    std::unique_ptr<Progress> startProgress(const std::string& title) override;
    void initIllumination(FiberSet& set) override;
    void showImageWindow(const std::string& title, const cv::Mat& image) override;
    void showProfiles(const TractProfiles& profiles) override;
    void showFaStatistics(const cv::Mat& chart, const ClassStatisticsTable& table) override;
    std::optional<std::vector<double>> askNumbers(const std::string& title,
                                                  const std::vector<NumberField>& fields) override;
    int comboCount(int id) override;
    void removeComboItem(int id, int index) override;
    void selectComboItem(int id, int index) override;
    void setSliderPosition(int id, int position) override;
    void setColourButton(int id, uint32_t packed) override;

private:
    // Where file dialogs start: the folder of the loaded data, else the
    // last one a dialog was confirmed in.
    QString startFolder() const;

    CMainFrame& frame_;
};

// "Text (pattern)" filter strings for a Qt file dialog; a text that already
// ends with its pattern in brackets is used as it is.
QString dialogFilterString(const std::vector<FileFilter>& filters);

}  // namespace vardel
