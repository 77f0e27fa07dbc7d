#pragma once

#include <functional>
#include <string>

#include <QString>
#include <QWidget>

#include <opencv2/core.hpp>

#include "analysis/fa_statistics.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace vardel {

// Shows an 8-bit blue-green-red image in a top-level window titled `title`
// that takes the image's size. Only one such window exists: showing a new
// image closes the one before. The window stays open until then or until
// the program ends; closing it by hand is allowed.
void showImageWindow(const std::string& title, const cv::Mat& image);

// Closes the window, if one is open; before the application object goes.
void closeImageWindow();

// The "FA Statistics" window: the chart (scrolled sideways when many
// classes make it wider than the screen), a table of every class's fibers,
// mean and SD of length and FA and mean curvature (the FA columns empty,
// and a line saying so, for a set without FA), and an "Export CSV" button
// that writes the table through the same CSV writer as `vardel-cli stats`.
class FaStatisticsWindow final : public QWidget {
public:
    FaStatisticsWindow(const cv::Mat& chart, ClassStatisticsTable table, QWidget* parent = nullptr);

    const ClassStatisticsTable& statistics() const { return table_; }
    QLabel* chart() const { return chart_; }
    QTableWidget* table() const { return rows_; }
    QLabel* note() const { return note_; }
    QPushButton* exportButton() const { return export_; }

    // Asks for the CSV file's path; empty when cancelled. A save dialog
    // unless replaced (tests answer it themselves).
    std::function<QString()> choosePath;

private:
    void exportCsv();

    ClassStatisticsTable table_;
    QLabel* chart_ = nullptr;
    QTableWidget* rows_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* export_ = nullptr;
};

// Shows the chart and its table in the one "FA Statistics" window, a window
// of its own owned by `owner` (it goes with it); the window shown before,
// and any image window, is closed.
FaStatisticsWindow* showFaStatisticsWindow(const cv::Mat& chart, const ClassStatisticsTable& table, QWidget* owner);

}  // namespace vardel
