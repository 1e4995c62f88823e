// The light or dark appearance of the program's windows.
//
// Windows keep the system's light colours unless the tuning value
// DEBUG_DARK_THEME (".debug") is not 0; then a palette follows the system's
// dark or light appearance, and every top-level window calls
// ApplyWindowTheme as the last step of its construction.
#pragma once

#include "calclib/options/debug_value.h"

#include <wx/colour.h>
#include <wx/window.h>

#include <cstdint>

// Dark appearance allowed (not 0); read once per process.
V_DECLARE_DEBUG_VALUE(DEBUG_DARK_THEME, double, 0.0, DEBUG_FILE_NAME);

// Ten colours chosen once for one window. Roles: 0 red text, 1 blue text,
// 2 grey text, 3 normal text, 4 accent text, 5 normal background,
// 6 alternate background, 7 neutral grey, 8 red background, 9 blue
// background. They are stored in the order 0-5, 8, 9, 6, 7: users that copy
// the palette by position rely on that order.
class VThemeColours
{
public:
    // The window's own foreground and background stand in for roles 3 and 5
    // in the light palette.
    explicit VThemeColours(const wxWindow* window);

    // The colour of a role; wxNullColour (invalid) for a role above 9.
    const wxColour& GetColour(uint32_t role) const;
    // The colour at a storage position (0 to 9).
    const wxColour& GetStored(size_t position) const { return colours[position]; }

private:
    wxColour colours[10];
};

bool IsDarkThemeEnabled();

// The theme step of a top-level window, once its controls exist: the dark
// title bar when the switch is on, then ApplyWindowColours.
void ApplyWindowTheme(wxWindow* window);

// With the switch on: the window's children first, then the window, get the
// plain background style, the normal background and the normal text colour
// of a palette built for each window. A colour the toolkit does not take is
// logged at level 4.
void ApplyWindowColours(wxWindow* window);

// The layer that darkens a top-level window's title bar (by default the
// platform's SetDarkTitleBar on the native handle). Replacing it returns the
// previous one; tests put a recorder there.
using VTitleBarLayer = void (*)(wxWindow* window);
VTitleBarLayer SetTitleBarLayer(VTitleBarLayer layer);
