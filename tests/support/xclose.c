/*
    Stands in for a window manager in the end-to-end tests.

    xclose atoms        creates the WM_PROTOCOLS and WM_DELETE_WINDOW atoms, so that a JUCE window
                        that starts later announces that it understands a close request.
    xclose close WINDOW sends the close request a window manager sends when the user clicks the
                        title bar's close button.
*/
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main (int argc, char** argv)
{
    if (argc < 2 || (strcmp (argv[1], "atoms") != 0 && strcmp (argv[1], "close") != 0)
        || (strcmp (argv[1], "close") == 0 && argc < 3))
    {
        fprintf (stderr, "usage: %s atoms | close WINDOW-ID\n", argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay (NULL);

    if (display == NULL)
    {
        fprintf (stderr, "%s: cannot open display\n", argv[0]);
        return 1;
    }

    Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);

    if (strcmp (argv[1], "close") == 0)
    {
        XEvent event;
        memset (&event, 0, sizeof (event));
        event.xclient.type = ClientMessage;
        event.xclient.window = (Window) strtoul (argv[2], NULL, 0);
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) deleteWindow;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    }

    XSync (display, False);
    XCloseDisplay (display);
    return 0;
}
