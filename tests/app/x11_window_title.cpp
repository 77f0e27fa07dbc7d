#include "x11_window_title.h"

#include <X11/Xlib.h>

namespace vardel::test {

std::optional<std::string> x11WindowTitle(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, static_cast<Window>(window), name, 0, 1024, False, utf8, &type, &format,
                           &count, &after, &data) == Success &&
        data)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    XCloseDisplay(display);
    return title;
}

}  // namespace vardel::test
