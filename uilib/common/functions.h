// Helpers that the program's windows share: the display of a caught
// exception, the About box, the first size of a dialog, the folder where
// documents go, the opening of a written report and the check of a
// database's structure version after connecting. GUI thread only; message
// boxes have no parent unless one is given.
#pragma once

#include <wx/gdicmn.h>

#include <exception>
#include <string>

class VException;
class VIBDatabase;
class wxWindow;

// The structure version this program works with.
constexpr int32_t SUPPORTED_DATABASE_VERSION = 1396;

// Full text to the log (level 1), the text in an error box "Ошибка".
// Never throws.
void ShowException(const VException& e, wxWindow* parent);
// The same for what() read in the current locale.
void ShowStdException(const std::exception& e, wxWindow* parent);

// The program, its revision and branch, build time, the libraries' versions
// and those of the local Firebird server and client, in a box "О программе".
void ShowAboutBox(const std::wstring& programName);
// The date of the compiler's __DATE__ ("Dec 14 2026") as "14.12.2026"; any
// other text as it is.
std::wstring CompilerDateToRussian(const char* date);
// The text of the About box.
std::wstring GetAboutText(const std::wstring& programName);

// The display size scaled by 0.7 (size class 1), 0.9 (2) or 0.5 (any other).
wxSize GetScaledWindowSize(int sizeClass);

// The work area of the display that shows the window (the primary display
// for a window not shown yet).
wxRect GetWindowDisplayArea(const wxWindow* window);
// Keeps a top-level window, and the smallest size it may take, within the
// work area of its display: a layout fitted to its contents may be wider or
// taller than a small screen, and a window partly off the screen hides what
// lies beyond the edge. Lists and scrolled panels then scroll instead.
void KeepOnDisplay(wxWindow* window);

// The folder for saved documents by the report options: asked with a folder
// chooser (empty when cancelled) or the configured folder. Throws the
// singleton's error when the report options were never created.
std::wstring GetDocumentFolder(wxWindow* parent);

// Opens a written report: the template is split into words (double quotes
// group), its first "%f" becomes the path, as one argument, and the program
// starts without a shell. When it cannot start, "xdg-open <path>" is tried;
// when that fails too, a std::runtime_error
// "Не удалось выполнить команду по умолчанию. <command> <file>:<line>".
void OpenReportFile(const std::wstring& commandTemplate, const std::wstring& path);

// Whether a connected database may be offered the structure update (version
// 1000 to 1395). Every other state is told to the operator in a box.
bool CheckDatabaseStructure(VIBDatabase& database);
