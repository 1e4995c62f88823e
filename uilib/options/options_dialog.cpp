/*
 * Shows a group of options in a property grid and carries the edits back. The grid works on its
 * own copy of the group: Fill builds the properties from the copy and ReadBack writes the shown
 * values into it. Applying checks the grid, reads it back, assigns the copy to the live group and
 * saves that. Import and defaults change only the copy and refill the grid, and export saves the
 * copy to a chosen file, so the live group changes only through Apply.
 */
#include "uilib/options/options_dialog.h"

#include "baselib/exception.h"
#include "baselib/text.h"
#include "uilib/common/choosers.h"
#include "uilib/common/functions.h"
#include "uilib/common/theme.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/props.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace
{
// Validate and ReadBack both use this, so the text that is checked is the text that is stored: "
// A1 " counts as "A1". Trim changes its string in place, hence the copy.
std::wstring TrimmedOptionText(const wxString& text)
{
    wxString t = text;
    t.Trim(true).Trim(false);
    return t.ToStdWstring();
}

bool IsLatinLetterOrDigit(wchar_t c)
{
    // Plain ranges are used because iswalnum depends on the locale and may also accept Cyrillic
    // letters.
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
}

// Thaws the grid when Fill leaves, also through an exception.
class VGridThaw
{
public:
    explicit VGridThaw(wxWindow* window) : window(window) { window->Freeze(); }
    ~VGridThaw() { window->Thaw(); }
    // A copy would thaw the window a second time for a single freeze.
    VGridThaw(const VGridThaw&) = delete;
    VGridThaw& operator=(const VGridThaw&) = delete;

private:
    wxWindow* window;
};

const wchar_t* const kOptionFileWildcard = L"Все файлы(*.*)|*.*";
} // namespace

VOptionsGrid::VOptionsGrid(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                           const wxSize& size, long style)
    : wxPropertyGrid(parent, id, pos, size, style)
{
}

VOptionsGrid::~VOptionsGrid()
{
    // A group copied with its file name saves itself when it goes; the
    // working copy must leave the file as the live group wrote it.
    workingCopy = VOptions();
}

// Rebuilds the whole grid from the working copy. Edits that ReadBack has not yet taken over are
// lost, so a caller that wants to keep them must read back first.
void VOptionsGrid::Fill()
{
    VGridThaw thaw(this);
    Clear();
    // The shared pointer keeps this state alive for the whole loop.
    const std::shared_ptr<const VOptionsState> state = workingCopy.GetState();
    for (const VOption& option : state->options)
    {
        // The option's name becomes the property's name, the key by which Validate and ReadBack
        // find it again; the description is only the visible label.
        const wxString name(option.GetName());
        const wxString label(option.GetDescription());
        wxPGProperty* property = nullptr;
        switch (option.GetKind())
        {
        case OPTION_TEXT:
            // A text option with a list becomes a choice whose numbers are list positions. With
            // three items the choices are 0 to 2, and a value not in the list gives 3, which
            // matches none.
            if (option.GetListSize() > 0)
            {
                wxPGChoices choices;
                for (uint64_t i = 0; i < option.GetListSize(); ++i)
                    choices.Add(wxString(option.GetListItem(i)), static_cast<int>(i));
                // A value outside the list gives the list size: no choice.
                property = new wxEnumProperty(label, name, choices,
                                              static_cast<int>(option.GetValueIndex()));
            }
            else
                property = new wxStringProperty(label, name, wxString(option.GetValue()));
            break;
        case OPTION_FOLDER:
            property = new wxDirProperty(label, name, wxString(option.GetValue()));
            break;
        case OPTION_FILE:
            property = new wxFileProperty(label, name, wxString(option.GetValue()));
            // The shown text is what goes back: the whole path, not the name.
            property->SetAttribute(wxPG_FILE_SHOW_FULL_PATH, true);
            break;
        case OPTION_COLOUR:
            property = new wxColourProperty(label, name, wxColour(wxString(option.GetValue())));
            break;
        // An option of another kind gets no property. ReadBack then finds nothing under its name
        // and leaves its value alone.
        default:
            continue;
        }
        const wxString title(option.GetGroup());
        // The category is made when its first option arrives. A property is appended under the
        // category added last, so the options of one group have to follow each other in the state.
        if (!GetPropertyByName(title))
            Append(new wxPropertyCategory(title, title));
        Append(property);
    }
    CollapseAll();
}

// Checks what is shown in the grid, not the working copy, so it can run before ReadBack. Only one
// option has a rule here; the operator is told when it is broken.
bool VOptionsGrid::Validate()
{
    wxPGProperty* identifier = GetPropertyByName(L"VPS_FORSAT");
    // A group without this option has nothing to check and passes.
    if (!identifier)
        return true;
    const std::wstring text = TrimmedOptionText(identifier->GetValueAsString());
    // An empty text has no character to refuse and passes as well.
    for (wchar_t c : text)
        if (!IsLatinLetterOrDigit(c))
        {
            wxMessageBox(L"Идентификатор вагона ФОРСАТ должен содержать только латинские символы и "
                         L"цифры!",
                         L"Ошибка настройки", wxOK | wxICON_WARNING, this);
            return false;
        }
    return true;
}

// Copies each shown value into the working copy as text. No checks are made here; a caller that
// needs them runs Validate first.
void VOptionsGrid::ReadBack()
{
    // Found by name: the grid's iterators skip what collapsed categories hold.
    const std::shared_ptr<const VOptionsState> state = workingCopy.GetState();
    for (const VOption& option : state->options)
    {
        wxPGProperty* property = GetPropertyByName(wxString(option.GetName()));
        // Options without a property are skipped, and so is a category whose title happens to
        // equal an option's name.
        if (!property || property->IsCategory())
            continue;
        // This refers into the state held above, which must therefore stay alive across the
        // SetValue call below.
        const std::wstring& name = option.GetName();
        std::wstring value;
        if (option.GetKind() == OPTION_COLOUR)
        {
            // The grid holds a colour, or a colour with a system index.
            const wxVariant held = property->GetValue();
            wxColour colour;
            // The two forms need different extraction: a value with a system index is unpacked
            // first and its colour taken, a plain colour is read directly.
            if (held.GetType() == wxS("wxColourPropertyValue"))
            {
                wxColourPropertyValue value;
                value << held;
                colour = value.m_colour;
            }
            else
                colour << held;
            // Colours are stored in the form "#RRGGBB", so pure red becomes "#FF0000" however it
            // was picked.
            value = colour.GetAsString(wxC2S_HTML_SYNTAX).ToStdWstring();
        }
        else
            value = TrimmedOptionText(property->GetValueAsString());
        workingCopy.SetValue(name, value);
    }
}

// The dialog keeps a reference to the group, so the group must outlive it. The grid and buttons
// are children of the dialog, which destroys them.
VOptionsDialog::VOptionsDialog(wxWindow* parent, const std::wstring& title, VOptions& group)
    : wxDialog(parent, wxID_ANY, wxString(title), wxDefaultPosition, GetScaledWindowSize(2),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      group(group)
{
    grid = new VOptionsGrid(this, wxID_ANY, wxDefaultPosition, wxSize(800, 600), wxPG_DEFAULT_STYLE);
    // The copy has to be in place before Fill, which reads nothing else.
    grid->GetWorkingCopy() = group;
    grid->Fill();
    grid->SetCaptionTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_CAPTIONTEXT));

    auto* apply = new wxButton(this, wxID_APPLY, L"Применить");
    auto* save = new wxButton(this, wxID_OK, L"Сохранить");
    auto* cancel = new wxButton(this, wxID_CANCEL, L"Отмена");
    auto* exportButton = new wxButton(this, ID_EXPORT, L"Экспорт");
    auto* importButton = new wxButton(this, ID_IMPORT, L"Импорт");
    auto* defaults = new wxButton(this, ID_DEFAULTS, L"По умолчанию");

    auto* column = new wxBoxSizer(wxVERTICAL);
    for (wxButton* b : {exportButton, importButton, defaults})
        column->Add(b, wxSizerFlags().Expand().Border(wxALL));
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    // Only the grid has a proportion, so it takes the extra width when the dialog is enlarged; the
    // button column keeps its own.
    top->Add(grid, wxSizerFlags(1).Expand().Border(wxALL));
    top->Add(column, wxSizerFlags().Border(wxALL));
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    for (wxButton* b : {apply, save, cancel})
        bottom->Add(b, wxSizerFlags().Border(wxALL));
    auto* whole = new wxBoxSizer(wxVERTICAL);
    whole->Add(top, wxSizerFlags(1).Expand());
    whole->Add(bottom, wxSizerFlags().Right());

    // Bound to the dialog ahead of its own handling of these ids.
    Bind(wxEVT_BUTTON, &VOptionsDialog::OnApply, this, wxID_APPLY);
    Bind(wxEVT_BUTTON, &VOptionsDialog::OnSave, this, wxID_OK);
    Bind(wxEVT_BUTTON, &VOptionsDialog::OnExport, this, ID_EXPORT);
    Bind(wxEVT_BUTTON, &VOptionsDialog::OnImport, this, ID_IMPORT);
    Bind(wxEVT_BUTTON, &VOptionsDialog::OnDefaults, this, ID_DEFAULTS);

    SetSizerAndFit(whole);
    Centre(wxBOTH);
    ApplyWindowTheme(this);
}

// Returns true only when the values were accepted and saved. Each failure has been shown by then,
// so callers just stop on false.
bool VOptionsDialog::Apply()
{
    // The check comes before anything is written: a refused value leaves both the working copy and
    // the live group as they were.
    if (!grid->Validate())
        return false;
    try
    {
        grid->ReadBack();
        // The copy carries the group's file name: the live group stays bound.
        group = grid->GetWorkingCopy();
        // The live group already holds the new values when it is saved, so an exception from here
        // leaves them in memory although the result is false.
        group.Save();
    }
    catch (const VException& e)
    {
        ShowException(e, this);
        return false;
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, this);
        return false;
    }
    return true;
}

void VOptionsDialog::OnApply(wxCommandEvent&)
{
    Apply();
}

void VOptionsDialog::OnSave(wxCommandEvent&)
{
    // After a refused or failed save the dialog stays open with the edits still in the grid.
    if (!Apply())
        return;
    // EndModal is valid only for a dialog run by ShowModal. One shown modelessly gets the same
    // return code and is hidden, not destroyed.
    if (IsModal())
        EndModal(wxID_OK);
    else
    {
        SetReturnCode(wxID_OK);
        Hide();
    }
}

void VOptionsDialog::OnExport(wxCommandEvent&)
{
    VPathRequest request;
    request.kind = VPathRequest::SAVE_FILE;
    request.parent = this;
    request.message = L"Открыть файл...";
    request.wildcard = kOptionFileWildcard;
    request.style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    const std::wstring path = ChoosePath(request);
    if (path.empty())
        return;
    try
    {
        // What is shown goes out, unchecked: a value Apply would refuse too.
        grid->ReadBack();
        // The working copy is saved to the chosen path; the live group is not touched.
        grid->GetWorkingCopy().Save(path);
    }
    catch (const VException& e)
    {
        ShowException(e, this);
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, this);
    }
}

void VOptionsDialog::OnImport(wxCommandEvent&)
{
    VPathRequest request;
    request.kind = VPathRequest::OPEN_FILE;
    request.parent = this;
    request.message = L"Открыть файл...";
    request.wildcard = kOptionFileWildcard;
    request.style = wxFD_OPEN;
    const std::wstring path = ChoosePath(request);
    if (path.empty())
        return;
    VOptions& copy = grid->GetWorkingCopy();
    // Read here first: the registry only logs a file it cannot open, and
    // an import that takes nothing must not look done.
    std::string text;
    bool read = false;
    try
    {
        const std::filesystem::path file(ToNarrow(path));
        std::error_code ec;
        std::ifstream in;
        if (std::filesystem::is_regular_file(file, ec))
            in.open(file, std::ios::binary);
        if (in)
        {
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            read = !in.bad();
        }
    }
    catch (const std::exception&)
    {
        read = false;
    }
    if (!read)
    {
        wxMessageBox(L"Не удалось прочитать файл " + path, L"Ошибка", wxOK | wxICON_ERROR, this);
        return;
    }
    std::vector<std::pair<std::wstring, std::wstring>> values;
    const std::shared_ptr<const VOptionsState> state = copy.GetState();
    // Only pairs whose name belongs to an option of this group are kept, in file order. Names the
    // group does not know are dropped without a message.
    for (auto& pair : ParseOptionText(text))
        for (const VOption& option : state->options)
            if (option.GetName() == pair.first)
            {
                // The pair is moved out, so its name must not be compared again; the break ends
                // the search at once.
                values.push_back(std::move(pair));
                break;
            }
    // Without a single known name nothing is changed, and the grid keeps its current edits.
    if (values.empty())
    {
        wxMessageBox(L"Файл " + path + L" не является файлом настроек", L"Ошибка",
                     wxOK | wxICON_ERROR, this);
        return;
    }
    // Options the file does not mention are not in the list passed here. The result is only shown;
    // it reaches the live group when the operator applies it.
    copy.SetValues(values);
    grid->Fill();
}

// Resets the working copy only. Cancelling afterwards leaves the live group and its file as they
// were.
void VOptionsDialog::OnDefaults(wxCommandEvent&)
{
    grid->GetWorkingCopy().SetDefaults();
    grid->Fill();
}
