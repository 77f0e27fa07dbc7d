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
// answered and whether it reported an error ("Error!"), so that the files a
// user really opened can join the recent list. Dialogs whose filters carry a
// choice (an optional tensor image) and folder choices are not noted.
class OpenedFilesWatch final : public ForwardingHost {
public:
    using ForwardingHost::ForwardingHost;

    void messageBox(const std::string& text, const std::string& caption) override;
    std::optional<std::string> openFileDialog(const std::string& title,
                                              const std::vector<FileFilter>& filters) override;
    std::vector<std::string> openFilesDialog(const std::string& title, const std::vector<FileFilter>& filters) override;

    bool errorShown() const { return errorShown_; }
    // The files chosen that a later open by name can read again (their kind
    // is known by its ending), in order; none once an error was reported.
    std::vector<std::string> openedFiles() const;

private:
    std::vector<std::string> chosen_;
    bool errorShown_ = false;
};

}  // namespace vardel
