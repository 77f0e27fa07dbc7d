#pragma once

#include <QString>

namespace vardel {

// The application's own settings, kept in the profile section the
// framework names after its registry key.
constexpr const char* kSettingsOrganisation = "Local AppWizard-Generated Applications";
constexpr const char* kSettingsApplication = "Vardel";

int applicationLook();                 // "ApplicationLook", 210-218, default 215
void setApplicationLook(int look);
QString fontPathSetting();             // TrueType file of every text in the view
QString frameTitleSetting();           // the frame's caption, default "Vardel"

// The TrueType file used when the setting is empty: the first of a few
// common sans-serif fonts that exists.
QString defaultFontPath();

}  // namespace vardel
