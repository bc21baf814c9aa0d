// A host installs its own X error handler; a test process only has Xlib's default one, which ends
// the process at the first error. On a bare virtual display (no window manager) JUCE's desktop
// windows, such as an alert, read and set properties whose window-manager atoms do not exist there
// (BadAtom), so the window tests ignore X errors instead of dying from them, as plug-ins do inside
// a host.

#include <X11/Xlib.h>

namespace
{
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

const auto previousHandler = XSetErrorHandler(ignoreXError);
} // namespace
