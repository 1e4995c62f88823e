// A small form: labelled value rows laid out in a grid, optionally inside a
// titled frame. The live dialogs and information panels show and read their
// few numbers through it. Texts written by the program raise no text-change
// event (the owners fill display rows from their data without re-entering
// their own input handlers); typing by the operator does.
#pragma once

#include "baselib/exception.h"

#include <wx/panel.h>

#include <string>
#include <vector>

class wxCheckBox;
class wxComboBox;
class wxFlexGridSizer;
class wxSizer;
class wxTextCtrl;

class VScreenBox : public wxPanel
{
public:
    // An operation that needs a control the row does not have.
    class DataTypeException : public VSimpleException
    {
    public:
        // controlClass: the class the operation needed ("wxTextCtrl", ...).
        explicit DataTypeException(const std::wstring& controlClass);
    };

    // Row kinds.
    enum
    {
        KIND_TEXT = 0,
        KIND_COMBO = 1,
        KIND_CHECK = 2
    };

    // One labelled row holding at most one control. The window id given is
    // the control's; -1 makes a text row read-only (display only).
    class Value : public wxPanel
    {
    public:
        // A text field is made wide enough for the text widest, when given,
        // whatever the width asked for.
        Value(wxWindow* parent, wxWindowID id, const wxString& label, const wxSize& size,
              int kind, bool rightAligned, const wxString& widest = wxEmptyString);

        // Enables the control only; the label stays as it is. False when the
        // row has no control.
        bool Enable(bool enable = true) override;
        // Without a text-change event.
        void SetText(const wxString& text);
        void SetCheck(bool check);
        // Appends the strings (existing items stay) and selects the index
        // (-1: nothing).
        void SetChoices(const std::vector<wxString>& choices, int selection);

        wxTextCtrl* text = nullptr;
        wxComboBox* combo = nullptr;
        wxCheckBox* check = nullptr;
    };

    // Empty box: add rows, then FinishLayout.
    VScreenBox(wxWindow* parent, const wxString& title, int columns);
    // One column of two or three display rows, right-aligned, laid out.
    VScreenBox(wxWindow* parent, const wxString& title, const wxString& label1,
               const wxString& label2, int width);
    VScreenBox(wxWindow* parent, const wxString& title, const wxString& label1,
               const wxString& label2, const wxString& label3, int width);

    void CreateGrid(const wxString& title, int columns);
    // A row (a text field unless another kind is given, at least as wide as
    // the text widest shows whole); whether the grid took it.
    bool AddValue(const wxString& label, int width, wxWindowID id, bool rightAligned,
                  int kind = KIND_TEXT, const wxString& widest = wxEmptyString);
    void FinishLayout();

    // Row indices count from 0; one past the last throws std::out_of_range.
    wxString GetText(size_t row) const;
    void SetText(size_t row, const wxString& text);
    void EnableValue(size_t row, bool enable);
    void EnableAll(bool enable);
    // Above 0 right, 0 centred, below 0 left.
    void SetAlignment(size_t row, int mode);
    // Texts emptied (no event), combo selections cleared (items stay), check
    // boxes switched off.
    void ClearValues();

    size_t GetCount() const { return rows.size(); }
    Value& GetRow(size_t row) const;
    // The sizer installed on the box: the grid itself or the titled frame.
    wxSizer* GetOuterSizer() const { return outer; }
    wxFlexGridSizer* GetGrid() const { return grid; }

private:
    std::vector<Value*> rows;
    wxFlexGridSizer* grid = nullptr;
    wxSizer* outer = nullptr;
};
