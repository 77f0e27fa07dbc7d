// The "Profiles" button of the running frame: its window plots the
// profiles of the classes in their colours and exports them as CSV.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/profiles_window.h"
#include "app/ribbon_widget.h"
#include "io/io_test_support.h"
#include "io/tract_profile_file.h"
#include "support/frame_fixture.h"

namespace vardel {
namespace {

class ProfilesWindowTest : public test::FrameFixture {};

TEST_F(ProfilesWindowTest, PlotsTheClassesAndExportsThemAsCsv) {
    frame->openFromCommandLine(QString::fromStdString(test::fixture("io_five.data")));
    frame->openFromCommandLine(QString::fromStdString(test::fixture("io_five.res")));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        frame->ribbon().button(1502)->click();
        QCoreApplication::processEvents();
        // A second click replaces the window.
        ASSERT_EQ(shownWindows<ProfilesWindow>().size(), 1u);
    }
    ProfilesWindow* window = shownWindows<ProfilesWindow>()[0];
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Profiles"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    const TractProfiles& shown = window->profiles();
    EXPECT_EQ(shown.scalar, "FA");
    ASSERT_EQ(shown.profiles.size(), 3u);

    // Each class's line is drawn in its colour.
    const QImage picture = window->grab().toImage();
    for (const TractProfile& p : shown.profiles) {
        const Rgb c = classColour(p.classId);
        const QColor want = QColor::fromRgbF(c[0], c[1], c[2]);
        int found = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) found += picture.pixelColor(x, y) == want;
        EXPECT_GT(found, 50) << p.name;
    }

    // Export CSV writes what the CSV writer makes of the shown profiles.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exported"));
    window->choosePath = [&path] { return path; };
    window->exportButton()->click();
    const std::string expected = dir.filePath(QStringLiteral("expected.csv")).toStdString();
    ASSERT_TRUE(writeTractProfileCsv(expected, shown).ok());
    EXPECT_EQ(test::readText((path + QStringLiteral(".csv")).toStdString()), test::readText(expected));

    // The window goes with the frame.
    frame.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownWindows<ProfilesWindow>().empty());
}

}  // namespace
}  // namespace vardel
