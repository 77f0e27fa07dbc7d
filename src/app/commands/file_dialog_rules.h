#pragma once

#include <string>
#include <vector>

#include "app/command_host.h"

namespace vardel {

inline constexpr const char* kAllSupportedFilesText = "All supported files";

// The filters an open dialog shows: when a command reads files of two or
// more kinds, a first filter "All supported files" lists the patterns of
// every kind (filters matching every file, "*.*", take no part), and a
// filter that lists exactly those patterns is not repeated. Filters of one
// kind stay as they are.
std::vector<FileFilter> withAllSupportedFilter(const std::vector<FileFilter>& filters);

// The extension a save adds when the typed name has none: the first pattern
// of the chosen filter ("*.trk *.tck" gives "trk"), without the dot; empty
// for a filter that matches every file.
std::string filterExtension(const FileFilter& filter);

// The folder a file dialog starts in: that of the loaded data when it still
// exists, else the last folder a dialog was confirmed in when it still
// exists, else none (empty).
std::string dialogStartFolder(const std::string& loadedDataPath, const std::string& lastFolder);

}  // namespace vardel
