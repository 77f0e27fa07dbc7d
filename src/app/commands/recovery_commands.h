#pragma once

#include <string>

namespace vardel {

struct Workspace;
class CommandHost;
struct RecoveryRecord;

inline constexpr const char* kRestoreCaption = "Restore Classes";

// "Restore the classes of FILE from TIME?", TIME in local time.
std::string restoreQuestion(const RecoveryRecord& record);

// Offers the work a session left behind when it did not exit normally. Yes
// opens the data file through its open command (so the open asks about
// unsaved work, reports and redraws as ever), or the files of a set read
// from several together as one set (openFiberFilesAsClasses), and, when
// every file still has the size it had and there are as many fibers as
// labels, puts the labels,
// class colours and boxes back as one undo step ("Restore Classes"). A file
// that is gone or changed is reported in a "Warning!" box and nothing is
// applied. No changes nothing. Returns whether the work was restored.
bool offerRecoveredWork(const RecoveryRecord& record, Workspace& ws, CommandHost& host);

}  // namespace vardel
