/*
 * Keeps crash-recovery files for the running session and offers the work of sessions that ended
 * without exiting normally. Each session holds an exclusive flock on a lock file named after its
 * pid and start time. A timer writes the unsaved hand-made work, together with the data files it
 * belongs to, to a recovery file beside the lock, and the destructor removes both files. At
 * start-up, offerLeftWork treats every other session whose lock can be taken, or that has no lock,
 * as left behind. It offers those records newest first and then deletes the files.
 */
#include "app/recovery_session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>
#include <vector>

#include "app/main_frame.h"
#include "app/qt_command_host.h"
#include "app/vardel_view.h"
#include "io/recovery_file.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

// Every file of a session is its name plus one of these suffixes. offerLeftWork strips the
// suffixes to recover the names.
const QString kLockSuffix = QStringLiteral(".lock");
const QString kRecoverySuffix = QStringLiteral(".classes.json");

// Opens `path` and locks it without waiting; -1 when another process holds
// the lock or the file cannot be opened.
int lockFile(const QString& path, bool create) {
    const QByteArray name = QFile::encodeName(path);
    // Owner-only permissions. O_CLOEXEC keeps the descriptor, and with it the lock, out of
    // programs this process executes.
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0) return -1;
    // LOCK_NB makes the call fail at once, instead of waiting, when another process holds the
    // lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A session that ended without exiting normally: its lock, held by us
// while its work is offered, and its work when it left a readable file.
struct LeftSession {
    QString name;
    // -1 when the session left no lock file. Otherwise it is the descriptor that holds that
    // session's lock until its files are deleted.
    int lockFd = -1;
    std::optional<RecoveryRecord> record;
};

}  // namespace

QString RecoverySession::defaultFolder() {
    // The recovery files get their own subfolder inside the application's data location.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/recovery");
}

int RecoverySession::intervalMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VARDEL_RECOVERY_INTERVAL_MS", &ok);
    // A value that is unset, unparsable or below 10 ms falls back to the default. "5" gives the
    // default, "250" gives 250.
    return ok && ms >= 10 ? ms : kDefaultIntervalMs;
}

RecoverySession::RecoverySession(CMainFrame& frame, const QString& folder, int intervalMs)
    : frame_(frame), folder_(folder) {
    // The pid and the start time in ms keep the names of concurrent and successive sessions apart.
    name_ = QStringLiteral("session-%1-%2")
                .arg(QCoreApplication::applicationPid())
                .arg(QDateTime::currentMSecsSinceEpoch());
    const QString lock = folder_ + QLatin1Char('/') + name_ + kLockSuffix;
    // Locked before it takes its name, so that no other start-up can find
    // it unlocked and take it for the lock of a crashed session.
    const QString fresh = lock + QStringLiteral(".new");
    if (QDir().mkpath(folder_)) lockFd_ = lockFile(fresh, true);
    // If the locked file cannot take its final name, it is removed and the session runs without
    // recovery.
    if (lockFd_ >= 0 && ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(lock).constData()) != 0) {
        ::unlink(QFile::encodeName(fresh).constData());
        ::close(lockFd_);
        lockFd_ = -1;
    }
    if (lockFd_ < 0) {
        std::fprintf(stderr, "vardel: no crash recovery: cannot use the folder %s\n", qPrintable(folder_));
        return;
    }
    connect(&timer_, &QTimer::timeout, this, [this] { keepWork(); });
    timer_.start(intervalMs);
}

RecoverySession::~RecoverySession() {
    timer_.stop();
    // An inactive session made no files and holds no lock.
    if (!active()) return;
    removeRecoveryFile();
    ::unlink(QFile::encodeName(folder_ + QLatin1Char('/') + name_ + kLockSuffix).constData());
    ::close(lockFd_);
}

QString RecoverySession::recoveryFilePath() const { return folder_ + QLatin1Char('/') + name_ + kRecoverySuffix; }

void RecoverySession::removeRecoveryFile() {
    if (!written_) return;
    QFile::remove(recoveryFilePath());
    written_.reset();
}

void RecoverySession::keepWork() {
    // Skipped while a command runs or a modal dialog is open; the next tick tries again.
    if (!active() || frame_.runningCommand() || QApplication::activeModalWidget()) return;
    const Workspace& ws = frame_.view().workspace();
    // Work on a set that came from no file could not be put back on it.
    if (!hasUnsavedWork(ws) || ws.leftSourcePath.empty()) {
        removeRecoveryFile();
        return;
    }
    // Nothing is rewritten while the last written file already holds the same data files and the
    // same work.
    if (written_ && written_->dataPath == ws.leftSourcePath && written_->dataSize == ws.leftSourceSize &&
        written_->furtherDataFiles == ws.leftFurtherSources && holdsWork(ws, written_->work))
        return;
    RecoveryRecord record{ws.leftSourcePath, ws.leftSourceSize, ws.leftFurtherSources,
                          static_cast<int64_t>(std::time(nullptr)), captureHandMadeWork(ws)};
    const Outcome written = writeRecoveryFile(QFile::encodeName(recoveryFilePath()).toStdString(), record);
    if (!written.ok()) {
        // Only the first of a run of failures is printed; a success re-arms the message.
        if (!reportedFailure_) std::fprintf(stderr, "vardel: crash recovery: %s\n", written.message.c_str());
        reportedFailure_ = true;
        return;
    }
    reportedFailure_ = false;
    written_ = Written{std::move(record.dataPath), record.dataSize, std::move(record.furtherDataFiles),
                       std::move(record.work)};
}

void RecoverySession::offerLeftWork() {
    if (!active()) return;
    const QDir dir(folder_);
    std::set<QString> names;
    // Names are gathered from both kinds of file, so a session that left only a lock or only a
    // recovery file is still found.
    for (const QString& suffix : {kLockSuffix, kRecoverySuffix})
        for (const QString& file : dir.entryList({QLatin1Char('*') + suffix}, QDir::Files | QDir::Hidden))
            names.insert(file.left(file.size() - suffix.size()));
    // This session's own files are never offered or deleted.
    names.erase(name_);

    std::vector<LeftSession> left;
    for (const QString& name : names) {
        LeftSession session;
        session.name = name;
        const QString lock = dir.filePath(name + kLockSuffix);
        // A missing lock file means a session that left only its recovery file, which is taken as
        // ended.
        if (QFile::exists(lock)) {
            // Held: that session is running.
            session.lockFd = lockFile(lock, false);
            if (session.lockFd < 0) continue;
        }
        const QString recovery = dir.filePath(name + kRecoverySuffix);
        if (QFile::exists(recovery)) {
            RecoveryRecord record;
            const Outcome read = readRecoveryFile(QFile::encodeName(recovery).toStdString(), record);
            // An unreadable file is reported, but its session is still collected so that its files
            // are deleted below.
            if (read.ok())
                session.record = std::move(record);
            else
                frame_.host().messageBox(read.message, "Warning!");
        }
        left.push_back(std::move(session));
    }
    // Newest save first. Sessions without a record sort last, and stable_sort keeps the name order
    // among equal entries.
    std::stable_sort(left.begin(), left.end(), [](const LeftSession& a, const LeftSession& b) {
        return (a.record ? a.record->savedAt : -1) > (b.record ? b.record->savedAt : -1);
    });
    for (const LeftSession& session : left)
        if (session.record) frame_.offerRecoveredWork(*session.record);
    // Offered once: whatever the answer, the files go, with any temporary
    // file that session left half written.
    for (const LeftSession& session : left) {
        // "name.*" matches the lock, the recovery file and any other file with that name and a
        // suffix.
        for (const QString& file : dir.entryList({session.name + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
            QFile::remove(dir.filePath(file));
        // Closing the descriptor releases that session's lock, once its files are gone.
        if (session.lockFd >= 0) ::close(session.lockFd);
    }
}

}  // namespace vardel
