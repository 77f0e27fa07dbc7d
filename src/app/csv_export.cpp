#include "app/csv_export.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

namespace vardel {

void exportCsvFile(const std::function<QString()>& choosePath,
                   const std::function<Outcome(const std::string& path)>& write) {
    QString path = choosePath();
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");
    const Outcome o = write(QFile::encodeName(path).toStdString());
    if (!o.ok()) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Error!"), QString::fromStdString(o.message),
                        QMessageBox::Ok);
        box.exec();
    }
}

}  // namespace vardel
