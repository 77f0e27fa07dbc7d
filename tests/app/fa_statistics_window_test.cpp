// The "FA Statistics" button of the running frame: its window shows the
// chart with a table of every class's N, mean and SD, and exports the
// table as CSV.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/fa_statistics_window.h"
#include "app/ribbon_widget.h"
#include "io/class_statistics_file.h"
#include "io/io_test_support.h"
#include "support/frame_fixture.h"

namespace vardel {
namespace {

// Adds a cell reader and a builder of one-fiber-per-class sets to the shared frame fixture.
class FaStatisticsWindowTest : public test::FrameFixture {
protected:
    static QString cell(const FaStatisticsWindow& w, int row, int column) {
        const QTableWidgetItem* item = w.table()->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }

    // One fiber per class with the given mean FA.
    static FiberSet oneFiberPerClass(const std::vector<float>& fa) {
        // Fiber k gets label k and so forms class k by itself; its length is fixed at 10 and its
        // mean FA is fa[k].
        FiberSet set;
        for (size_t k = 0; k < fa.size(); ++k) {
            Fiber f;
            f.length = 10.0f;
            f.meanFA = fa[k];
            set.fibers.push_back(f);
            set.labels.push_back(static_cast<int32_t>(k));
        }
        set.classCount = static_cast<int32_t>(fa.size());
        set.computeFaHistogram();
        return set;
    }
};

// Five fibers with the labels 0 -1 2 1 0: class 0 holds FA 0.5 and 0.3.
TEST_F(FaStatisticsWindowTest, ShowsTheChartAndTableOfTheClassesAndExportsCsv) {
    // The fibers are opened before their class file, in that order.
    frame->openFromCommandLine(QString::fromStdString(test::fixture("io_five.data")));
    frame->openFromCommandLine(QString::fromStdString(test::fixture("io_five.res")));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        frame->ribbon().button(1501)->click();
        QCoreApplication::processEvents();
        // The check sits inside the loop, so after both clicks exactly one window is shown.
        ASSERT_EQ(shownWindows<FaStatisticsWindow>().size(), 1u) << "a second click replaces the window";
    }
    FaStatisticsWindow* window = shownWindows<FaStatisticsWindow>()[0];
    EXPECT_EQ(window->windowTitle(), QStringLiteral("FA Statistics"));
    // Waits up to 30 s for the window to be exposed before the table and chart are read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));

    ASSERT_EQ(window->table()->rowCount(), 3);
    const char* const fibers[] = {"2", "1", "1"};
    // Class 0 holds 0.5 and 0.3: the mean is 0.400 and the deviations are ±0.1, giving an SD of
    // 0.100 (dividing by N, not N-1, which would give 0.141). One-fiber classes have SD 0.
    const char* const means[] = {"0.400", "0.750", "0.700"};
    const char* const sds[] = {"0.100", "0.000", "0.000"};
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(cell(*window, r, 0), QString::number(r));
        EXPECT_EQ(cell(*window, r, 1), QStringLiteral("Class %1").arg(r));
        EXPECT_EQ(cell(*window, r, 2), QString::fromLatin1(fibers[r]));
        EXPECT_EQ(cell(*window, r, 5), QString::fromLatin1(means[r]));
        EXPECT_EQ(cell(*window, r, 6), QString::fromLatin1(sds[r]));
    }
    // The no-FA note stays hidden while the set has FA.
    EXPECT_FALSE(window->note()->isVisible());

    // The chart is on screen: each class's bar in its colour.
    const QImage picture = window->grab().toImage();
    for (int k = 0; k < 3; ++k) {
        const Rgb c = classColour(k);
        // Float channels are scaled and truncated to 0-255, and each pixel is compared exactly
        // against that colour.
        const QColor want(static_cast<int>(c[0] * 255.0f), static_cast<int>(c[1] * 255.0f),
                          static_cast<int>(c[2] * 255.0f));
        int found = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) found += picture.pixelColor(x, y) == want;
        EXPECT_GT(found, 1000) << k;
    }

    // Export CSV writes the shown table through the CSV writer.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exported"));
    // Replacing choosePath avoids the save dialog; the export adds ".csv" to the returned path.
    window->choosePath = [&path] { return path; };
    window->exportButton()->click();
    const std::string written = test::readText((path + QStringLiteral(".csv")).toStdString());
    // The written file must equal classStatisticsCsv of the window's own table, byte for byte.
    EXPECT_EQ(written, classStatisticsCsv(window->statistics()));
    EXPECT_NE(written.find("\n0,Class 0,2,"), std::string::npos) << written;

    // Destroying the frame must also take the statistics window away.
    frame.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownWindows<FaStatisticsWindow>().empty()) << "the window goes with the frame";
}

// A hundred classes: every class has its row, and the chart keeps its full
// width (scrolled), each bar a few pixels wide. Without FA the window says so
// and leaves the FA cells empty.
TEST_F(FaStatisticsWindowTest, AHundredClassesAndASetWithoutFa) {
    std::vector<float> fa;
    // Class k gets mean FA 0.3 + 0.004 k, so class 57 shows 0.3 + 0.228 = 0.528.
    for (int k = 0; k < 100; ++k) fa.push_back(0.3f + 0.004f * static_cast<float>(k));
    const ClassStatisticsTable hundred = classStatistics(oneFiberPerClass(fa));
    const cv::Mat chart = makeFaStatisticsImage(hundred);
    FaStatisticsWindow* window = showFaStatisticsWindow(chart, hundred, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    EXPECT_EQ(window->table()->rowCount(), 100);
    EXPECT_EQ(cell(*window, 57, 1), QStringLiteral("Class 57"));
    EXPECT_EQ(cell(*window, 57, 5), QStringLiteral("0.528"));
    // The chart label keeps the image's full pixel size, so it scrolls rather than being scaled
    // down.
    EXPECT_EQ(window->chart()->size(), QSize(chart.cols, chart.rows));
    const QImage shown = window->chart()->grab().toImage();
    const FaChartLayout layout = faChartLayout(hundred);
    // Every ninth class is checked across the full width of its bar, two rows above the chart's
    // base.
    for (int k = 0; k < 100; k += 9) {
        SCOPED_TRACE(k);
        const Rgb c = classColour(k);
        const QColor want(static_cast<int>(c[0] * 255.0f), static_cast<int>(c[1] * 255.0f),
                          static_cast<int>(c[2] * 255.0f));
        for (int x = layout.barLeft(k); x <= layout.barRight(k); ++x)
            EXPECT_EQ(shown.pixelColor(x, layout.base - 2), want) << x;
    }

    // An all-zero FA set triggers the note; the fiber counts are still filled while the mean and
    // SD cells stay empty.
    const ClassStatisticsTable noFa = classStatistics(oneFiberPerClass({0.0f, 0.0f, 0.0f}));
    window = showFaStatisticsWindow(makeFaStatisticsImage(noFa), noFa, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    // Showing a second window replaces the first, so only one is counted.
    EXPECT_EQ(shownWindows<FaStatisticsWindow>().size(), 1u);
    EXPECT_TRUE(window->note()->isVisible());
    EXPECT_EQ(window->note()->text(), QStringLiteral("no FA in this data set"));
    EXPECT_EQ(cell(*window, 1, 2), QStringLiteral("1"));
    EXPECT_EQ(cell(*window, 1, 5), QString());
    EXPECT_EQ(cell(*window, 1, 6), QString());
    // The window from the last show is deleted here, so none is left behind for later tests.
    delete window;
}

}  // namespace
}  // namespace vardel
