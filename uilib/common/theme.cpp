/*
 * Colours windows for a dark desktop and darkens their title bars, both only while the debug
 * switch is on. ApplyWindowTheme passes a top-level window to the replaceable title bar layer and
 * then to ApplyWindowColours, which walks down the child windows and paints with a palette built
 * for each window. The layer is a single process-wide pointer without a lock, so it should be
 * replaced on the thread that opens windows.
 */
#include "uilib/common/theme.h"

#include "baselib/log.h"
#include "baselib/platform/window.h"

#include <wx/settings.h>

namespace
{
void DarkenTitleBarOfHandle(wxWindow* window)
{
    SetDarkTitleBar(window->GetHandle());
}

VTitleBarLayer theTitleBarLayer = &DarkenTitleBarOfHandle;

// Asked afresh for each colour that has a dark variant.
bool ThemeWantsDark()
{
    return IsDarkThemeEnabled() && wxSystemSettings::GetAppearance().IsDark();
}

wxColour ThemePick(const wxColour& light, const wxColour& dark)
{
    return ThemeWantsDark() ? dark : light;
}

// Storage position of each role.
constexpr size_t kThemeStoragePosition[10] = {0, 1, 2, 3, 4, 5, 8, 9, 6, 7};
} // namespace

VThemeColours::VThemeColours(const wxWindow* window)
{
    // Without a window, the system's text and window colours take the place of the window's own.
    const wxColour foreground =
        window ? window->GetForegroundColour() : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    const wxColour background =
        window ? window->GetBackgroundColour() : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    colours[0] = wxColour(192, 0, 0);
    colours[1] = wxColour(0, 0, 255);
    colours[2] = wxColour(128, 128, 128);
    colours[3] = ThemePick(foreground, wxColour("white"));
    colours[4] = ThemePick(wxColour("navy"), wxColour("light blue"));
    colours[5] = ThemePick(background, wxColour("dark grey"));
    colours[6] = ThemePick(wxColour(255, 192, 192), wxColour(92, 0, 0));
    colours[7] = ThemePick(wxColour(192, 192, 255), wxColour(0, 0, 92));
    colours[8] = ThemePick(wxColour("light grey"), wxColour("dim grey"));
    colours[9] = wxColour("grey");
}

const wxColour& VThemeColours::GetColour(uint32_t role) const
{
    if (role >= 10)
        return wxNullColour;
    // Role 6 reads position 8, the light or dim grey, while role 8 reads position 6, the red
    // background.
    return colours[kThemeStoragePosition[role]];
}

bool IsDarkThemeEnabled()
{
    return DEBUG_DARK_THEME::Instance().value != 0;
}

VTitleBarLayer SetTitleBarLayer(VTitleBarLayer layer)
{
    VTitleBarLayer previous = theTitleBarLayer;
    // Null brings back the default layer, so ApplyWindowTheme can call the pointer without a
    // check.
    theTitleBarLayer = layer ? layer : &DarkenTitleBarOfHandle;
    return previous;
}

void ApplyWindowTheme(wxWindow* window)
{
    if (!window)
        return;
    if (IsDarkThemeEnabled())
        theTitleBarLayer(window);
    ApplyWindowColours(window);
}

void ApplyWindowColours(wxWindow* window)
{
    if (!window || !IsDarkThemeEnabled())
        return;
    // Under a light system appearance roles 3 and 5 are the window's own colours, so painting with
    // them keeps its look.
    const VThemeColours palette(window);
    for (wxWindow* child : window->GetChildren())
        ApplyWindowColours(child);
    window->SetBackgroundStyle(wxBG_STYLE_COLOUR);
    if (!window->SetBackgroundColour(palette.GetColour(5)))
        VLogMessage(4) << L"Не удалось установить цвет фона [" << window->GetName().ToStdWstring()
                       << L"]";
    if (!window->SetForegroundColour(palette.GetColour(3)))
        VLogMessage(4) << L"Не удалось установить цвет текста [" << window->GetName().ToStdWstring()
                       << L"]";
}
