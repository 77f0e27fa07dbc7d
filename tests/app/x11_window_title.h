#pragma once

#include <optional>
#include <string>

namespace vardel::test {

// The title the X server holds for a window (_NET_WM_NAME), as the window
// manager shows it; nothing when no display can be opened. Kept apart from
// the Qt headers, which Xlib's macros break.
std::optional<std::string> x11WindowTitle(unsigned long window);

}  // namespace vardel::test
