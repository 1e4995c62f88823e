// A window that shows an HTML statement and saves it to a file.
#pragma once

#include <wx/frame.h>
#include <wx/html/htmlwin.h>

#include <string>

// Shows the statement and keeps its text, so that it can be saved as given.
class VStatementView : public wxHtmlWindow
{
public:
    explicit VStatementView(wxWindow* parent);

    void SetStatement(const std::wstring& html);
    const std::wstring& GetStatementText() const { return text; }

private:
    std::wstring text;
};

class VStatementFrame : public wxFrame
{
public:
    enum
    {
        ID_SAVE_STATEMENT = 10001,
        ID_VIEW_COMMAND = 10002
    };

    // path: the statement's file; its name is proposed when saving.
    VStatementFrame(wxWindow* parent, const wxString& title, const std::wstring& html,
                    const std::wstring& path);

    VStatementView* GetView() const { return view; }
    // Writes the statement's text as UTF-8, without a byte-order mark; false,
    // with the reason shown, when the file cannot be opened or written.
    bool SaveStatement(const wxString& path);

private:
    void OnSaveStatement(wxCommandEvent& event);
    void OnViewCommand(wxCommandEvent& event);

    VStatementView* view = nullptr;
    std::wstring statementPath;
};
