// Pop-up menus of the shell tests: the toolkit's PopupMenu runs a loop of
// its own until the menu is closed, so the answer comes from inside it.
#include "shell_test_kit.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace shelltest
{
namespace
{
// Closes a shown GTK menu as a click beside it does; looked up at run time,
// since the tests link the toolkit only through wxWidgets.
void PopDown(wxMenu& menu)
{
    using PopDownFn = void (*)(void*);
    static auto popDown = reinterpret_cast<PopDownFn>(dlsym(RTLD_DEFAULT, "gtk_menu_popdown"));
    if (popDown && menu.m_menu)
        popDown(menu.m_menu);
}

// Whether a grab is still held on the display's pointer or keyboard, as
// GDK knows it: a grab that was let go stays until the X server has
// confirmed the release.
bool DeviceGrabbed()
{
    using DisplayFn = void* (*)();
    using SeatFn = void* (*)(void*);
    using GrabbedFn = int (*)(void*, void*);
    static auto display = reinterpret_cast<DisplayFn>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    static auto seat = reinterpret_cast<SeatFn>(dlsym(RTLD_DEFAULT, "gdk_display_get_default_seat"));
    static auto pointer = reinterpret_cast<SeatFn>(dlsym(RTLD_DEFAULT, "gdk_seat_get_pointer"));
    static auto keyboard = reinterpret_cast<SeatFn>(dlsym(RTLD_DEFAULT, "gdk_seat_get_keyboard"));
    static auto grabbed =
        reinterpret_cast<GrabbedFn>(dlsym(RTLD_DEFAULT, "gdk_display_device_is_grabbed"));
    if (!display || !seat || !pointer || !keyboard || !grabbed)
        return false;
    void* d = display();
    void* s = d ? seat(d) : nullptr;
    if (!s)
        return false;
    for (void* device : {pointer(s), keyboard(s)})
        if (device && grabbed(d, device))
            return true;
    return false;
}
} // namespace

VPopupScript::VPopupScript(wxWindow* window, wxMenu& menu, std::deque<int> commands)
    : window(window), menu(menu), commands(std::move(commands))
{
    // GTK lets the grab of a menu that has just closed go a moment later; a
    // menu opened before that does not show. The release itself is waited
    // for: a fixed wait guessed how long a loaded machine takes for it.
    EXPECT_TRUE(uitest::PumpUntil([] { return !DeviceGrabbed(); }))
        << "the grab of the last menu is still held";
    window->Bind(wxEVT_MENU_OPEN, &VPopupScript::OnOpen, this);
}

VPopupScript::~VPopupScript()
{
    window->Unbind(wxEVT_MENU_OPEN, &VPopupScript::OnOpen, this);
}

void VPopupScript::OnOpen(wxMenuEvent& event)
{
    event.Skip();
    if (event.GetMenu() != &menu)
        return;
    ++opened;
    const int command = commands.empty() ? 0 : commands.front();
    if (!commands.empty())
        commands.pop_front();
    // After the map handler: the command as a click on the item sends it,
    // then the menu goes.
    window->CallAfter(
        [this, command]
        {
            if (command)
                menu.SendEvent(command);
            PopDown(menu);
        });
}
} // namespace shelltest
