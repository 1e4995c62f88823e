/*
 * Edits graph descriptions through the setup dialog and compares the description it holds, and the
 * file it saves, with what was entered. Most tests use a fixture that writes a sample file, opens
 * the dialog on it and offers helpers which set a control and then send the matching event, since
 * setting alone often reports nothing. A tree item is selected first, because the controls work on
 * the description, area or graph that is current. Edits go into the dialog's description at once,
 * while the file changes when OK is accepted.
 */
#include "uilib/graphs/graph_setup_dialog.h"

#include "baselib/tests/temp_folder.h"
#include "grlib/graph_description.h"
#include "uilib/graphs/graph_element_kinds.h"
#include "uilib/graphs/graph_sources.h"
#include "uilib/graphs/graphics_tree.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>


#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace
{
namespace fs = std::filesystem;
using Dlg = VGraphSetupDialog;

// Returns the file byte for byte, without any translation of line ends, so that equality means the
// file was not touched. A file that cannot be opened gives an empty string.
std::string SetupFileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Two areas; the first has a listed source with three colours, a typed
// source with twelve colours and a kind outside the table.
VGraphDescription SetupSample()
{
    VGraphDescription d;
    d.name = L"Образец";
    d.group = L"G";
    d.filter = L"rt";
    // The margin has a fraction on purpose: the spin control shows whole numbers, so 15.7 reveals
    // whether merely showing the value writes it back.
    d.left_margin = 15.7;
    VAreaDescription top;
    top.name = L"Верх";
    top.rel_pos = 0;
    top.rel_size = 50;
    // The lower limit is automatic and the upper one a number, so one area covers both states of
    // the limit boxes.
    top.axes.min_y = L"auto";
    top.axes.max_y = L"20";
    VStaticGraphDescription listed(L"Зазор");
    listed.data_type = L"PARAMETER(PPR_ZAZOR_LEFT)";
    listed.SetColor(L"0x112233ff;0x445566aa;0x778899cc");
    // Three decimals, while the dialog shows two: 0.127 becomes 0.13 as soon as the graph is
    // shown.
    listed.width = 0.127;
    // All four low bits are set, so the test of the clip box can tell which bits it clears and
    // which it leaves.
    listed.clip = 15;
    top.axes.graphs.push_back(listed);
    VStaticGraphDescription typed(L"Своё");
    typed.data_type = L"MY_EXPRESSION(1)";
    typed.type = L"NO_SUCH_KIND";
    std::wstring twelve;
    // The counter is written in decimal digits into the hexadecimal text. Entry 3 reads 0x000003ff
    // and entry 10 reads 0x000010ff, so each colour shows its place in the list.
    for (int i = 1; i <= 12; ++i)
        twelve += (i > 1 ? L";" : L"") + std::wstring(L"0x0000") + (i < 10 ? L"0" : L"") +
                  std::to_wstring(i) + L"ff";
    typed.SetColor(twelve);
    top.axes.graphs.push_back(typed);
    d.areas.push_back(top);
    VAreaDescription bottom;
    bottom.name = L"Низ";
    // 50 + 50 fills the drawing exactly to its end, the largest sum that saving accepts for the
    // last area.
    bottom.rel_pos = 50;
    bottom.rel_size = 50;
    bottom.axes.scale_method = L"Масштаб";
    d.areas.push_back(bottom);
    return d;
}

// A dialog over a description file in a temporary folder, shown.
struct SetupFixture
{
    // Declared before file, whose initial value is made from this folder; members are initialised
    // in the order in which they are declared.
    TempFolder data;
    fs::path file = data.path / "sample.xml";
    Dlg* dialog = nullptr;

    explicit SetupFixture(const VGraphDescription& d = SetupSample())
    {
        // The file has to be on the disk before the dialog is built, because the constructor reads
        // it.
        WriteGraphDescription(d, file.wstring());
        dialog = new Dlg(nullptr, data.Wide(), file.wstring(), L"rt");
        dialog->Show();
        // The pages are filled with the first show, so pending events are handled before a test
        // looks for a control.
        uitest::Pump();
    }
    ~SetupFixture()
    {
        // Destroy may put off the deletion until events are handled. The pump lets it finish here,
        // while the temporary folder still exists, since members are destroyed after this body.
        dialog->Destroy();
        uitest::Pump();
    }

    // Finds a control by its id and checks its class. A missing control or one of another class
    // fails the test with the id in the message, and the result is null.
    template <typename T>
    T* Get(int id) const
    {
        auto* w = dynamic_cast<T*>(dialog->FindWindow(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // Selects the tree item: "" the root, "Верх" an area, "Верх/Зазор" a graph.
    void Select(const std::wstring& path) const
    {
        VGraphicsTree* tree = dialog->GetGraphTree();
        wxTreeItemId item = tree->GetRootItem();
        size_t start = 0;
        // Each round goes one level down. For "Верх/Зазор" the first round takes "Верх" and moves
        // start to 5; the second finds no further slash, takes "Зазор" and sets start to the size,
        // which ends the loop. An empty path skips the loop and leaves the root.
        while (start < path.size())
        {
            const size_t end = path.find(L'/', start);
            const std::wstring part = path.substr(start, end == std::wstring::npos ? end : end - start);
            wxTreeItemIdValue cookie;
            wxTreeItemId c = tree->GetFirstChild(item, cookie);
            // Among siblings with the same text the first one wins, so the names in a sample
            // should differ within a level.
            while (c.IsOk() && tree->GetItemText(c) != part)
                c = tree->GetNextChild(item, cookie);
            // An ASSERT leaves the function it stands in and so needs a void function, which is
            // why Select returns nothing. After a failure here the selection in the tree stays as
            // it was.
            ASSERT_TRUE(c.IsOk()) << wxString(part);
            item = c;
            start = end == std::wstring::npos ? path.size() : end + 1;
        }
        tree->SelectItem(item);
    }
    // A control event as the toolkit sends it after the operator's change.
    void Send(int id, wxEventType type) const
    {
        wxWindow* w = dialog->FindWindow(id);
        ASSERT_NE(w, nullptr) << id;
        wxCommandEvent e(type, id);
        e.SetEventObject(w);
        // A checkbox event carries the new state as its number, so it is copied from the box; for
        // other controls the number is left at its default.
        if (auto* check = dynamic_cast<wxCheckBox*>(w))
            e.SetInt(check->GetValue());
        w->ProcessWindowEvent(e);
    }
    // Moves the slider and reports the end of the movement. The value is put in both places, in
    // the control and in the event.
    void Scroll(wxSlider* slider, int value) const
    {
        slider->SetValue(value);
        wxScrollEvent e(wxEVT_SCROLL_CHANGED, slider->GetId(), value);
        e.SetEventObject(slider);
        slider->ProcessWindowEvent(e);
    }
    // Sets the box first and sends the event second, because Send takes the state from the box.
    void Tick(int id, bool value) const
    {
        Get<wxCheckBox>(id)->SetValue(value);
        Send(id, wxEVT_CHECKBOX);
    }
    // The change is reported as a text event under the spin control's id, so this helper reaches
    // the handler bound to that event.
    void Spin(int id, int value) const
    {
        Get<wxSpinCtrl>(id)->SetValue(value);
        Send(id, wxEVT_TEXT);
    }
    void Radio(int id) const
    {
        Get<wxRadioButton>(id)->SetValue(true);
        Send(id, wxEVT_RADIOBUTTON);
    }
    // Picks an entry by its exact text, with upper and lower case respected, and reports it as a
    // choice from the list. This differs from putting text into the box with SetValue, which one
    // test below uses to stand for typing.
    void Choose(int id, const wxString& text) const
    {
        auto* combo = Get<wxComboBox>(id);
        combo->SetSelection(combo->FindString(text, true));
        Send(id, wxEVT_COMBOBOX);
    }
    // Gives the dialog's own description by reference and not a copy, so each call sees the edits
    // made so far. Axes and Graph go through it and use at, so a wrong index throws and does not
    // read beyond the list.
    const VGraphDescription& D() const { return dialog->GetDescription(); }
    const VAxesDescription& Axes(size_t area = 0) const { return D().areas.at(area).axes; }
    const VStaticGraphDescription& Graph(size_t g) const { return D().areas.at(0).axes.graphs.at(g); }
    std::wstring PageTitles() const
    {
        wxAuiNotebook* nb = dialog->GetNotebook();
        std::wstring titles;
        for (size_t i = 0; i < nb->GetPageCount(); ++i)
            titles += (i ? L"|" : L"") + nb->GetPageText(i).ToStdWstring();
        return titles;
    }
    wxWindow* Page(size_t i) const { return dialog->GetNotebook()->GetPage(i); }
};

// The colour is rebuilt from red, green and blue alone, so an opacity in the picker's colour
// cannot alter the text. The result has the form #RRGGBB.
std::string PickerText(const wxColourPickerCtrl* picker)
{
    const wxColour c = picker->GetColour();
    return wxColour(c.Red(), c.Green(), c.Blue()).GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
}
} // namespace

TEST(GraphSetupDialog, NewDescriptionHasTheDefaultsAndPagesComeWithTheFirstShow)
{
    TempFolder data;
    // An empty file path asks for a new description. The last argument becomes its filter, as the
    // expected value below shows.
    auto* dialog = new Dlg(nullptr, data.Wide(), wxString(), L"ctx");
    VGraphDescription expected;
    expected.name = L"График";
    expected.filter = L"ctx";
    EXPECT_EQ(dialog->GetDescription(), expected);
    EXPECT_EQ(dialog->GetTitle(), L"Свойства графика");
    VGraphicsTree* tree = dialog->GetGraphTree();
    EXPECT_EQ(tree->GetCount(), 1u);
    // Before the first Show the notebook has no pages at all, while the tree already holds its
    // root item.
    EXPECT_EQ(dialog->GetNotebook()->GetPageCount(), 0u);

    dialog->Show();
    uitest::Pump();
    ASSERT_EQ(dialog->GetNotebook()->GetPageCount(), 2u);
    EXPECT_EQ(dialog->GetNotebook()->GetPageText(0), L"Основные настройки");
    EXPECT_EQ(dialog->GetNotebook()->GetPageText(1), L"Дополнительные настройки");
    // At the level of the whole description the second tab is an empty page, kept so that the tabs
    // are the same two at this level as for an area.
    EXPECT_TRUE(dialog->GetNotebook()->GetPage(1)->GetChildren().empty());
    EXPECT_EQ(dialog->GetNameText()->GetValue(), L"График");
    EXPECT_EQ(dynamic_cast<wxSpinCtrl*>(dialog->FindWindow(Dlg::ID_LEFT_MARGIN_SPIN))->GetValue(), 15);
    EXPECT_EQ(dynamic_cast<wxComboBox*>(dialog->FindWindow(Dlg::ID_DATE_CHOICE))->GetValue(),
              L"Дата поездки");
    // Showing wrote the shown texts back: nothing changed.
    EXPECT_EQ(dialog->GetDescription(), expected);

    // A resize gives the room to the notebook; the tree keeps its width.
    const int width = tree->GetSize().GetWidth();
    dialog->SetSize(dialog->GetSize() + wxSize(200, 0));
    dialog->Layout();
    uitest::Pump();
    EXPECT_EQ(tree->GetSize().GetWidth(), width);
    dialog->Destroy();
    uitest::Pump();
}

TEST(GraphSetupDialog, MissingAndBrokenFilesOpenWithWhatCouldBeRead)
{
    TempFolder data;
    // A missing file: the defaults, no name.
    auto* missing = new Dlg(nullptr, data.Wide(), data.Wide("none.xml"), L"rt");
    VGraphDescription defaults;
    // The filter passed to the constructor is not put in here: a path was given, so the result
    // equals a plain default description and not the one for a new graph.
    EXPECT_EQ(missing->GetDescription(), defaults);
    EXPECT_EQ(missing->GetFilePath(), data.Wide("none.xml"));
    missing->Destroy();

    // A whole-number key that is not a number: one error box, then the
    // dialog opens; saving asks before replacing the file.
    VGraphDescription d = SetupSample();
    WriteGraphDescription(d, data.Wide("bad.xml"));
    // The sample leaves aprinfo_source at 0, so the written file holds that exact text. Replacing
    // the number with letters spoils one key, and the file is still well-formed XML.
    const std::string text = std::regex_replace(SetupFileBytes(data.File("bad.xml")),
                                                std::regex("aprinfo_source=\"0\""),
                                                "aprinfo_source=\"abc\"");
    // The stream is a temporary, closed at the end of this statement, so the complete text is on
    // the disk before the dialog opens the file.
    std::ofstream(data.File("bad.xml"), std::ios::binary | std::ios::trunc) << text;
    Dlg* dialog = nullptr;
    {
        // The error box comes up inside the constructor, so its answer has to be ready before the
        // dialog is made.
        uitest::VDialogScript script({wxID_OK});
        dialog = new Dlg(nullptr, data.Wide(), data.Wide("bad.xml"), L"rt");
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].caption, L"Ошибка");
    }
    dialog->Show();
    uitest::Pump();
    {
        // With the answer No the bytes on the disk must stay the same and the dialog must stay
        // open, so the operator can still leave the file as it is.
        uitest::VDialogScript script({wxID_NO});
        ASSERT_TRUE(uitest::Click(dialog, wxID_OK));
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].caption, L"Сохранение графика");
    }
    EXPECT_EQ(SetupFileBytes(data.File("bad.xml")), text);
    EXPECT_TRUE(dialog->IsShown());
    {
        uitest::VDialogScript script({wxID_YES});
        ASSERT_TRUE(uitest::Click(dialog, wxID_OK));
    }
    EXPECT_FALSE(dialog->IsShown());
    // After Yes the dialog writes its own description, in which the spoiled value cannot survive,
    // so the text has to differ.
    EXPECT_NE(SetupFileBytes(data.File("bad.xml")), text);
    dialog->Destroy();
    uitest::Pump();
}

// Looks up each control by its number and checks class, range, choices and label against a table.
// The root is selected throughout, yet the controls of areas and graphs are found too, because the
// dialog keeps the pages of all levels alive and shows those that fit the selection.
TEST(GraphSetupDialog, ControlTable)
{
    SetupFixture f;
    enum Kind
    {
        TEXT,
        SPIN,
        COMBO,
        CHECK,
        RADIO,
        PICKER,
        SLIDER,
        BUTTON
    };
    // One expected control. Fields that do not apply to a kind keep their defaults; label is
    // needed for check boxes, radio buttons and buttons, and choices for combos, because those are
    // compared without a test for null.
    struct ControlRow
    {
        int id = 0;
        Kind kind = TEXT;
        const wchar_t* label = nullptr;
        int low = 0, high = 0;           // spins and sliders
        const wchar_t* choices = nullptr; // combos, "|" apart; "*" for the long lists
        bool readOnly = false;
    };
    // The ids are written as plain numbers, so a renumbering of the dialog's constants is noticed
    // here. For text boxes and pickers the class alone is checked.
    const ControlRow table[] = {
        {2001, TEXT}, {2002, TEXT},
        {2003, SPIN, nullptr, 0, 100}, {2004, SPIN, nullptr, 0, 100},
        {2005, SPIN, nullptr, 0, 100}, {2006, SPIN, nullptr, 0, 100},
        {2007, COMBO, nullptr, 0, 0, L"База данных|Файл", false},
        {2008, COMBO, nullptr, 0, 0, L"По измерениям|По выбранному участку", true},
        {2009, COMBO, nullptr, 0, 0, L"Текущая|Дата поездки", true},
        {2010, TEXT}, {2011, TEXT},
        {2012, SPIN, nullptr, 0, 100}, {2013, SPIN, nullptr, 0, 100},
        {2014, TEXT},
        {2015, CHECK, L"Смещать при выходе за границы"},
        {2016, RADIO, L"Предельные значения параметра"},
        {2017, RADIO, L"Масштаб"},
        {2018, CHECK, L"Автоматически"}, {2019, CHECK, L"Автоматически"},
        {2020, TEXT}, {2021, TEXT}, {2022, TEXT}, {2023, TEXT}, {2024, TEXT}, {2025, TEXT},
        {2026, RADIO, L"Источник данных"},
        {2027, COMBO, nullptr, 0, 0, L"*sources", true},
        {2034, RADIO, L"Редактировать"},
        {2035, TEXT},
        {2036, PICKER}, {2037, SLIDER, nullptr, 0, 255}, {2038, PICKER},
        {2039, SLIDER, nullptr, 0, 255},
        {2040, TEXT},
        {2041, COMBO, nullptr, 0, 0, L"*kinds", true},
        {2047, CHECK, L"Показывать рамку"},
        {2048, CHECK, L"Показывать сетку по оси X"},
        {2049, CHECK, L"Показывать оцифровку по оси X"},
        {2050, CHECK, L"Показывать сетку по оси Y"},
        {2051, CHECK, L"Показывать оцифровку по оси Y"},
        {2052, CHECK, L"Показывать масштаб по оси X"},
        {2053, CHECK, L"Показывать масштаб по оси Y"},
        {2054, CHECK, L"Показывать легенду по оси Y"},
        {2055, CHECK, L"Показывать положение мыши"},
        {2056, CHECK, L"Показывать имя области"},
        {2057, CHECK, L"Обрезать по границам области"},
        {2058, CHECK, L"Показывать легенду графика"},
        {2059, CHECK, L"Показывать метки"},
        {2060, CHECK, L"Показывать значение в точке пересечения с визиром"},
        {2061, BUTTON, L">"}, {2062, BUTTON, L"Цвет по умолчанию"},
        {2063, BUTTON, L">"}, {2064, BUTTON, L"Цвет по умолчанию"},
    };
    for (const auto& row : table)
    {
        // Adds the id to the message of any failure inside this round, which the checks themselves
        // do not mention.
        SCOPED_TRACE(row.id);
        wxWindow* w = f.dialog->FindWindow(row.id);
        ASSERT_NE(w, nullptr);
        switch (row.kind)
        {
        case TEXT:
            EXPECT_NE(dynamic_cast<wxTextCtrl*>(w), nullptr);
            break;
        case SPIN:
        {
            auto* spin = dynamic_cast<wxSpinCtrl*>(w);
            ASSERT_NE(spin, nullptr);
            EXPECT_EQ(spin->GetMin(), row.low);
            EXPECT_EQ(spin->GetMax(), row.high);
            break;
        }
        case SLIDER:
        {
            auto* slider = dynamic_cast<wxSlider*>(w);
            ASSERT_NE(slider, nullptr);
            EXPECT_EQ(slider->GetMin(), row.low);
            EXPECT_EQ(slider->GetMax(), row.high);
            break;
        }
        case COMBO:
        {
            auto* combo = dynamic_cast<wxComboBox*>(w);
            ASSERT_NE(combo, nullptr);
            // The entries are joined with the same separator as in the table, so one comparison
            // covers number, order and wording.
            std::wstring choices;
            for (const wxString& s : combo->GetStrings())
                choices += (choices.empty() ? L"" : L"|") + s.ToStdWstring();
            std::wstring expected = row.choices;
            // The two long lists are taken from the program's own tables at run time. The check is
            // thus that the combo shows the whole table in its order, and a new source or kind
            // needs no change here.
            if (expected == L"*sources" || expected == L"*kinds")
            {
                std::vector<std::wstring> names;
                if (expected == L"*kinds")
                    names = GetGraphElementKinds().names;
                else
                    for (const VGraphSourceRow& r : GetGraphSourceList())
                        names.push_back(r.title);
                expected.clear();
                for (const std::wstring& n : names)
                    expected += (expected.empty() ? L"" : L"|") + n;
            }
            EXPECT_EQ(choices, expected);
            // A combo without this style lets the operator type a text that is not in the list;
            // the table expects that for 2007 and for no other combo.
            EXPECT_EQ(combo->HasFlag(wxCB_READONLY), row.readOnly);
            break;
        }
        case CHECK:
            ASSERT_NE(dynamic_cast<wxCheckBox*>(w), nullptr);
            EXPECT_EQ(w->GetLabel(), row.label);
            break;
        case RADIO:
            ASSERT_NE(dynamic_cast<wxRadioButton*>(w), nullptr);
            EXPECT_EQ(w->GetLabel(), row.label);
            break;
        case BUTTON:
            ASSERT_NE(dynamic_cast<wxButton*>(w), nullptr);
            EXPECT_EQ(w->GetLabel(), row.label);
            break;
        case PICKER:
            EXPECT_NE(dynamic_cast<wxColourPickerCtrl*>(w), nullptr);
            break;
        }
    }
    // Numbers inside the range that must stay without a control. Giving one of them to a new
    // control fails this check.
    for (int id : {2028, 2029, 2030, 2031, 2032, 2033, 2042, 2043, 2044, 2045, 2046})
        EXPECT_EQ(f.dialog->FindWindow(id), nullptr) << id;
    // Ten pickers share each row's id.
    for (const auto* row : {&f.dialog->GetColourPickers(), &f.dialog->GetFillColourPickers()})
        for (const wxColourPickerCtrl* picker : *row)
            EXPECT_EQ(picker->GetId(), row == &f.dialog->GetColourPickers() ? 2036 : 2038);
    // The wording the operator reads.
    EXPECT_EQ(f.Get<wxButton>(wxID_OK)->GetLabel(), L"ОК");
    EXPECT_EQ(f.Get<wxButton>(wxID_CANCEL)->GetLabel(), L"Отмена");
    // These labels are searched by their text. The loop looks at the direct children of each page,
    // hidden ones included, and gathers the hits with |=, so one match anywhere is enough.
    bool scaleLabel = false, modeLabel = false;
    for (wxWindow* child : f.dialog->GetNotebook()->GetChildren())
        for (wxWindow* w : child->GetChildren())
            if (dynamic_cast<wxStaticText*>(w) != nullptr)
            {
                scaleLabel |= w->GetLabel() == L"Масштаб: ";
                modeLabel |= w->GetLabel() == L"Режим масштабирования:";
            }
    EXPECT_TRUE(scaleLabel);
    EXPECT_TRUE(modeLabel);
}

TEST(GraphSetupDialog, PagesFollowTheTreeAndTheChosenTabStays)
{
    SetupFixture f;
    EXPECT_EQ(f.dialog->GetSelectionLevel(), 0);
    // The pointer is kept to show later that going back to the root brings back the same page
    // object and not a rebuilt one.
    const wxWindow* descriptionMain = f.Page(0);

    f.Select(L"Верх");
    EXPECT_EQ(f.dialog->GetSelectionLevel(), 1);
    EXPECT_EQ(f.dialog->GetSelectedArea(), 0);
    EXPECT_EQ(f.PageTitles(), L"Основные настройки|Дополнительные настройки");
    // A page is recognised by a control that lies directly on it: the parent of the area's name
    // box must be the first tab.
    EXPECT_EQ(f.Page(0), f.Get<wxTextCtrl>(Dlg::ID_AREA_NAME_TEXT)->GetParent());
    EXPECT_FALSE(descriptionMain->IsShown());

    // The operator brings the second tab to the front; refills keep it.
    f.dialog->GetNotebook()->ChangeSelection(1);
    // ChangeSelection switches the tab without sending an event, so the event that a click would
    // cause is sent by hand; from it the dialog learns which tab was chosen.
    wxAuiNotebookEvent changed(wxEVT_AUINOTEBOOK_PAGE_CHANGED, f.dialog->GetNotebook()->GetId());
    changed.SetEventObject(f.dialog->GetNotebook());
    changed.SetSelection(1);
    f.dialog->GetNotebook()->ProcessWindowEvent(changed);
    EXPECT_EQ(f.dialog->GetSelectedPage(), 1);

    f.Select(L"Верх/Своё");
    EXPECT_EQ(f.dialog->GetSelectionLevel(), 2);
    // "Своё" is the second graph of its area, and indexes start at 0.
    EXPECT_EQ(f.dialog->GetSelectedGraph(), 1);
    EXPECT_EQ(f.Page(1), f.Get<wxCheckBox>(Dlg::ID_CLIP_CHECK)->GetParent());
    EXPECT_EQ(f.dialog->GetNotebook()->GetSelection(), 1);
    EXPECT_EQ(f.dialog->GetSelectedPage(), 1);

    f.Select(L"Низ");
    EXPECT_EQ(f.dialog->GetSelectedArea(), 1);
    EXPECT_EQ(f.Get<wxTextCtrl>(Dlg::ID_AREA_NAME_TEXT)->GetValue(), L"Низ");
    EXPECT_EQ(f.dialog->GetNotebook()->GetSelection(), 1);

    f.Select(L"");
    EXPECT_EQ(f.dialog->GetSelectionLevel(), 0);
    EXPECT_EQ(f.Page(0), descriptionMain);
    // The chosen tab is remembered across description, area and graph alike, even though the pages
    // behind the tabs were exchanged each time.
    EXPECT_EQ(f.dialog->GetSelectedPage(), 1);
}

TEST(GraphSetupDialog, DescriptionAndAreaHandlers)
{
    SetupFixture f;
    // A margin's fraction stays until the spin is touched.
    EXPECT_EQ(f.Get<wxSpinCtrl>(Dlg::ID_LEFT_MARGIN_SPIN)->GetValue(), 15);
    // The spin control shows 15, the whole part of 15.7, and showing it must not write the 15
    // back.
    EXPECT_DOUBLE_EQ(f.D().left_margin, 15.7);
    f.Spin(Dlg::ID_LEFT_MARGIN_SPIN, 16);
    EXPECT_DOUBLE_EQ(f.D().left_margin, 16);
    f.Spin(Dlg::ID_BOTTOM_MARGIN_SPIN, 3);
    EXPECT_DOUBLE_EQ(f.D().bottom_margin, 3);
    // Names relabel the selected item.
    f.Get<wxTextCtrl>(Dlg::ID_GROUP_TEXT)->SetValue(L"Группа 2");
    EXPECT_EQ(f.D().group, L"Группа 2");
    f.Choose(Dlg::ID_WAY_BOUNDS_CHOICE, L"По выбранному участку");
    // Choices are stored by their position in the list: the second entry gives 1 here, and the
    // first entry of the date list gives 0 below.
    EXPECT_EQ(f.D().abscoord_margins, 1);
    f.Choose(Dlg::ID_DATE_CHOICE, L"Текущая");
    EXPECT_EQ(f.D().actual_date, 0);
    // Typing into the editable combo stores nothing; a pick from the list does.
    f.Get<wxComboBox>(Dlg::ID_APRINFO_SOURCE_CHOICE)->SetValue(L"Файл");
    EXPECT_EQ(f.D().aprinfo_source, 0);
    f.Choose(Dlg::ID_APRINFO_SOURCE_CHOICE, L"Файл");
    EXPECT_EQ(f.D().aprinfo_source, 1);

    // An automatic minimum: ticked, box empty and disabled.
    f.Select(L"Верх");
    // The pointer stays usable for the rest of the test, because the controls are kept when
    // another tree item is selected.
    auto* minText = f.Get<wxTextCtrl>(Dlg::ID_MIN_Y_TEXT);
    EXPECT_TRUE(f.Get<wxCheckBox>(Dlg::ID_MIN_AUTO_CHECK)->GetValue());
    EXPECT_EQ(minText->GetValue(), L"");
    EXPECT_FALSE(minText->IsEnabled());
    EXPECT_EQ(f.Get<wxTextCtrl>(Dlg::ID_MAX_Y_TEXT)->GetValue(), L"20");
    // The empty box shown for an automatic limit must not replace the word "auto" in the
    // description.
    EXPECT_EQ(f.Axes().min_y, L"auto");
    // Limits mode: the scale controls are off.
    EXPECT_TRUE(f.Get<wxRadioButton>(Dlg::ID_LIMITS_RADIO)->GetValue());
    EXPECT_FALSE(f.Get<wxCheckBox>(Dlg::ID_RELATIVE_CHECK)->IsEnabled());
    EXPECT_FALSE(f.Get<wxTextCtrl>(Dlg::ID_SCALE_Y_TEXT)->IsEnabled());

    f.Tick(Dlg::ID_MIN_AUTO_CHECK, false);
    EXPECT_TRUE(minText->IsEnabled());
    // Without the tick the limit is whatever the box holds, and the box is still empty at this
    // moment.
    EXPECT_EQ(f.Axes().min_y, L"");
    minText->SetValue(L"-10");
    EXPECT_EQ(f.Axes().min_y, L"-10");
    f.Tick(Dlg::ID_MIN_AUTO_CHECK, true);
    EXPECT_EQ(f.Axes().min_y, L"auto");
    EXPECT_FALSE(minText->IsEnabled());
    // A disabled box never overwrites "auto".
    minText->SetValue(L"5");
    EXPECT_EQ(f.Axes().min_y, L"auto");

    // Switching to scale mode disables the whole group of limits, including the upper limit that
    // holds a number, and enables the scale group.
    f.Radio(Dlg::ID_SCALE_RADIO);
    EXPECT_EQ(f.Axes().scale_method, L"Масштаб");
    for (int id : {Dlg::ID_MIN_AUTO_CHECK, Dlg::ID_MAX_AUTO_CHECK, Dlg::ID_MIN_Y_TEXT, Dlg::ID_MAX_Y_TEXT})
        EXPECT_FALSE(f.dialog->FindWindow(id)->IsEnabled()) << id;
    for (int id : {Dlg::ID_RELATIVE_CHECK, Dlg::ID_SCALE_Y_TEXT, Dlg::ID_AVAIL_SCALES_TEXT})
        EXPECT_TRUE(f.dialog->FindWindow(id)->IsEnabled()) << id;
    f.Radio(Dlg::ID_LIMITS_RADIO);
    EXPECT_EQ(f.Axes().scale_method, L"Предельные значения");
    EXPECT_TRUE(f.Get<wxTextCtrl>(Dlg::ID_MAX_Y_TEXT)->IsEnabled());
    // Back in limits mode each box follows its own tick again: the upper limit can be edited,
    // while the lower one is still automatic from the step before.
    EXPECT_FALSE(minText->IsEnabled());

    // The second area opens in scale mode.
    f.Select(L"Низ");
    EXPECT_TRUE(f.Get<wxRadioButton>(Dlg::ID_SCALE_RADIO)->GetValue());
    EXPECT_TRUE(f.Get<wxCheckBox>(Dlg::ID_RELATIVE_CHECK)->IsEnabled());
    f.Get<wxTextCtrl>(Dlg::ID_AREA_NAME_TEXT)->SetValue(L"Нижняя");
    EXPECT_EQ(f.D().areas[1].name, L"Нижняя");
    // The area's name is held twice, in the area and in its axes, and is also the label in the
    // tree. One edit has to keep all three equal.
    EXPECT_EQ(f.D().areas[1].axes.name, L"Нижняя");
    EXPECT_EQ(f.dialog->GetGraphTree()->GetItemText(f.dialog->GetGraphTree()->GetSelection()), L"Нижняя");
    f.Spin(Dlg::ID_REL_SIZE_SPIN, 40);
    EXPECT_EQ(f.D().areas[1].rel_size, 40);
    f.Tick(Dlg::ID_SHOW_NAME_CHECK, true);
    EXPECT_TRUE(f.D().areas[1].show_name);
    f.Tick(Dlg::ID_SHOW_LOCATOR_CHECK, false);
    // Some boxes write to the area and others to its axes: show_name belongs to the former,
    // show_locator and relative to the latter.
    EXPECT_FALSE(f.Axes(1).show_locator);
    f.Tick(Dlg::ID_RELATIVE_CHECK, true);
    EXPECT_TRUE(f.Axes(1).relative);
    // The first area kept its own values.
    EXPECT_EQ(f.D().areas[0].rel_size, 50);
    EXPECT_TRUE(f.Axes(0).show_locator);
}

TEST(GraphSetupDialog, GraphHandlersWidthKindAndSource)
{
    SetupFixture f;
    f.Select(L"Верх/Зазор");
    // Shown with two decimals, which writes the rounded width back.
    auto* width = f.Get<wxTextCtrl>(Dlg::ID_LINE_WIDTH_TEXT);
    EXPECT_EQ(width->GetValue(), L"0.13");
    // Unlike the margin, the width is changed by being shown: the box gets "0.13", and that text
    // is read back into the description.
    EXPECT_DOUBLE_EQ(f.Graph(0).width, 0.13);
    width->SetValue(L"0,3");
    // A decimal comma does not make a number here, so the text is ignored and the last good width
    // stays.
    EXPECT_DOUBLE_EQ(f.Graph(0).width, 0.13);
    width->SetValue(L"0.3");
    EXPECT_DOUBLE_EQ(f.Graph(0).width, 0.3);
    EXPECT_TRUE(f.Get<wxCheckBox>(Dlg::ID_CLIP_CHECK)->GetValue());
    f.Tick(Dlg::ID_CLIP_CHECK, false);
    // Clearing the box takes away the two lowest bits and no others: 15 is binary 1111 and 12 is
    // binary 1100.
    EXPECT_EQ(f.Graph(0).clip, 12);
    EXPECT_EQ(f.Get<wxComboBox>(Dlg::ID_GRAPH_TYPE_CHOICE)->GetValue(), L"Линия");
    f.Choose(Dlg::ID_GRAPH_TYPE_CHOICE, L"Сплайн");
    // The list shows a title, while the description stores the key that belongs to it.
    EXPECT_EQ(f.Graph(0).type, L"SPLINE");

    // A catalogued source opens in list mode.
    auto* choice = f.Get<wxComboBox>(Dlg::ID_SOURCE_CHOICE);
    auto* text = f.Get<wxTextCtrl>(Dlg::ID_SOURCE_TEXT);
    EXPECT_TRUE(f.Get<wxRadioButton>(Dlg::ID_SOURCE_LIST_RADIO)->GetValue());
    EXPECT_EQ(choice->GetValue(), L"Зазоp левого рельса (ППР) [мм]");
    EXPECT_TRUE(choice->IsEnabled());
    EXPECT_FALSE(text->IsEnabled());
    // Any row other than the one shown would do. Taking title and expression from the same row
    // keeps the test independent of the wording in the table.
    const VGraphSourceRow& other = GetGraphSourceList().Rows().at(3);
    f.Choose(Dlg::ID_SOURCE_CHOICE, other.title);
    EXPECT_EQ(f.Graph(0).data_type, other.expression);

    // A typed source opens in edit mode; the kind outside the table shows empty.
    f.Select(L"Верх/Своё");
    EXPECT_EQ(f.Get<wxComboBox>(Dlg::ID_GRAPH_TYPE_CHOICE)->GetValue(), L"");
    // The combo has no entry for this kind and shows nothing, but that must not erase the stored
    // kind, or looking at a graph would change it.
    EXPECT_EQ(f.Graph(1).type, L"NO_SUCH_KIND");
    EXPECT_TRUE(f.Get<wxRadioButton>(Dlg::ID_SOURCE_EDIT_RADIO)->GetValue());
    EXPECT_FALSE(choice->IsEnabled());
    EXPECT_TRUE(text->IsEnabled());
    EXPECT_EQ(text->GetValue(), L"MY_EXPRESSION(1)");
    text->SetValue(L"OTHER(2)");
    EXPECT_EQ(f.Graph(1).data_type, L"OTHER(2)");
    // Back to list mode: the shown title's expression replaces the typed one.
    f.Radio(Dlg::ID_SOURCE_LIST_RADIO);
    // The expected value is looked up from the title now visible in the combo, because the typed
    // expression belongs to no row of the list.
    EXPECT_EQ(f.Graph(1).data_type, GetGraphSourceList().FindExpression(choice->GetValue().ToStdWstring()));
    EXPECT_FALSE(text->IsEnabled());
    f.Radio(Dlg::ID_SOURCE_EDIT_RADIO);
    text->SetValue(L"MINE()");
    // After a return to edit mode the text box writes to the description again, so list mode has
    // not cut it off for good.
    EXPECT_EQ(f.Graph(1).data_type, L"MINE()");

    f.Get<wxTextCtrl>(Dlg::ID_GRAPH_NAME_TEXT)->SetValue(L"Новое имя");
    EXPECT_EQ(f.Graph(1).name, L"Новое имя");
    EXPECT_EQ(f.dialog->GetGraphTree()->GetItemText(f.dialog->GetGraphTree()->GetSelection()), L"Новое имя");
    f.Get<wxTextCtrl>(Dlg::ID_GRAPH_LEGEND_TEXT)->SetValue(L"$n");
    EXPECT_EQ(f.Graph(1).legend, L"$n");
    f.Tick(Dlg::ID_SHOW_LABELS_CHECK, true);
    EXPECT_TRUE(f.Graph(1).show_labels);
    // The other graph kept its own values.
    EXPECT_DOUBLE_EQ(f.Graph(0).width, 0.3);
    EXPECT_FALSE(f.Graph(0).show_labels);
}

TEST(GraphSetupDialog, ColourRows)
{
    SetupFixture f;
    f.Select(L"Верх/Зазор");
    const auto& pickers = f.dialog->GetColourPickers();
    auto* slider = f.Get<wxSlider>(Dlg::ID_COLOUR_ALPHA_SLIDER);
    // Three entries: pickers 1 to 3, the rest white, the slider at the third opacity.
    EXPECT_EQ(PickerText(pickers[0]), "#112233");
    EXPECT_EQ(PickerText(pickers[2]), "#778899");
    for (size_t i = 3; i < pickers.size(); ++i)
        EXPECT_EQ(PickerText(pickers[i]), "#FFFFFF") << i;
    // The row has one slider for all pickers. On opening it takes the opacity of the last listed
    // entry, here cc of the third, although the first has ff and the second aa.
    EXPECT_EQ(slider->GetValue(), 0xcc);
    EXPECT_EQ(f.Graph(0).color, L"0x112233ff;0x445566aa;0x778899cc");

    // Moving the slider rewrites the whole row: each of the ten pickers is stored with opacity
    // 0x40, so the three entries become ten and the white ones are now stored too.
    f.Scroll(slider, 0x40);
    EXPECT_EQ(f.Graph(0).color, L"0x11223340;0x44556640;0x77889940;0xffffff40;0xffffff40;"
                                L"0xffffff40;0xffffff40;0xffffff40;0xffffff40;0xffffff40");
    EXPECT_EQ(f.Graph(0).colors.size(), 10u);
    // The text and the list of numbers hold the same colours and must change together.
    EXPECT_EQ(f.Graph(0).colors[0], 0x11223340u);

    // The palette at the slider's opacity, then one turn to the right.
    f.Scroll(slider, 128);
    ASSERT_TRUE(uitest::Click(f.dialog, Dlg::ID_DEFAULT_COLOUR_BUTTON));
    const std::wstring palette = L"0x3333ff80;0x33ff3380;0xff00ff80;0x99990080;0x3399cc80;"
                                 L"0x99336680;0xffcc3380;0x33993380;0x33ffff80;0x00000080";
    EXPECT_EQ(f.Graph(0).color, palette);
    ASSERT_TRUE(uitest::Click(f.dialog, Dlg::ID_MORE_COLOURS_BUTTON));
    // An entry has 10 characters and a separator, 11 in all. Cutting 11 from the end removes the
    // last entry with the separator before it, and that entry, black, is put in front: one turn to
    // the right.
    EXPECT_EQ(f.Graph(0).color, L"0x00000080;" + palette.substr(0, palette.size() - 11));

    // A picker of the row reports the row's id.
    wxColourPickerEvent picked(pickers[4], Dlg::ID_COLOUR_PICKERS, *wxRED);
    // Setting the colour alone sends no event, so the prepared event is sent after it. The picker
    // has to be set first, in case the whole row is read when the event arrives.
    pickers[4]->SetColour(*wxRED);
    pickers[4]->ProcessWindowEvent(picked);
    // The fifth entry starts at 4 * 11 = 44. Its opacity 80 comes from the slider, which still
    // stands at 128.
    EXPECT_EQ(f.Graph(0).color.substr(4 * 11, 10), L"0xff000080");

    // Twelve entries show ten and lose the last two at the row's next change;
    // the fill row goes white with its default.
    f.Select(L"Верх/Своё");
    // The tenth entry was written as 0x000010ff, so without its opacity it reads #000010.
    EXPECT_EQ(PickerText(pickers[9]), "#000010");
    // Showing twelve colours in ten pickers does not shorten the stored list; the cut comes with
    // the change that follows.
    EXPECT_EQ(f.Graph(1).colors.size(), 12u);
    f.Scroll(slider, 255);
    EXPECT_EQ(f.Graph(1).colors.size(), 10u);
    // The last ten characters are the last entry. It is the tenth of the original twelve, so the
    // surplus was cut from the end.
    EXPECT_EQ(f.Graph(1).color.substr(f.Graph(1).color.size() - 10), L"0x000010ff");
    ASSERT_TRUE(uitest::Click(f.dialog, Dlg::ID_DEFAULT_FILL_COLOUR_BUTTON));
    EXPECT_EQ(f.Graph(1).fill_colors, VColourList(10, 0xffffffffu));
    // The first graph's colours were not touched by the second's.
    EXPECT_EQ(f.Graph(0).colors.size(), 10u);
    // Black stands first because of the turn to the right made earlier, which shows that the row's
    // later changes went to the second graph alone.
    EXPECT_EQ(f.Graph(0).colors[0], 0x00000080u);
}

TEST(GraphSetupDialog, SaveChecksTheLastAreaAndReadsBackEqual)
{
    SetupFixture f;
    const std::string before = SetupFileBytes(f.file);
    f.Select(L"Низ");
    // Only the last area is tested: 60 + 50 is refused.
    f.Spin(Dlg::ID_REL_POS_SPIN, 60);
    {
        uitest::VDialogScript script({wxID_OK});
        ASSERT_TRUE(uitest::Click(f.dialog, wxID_OK));
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].caption, L"Ошибка");
        EXPECT_EQ(script.shown[0].message, L"Некорректно задан относительный размер или положение "
                                           L"области:\nОбласть не должна выходить за границы");
    }
    EXPECT_TRUE(f.dialog->IsShown());
    // The check comes before anything is written, so a refused save leaves the file byte for byte
    // as it was.
    EXPECT_EQ(SetupFileBytes(f.file), before);

    // 50 + 50 passes; an earlier area beyond the bounds is not looked at.
    f.Spin(Dlg::ID_REL_POS_SPIN, 50);
    f.Select(L"Верх");
    f.Spin(Dlg::ID_REL_POS_SPIN, 90);
    f.Select(L"");
    // A read description goes back to its file whatever its name now says.
    f.dialog->GetNameText()->SetValue(L"Переименован");
    {
        // No answers are given because no question is expected: this graph was read without errors
        // from the file it goes back to.
        uitest::VDialogScript script;
        ASSERT_TRUE(uitest::Click(f.dialog, wxID_OK));
        EXPECT_TRUE(script.shown.empty());
    }
    EXPECT_FALSE(f.dialog->IsShown());
    // A parser other than the program's own confirms that the file is well-formed XML. It needs
    // xmllint on the machine, and the path stands in single quotes for the shell.
    const std::string command = "xmllint --noout '" + f.file.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    VGraphDescription read;
    ReadGraphDescription(read, f.file.wstring());
    // The dialog is hidden after OK but not yet destroyed, so its description can still be
    // compared with the one read from the file.
    EXPECT_EQ(read, f.D());
    EXPECT_EQ(read.name, L"Переименован");
    EXPECT_EQ(read.areas[0].rel_pos, 90);
    EXPECT_EQ(read.areas[0].axes.min_y, L"auto");
    // The left margin was on display but not edited, so its fraction comes through opening,
    // showing, saving and reading again.
    EXPECT_DOUBLE_EQ(read.left_margin, 15.7);
}

TEST(GraphSetupDialog, NewDescriptionAsksBeforeReplacingAndReportsAFailedWrite)
{
    TempFolder data;
    // Cyrillic paths: narrow for the streams, wide for the dialog.
    const std::string target = data.File("Мой_ график.xml");
    const std::wstring wideTarget = data.Wide() + L"/Мой_ график.xml";
    // A file is put where the new graph will be saved. In the name "Мой/ график" the slash becomes
    // an underscore, which leads to exactly this file.
    std::ofstream(target) << "old";
    auto* dialog = new Dlg(nullptr, data.Wide(), wxString(), L"rt");
    dialog->Show();
    uitest::Pump();
    // "/" and ":" cannot stand in a file name.
    dialog->GetNameText()->SetValue(L"Мой/ график");
    {
        // Answering No keeps both sides: the old content on the disk and the open dialog with its
        // edits.
        uitest::VDialogScript script({wxID_NO});
        ASSERT_TRUE(uitest::Click(dialog, wxID_OK));
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].message, L"График с заданным именем уже существует. Заменить?");
        EXPECT_EQ(script.shown[0].caption, L"Сохранение графика");
    }
    EXPECT_EQ(SetupFileBytes(target), "old");
    EXPECT_TRUE(dialog->IsShown());
    // A second OK asks again.
    {
        uitest::VDialogScript script({wxID_YES});
        ASSERT_TRUE(uitest::Click(dialog, wxID_OK));
        EXPECT_EQ(script.shown.size(), 1u);
    }
    EXPECT_FALSE(dialog->IsShown());
    VGraphDescription read;
    ReadGraphDescription(read, wideTarget);
    // The dialog object outlives its closing, so what it holds can be compared with what was
    // written in place of "old".
    EXPECT_EQ(read, dialog->GetDescription());
    EXPECT_EQ(read.filter, L"rt");
    dialog->Destroy();

    // A folder that cannot be made (a file stands in its place): the error
    // names the path and the dialog stays open with the edits.
    std::ofstream(data.File("blocked")) << "a file";
    // The folder given here is the plain file made above, so no file can be created beneath it and
    // the write has to fail. The name in the message, График.xml, comes from the default name of a
    // new graph.
    dialog = new Dlg(nullptr, data.Wide("blocked"), wxString(), L"rt");
    dialog->Show();
    uitest::Pump();
    {
        uitest::VDialogScript script({wxID_OK});
        ASSERT_TRUE(uitest::Click(dialog, wxID_OK));
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].message,
                  L"Не удалось записать файл графика " + data.Wide("blocked") + L"/График.xml");
    }
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->GetDescription().name, L"График");
    dialog->Destroy();
    uitest::Pump();
}
