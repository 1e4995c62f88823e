// VLogViewer: the operator's window onto the program log.
//
// A list control in virtual report mode: it holds no copy of the log, only
// its row count, and asks the log for a row's record whenever a cell or a
// row's colour is needed. It follows the newest line while the last row is
// selected (an empty list always follows), colours rows by level, switches
// debug records in and out of the list (the log's own shown level, not a
// setting), and packs the log and configuration files into a zip archive
// for the last day, week or year.
//
// Threads: any thread writes the log; the viewer runs on the GUI thread and
// reads the log one record at a time under the log's lock. The control never
// asks for a row beyond its own count, which only Update changes.
#pragma once

#include <wx/listctrl.h>
#include <wx/menu.h>

#include <cstdint>
#include <string>

class VLog;

class VLogViewer : public wxListCtrl
{
public:
    // Commands of the popup menu.
    enum
    {
        ID_DEBUG = 0,
        ID_ARCHIVE_DAY = 1,
        ID_ARCHIVE_WEEK = 2,
        ID_ARCHIVE_ALL = 3
    };
    // The message column's width, and the parent width beyond which it grows.
    static constexpr int32_t MESSAGE_WIDTH = 400;

    // The parent's width sets the message column's. The program's log
    // unless another is given.
    VLogViewer(wxWindow* parent, wxWindowID id);
    VLogViewer(wxWindow* parent, wxWindowID id, VLog& log);
    ~VLogViewer() override;

    // Brings the row count up to the log's; follows the newest row when the
    // list is empty or its last row is selected.
    void Update() override;

    // Writes a zip archive of the log files last written within 'days' days
    // and of every configuration file, under "log/" and "config/". Whether
    // the archive was written; a failure has been shown and logged.
    static bool ArchiveLogs(const std::wstring& target, int days);

    wxMenu& GetMenu() { return menu; }

protected:
    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;
    // Shows the popup menu (tests look at it instead).
    virtual void ShowMenu(wxMenu& shown, const wxPoint& at);

private:
    void OnPopup(wxListEvent& event);
    void OnToggleDebug(wxCommandEvent& event);
    void OnArchive(int days);
    void OnUpdateUI(wxUpdateUIEvent& event);

    wxWindow* parent;
    VLog& log;
    int32_t messageWidth = MESSAGE_WIDTH;
    // The width last given to the message column (set only on a change).
    int shownMessageWidth = -1;
    // Row looks of levels 1 to 4: only their text colours are set.
    mutable wxItemAttr styles[4];
    wxMenu menu;
};
