#include "app/about_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace vardel {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Vardel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Vardel, Version %1").arg(QStringLiteral(VARDEL_VERSION)), this));
    layout->addWidget(new QLabel(QStringLiteral("Exploring and classifying white-matter fiber tracts"), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void showAboutBox(QWidget* parent) {
    CAboutDlg dialog(parent);
    dialog.exec();
}

}  // namespace vardel
