// The kit of the window tests: one wx application for the whole program
// (under the X server that scripts/with-xvfb gives it), a recorder that
// answers every modal dialog from the test's script so that no test blocks,
// clicks by id, a pump of the event loop until a condition holds, and the
// capture of a shown window for a loose comparison with an expected picture.
#pragma once

#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/window.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace uitest
{
// One modal dialog as it was about to be shown.
struct VShownDialog
{
    std::string className;
    std::wstring caption;
    std::wstring message;
    long style = 0;
    // The file name a file dialog proposes.
    std::wstring fileName;
};

// While it lives, every modal dialog is recorded and answered with the next
// id of the script (wxID_YES, wxID_NO, wxID_OK, wxID_CANCEL); a dialog
// beyond the script fails the test and is answered wxID_CANCEL.
class VDialogScript : public wxModalDialogHook
{
public:
    explicit VDialogScript(std::deque<int> answers = {});
    ~VDialogScript() override;

    void Answer(int id)
    {
        answers.push_back([id](wxDialog*) { return id; });
    }
    // The next dialog is handed to the action, whose result is the answer:
    // it may fill the dialog's controls and click its button first, or
    // return wxID_NONE to let the dialog really run modally (having arranged
    // with CallAfter how it ends).
    void Act(std::function<int(wxDialog*)> action) { answers.push_back(std::move(action)); }
    std::vector<VShownDialog> shown;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    std::deque<std::function<int(wxDialog*)>> answers;
};

// Runs pending events until done() holds or the time is up; whether it held.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
// Runs what is pending now.
void Pump();

// Sends a click to the button (or any command control) with the id inside
// the window; false when there is none.
bool Click(wxWindow* top, int id);

// The pixels of a shown window as the X server holds them.
wxImage Capture(wxWindow* window);
// The same once the window is drawn and stable: two captures in a row
// alike and not of one colour (or the last capture when the time is up).
wxImage CaptureDrawn(wxWindow* window,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
// Mean absolute difference per channel (0 to 255) of two pictures of the
// same size; 255 when the sizes differ.
double PictureDistance(const wxImage& a, const wxImage& b);
// Writes the picture as PNG when the environment names a folder in
// UILIB_CAPTURE_DIR, for looking at it; the path or empty.
std::string KeepPicture(const wxImage& image, const std::string& name);
} // namespace uitest
