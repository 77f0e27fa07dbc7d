#include "app/fa_statistics_window.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>

#include <opencv2/core.hpp>

namespace vardel {
namespace {

QPointer<QLabel> gWindow;

}  // namespace

void showImageWindow(const std::string& title, const cv::Mat& image) {
    closeImageWindow();
    if (image.empty() || image.type() != CV_8UC3) return;
    // QImage only borrows the pixels; copy() gives the window its own.
    const QImage view(image.data, image.cols, image.rows, static_cast<qsizetype>(image.step),
                      QImage::Format_BGR888);
    auto* window = new QLabel;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the main frame still ends the program while the chart is up.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->setWindowTitle(QString::fromStdString(title));
    window->setPixmap(QPixmap::fromImage(view.copy()));
    window->setFixedSize(image.cols, image.rows);
    window->show();
    gWindow = window;
}

void closeImageWindow() { delete gWindow.data(); }

}  // namespace vardel
