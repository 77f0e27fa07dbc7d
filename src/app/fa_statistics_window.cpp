#include "app/fa_statistics_window.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include "analysis/fiber_filters.h"
#include "app/csv_export.h"
#include "io/class_statistics_file.h"

namespace vardel {
namespace {

QPointer<QLabel> gWindow;
QPointer<FaStatisticsWindow> gStatistics;

QPixmap pixmapOf(const cv::Mat& image) {
    if (image.empty() || image.type() != CV_8UC3) return {};
    // QImage only borrows the pixels; copy() gives the pixmap its own.
    const QImage view(image.data, image.cols, image.rows, static_cast<qsizetype>(image.step),
                      QImage::Format_BGR888);
    return QPixmap::fromImage(view.copy());
}

QString number(double v, const char* format = "%.4g") {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return QString::fromLatin1(text);
}

}  // namespace

void showImageWindow(const std::string& title, const cv::Mat& image) {
    closeImageWindow();
    if (image.empty() || image.type() != CV_8UC3) return;
    auto* window = new QLabel;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the main frame still ends the program while the chart is up.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->setWindowTitle(QString::fromStdString(title));
    window->setPixmap(pixmapOf(image));
    window->setFixedSize(image.cols, image.rows);
    window->show();
    gWindow = window;
}

void closeImageWindow() { delete gWindow.data(); }

FaStatisticsWindow::FaStatisticsWindow(const cv::Mat& chart, ClassStatisticsTable table, QWidget* parent)
    : QWidget(parent, Qt::Window), table_(std::move(table)) {
    setWindowTitle(QStringLiteral("FA Statistics"));
    choosePath = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"), QString(),
                                            QStringLiteral("CSV Files (*.csv)"));
    };

    chart_ = new QLabel(this);
    chart_->setPixmap(pixmapOf(chart));
    chart_->setFixedSize(chart.cols, chart.rows);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(chart_);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setStyleSheet(QStringLiteral("background: black"));
    // As wide as the chart up to most of the screen, and tall enough to
    // show it whole above a horizontal scroll bar.
    int widest = 1200;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) widest = screen->availableGeometry().width() * 9 / 10;
    scroll->setMinimumSize(std::min(chart.cols + 4, widest), chart.rows + 24);

    note_ = new QLabel(table_.hasFa ? QString() : QString::fromLatin1(kNoFaText), this);
    note_->setVisible(!table_.hasFa);

    const QStringList headers{QStringLiteral("Class"),   QStringLiteral("Name"),        QStringLiteral("Fibers"),
                              QStringLiteral("Mean length"), QStringLiteral("SD length"), QStringLiteral("Mean FA"),
                              QStringLiteral("SD FA"),   QStringLiteral("Mean curvature")};
    rows_ = new QTableWidget(static_cast<int>(table_.rows.size()), static_cast<int>(headers.size()), this);
    rows_->setHorizontalHeaderLabels(headers);
    rows_->verticalHeader()->setVisible(false);
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < static_cast<int>(table_.rows.size()); ++r) {
        const ClassStatistics& row = table_.rows[static_cast<size_t>(r)];
        const bool any = row.fibers > 0, fa = any && table_.hasFa;
        const QString cells[] = {row.classId ? QString::number(*row.classId) : QString(),
                                 QString::fromStdString(row.name),
                                 QString::number(static_cast<qulonglong>(row.fibers)),
                                 any ? number(row.length.mean) : QString(),
                                 any ? number(row.length.sd) : QString(),
                                 fa ? number(row.fa.mean, "%.3f") : QString(),
                                 fa ? number(row.fa.sd, "%.3f") : QString(),
                                 any ? number(row.curvature.mean) : QString()};
        for (int c = 0; c < static_cast<int>(headers.size()); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c != 1) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            rows_->setItem(r, c, item);
        }
    }
    rows_->resizeColumnsToContents();

    export_ = new QPushButton(QStringLiteral("Export CSV"), this);
    connect(export_, &QPushButton::clicked, this, [this] { exportCsv(); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(note_, 1);
    bottom->addStretch();
    bottom->addWidget(export_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addWidget(rows_, 1);
    layout->addLayout(bottom);
}

void FaStatisticsWindow::exportCsv() {
    exportCsvFile(choosePath, [this](const std::string& path) { return writeClassStatisticsCsv(path, table_); });
}

FaStatisticsWindow* showFaStatisticsWindow(const cv::Mat& chart, const ClassStatisticsTable& table, QWidget* owner) {
    closeImageWindow();
    delete gStatistics.data();
    auto* window = new FaStatisticsWindow(chart, table, owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(window->sizeHint().expandedTo(QSize(std::min(chart.cols + 40, 1400), chart.rows + 300)));
    window->show();
    gStatistics = window;
    return window;
}

}  // namespace vardel
