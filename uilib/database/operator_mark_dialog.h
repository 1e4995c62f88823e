// Binding the operator marks of a station-track ride to track objects.
//
// VOperatorMarkDialog lists the marks of one ride with their bound objects;
// binding an object (chosen in VObjectListDialog among the objects of the
// station way that no mark holds yet), unbinding the chosen mark or every
// mark change the marks in memory and queue statements, so that the list
// shows the state to come. OK runs the queue in one transaction; Cancel
// drops it.
#pragma once

#include "dblib/ib_database.h"
#include "uilib/database/track_queries.h"

#include <wx/dialog.h>

#include <deque>
#include <string>
#include <vector>

class wxButton;
class wxCommandEvent;
class wxListCtrl;
class wxListEvent;
class wxMenu;

struct VOperatorMarkRecord
{
    // The key of the mark in STW_OPMARK.
    std::wstring id;
    double coord = 0.0;
    std::wstring text;
    // The station-way codes of the bound objects, ";" between them.
    std::wstring wayCodes;
    // 0: none.
    double height = 0.0;
    double heightApr = 0.0;
    // Type abbreviation, a blank, the name.
    std::vector<std::wstring> objects;
};

// The marks of the ride with the file name, by coordinate, with the objects
// bound to them.
std::vector<VOperatorMarkRecord> LoadOperatorMarks(VIBDatabase& database,
                                                   const std::wstring& fileName);
// A key typed or stored as text: an integer, nothing else.
bool ParseRecordId(const std::wstring& text, int64_t& value);
// A height of the object list: "-" is 0; a comma stands for the point;
// anything that is no number raises std::invalid_argument.
double ParseHeight(const std::wstring& text);

class VObjectListDialog : public wxDialog
{
public:
    VObjectListDialog(wxWindow* parent, const wchar_t* fileName, VIBDatabasePtr database,
                      const std::string& excludedObjects, const std::wstring& wayCode,
                      const std::string& parkId);

    // Reads the objects of the way that are not excluded.
    void FillList();
    // Takes the selected row as the choice; false (shown) when its heights
    // are no numbers or no row is selected.
    bool AcceptSelection();

    const std::wstring& GetChosenObject() const { return chosenObject; }
    float GetChosenHeight() const { return chosenHeight; }
    float GetChosenHeightApr() const { return chosenHeightApr; }
    wxListCtrl* GetList() const { return list; }
    wxButton* GetOkButton() const { return okButton; }

private:
    void OnSelected(wxListEvent& event);
    void OnDeselected(wxListEvent& event);
    void OnActivated(wxListEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxButton* okButton = nullptr;
    wxButton* cancelButton = nullptr;
    std::string fileName;
    VIBDatabasePtr database;
    wxListCtrl* list = nullptr;
    std::string parkId;
    std::wstring chosenObject;
    float chosenHeight = 0.0f;
    float chosenHeightApr = 0.0f;
    std::wstring wayCode;
    std::string excludedObjects;

    wxDECLARE_EVENT_TABLE();
};

class VOperatorMarkDialog : public wxDialog
{
public:
    enum
    {
        ID_BIND = 1,
        ID_UNBIND = 2,
        ID_UNBIND_ALL = 3
    };

    VOperatorMarkDialog(wxWindow* parent, const std::wstring& fileName, VIBDatabasePtr database,
                        std::vector<VOperatorMarkRecord> marks, const std::string& parkId,
                        const std::wstring& wayCode);
    ~VOperatorMarkDialog() override;

    // Index of the first selected row, or -1.
    long GetSelectedRow() const;
    void FillList();
    void BindObject();
    void UnbindSelected();
    void UnbindAll();
    // Runs the queue in one transaction; false (shown, rolled back, the
    // queue whole again) when a statement or the commit fails.
    bool ApplyChanges();

    const std::vector<VOperatorMarkRecord>& GetMarks() const { return marks; }
    const std::deque<VBoundStatement>& GetQueue() const { return queue; }
    const std::string& GetExcludedObjects() const { return excludedObjects; }
    wxListCtrl* GetList() const { return list; }

private:
    // The mark of the selected row; the out-of-range error without one.
    VOperatorMarkRecord& SelectedMark();
    // The mark's key as a number; false (shown) when it is none.
    bool MarkId(const VOperatorMarkRecord& mark, int64_t& id) const;
    void OnBind(wxCommandEvent& event);
    void OnActivated(wxListEvent& event);
    void OnUnbind(wxCommandEvent& event);
    void OnUnbindAll(wxCommandEvent& event);
    void OnRightClick(wxListEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    std::wstring fileName;
    VIBDatabasePtr database;
    std::deque<VBoundStatement> queue;
    std::string excludedObjects;
    std::vector<VOperatorMarkRecord> marks;
    std::string parkId;
    std::wstring wayCode;
    wxListCtrl* list = nullptr;
    wxMenu* menu = nullptr;

    wxDECLARE_EVENT_TABLE();
};
