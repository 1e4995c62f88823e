/*
 * Shows an HTML page in a frame of its own and writes its source to a file chosen by the operator.
 * The view keeps the string it was given, and a save takes that string, not anything read back
 * from the rendered page. The menu command asks for a path and passes it to the writing method,
 * while the other command is handed down to the view.
 */
#include "uilib/reports/statement_frame.h"

#include "baselib/file_name.h"
#include "baselib/folders.h"

#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <cerrno>
#include <cstring>
#include <fstream>

VStatementView::VStatementView(wxWindow* parent) : wxHtmlWindow(parent, wxID_ANY) {}

void VStatementView::SetStatement(const std::wstring& html)
{
    text = html;
    SetPage(html);
}

VStatementFrame::VStatementFrame(wxWindow* parent, const wxString& title, const std::wstring& html,
                                 const std::wstring& path)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxSize(800, 600)), statementPath(path)
{
    auto* file = new wxMenu;
    file->Append(ID_SAVE_STATEMENT, L"Сохранить ведомость...");
    auto* bar = new wxMenuBar;
    bar->Append(file, L"Файл");
    SetMenuBar(bar);
    view = new VStatementView(this);
    view->SetStatement(html);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(view, 1, wxEXPAND);
    SetSizer(main);
    Bind(wxEVT_MENU, &VStatementFrame::OnSaveStatement, this, ID_SAVE_STATEMENT);
    // The menu built above has no item with this id, so the event has to be sent from elsewhere.
    Bind(wxEVT_MENU, &VStatementFrame::OnViewCommand, this, ID_VIEW_COMMAND);
}

bool VStatementFrame::SaveStatement(const wxString& path)
{
    const std::string bytes = wxString(view->GetStatementText()).utf8_string();
    std::ofstream out(path.utf8_string(), std::ios::binary | std::ios::trunc);
    // Each step runs only while the stream is good. The close comes before the last test because
    // it flushes the buffer, and a full disk may show up only then.
    if (out)
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.length()));
    if (out)
        out.close();
    if (!out)
    {
        const int error = errno;
        wxMessageBox(L"Не удалось сохранить ведомость в файл " + path + L": " +
                         wxString::FromUTF8(std::strerror(error)),
                     L"Ошибка", wxOK | wxICON_ERROR | wxCENTRE, this);
        return false;
    }
    return true;
}

void VStatementFrame::OnSaveStatement(wxCommandEvent&)
{
    const wxString folder = VFolders::Instance().GetReportFolder().GetFullPath();
    // Only the name comes from the statement's path; the proposed folder is the report folder.
    const wxString name = VFileName(statementPath).GetName();
    wxFileDialog dialog(this, L"Сохранить ведомость", folder, name, L"Файлы html(*.html)|*.html",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    SaveStatement(dialog.GetPath());
}

void VStatementFrame::OnViewCommand(wxCommandEvent& event)
{
    // The view decides what the command does; kept from coming back up to
    // this frame, which would hand it down again.
    wxPropagationDisabler once(event);
    view->GetEventHandler()->ProcessEvent(event);
}
