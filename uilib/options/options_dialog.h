// The one editor of an option group (calculation, detection, export).
//
// The dialog edits a working copy of the group in a property grid, one
// category per group title. Only Apply ("Применить", or "Сохранить", which
// then closes) writes the copy back into the live group and into the
// group's option file; export and import exchange the working copy with any
// option file, "По умолчанию" resets the copy. Whatever was not applied is
// dropped with the copy and never reaches the group's file.
#pragma once

#include "calclib/options/options.h"

#include <wx/dialog.h>
#include <wx/propgrid/propgrid.h>

#include <string>

class VOptionsGrid : public wxPropertyGrid
{
public:
    VOptionsGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                 long style);
    // The working copy goes without writing the group's file.
    ~VOptionsGrid() override;

    // Rebuilds every property from the working copy, categories collapsed.
    void Fill();
    // Whether the shown values may be applied; a refusal has been shown.
    bool Validate() override;
    // Copies the shown values into the working copy.
    void ReadBack();

    VOptions& GetWorkingCopy() { return workingCopy; }

private:
    VOptions workingCopy;
};

class VOptionsDialog : public wxDialog
{
public:
    enum
    {
        ID_EXPORT = 101,
        ID_IMPORT = 102,
        ID_DEFAULTS = 103
    };

    // The group outlives the dialog; the caller shows the dialog modally
    // and destroys it afterwards.
    VOptionsDialog(wxWindow* parent, const std::wstring& title, VOptions& group);

    // Validates, reads back and writes the copy into the live group and its
    // file. False when refused or when the group's file cannot be written
    // (shown; the dialog stays open).
    bool Apply();
    void OnExport(wxCommandEvent& event);
    void OnImport(wxCommandEvent& event);
    void OnDefaults(wxCommandEvent& event);

    VOptionsGrid* GetGrid() const { return grid; }

private:
    void OnApply(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);

    VOptionsGrid* grid = nullptr;
    VOptions& group;
};
