/*
 * Builds a form of labelled rows in a flexible grid and gives access to them by index. CreateGrid
 * makes the sizers, AddValue appends rows, and FinishLayout installs the outer sizer, so it comes
 * after the rows. Each row sets at most one of its three control pointers, and the other methods
 * test these pointers to see what the row can do.
 */
#include "rt/shell/screen_box.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <stdexcept>
#include <string>

VScreenBox::DataTypeException::DataTypeException(const std::wstring& controlClass)
    : VSimpleException(L"VScreenBox: ожидается тип данных " + controlClass,
                       L"Выбранное поле имеет другой тип данных")
{
}

VScreenBox::Value::Value(wxWindow* parent, wxWindowID id, const wxString& label,
                         const wxSize& size, int kind, bool rightAligned, const wxString& widest)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER)
{
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    // The label has the stretch factor 1 and the control 0, so spare width goes to the label.
    if (!label.empty())
        sizer->Add(new wxStaticText(this, wxID_ANY, label), 1, wxEXPAND | wxRIGHT, 5);
    const long align = rightAligned ? wxTE_RIGHT : 0;
    wxWindow* control = nullptr;
    switch (kind)
    {
    case KIND_TEXT:
        // A row given wxID_ANY is for display only; one with an id of its own can be typed into.
        text = new wxTextCtrl(this, id, wxEmptyString, wxDefaultPosition, size,
                              align | (id == wxID_ANY ? wxTE_READONLY : 0));
        control = text;
        if (!widest.empty())
        {
            // The widths asked for were chosen for another toolkit's
            // narrower fields: keep no digit of a value hidden.
            const int need = text->GetSizeFromTextSize(GetTextExtent(widest).GetWidth()).GetWidth();
            // Only ever widens: a field already broad enough keeps the width asked for.
            if (need > size.GetWidth())
                text->SetMinSize(wxSize(need, -1));
        }
        break;
    case KIND_COMBO:
        combo = new wxComboBox(this, id, wxEmptyString, wxDefaultPosition, size, 0, nullptr,
                               wxCB_READONLY | align);
        control = combo;
        break;
    case KIND_CHECK:
        check = new wxCheckBox(this, id, wxEmptyString);
        control = check;
        break;
    // An unknown kind gives a row with its label alone, on which Enable answers false.
    default:
        break;
    }
    if (control)
        sizer->Add(control, 0, 0, 0);
    SetSizerAndFit(sizer);
}

bool VScreenBox::Value::Enable(bool enable)
{
    if (text)
        return text->Enable(enable);
    if (combo)
        return combo->Enable(enable);
    if (check)
        return check->Enable(enable);
    return false;
}

void VScreenBox::Value::SetText(const wxString& value)
{
    if (!text)
        throw DataTypeException(L"wxTextCtrl");
    // ChangeValue, unlike SetValue, sends no text event.
    text->ChangeValue(value);
}

void VScreenBox::Value::SetCheck(bool value)
{
    if (!check)
        throw DataTypeException(L"wxCheckBox");
    check->SetValue(value);
}

void VScreenBox::Value::SetChoices(const std::vector<wxString>& choices, int selection)
{
    if (!combo)
        throw DataTypeException(L"wxComboBox");
    for (const wxString& choice : choices)
        combo->Append(choice);
    // Any negative index clears the selection.
    combo->SetSelection(selection < 0 ? wxNOT_FOUND : selection);
}

VScreenBox::VScreenBox(wxWindow* parent, const wxString& title, int columns)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER)
{
    CreateGrid(title, columns);
}

VScreenBox::VScreenBox(wxWindow* parent, const wxString& title, const wxString& label1,
                       const wxString& label2, int width)
    : VScreenBox(parent, title, 1)
{
    // wxID_ANY makes these rows read-only.
    AddValue(label1, width, wxID_ANY, true);
    AddValue(label2, width, wxID_ANY, true);
    FinishLayout();
}

VScreenBox::VScreenBox(wxWindow* parent, const wxString& title, const wxString& label1,
                       const wxString& label2, const wxString& label3, int width)
    : VScreenBox(parent, title, 1)
{
    AddValue(label1, width, wxID_ANY, true);
    AddValue(label2, width, wxID_ANY, true);
    AddValue(label3, width, wxID_ANY, true);
    FinishLayout();
}

void VScreenBox::CreateGrid(const wxString& title, int columns)
{
    // One pixel between rows and five between columns.
    grid = new wxFlexGridSizer(columns, 1, 5);
    // With the factor 0 for all of them, the columns share extra width equally.
    for (int column = 0; column < columns; ++column)
        grid->AddGrowableCol(column, 0);
    if (title.empty())
        outer = grid;
    else
    {
        auto* frame = new wxStaticBoxSizer(wxVERTICAL, this, title);
        frame->Add(grid, 1, wxEXPAND, 0);
        // The frame now owns the grid, so it is the frame that FinishLayout must install.
        outer = frame;
    }
}

bool VScreenBox::AddValue(const wxString& label, int width, wxWindowID id, bool rightAligned,
                          int kind, const wxString& widest)
{
    auto* row = new Value(this, id, label, wxSize(width, -1), kind, rightAligned, widest);
    const bool added = grid->Add(row, 1, wxEXPAND | wxALL, 1) != nullptr;
    // The index of a row is its place in the order of adding. The rows are child windows of the
    // box, which destroys them; the vector only refers to them.
    rows.push_back(row);
    return added;
}

void VScreenBox::FinishLayout()
{
    // The box takes ownership of the sizer here; the next call derives the minimum size from the
    // rows added so far.
    SetSizer(outer);
    outer->SetSizeHints(this);
}

VScreenBox::Value& VScreenBox::GetRow(size_t row) const
{
    // With three rows, 0 to 2 pass and 3 throws.
    if (row >= rows.size())
        throw std::out_of_range("VScreenBox: row " + std::to_string(row) + " past the last of " +
                                std::to_string(rows.size()));
    return *rows[row];
}

wxString VScreenBox::GetText(size_t row) const
{
    const Value& value = GetRow(row);
    if (!value.text)
        throw DataTypeException(L"wxTextCtrl");
    return value.text->GetValue();
}

void VScreenBox::SetText(size_t row, const wxString& text)
{
    GetRow(row).SetText(text);
}

void VScreenBox::EnableValue(size_t row, bool enable)
{
    GetRow(row).Enable(enable);
}

void VScreenBox::EnableAll(bool enable)
{
    for (Value* row : rows)
        row->Enable(enable);
}

void VScreenBox::SetAlignment(size_t row, int mode)
{
    wxTextCtrl* text = GetRow(row).text;
    // A row without a text field is skipped quietly, whereas SetText throws for it.
    if (!text)
        return;
    // Both flags are removed first so that two alignments never combine; with neither set the text
    // stands at the left.
    long style = text->GetWindowStyleFlag() & ~(wxTE_RIGHT | wxTE_CENTRE);
    if (mode > 0)
        style |= wxTE_RIGHT;
    else if (mode == 0)
        style |= wxTE_CENTRE;
    text->SetWindowStyleFlag(style);
}

void VScreenBox::ClearValues()
{
    for (Value* row : rows)
    {
        if (row->text)
            row->text->ChangeValue(wxEmptyString);
        // The empty list appends nothing, so only the selection changes.
        if (row->combo)
            row->SetChoices({}, -1);
        if (row->check)
            row->check->SetValue(false);
    }
}
