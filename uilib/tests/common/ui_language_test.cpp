#include "uilib/common/ui_language.h"

#include "uilib/common/functions.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <glib.h>
#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/stockitem.h>
#include <wx/timer.h>
#include <wx/translation.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
// GTK reached at run time, as the program itself does: the tests link the
// toolkit only through wxWidgets.
struct VGtkButtonLabels
{
    using TypeFn = size_t (*)();
    using IsAFn = int (*)(void*, size_t);
    using ListFn = GList* (*)();
    using VisibleFn = int (*)(void*);
    using ForallFn = void (*)(void*, void (*)(void*, void*), void*);
    using LabelFn = const char* (*)(void*);
    using ResponseFn = void (*)(void*, int);

    template <typename F> static F Find(const char* name)
    {
        return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
    }

    IsAFn isA = Find<IsAFn>("g_type_check_instance_is_a");
    TypeFn buttonType = Find<TypeFn>("gtk_button_get_type");
    TypeFn labelType = Find<TypeFn>("gtk_label_get_type");
    TypeFn containerType = Find<TypeFn>("gtk_container_get_type");
    TypeFn dialogType = Find<TypeFn>("gtk_dialog_get_type");
    ListFn toplevels = Find<ListFn>("gtk_window_list_toplevels");
    VisibleFn visible = Find<VisibleFn>("gtk_widget_get_visible");
    ForallFn forall = Find<ForallFn>("gtk_container_forall");
    LabelFn labelText = Find<LabelFn>("gtk_label_get_text");
    ResponseFn respond = Find<ResponseFn>("gtk_dialog_response");

    bool Ready() const
    {
        return isA && buttonType && labelType && containerType && dialogType && toplevels &&
               visible && forall && labelText && respond;
    }

    struct Walk
    {
        const VGtkButtonLabels* gtk;
        std::vector<std::string>* labels;
        bool inButton;
    };

    // The label texts inside buttons, below the widget (internal children
    // too: a dialog's buttons are).
    void Collect(void* widget, bool inButton, std::vector<std::string>& labels) const
    {
        inButton = inButton || isA(widget, buttonType());
        if (inButton && isA(widget, labelType()) && visible(widget))
            labels.emplace_back(labelText(widget));
        if (!isA(widget, containerType()))
            return;
        Walk walk{this, &labels, inButton};
        forall(
            widget,
            [](void* child, void* data)
            {
                auto* w = static_cast<Walk*>(data);
                w->gtk->Collect(child, w->inButton, *w->labels);
            },
            &walk);
    }

    // The first shown dialog of GTK's own (message box, file chooser):
    // null while there is none.
    void* ShownDialog() const
    {
        void* found = nullptr;
        GList* list = toplevels();
        for (GList* item = list; item && !found; item = item->next)
            if (isA(item->data, dialogType()) && visible(item->data))
                found = item->data;
        g_list_free(list);
        return found;
    }
};

// Runs show(), which opens a modal GTK dialog, and answers the button labels
// of that dialog; the dialog is cancelled once they are read.
std::vector<std::string> LabelsOfModal(const std::function<void()>& show)
{
    static const VGtkButtonLabels gtk;
    EXPECT_TRUE(gtk.Ready());
    std::vector<std::string> labels;
    if (!gtk.Ready())
        return labels;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER,
              [&](wxTimerEvent&)
              {
                  void* dialog = gtk.ShownDialog();
                  if (!dialog)
                      return;
                  poll.Stop();
                  gtk.Collect(dialog, false, labels);
                  gtk.respond(dialog, -6); // GTK_RESPONSE_CANCEL
              });
    poll.Start(20);
    show();
    poll.Stop();
    return labels;
}

bool Contains(const std::vector<std::string>& labels, const std::string& label)
{
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// The process as the program finds it at start: the message locale of the
// environment and no translations; put back afterwards, so that the other
// tests of this program see the toolkit as before.
class UiLanguage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* messages = std::setlocale(LC_MESSAGES, nullptr);
        savedMessages = messages ? messages : "C";
        std::setlocale(LC_MESSAGES, "");
        const char* language = std::getenv("LANGUAGE");
        hadLanguage = language != nullptr;
        savedLanguage = language ? language : "";
    }
    void TearDown() override
    {
        wxTranslations::Set(nullptr);
        std::setlocale(LC_MESSAGES, savedMessages.c_str());
        if (hadLanguage)
            setenv("LANGUAGE", savedLanguage.c_str(), 1);
        else
            unsetenv("LANGUAGE");
    }

    std::string savedMessages;
    bool hadLanguage = false;
    std::string savedLanguage;
};
} // namespace

// Under LANG=C.UTF-8 the stock buttons of every message box and of the file
// dialog read Yes/No/Cancel/Open, the filter "Files (*.INM)".
TEST_F(UiLanguage, StockButtonsAndDialogsSpeakRussianUnderTheCLocale)
{
    const VRussianTexts russian = UseRussianTexts();
    ASSERT_TRUE(russian.catalogue) << "the toolkit's Russian catalogue is not installed";
    ASSERT_FALSE(russian.messageLocale.empty()) << "no ru_RU.UTF-8 locale";

    const std::vector<std::string> box = LabelsOfModal(
        []
        {
            wxMessageDialog dialog(nullptr, L"Сохранить поездку?", L"Вопрос",
                                   wxYES_NO | wxCANCEL);
            dialog.ShowModal();
        });
    EXPECT_TRUE(Contains(box, "Да") && Contains(box, "Нет") && Contains(box, "Отмена"))
        << testing::PrintToString(box);
    for (const char* english : {"Yes", "No", "Cancel"})
        EXPECT_FALSE(Contains(box, english)) << english;

    const std::vector<std::string> ok = LabelsOfModal(
        []
        {
            wxMessageDialog dialog(nullptr, L"Готово", L"Сообщение", wxOK);
            dialog.ShowModal();
        });
    EXPECT_TRUE(Contains(ok, "ОК") || Contains(ok, "OK")) << testing::PrintToString(ok);

    const std::vector<std::string> file = LabelsOfModal(
        []
        {
            wxFileDialog dialog(nullptr, L"Выберите файл INM", wxEmptyString, wxEmptyString,
                                L"*.INM", wxFD_OPEN);
            dialog.ShowModal();
        });
    EXPECT_TRUE(Contains(file, "Открыть") && Contains(file, "Отмена"))
        << testing::PrintToString(file);
    for (const char* english : {"Open", "Cancel", "Other Locations", "Recent"})
        EXPECT_FALSE(Contains(file, english)) << english;

    // The program's own cancel buttons keep their word: a button of the
    // cancel id labelled "Отмена" is handed to GTK's stock item, whose
    // Russian text was "Отменить".
    {
        static const VGtkButtonLabels gtk;
        wxDialog dialog(nullptr, wxID_ANY, L"Диалог");
        auto* cancel = new wxButton(&dialog, wxID_CANCEL, L"Отмена");
        std::vector<std::string> labels;
        gtk.Collect(cancel->GetHandle(), false, labels);
        EXPECT_EQ(labels, std::vector<std::string>{"Отмена"});
    }

    // What wxWidgets writes itself: the name of a bare filter, stock labels.
    wxArrayString descriptions, filters;
    ASSERT_EQ(wxParseCommonDialogsFilter(L"*.INM", descriptions, filters), 1);
    EXPECT_EQ(descriptions[0], L"Файлы (*.INM)");
    EXPECT_EQ(wxGetStockLabel(wxID_CANCEL, wxSTOCK_NOFLAGS), L"Отмена");

    // Numbers stay in the C locale.
    char number[16];
    std::snprintf(number, sizeof number, "%.1f", 1520.5);
    EXPECT_STREQ(number, "1520.5");
    EXPECT_EQ(wxString::Format(L"%.1f", 1520.5), L"1520.5");
}

TEST(AboutText, CompilerDateReadsAsDayMonthYear)
{
    struct Case
    {
        const char* date;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"Dec 14 2026", L"14.12.2026"},
        {"Jan  5 2027", L"05.01.2027"},
        {"Sep 30 2026", L"30.09.2026"},
        {"??? ?? ????", L"??? ?? ????"},
        {"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompilerDateToRussian(c.date), c.text) << c.date;
}
