// Every file and folder choice of the library's windows goes through
// ChoosePath: the product shows the toolkit's chooser; tests put a script in
// its place, which answers without a window.
#pragma once

#include <functional>
#include <string>

class wxWindow;

struct VPathRequest
{
    enum Kind
    {
        FOLDER,
        OPEN_FILE,
        SAVE_FILE
    };
    Kind kind = FOLDER;
    wxWindow* parent = nullptr;
    std::wstring message;
    std::wstring start;    // the folder shown first
    std::wstring fileName; // files: the name proposed
    std::wstring wildcard; // files: "Описание|*.ext"
    long style = 0;        // the toolkit's chooser style
};

// The chosen path, or empty when the operator cancelled.
std::wstring ChoosePath(const VPathRequest& request);

// Replaces the chooser; an empty function brings the toolkit's back. Returns
// the previous replacement (empty for the toolkit's).
using VPathChooser = std::function<std::wstring(const VPathRequest&)>;
VPathChooser SetPathChooser(VPathChooser chooser);
