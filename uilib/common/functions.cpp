/*
 * Shared helpers for windows: error boxes, the About text, window sizes, the document folder,
 * opening of reports and the database version check. Most stand alone; the report part is a chain
 * in which OpenReportFile tries the given template and then a default one, and each attempt splits
 * the template into words, puts the path in and starts the process. Outcomes the operator must
 * know are shown in boxes, while a report that cannot be opened at all ends in an exception.
 */
#include "uilib/common/functions.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/platform/process.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/version.h"
#include "calclib/options/report_options.h"
#include "dblib/ib_database.h"
#include "dblib/ib_service.h"
#include "uilib/common/choosers.h"

#include <boost/version.hpp>
#include <cairo.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/version.h>

#include <cstdlib>
#include <cwchar>
#include <vector>

namespace
{
void LogAtLevel(int level, const std::wstring& text)
{
    VLog::Instance().Write(VLogRecord(text, level));
}

// The words of a command template; double quotes group and are dropped.
std::vector<std::wstring> SplitReportCommand(const std::wstring& command)
{
    std::vector<std::wstring> words;
    std::wstring word;
    bool quoted = false, inWord = false;
    for (wchar_t c : command)
    {
        if (c == L'"')
        {
            quoted = !quoted;
            // A quote alone begins a word, so a pair with nothing between gives an empty argument:
            // viewer "" %f has three words.
            inWord = true;
        }
        else if (!quoted && (c == L' ' || c == L'\t'))
        {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        }
        else
        {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it; an unclosed quote also ends here, with its blanks kept
    // in the word.
    if (inWord)
        words.push_back(word);
    return words;
}

// Starts the template with its first "%f" replaced by the path; the command
// as run (for the log) goes to shown. Whether it started.
bool StartReportCommand(const std::wstring& commandTemplate, const std::wstring& path,
                        std::wstring& shown)
{
    shown = commandTemplate;
    const size_t at = shown.find(L"%f");
    if (at != std::wstring::npos)
        shown.replace(at, 2, path);
    // The template is split before the path goes in, so blanks or quotes in the path cannot divide
    // it. With viewer %f and /tmp/my report.pdf the words are viewer and the whole path; splitting
    // the text in shown would give three.
    std::vector<std::wstring> words = SplitReportCommand(commandTemplate);
    for (std::wstring& w : words)
    {
        const size_t f = w.find(L"%f");
        if (f != std::wstring::npos)
        {
            w.replace(f, 2, path);
            // Later "%f" marks stay as written, as they do in the logged text.
            break;
        }
    }
    std::vector<std::string> argv;
    for (const std::wstring& w : words)
        argv.push_back(ToNarrow(w));
    // The start returns a text, and an empty one counts as success.
    return StartDetachedProcess(argv).empty();
}
} // namespace

void ShowException(const VException& e, wxWindow* parent)
{
    try
    {
        // Logged first, so the full text is kept even if the box fails.
        LogAtLevel(1, e.GetFullText());
        wxMessageBox(e.GetText(), L"Ошибка", wxOK | wxICON_ERROR, parent);
    }
    catch (...)
    {
    }
}

void ShowStdException(const std::exception& e, wxWindow* parent)
{
    try
    {
        // The conversion is inside the try too, so a failure in it does not leave this function.
        const std::wstring text = ToWide(e.what());
        LogAtLevel(1, text);
        wxMessageBox(text, L"Ошибка", wxOK | wxICON_ERROR, parent);
    }
    catch (...)
    {
    }
}

std::wstring CompilerDateToRussian(const char* date)
{
    // "Mmm dd yyyy", the day padded with a space.
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string text = date ? date : "";
    int month = 0;
    // A text that is not 11 characters long skips the loop, leaves month at 0 and is returned
    // unchanged, which also keeps the substr calls below in range.
    for (int m = 0; m < 12 && text.size() == 11; ++m)
        if (text.compare(0, 3, months[m]) == 0)
            month = m + 1;
    if (month == 0)
        return ToWide(text);
    // atoi skips the padding space: "Dec  4 2026" gives " 4", so day 4 and the result
    // "04.12.2026".
    const int day = std::atoi(text.substr(4, 2).c_str());
    wchar_t out[16];
    std::swprintf(out, 16, L"%02d.%02d.%ls", day, month, ToWide(text.substr(7, 4)).c_str());
    return out;
}

std::wstring GetAboutText(const std::wstring& programName)
{
    std::wstring text = programName;
    text += L"\nРевизия " + GetVersionString();
    text += L"\nВетка: " + GetVersionBranch();
    // These macros hold the moment this file was compiled, so they change only when it is compiled
    // again.
    text += L"\nСборка от " + CompilerDateToRussian(__DATE__) + L" - " + ToWide(__TIME__);
    text += L"\nwxWidgets " + std::to_wstring(wxMAJOR_VERSION) + L"." +
            std::to_wstring(wxMINOR_VERSION) + L"." + std::to_wstring(wxRELEASE_NUMBER);
    text += L"\nCairo " + ToWide(cairo_version_string());
    text += L"\nboost " + ToWide(BOOST_LIB_VERSION);
    text += L"\nЛокальный сервер: " + GetServerVersion("127.0.0.1");
    text += L"\nКлиент: " + GetClientVersion();
    return text;
}

void ShowAboutBox(const std::wstring& programName)
{
    // Without an icon flag the toolkit would add the information icon.
    wxMessageBox(GetAboutText(programName), L"О программе", wxOK | wxICON_NONE, nullptr);
}

wxSize GetScaledWindowSize(int sizeClass)
{
    // Class 0 on a display of 1920 by 1080 gives 960 by 540.
    const double factor = sizeClass == 1 ? 0.7 : sizeClass == 2 ? 0.9 : 0.5;
    return wxGetDisplaySize().Scale(factor, factor);
}

wxRect GetWindowDisplayArea(const wxWindow* window)
{
    // A null window and one found on no display both end at index 0, so the negative wxNOT_FOUND
    // is never cast to unsigned.
    const int index = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
}

void KeepOnDisplay(wxWindow* window)
{
    const wxSize area = GetWindowDisplayArea(window).GetSize();
    wxSize least = window->GetMinSize();
    // DecTo lowers only the dimension that is too large: a minimum of 1400 by 900 in an area of
    // 1280 by 1000 becomes 1280 by 900. The minimum goes first, since a larger one could hold the
    // window above the size set below.
    least.DecTo(area);
    window->SetMinSize(least);
    wxSize size = window->GetSize();
    size.DecTo(area);
    window->SetSize(size);
}

std::wstring GetDocumentFolder(wxWindow* parent)
{
    VBuildReportOptions& options =
        VSingleton<VBuildReportOptions>::CheckInitialized(VSingleton<VBuildReportOptions>::Instance());
    if (options.GetOption(L"SAVE_MODE")->Is(L"Спрашивать при сохранении"))
    {
        VPathRequest request;
        request.kind = VPathRequest::FOLDER;
        request.parent = parent;
        request.message = L"Укажите папку для сохранения документов...";
        request.start = options.GetSaveFolder();
        // Being non-zero, this replaces the default style in ChoosePath; it leaves out the close
        // box.
        request.style = wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER;
        return ChoosePath(request);
    }
    return options.GetSaveFolder();
}

void OpenReportFile(const std::wstring& commandTemplate, const std::wstring& path)
{
    std::wstring command;
    if (StartReportCommand(commandTemplate, path, command))
    {
        LogAtLevel(4, L"Выполнение команды: " + command);
        return;
    }
    // The failed command is logged before the second attempt, so the log shows why the default
    // program opened the report.
    LogAtLevel(4, L"Не удалось выполнить команду \"" + command +
                      L"\". Попытка открыть отчетную форму командой по умолчанию...");
    std::wstring fallback;
    if (StartReportCommand(L"xdg-open %f", path, fallback))
    {
        LogAtLevel(4, L"Выполнение команды: " + fallback);
        return;
    }
    ThrowFault(ToNarrow(L"Не удалось выполнить команду по умолчанию. " + fallback), __FILE__,
               __LINE__);
}

bool CheckDatabaseStructure(VIBDatabase& database)
{
    // The connection is checked first because the version is read from the database itself.
    if (!database.IsConnected())
    {
        wxMessageBox(L"Отсутствует соединение с базой версии 3", L"Ошибка", wxOK | wxICON_ERROR,
                     nullptr);
        return false;
    }
    const int32_t version = static_cast<int32_t>(GetDatabaseVersion(database));
    if (version < 1000)
    {
        wxMessageBox(L"База данных устарела и не может быть использована", L"Ошибка",
                     wxOK | wxICON_ERROR, nullptr);
        return false;
    }
    if (version > SUPPORTED_DATABASE_VERSION)
    {
        wxMessageBox(L"Используемая база более новая, чем поддерживает программа.\n"
                     L"Необходимо обновить программу.",
                     L"Требуется обновление программы", wxOK | wxICON_WARNING, nullptr);
        return false;
    }
    // True for 1395, false for 1396, where nothing needs updating and no box appears. False alone
    // therefore does not tell the caller that the database is unusable.
    return version < SUPPORTED_DATABASE_VERSION;
}
