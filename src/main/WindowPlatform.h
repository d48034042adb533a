#pragma once

// The Qt platform the window asks for, from the environment, or nothing to
// leave Qt's own choice: the one already named in QT_QPA_PLATFORM; X11
// (XWayland too) wherever an X server is reachable, since only there can a
// window be centred, come back where it was and stay on top; Wayland itself
// only where there is no X server but a Wayland one.
const char* windowPlatform(const char* named, const char* display, const char* waylandDisplay);
