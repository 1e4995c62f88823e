// Pop-up menus of the shell tests: the toolkit's PopupMenu runs a loop of
// its own until the menu is closed, so the answer comes from inside it.
#include "shell_test_kit.h"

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
} // namespace

VPopupScript::VPopupScript(wxWindow* window, wxMenu& menu, std::deque<int> commands)
    : window(window), menu(menu), commands(std::move(commands))
{
    // GTK lets its grab of a menu that has just closed go a moment later; a
    // menu opened before that does not show.
    uitest::PumpUntil([] { return false; }, std::chrono::milliseconds(300));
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
