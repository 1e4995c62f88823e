#include "uilib/common/ui_language.h"

#include <wx/intl.h>
#include <wx/translation.h>

#include <dlfcn.h>

#include <clocale>
#include <cstdlib>

namespace
{
// GTK's stock item record (GtkStockItem).
struct VGtkStockItem
{
    const char* stockId;
    const char* label;
    unsigned modifier;
    unsigned keyval;
    const char* translationDomain;
};

// GTK's Russian texts call the cancel button "Отменить"; the program's
// dialogs and questions all say "Отмена", and wxWidgets hands a button of
// the cancel id labelled "Отмена" to GTK's stock item. The stock item is
// given the program's word. GTK is reached at run time: the program links
// the toolkit only through wxWidgets.
void UseProgramCancelLabel()
{
    using AddFn = void (*)(const VGtkStockItem*, unsigned);
    auto add = reinterpret_cast<AddFn>(dlsym(RTLD_DEFAULT, "gtk_stock_add"));
    if (!add)
        return;
    const VGtkStockItem cancel{"gtk-cancel", "_Отмена", 0, 0, nullptr};
    add(&cancel, 1);
}
} // namespace

VRussianTexts UseRussianTexts()
{
    VRussianTexts result;
    // GTK translates its texts through gettext, which reads the message
    // category when a text is looked up: setting it now is early enough for
    // every window that follows.
    for (const char* name : {"ru_RU.UTF-8", "ru_RU.utf8"})
        if (const char* set = std::setlocale(LC_MESSAGES, name))
        {
            result.messageLocale = set;
            break;
        }
    // GLib takes the language of its own texts (the kinds of files in the
    // file dialog) from the environment, where a language list comes first;
    // gettext also reads that list before the message locale. The C library
    // ignores the list under a C locale, so programs started from here
    // keep their own language.
    if (!result.messageLocale.empty())
        setenv("LANGUAGE", "ru_RU:ru", 1);
    UseProgramCancelLabel();

    // wxWidgets reads its catalogues itself, without the C library's locale.
    auto* translations = new wxTranslations;
    translations->SetLanguage(wxLANGUAGE_RUSSIAN);
    result.catalogue = translations->AddStdCatalog();
    wxTranslations::Set(translations);
    return result;
}
