// What the desktop offers top-level windows beyond the toolkit.
#pragma once

// Asks the desktop for a dark title bar on the top-level window behind the
// native handle. On X11 and Wayland the window manager draws the title bar
// from its own theme and takes no such request, so this does nothing there.
void SetDarkTitleBar(void* nativeWindow);
