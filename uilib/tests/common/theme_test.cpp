/*
 * Checks the palette and the recolouring of a window tree for three combinations of the dark
 * switch and the system theme. The Theme test prepares a profile folder and environment variables
 * for each combination, then starts this program again to run the disabled ThemeChild test by
 * name. The child builds a frame, a panel and a text whose classes record every background change,
 * so the order of recolouring can be compared. A substitute title bar layer counts its calls.
 */
#include "uilib/common/theme.h"

#include "baselib/tests/log_capture.h"
#include "calclib/tests/test_profile.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> themeRecolourOrder;
int themeTitleBarCalls = 0;

void CountTitleBar(wxWindow*)
{
    ++themeTitleBarCalls;
}

// A window that records when it is given a background colour.
template <class Base> class VRecordingWindow : public Base
{
public:
    // Forwards any arguments to the base constructor. Colours set while the base is being
    // constructed are not recorded, since virtual calls there do not reach this class yet.
    template <class... A> VRecordingWindow(A&&... a) : Base(std::forward<A>(a)...) {}
    bool SetBackgroundColour(const wxColour& c) override
    {
        // The base depends on the template parameter, so GetName is found only through this->.
        themeRecolourOrder.push_back(this->GetName().ToStdString());
        return Base::SetBackgroundColour(c);
    }
};

bool SameColour(const wxColour& a, const wxColour& b)
{
    // An invalid colour equals nothing, not even another invalid one, so two failed lookups cannot
    // pass as a match. Alpha is compared too.
    return a.IsOk() && b.IsOk() && a.GetRGBA() == b.GetRGBA();
}
} // namespace

// One case per process: the switch is read once and GTK takes its theme at
// start. THEME_CASE says which: "off-dark", "on-dark" or "on-light".
TEST(ThemeChild, DISABLED_Case)
{
    // A std::string must not be built from null. Without the variable the mode is empty and the
    // test expects the same as for "on-dark".
    const std::string mode = std::getenv("THEME_CASE") ? std::getenv("THEME_CASE") : "";
    const bool switchOn = mode != "off-dark";
    const bool systemDark = mode != "on-light";
    ASSERT_EQ(wxSystemSettings::GetAppearance().IsDark(), systemDark) << "GTK theme not taken";
    ASSERT_EQ(IsDarkThemeEnabled(), switchOn);
    EXPECT_EQ(DEBUG_DARK_THEME::Instance().key, "DEBUG_DARK_THEME");

    auto* frame = new VRecordingWindow<wxFrame>(nullptr, wxID_ANY, "theme", wxDefaultPosition,
                                                wxSize(320, 200), wxDEFAULT_FRAME_STYLE, "frame");
    auto* panel = new VRecordingWindow<wxPanel>(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                wxTAB_TRAVERSAL, "panel");
    auto* inner = new VRecordingWindow<wxStaticText>(panel, wxID_ANY, L"Текст окна",
                                                     wxPoint(20, 20), wxSize(160, 40), 0, "inner");
    frame->Show();
    // Read before any recolouring: these are the expected light values of roles 3 and 5, and the
    // unchanged state to compare with when the switch is off.
    const wxColour frameForeground = frame->GetForegroundColour();
    const wxColour frameBackground = frame->GetBackgroundColour();
    const wxColour innerBackground = inner->GetBackgroundColour();

    // The palette: light values unless both switch and system say dark.
    const VThemeColours palette(frame);
    // True only for "on-dark"; one condition alone keeps the light palette.
    const bool dark = switchOn && systemDark;
    struct Expect
    {
        uint32_t role;
        wxColour light, dark;
    } expected[] = {
        {0, wxColour(192, 0, 0), wxColour(192, 0, 0)},
        {1, wxColour(0, 0, 255), wxColour(0, 0, 255)},
        {2, wxColour(128, 128, 128), wxColour(128, 128, 128)},
        {3, frameForeground, wxColour("white")},
        {4, wxColour("navy"), wxColour("light blue")},
        {5, frameBackground, wxColour("dark grey")},
        {6, wxColour("light grey"), wxColour("dim grey")},
        {7, wxColour("grey"), wxColour("grey")},
        {8, wxColour(255, 192, 192), wxColour(92, 0, 0)},
        {9, wxColour(192, 192, 255), wxColour(0, 0, 92)},
    };
    for (const Expect& e : expected)
        EXPECT_TRUE(SameColour(palette.GetColour(e.role), dark ? e.dark : e.light))
            << "role " << e.role << " " << palette.GetColour(e.role).GetAsString().ToStdString();
    // A role number is not the storage index: roles 6 and 8 are stored at 8 and 6. Comparing
    // addresses proves that it is the same entry and not just an equal colour.
    EXPECT_EQ(&palette.GetColour(6), &palette.GetStored(8)) << "role 6 is the ninth stored";
    EXPECT_EQ(&palette.GetColour(8), &palette.GetStored(6));
    // A role past the last one gives an invalid colour, not an error.
    EXPECT_FALSE(palette.GetColour(10).IsOk());

    const VTitleBarLayer previous = SetTitleBarLayer(&CountTitleBar);
    // Drops what was recorded while the windows were built and shown, so the list holds only the
    // work of ApplyWindowTheme.
    themeRecolourOrder.clear();
    VLogCapture log(VLogCapture::EveryLevel{});
    ApplyWindowTheme(frame);
    SetTitleBarLayer(previous);

    // One call for the whole tree, not one for each of the three windows.
    EXPECT_EQ(themeTitleBarCalls, switchOn ? 1 : 0);
    if (!switchOn)
    {
        // With the switch off nothing may be touched or logged, although the system theme is dark
        // in this case.
        EXPECT_TRUE(themeRecolourOrder.empty());
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_TRUE(SameColour(inner->GetBackgroundColour(), innerBackground));
        EXPECT_FALSE(inner->UseBgCol());
    }
    else
    {
        // Children come before their parents, and the frame is last. The order is the same for
        // "on-light", where the windows are recoloured as well.
        EXPECT_EQ(themeRecolourOrder, (std::vector<std::string>{"inner", "panel", "frame"}));
        if (dark)
            for (wxWindow* w : {static_cast<wxWindow*>(frame), static_cast<wxWindow*>(panel),
                                static_cast<wxWindow*>(inner)})
            {
                EXPECT_TRUE(SameColour(w->GetBackgroundColour(), wxColour("dark grey")));
                EXPECT_TRUE(SameColour(w->GetForegroundColour(), wxColour("white")));
                EXPECT_EQ(w->GetBackgroundStyle(), wxBG_STYLE_COLOUR);
            }
        // Setting the colour a window already has counts as not set.
        log = VLogCapture(VLogCapture::EveryLevel{});
        ApplyWindowColours(inner);
        EXPECT_EQ(log.At(4), (std::vector<std::wstring>{L"Не удалось установить цвет фона [inner]",
                                                        L"Не удалось установить цвет текста [inner]"}));
    }
    if (dark)
        uitest::KeepPicture(uitest::CaptureDrawn(frame), "theme_dark");
    frame->Destroy();
    // Stays the last statement, so a failed ASSERT above returns without leaving the mark. The
    // exit code alone is not enough, as GoogleTest also returns 0 when a filter matches no test.
    testprofile::MarkChildRan();
}

TEST(Theme, SwitchAndSystemAppearance)
{
    // The two files write the switch with and without spaces around the equals sign, and both must
    // turn it on. No file at all means off.
    struct Case
    {
        const char* mode;
        const char* gtkTheme;
        const char* debug; // the ".debug" file, none when null
    } cases[] = {
        {"off-dark", "Adwaita:dark", nullptr},
        {"on-dark", "Adwaita:dark", "DEBUG_DARK_THEME=1\n"},
        {"on-light", "Adwaita", "DEBUG_DARK_THEME = 1\n"},
    };
    for (const Case& c : cases)
    {
        // A new profile for each case keeps the switch file of one case out of the next.
        const auto profile = testprofile::MakeTempFolder("theme");
        if (c.debug)
            testprofile::WriteFile(profile / "Kolvet3" / "config" / ".debug", c.debug);
        // Set before the start because the child inherits the environment, and removed afterwards
        // so that later tests do not see the values.
        setenv("THEME_CASE", c.mode, 1);
        setenv("GTK_THEME", c.gtkTheme, 1);
        EXPECT_EQ(testprofile::RunChildTest("ThemeChild.DISABLED_Case", profile), 0) << c.mode;
        unsetenv("THEME_CASE");
        unsetenv("GTK_THEME");
        std::filesystem::remove_all(profile);
    }
}
