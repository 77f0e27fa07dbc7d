#pragma once

#include <string>
#include <vector>

#include "app/forwarding_host.h"

namespace vardel {

// Whether command `id` opens a document (fibers, a configuration, a result,
// an embedding, a distance matrix or a volume of the left set): the files it
// opens belong on the recent list.
bool opensDocument(int id);

// Passes everything on and notes the files the command's open dialogs
// answered and whether it reported an error ("Error!") or was cancelled, so
// that the files a user really opened can join the recent list. Dialogs
// whose filters carry a choice (an optional tensor image) and folder
// choices are not noted.
class OpenedFilesWatch final : public ForwardingHost {
public:
    using ForwardingHost::ForwardingHost;

    void messageBox(const std::string& text, const std::string& caption) override;
    std::optional<std::string> openFileDialog(const std::string& title,
                                              const std::vector<FileFilter>& filters) override;
    std::vector<std::string> openFilesDialog(const std::string& title, const std::vector<FileFilter>& filters) override;

    // Cancel to "Save the classes of the current data set?" keeps the data
    // as it was: nothing was opened.
    SaveChoice askSaveDiscardCancel(const std::string& text, const std::string& caption) override;

    // Whether the command reported an error or was cancelled at the question.
    bool refused() const { return refused_; }
    // The files chosen that a later open by name can read again (their kind
    // is known by its ending), in order; none once the command was refused.
    std::vector<std::string> openedFiles() const;

private:
    std::vector<std::string> chosen_;
    bool refused_ = false;
};

}  // namespace vardel
