#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <string>

#include "selection/unsaved_work.h"

namespace vardel {

class CMainFrame;

// Keeps the unsaved classes of the running session in a recovery folder so
// that they outlive a crash, and offers at start-up the classes of sessions
// that ended without exiting normally.
//
// Each session has two files there, named after it: NAME.lock, which it
// holds locked (flock) for as long as it runs, and NAME.classes.json, its
// recovery file, present only while it has unsaved work. The kernel drops the
// lock of a process that dies however it dies (kill -9 too), so a recovery
// file whose lock nobody holds is work left by a session that did not exit
// normally; one whose lock is held belongs to another running session and
// is left alone. A normal exit removes both files.
class RecoverySession : public QObject {
public:
    // Every 30 s unless VARDEL_RECOVERY_INTERVAL_MS gives another interval.
    static constexpr int kDefaultIntervalMs = 30000;

    // The "recovery" folder in the user's application data folder.
    static QString defaultFolder();
    // kDefaultIntervalMs, or VARDEL_RECOVERY_INTERVAL_MS when it holds a
    // whole number of milliseconds from 10 on.
    static int intervalMs();

    // Takes this session's lock in `folder` (made when missing) and starts
    // writing the work of `frame`'s workspace every `intervalMs`. A folder
    // that cannot be used leaves the session without recovery (said once on
    // standard error).
    RecoverySession(CMainFrame& frame, const QString& folder, int intervalMs);
    // A normal exit: removes this session's files.
    ~RecoverySession() override;
    RecoverySession(const RecoverySession&) = delete;
    RecoverySession& operator=(const RecoverySession&) = delete;

    // Offers, newest first, the classes left by sessions that did not exit
    // normally ("Restore the classes of FILE from TIME?"), each once: their
    // files are removed whatever the answer.
    void offerLeftWork();

    // Writes the recovery file when the work is unsaved and changed since it
    // was last written; removes it once nothing is unsaved. Skipped while a
    // command runs or a modal window is open (the work may be half changed).
    void keepWork();

    // This session's recovery file (it may not exist).
    QString recoveryFilePath() const;
    bool active() const { return lockFd_ >= 0; }

private:
    void removeRecoveryFile();

    CMainFrame& frame_;
    QString folder_;
    QString name_;
    int lockFd_ = -1;
    QTimer timer_;
    // What the recovery file holds now, when it exists.
    struct Written {
        std::string dataPath;
        uint64_t dataSize = 0;
        std::vector<SourceFile> furtherDataFiles;
        HandMadeWork work;
    };
    std::optional<Written> written_;
    bool reportedFailure_ = false;
};

}  // namespace vardel
