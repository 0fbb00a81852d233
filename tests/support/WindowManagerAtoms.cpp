#include "support/WindowManagerAtoms.h"

#include <X11/Xlib.h>

#include <initializer_list>

WindowManagerAtoms::WindowManagerAtoms()
{
    auto* d = XOpenDisplay (nullptr);

    if (d == nullptr)
        return;

    // The close protocol, and the window state a window manager would keep: the framework reads
    // it back from dialogs as they open.
    for (const auto* name : {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_STATE", "_NET_WM_STATE"})
        XInternAtom (d, name, False);
    XSync (d, False);
    display = d;
}

WindowManagerAtoms::~WindowManagerAtoms()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}
