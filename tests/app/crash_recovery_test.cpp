// Crash recovery with the real programs under the test's X display: a
// session that made a class is killed with SIGKILL; the next start of
// `vardel` offers the class back, and once restored it is unsaved work of
// the new session, which keeps it aside in turn. The question is found and
// answered with xdotool; ctest runs this test alone, so that no other
// test's window takes the keys.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "app/app_settings.h"
#include "io/recovery_file.h"
#include "lines_fixture.h"

namespace vardel {
namespace {

using test::threeLines;
using test::writeFile;

// Runs xdotool; the lines it printed, or nothing when it failed or was
// still waiting after `seconds`.
std::optional<QStringList> xdotool(const QStringList& args, int seconds = 60) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(seconds * 1000)) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The visible windows of process `pid` titled exactly `title` now. xdotool
// walks every window of the display and gives up with an X error when one
// goes away under it (the application makes and drops windows as it
// starts): such a search is made again. Finding nothing is no error.
QStringList windowsTitled(qint64 pid, const QString& title) {
    for (int attempt = 0;; ++attempt) {
        QProcess p;
        p.start(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                 QLatin1Char('^') + title + QLatin1Char('$')});
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
        }
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const bool xError = QString::fromLocal8Bit(p.readAllStandardError()).contains(QStringLiteral("X Error"));
        if (p.exitStatus() == QProcess::NormalExit && !xError) return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (attempt == 20) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The visible window of process `pid` titled exactly `title`, once it is
// there (a minute at most).
std::optional<QString> windowOf(qint64 pid, const QString& title) {
    for (int i = 0; i < 600; ++i) {
        const QStringList found = windowsTitled(pid, title);
        if (!found.isEmpty()) return found.front().trimmed();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

// A key sent to `window`. A key that closes the window leaves xdotool
// sending its release to a window that is gone, which it reports as an
// error: the test looks at what the key did instead.
void keyTo(const QString& window, const QString& key) {
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, key});
}

// Whether a visible window of process `pid` is titled exactly `title` now.
bool shows(qint64 pid, const QString& title) {
    return !windowsTitled(pid, title).isEmpty();
}

// Presses `key` in the window titled `title` once it is there. The key is
// pressed again when the window is still there ten seconds later (not
// sooner: a window can stay a while after its answer, and a second key
// would answer the next window). False when it never came or never went.
bool answer(qint64 pid, const QString& title, const QString& key) {
    const auto window = windowOf(pid, title);
    if (!window) return false;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The application hands a key to the window it takes for focused,
        // whichever window the key was sent to: focus the answered one first.
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *window});
        keyTo(*window, key);
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!shows(pid, title)) return true;
        }
    }
    return false;
}


// Waits for `done` to hold; false when a minute passed.
bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 600 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return done();
}

TEST(CrashRecovery, AKilledSessionsClassesAreOfferedAtTheNextStart) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool (tools/setup.sh installs it)";
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("VARDEL_RECOVERY_INTERVAL_MS"), QStringLiteral("100"));
    const QDir folder(home.filePath(QStringLiteral("data/%1/%2/recovery")
                                        .arg(QLatin1String(kSettingsOrganisation), QLatin1String(kSettingsApplication))));
    const QString lines = writeFile(home.filePath(QStringLiteral("lines.data")), threeLines());
    const QStringList recoveryFiles{QStringLiteral("*.classes.json")};
    const auto recoveryFile = [&] {
        const QStringList now = folder.entryList(recoveryFiles, QDir::Files);
        return now.size() == 1 ? std::optional<QString>(now[0]) : std::nullopt;
    };
    const auto readRecord = [&](const QString& name) {
        RecoveryRecord record;
        EXPECT_TRUE(readRecoveryFile(QFile::encodeName(folder.filePath(name)).toStdString(), record).ok());
        return record;
    };

    // New Box catches the middle fiber, Apply Selection selects it, Create
    // New Class makes it class 0; then the session dies.
    QProcess driver;
    driver.setProcessEnvironment(env);
    driver.start(QStringLiteral(VARDEL_CRASH_DRIVER),
                 {lines, QStringLiteral("1121"), QStringLiteral("1132"), QStringLiteral("1111")});
    ASSERT_TRUE(driver.waitForFinished(120000)) << driver.readAllStandardError().toStdString();
    ASSERT_EQ(driver.exitStatus(), QProcess::CrashExit);
    const auto crashed = recoveryFile();
    ASSERT_TRUE(crashed) << folder.entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    const RecoveryRecord left = readRecord(*crashed);
    EXPECT_EQ(left.work.labels, (std::vector<int32_t>{0, -1, -1}));

    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(VARDEL_APP_BINARY), QStringList{});
    ASSERT_TRUE(app.waitForStarted(30000));
    const auto stop = qScopeGuard([&app] {
        if (app.state() == QProcess::NotRunning) return;
        app.kill();
        app.waitForFinished();
    });
    const qint64 pid = app.processId();
    ASSERT_TRUE(answer(pid, QStringLiteral("Restore Classes"), QStringLiteral("Return"))) << "no restore question";

    // Offered once: the crashed session's file is gone; the restored class
    // is unsaved work of the new session, kept aside by it.
    ASSERT_TRUE(waitFor([&] { return recoveryFile() && *recoveryFile() != *crashed; }))
        << folder.entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    const RecoveryRecord kept = readRecord(*recoveryFile());
    EXPECT_EQ(kept.work.labels, left.work.labels);
    EXPECT_EQ(kept.dataPath, left.dataPath);
}

}  // namespace
}  // namespace vardel
