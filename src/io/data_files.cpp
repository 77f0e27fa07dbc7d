/*
 * Swaps a path's file extension, ignoring dots found in folder names.
 */
#include "io/data_files.h"

namespace vardel {

std::string replaceExtension(const std::string& path, const std::string& extension) {
    const size_t nameStart = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // With ".hhr", "dir.v/name" has its last '.' before the last '/', so it becomes
    // "dir.v/name.hhr".
    if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart))
        return path + extension;
    return path.substr(0, dot) + extension;
}

}  // namespace vardel
