#pragma once

#include <QDialog>

namespace vardel {

// Name and version of the program.
class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// Shows the About box modally (command 57664).
void showAboutBox(QWidget* parent);

}  // namespace vardel
