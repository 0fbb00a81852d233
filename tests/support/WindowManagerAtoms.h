#pragma once

/**
    Makes the X server know the window manager's close protocol (the atoms WM_PROTOCOLS and
    WM_DELETE_WINDOW) for as long as an instance lives.

    The framework names that protocol on every real window it opens; an X server without a
    window manager knows the names only once a client has asked for them, and refuses the window
    otherwise. Tests that open real windows (dialogs) on a bare Xvfb hold one of these.
*/
class WindowManagerAtoms
{
public:
    WindowManagerAtoms();
    ~WindowManagerAtoms();

    /** True when a display could be opened and the atoms exist on it. */
    bool exist() const noexcept { return display != nullptr; }

private:
    void* display = nullptr;
};
