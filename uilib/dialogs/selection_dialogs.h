// Small dialogs in which the operator ticks data types and picks where they
// come from, ticks the checks to run, edits a table of named values, or only
// acknowledges. Their creator shows them modally and reads their members once
// they ended.
#pragma once

#include <wx/dialog.h>

#include <map>
#include <set>
#include <string>
#include <vector>

class wxCheckBox;
class wxCheckListBox;
class wxChoice;
class wxConfigBase;
class wxGrid;

// A data source offered after the three fixed source modes.
struct VSourceRecord
{
    std::wstring first;
    std::wstring second;
};

// The source chosen: mode 0, 1, 2 for the fixed entries, 3 for a record,
// whose texts are copied. False, with nothing changed, for a selection that
// names no entry (none, or beyond the records).
bool ApplySourceSelection(int selection, const std::vector<VSourceRecord>& records, int& mode,
                          VSourceRecord& chosen);

// Inverts the tick of every item, first to last.
void InvertTicks(wxCheckListBox& list);
// Ticks every item, first to last.
void TickAll(wxCheckListBox& list);

// The part shared by the dialogs that ask for data types and a source.
class VDataTypeSourceDialog : public wxDialog
{
public:
    wxCheckListBox* GetDataTypes() const { return dataTypes; }
    wxChoice* GetSourceChoice() const { return sourceChoice; }

    std::vector<VSourceRecord> sourceRecords;
    int mode = 0;
    VSourceRecord chosenRecord;

protected:
    // fixedSources are the texts of the three fixed source modes.
    VDataTypeSourceDialog(wxWindow* parent, const wxString& title,
                          const std::vector<std::wstring>& dataTypeNames,
                          const std::vector<std::wstring>& fixedSources,
                          std::vector<VSourceRecord> records);
    // Stores the source chosen; false, after showing the reason, when nothing
    // is ticked (nothingTicked) or the choice names no entry.
    bool StoreChoice(const wxString& nothingTicked);
    // Lays out the list, the choice, extra controls and the buttons.
    void LayOut(wxWindow* extra, const std::vector<std::pair<int, wxString>>& buttons);

    wxCheckListBox* dataTypes = nullptr;
    wxChoice* sourceChoice = nullptr;
};

class VCompareDataDialog : public VDataTypeSourceDialog
{
public:
    VCompareDataDialog(wxWindow* parent, const std::vector<std::wstring>& dataTypeNames,
                       const std::vector<std::wstring>& fixedSources,
                       std::vector<VSourceRecord> records);

    // Emptied when the dialog ends with OK.
    std::set<int> chosenItems;

private:
    void OnOk(wxCommandEvent& event);
};

class VLoadDataDialog : public VDataTypeSourceDialog
{
public:
    enum
    {
        ID_IGNORE_HRONODATE = 5117
    };

    VLoadDataDialog(wxWindow* parent, const std::vector<std::wstring>& dataTypeNames,
                    const std::vector<std::wstring>& fixedSources,
                    std::vector<VSourceRecord> records);

    wxCheckBox* GetIgnoreHronodateBox() const { return ignoreHronodateBox; }

    bool update = false;
    bool ignoreHronodate = false;

private:
    void OnOpen(wxCommandEvent& event);
    void OnRefresh(wxCommandEvent& event);
    void OnNetwork(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnIgnoreHronodate(wxCommandEvent& event);

    wxCheckBox* ignoreHronodateBox = nullptr;
};

// Data types to load and their source, with two options whose meaning the
// creator gives in their labels.
class VLoadOptionsDialog : public VDataTypeSourceDialog
{
public:
    VLoadOptionsDialog(wxWindow* parent, const std::vector<std::wstring>& dataTypeNames,
                       const std::vector<std::wstring>& fixedSources, std::vector<VSourceRecord> records,
                       const wxString& firstOptionLabel, const wxString& secondOptionLabel);

    wxCheckBox* GetFirstOptionCheck() const { return firstOptionCheck; }
    wxCheckBox* GetSecondOptionCheck() const { return secondOptionCheck; }

    bool firstOption = false;
    bool secondOption = false;

private:
    void OnOpen(wxCommandEvent& event);
    void OnInvertTicks(wxCommandEvent& event);

    wxCheckBox* firstOptionCheck = nullptr;
    wxCheckBox* secondOptionCheck = nullptr;
};

// Two buttons that only end the dialog: OK with wxID_OK, Cancel with wxID_CANCEL.
class VOkCancelDialog : public wxDialog
{
public:
    VOkCancelDialog(wxWindow* parent, const wxString& title, const wxString& message);

private:
    void OnButton(wxCommandEvent& event);
};

// The configuration keys of the thirteen checks, in the order of the list.
extern const std::vector<std::wstring> CheckSelectionKeys;

class VCheckSelectionDialog : public wxDialog
{
public:
    VCheckSelectionDialog(wxWindow* parent, wxConfigBase* config);

    wxCheckListBox* GetChecks() const { return checks; }

private:
    void OnOk(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);

    wxCheckListBox* checks = nullptr;
    wxConfigBase* config = nullptr;
};

// One row per name, the value in the first column; OK copies the rows back
// into values for the names values already has.
class VValueTableDialog : public wxDialog
{
public:
    VValueTableDialog(wxWindow* parent, std::map<std::wstring, std::wstring> values);

    wxGrid* GetGrid() const { return grid; }
    std::map<std::wstring, std::wstring> values;

private:
    void OnOk(wxCommandEvent& event);

    wxGrid* grid = nullptr;
};

// A message that is closed only with OK.
class VOkDialog : public wxDialog
{
public:
    VOkDialog(wxWindow* parent, const wxString& title, const wxString& message);

private:
    void OnOk(wxCommandEvent& event);
};
