#pragma once

#include <QString>
#include <QStringList>

namespace vardel {

// The application's own settings, kept in the profile section the
// framework names after its registry key.
constexpr const char* kSettingsOrganisation = "Local AppWizard-Generated Applications";
constexpr const char* kSettingsApplication = "Vardel";

int applicationLook();                 // "ApplicationLook", 210-218, default 215
void setApplicationLook(int look);
QString fontPathSetting();             // TrueType file of every text in the view
QString frameTitleSetting();           // the frame's caption, default "Vardel"

// "Recent Documents": the files opened last, most recent first, at most
// kMaxRecentFiles, each once.
constexpr int kMaxRecentFiles = 10;
QStringList recentFiles();
// Puts `path` (made absolute) first, dropping an older entry of it and any
// beyond the limit.
void addRecentFile(const QString& path);
void removeRecentFile(const QString& path);
// The folder the last file dialog was confirmed in; empty before the first.
QString lastDialogFolder();
void setLastDialogFolder(const QString& folder);

// The TrueType file used when the setting is empty: the first of a few
// common sans-serif fonts that exists.
QString defaultFontPath();

}  // namespace vardel
