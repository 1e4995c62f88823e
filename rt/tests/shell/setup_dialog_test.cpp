// The settings dialog on the settings singleton loaded from a ".lavesta" of
// the test profile, as the main frame loads it.
#include "rt/shell/setup_dialog.h"
#include "shell_test_kit.h"

#include "baselib/singleton.h"
#include "baselib/tests/log_capture.h"
#include "calclib/options/config_importer.h"
#include "rt/rt_config.h"
#include "rt/shell/screen_box.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The loader, the raw byte checks and the key lookups all go through this one path, so each of
// them sees the same file on disk.
fs::path SettingsFile()
{
    return shelltest::ConfigFolder() / ".lavesta";
}

// The settings singleton loaded from the file's text.
void LoadSettings(const std::string& text)
{
    // Clearing comes first, or it would delete the file just written. Nothing that an earlier test
    // stored in the folder reaches this one.
    shelltest::ClearConfigFolder();
    shelltest::WriteBytes(SettingsFile(), text);
    // The singleton lives as long as the process and is shared by all tests here. Assigning a
    // freshly loaded object drops the values the previous test left in it, so each test must load
    // before it builds a dialog.
    VRtConfig& config = VSingleton<VRtConfig>::Instance();
    config = VRtConfig::Load(SettingsFile().wstring());
    // Set after the assignment, which could otherwise overwrite the flag.
    config.SetInitialized(true);
}

// Parses the file again from disk instead of asking the singleton, so a setting changed only in
// memory fails the check. The value comes back as text: a cleared box reads "0".
std::wstring Saved(const wchar_t* key)
{
    return VConfigImporter(SettingsFile().wstring()).GetTree().GetString(key);
}

// Clicks a checkbox as the operator does: the value flips, then the event.
void ClickBox(wxCheckBox* box)
{
    // SetValue changes the box without sending wxEVT_CHECKBOX, so the event has to be sent by hand
    // for the dialog's handlers to run. The flip comes first because a handler that reads the box
    // must find the new state.
    box->SetValue(!box->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(box->GetValue());
    // ProcessEvent runs the handlers before it returns, so a test may check the other controls on
    // its next line.
    box->GetEventHandler()->ProcessEvent(event);
}

// Runs the dialog modally; the action works the controls, then the
// dialog is ended with the answer.
int RunDialog(const std::function<void(VRtSetupDialog&)>& act, int answer)
{
    // The dialog takes its values from the singleton, so LoadSettings must have run before. The
    // script has to exist before ShowModal, which blocks until the dialog ends; the value returned
    // by the scripted action becomes the result of ShowModal.
    VRtSetupDialog dialog(nullptr);
    uitest::VDialogScript script;
    script.Act(
        [&](wxDialog*)
        {
            act(dialog);
            return answer;
        });
    return dialog.ShowModal();
}

// On and off values are mixed, the three choices are not zero and the six receivers all differ. A
// control that stays at its default, or a receiver field tied to the wrong key, therefore shows up
// in the comparisons.
const char* const STORED =
    "ExpandedMode=0\r\nCompactMode=1\r\nBuildRoutes=1\r\nIndicateOptSwitches=0\r\n"
    "CommitStopRide=0\r\nLogSyncMessages=1\r\nStartKMS=0\r\nStartStation=1\r\nStartSwitch=0\r\n"
    "StartPicket=1\r\nStartBridge=1\r\nChrouteButton=3\r\nIndicateOvrs=2\r\nPacketFormat=1\r\n"
    "ImmediateChroute=1\r\nExpressBell=1\r\nRestrictionBell=0\r\nControlMessages=1\r\n"
    "AutoStartConfirmCoord=0\r\nErrorMsgbox=1\r\nRecv1=10.0.0.1\r\nRecv2=10.0.0.2\r\n"
    "Recv3=10.0.0.3\r\nRecv4=10.0.0.4\r\nRecv5=10.0.0.5\r\nRecv6=10.0.0.6\r\n"
    "Sensor=192.168.1.10\r\nDebugLogging=1\r\n";
} // namespace

TEST(RtSetupDialog, ControlsShowTheSettings)
{
    LoadSettings(STORED);
    VRtSetupDialog dialog(nullptr);
    EXPECT_EQ(dialog.GetTitle(), L"Настройки программы");
    // The five start kinds follow the order of their keys in the stored text: StartKMS,
    // StartStation, StartSwitch, StartPicket, StartBridge, here 0, 1, 0, 1, 1.
    const std::vector<std::pair<wxCheckBox*, bool>> boxes = {
        {dialog.expandedMode, false},       {dialog.compactMode, true},
        {dialog.buildRoutes, true},         {dialog.indicateOptSwitches, false},
        {dialog.commitStopRide, false},     {dialog.logSyncMessages, true},
        {dialog.startKinds[0], false},      {dialog.startKinds[1], true},
        {dialog.startKinds[2], false},      {dialog.startKinds[3], true},
        {dialog.startKinds[4], true},       {dialog.immediateChroute, true},
        {dialog.expressBell, true},         {dialog.restrictionBell, false},
        {dialog.controlMessages, true},     {dialog.autoStartConfirmCoord, false},
        {dialog.errorMsgbox, true}};
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(boxes[i].first->GetValue(), boxes[i].second) << boxes[i].first->GetLabel();
    // The numeric ids are part of what is checked, here and for two of the address fields below;
    // renumbering the controls breaks the test.
    EXPECT_EQ(dialog.expandedMode->GetId(), 319);
    EXPECT_EQ(dialog.errorMsgbox->GetLabel(),
              L"Показывать сообщение об ошибках паспорта (только для ручного старта поездки)");
    EXPECT_EQ(dialog.chrouteButton->GetSelection(), 3);
    EXPECT_EQ(dialog.chrouteButton->GetString(3), L"пикет");
    EXPECT_EQ(dialog.indicateOvrs->GetSelection(), 2);
    EXPECT_EQ(dialog.indicateOvrs->GetString(1), L"3-я близкая к 4-й и выше, зазоры");
    EXPECT_EQ(dialog.packetFormat->GetSelection(), 1);
    EXPECT_EQ(dialog.packetFormat->GetString(1), L"Расширенный пакет (157 байт)");
    // Six fields row by row: the third of the second row is Recv6.
    ASSERT_EQ(dialog.receivers->GetCount(), 6u);
    EXPECT_EQ(dialog.receivers->GetGrid()->GetCols(), 3);
    EXPECT_EQ(dialog.receivers->GetText(5), L"10.0.0.6");
    EXPECT_EQ(dialog.receivers->GetRow(5).text->GetId(), 314);
    EXPECT_EQ(dialog.receivers->GetText(0), L"10.0.0.1");
    EXPECT_EQ(dialog.sensor->GetText(0), L"192.168.1.10");
    EXPECT_EQ(dialog.sensor->GetRow(0).text->GetId(), 307);
}

TEST(RtSetupDialog, OkWritesEverySettingAndLogs)
{
    LoadSettings(STORED);
    // Capturing starts after the load, so the lines compared below come from the dialog's run
    // alone.
    VLogCapture log(VLogCapture::EveryLevel{});
    const int result = RunDialog(
        [](VRtSetupDialog& d)
        {
            // The clicks go both ways: BuildRoutes from 1 to 0, StartKMS from 0 to 1, ErrorMsgbox
            // from 1 to 0.
            ClickBox(d.buildRoutes);
            ClickBox(d.startKinds[0]);
            ClickBox(d.errorMsgbox);
            // SetSelection of a radio box sends no event. The new choices can reach the file only
            // if the dialog reads the boxes when "OK" is given.
            d.chrouteButton->SetSelection(4);
            d.indicateOvrs->SetSelection(0);
            d.packetFormat->SetSelection(0);
            // Rows count from zero, so rows 2 and 4 are Recv3 and Recv5. One is emptied and the
            // other gets text that is no address.
            d.receivers->GetRow(2).text->SetValue(L"");
            d.receivers->GetRow(4).text->SetValue(L"not an address");
            d.sensor->GetRow(0).text->SetValue(L"192.168.1.11");
        },
        wxID_OK);
    EXPECT_EQ(result, wxID_OK);
    // The whole list is compared, so a missing, extra or reordered line at this level fails.
    EXPECT_EQ(log.At(4), (std::vector<std::wstring>{L"Обновление настроек RT",
                                                     L"Запись настроек RT в файл",
                                                     L"RT CONFIG = NOT NULL",
                                                     L"Настройки RT сохранены"}));
    // Changed keys stand beside untouched ones such as CompactMode and Recv6, which must survive
    // the save. Recv5 is stored exactly as typed, because the dialog does not refuse a malformed
    // address.
    const std::vector<std::pair<const wchar_t*, const wchar_t*>> expected = {
        {L"BuildRoutes", L"0"},     {L"StartKMS", L"1"},       {L"ErrorMsgbox", L"0"},
        {L"ChrouteButton", L"4"},   {L"IndicateOvrs", L"0"},   {L"PacketFormat", L"0"},
        {L"CompactMode", L"1"},     {L"ExpressBell", L"1"},    {L"StartStation", L"1"},
        {L"Recv3", L""},            {L"Recv5", L"not an address"},
        {L"Recv6", L"10.0.0.6"},    {L"Sensor", L"192.168.1.11"}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(Saved(key), value) << key;
    const VRtConfig& config = VSingleton<VRtConfig>::Instance();
    // The singleton must follow the file. The emptied Recv3 is left out of the list, so six fields
    // give five receivers and the fourth address moves up to third place.
    EXPECT_EQ(config.GetReceivers(),
              (std::vector<std::wstring>{L"10.0.0.1", L"10.0.0.2", L"10.0.0.4", L"not an address",
                                         L"10.0.0.6"}));
}

TEST(RtSetupDialog, OkWithoutAChangeRewritesTheFile)
{
    // A key that no setting uses and a foreign order: "OK" writes the whole
    // file again, sorted, with every setting.
    LoadSettings("Zeta=keep\r\nCompactMode=1\r\n");
    VLogCapture log(VLogCapture::EveryLevel{});
    EXPECT_EQ(RunDialog([](VRtSetupDialog&) {}, wxID_OK), wxID_OK);
    EXPECT_EQ(log.At(4).size(), 4u);
    const std::string text = shelltest::ReadBytes(SettingsFile());
    // A search from the end limited to position 0 can match only at the very start. The text was
    // loaded without a UTF-8 byte order mark, so finding one proves that the file was written
    // again.
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
    // Recv6 was not in the loaded text; a setting without a value is still written, with nothing
    // after the sign.
    EXPECT_NE(text.find("Recv6=\r\n"), std::string::npos);
    EXPECT_LT(text.find("CompactMode=1"), text.find("Zeta=keep"));
}

TEST(RtSetupDialog, UnreadableFileIsNotReportedAsSaved)
{
    // Before, "Настройки RT сохранены" followed a save that wrote nothing.
    const std::string notIni = "[broken\r\nno = ini ] text\r\n";
    LoadSettings(notIni);
    VLogCapture log(VLogCapture::EveryLevel{});
    // A failed save does not change the dialog's answer: it still ends with wxID_OK, and only the
    // log tells the difference.
    EXPECT_EQ(RunDialog([](VRtSetupDialog& d) { ClickBox(d.buildRoutes); }, wxID_OK), wxID_OK);
    EXPECT_FALSE(log.Holds(L"Настройки RT сохранены", 4));
    EXPECT_TRUE(log.Holds(L"Настройки RT не сохранены", 1));
    // The bytes must be the same as before, so a file that cannot be parsed is not replaced by a
    // fresh set of settings.
    EXPECT_EQ(shelltest::ReadBytes(SettingsFile()), notIni);
}

TEST(RtSetupDialog, CancelAndCloseChangeNothing)
{
    LoadSettings(STORED);
    const std::string before = shelltest::ReadBytes(SettingsFile());
    // The settings are loaded once for both passes, so the second also starts from whatever the
    // first left behind.
    for (const int answer : {wxID_CANCEL, wxID_CLOSE})
    {
        VLogCapture log(VLogCapture::EveryLevel{});
        EXPECT_EQ(RunDialog(
                      [](VRtSetupDialog& d)
                      {
                          ClickBox(d.buildRoutes);
                          d.receivers->GetRow(0).text->SetValue(L"");
                      },
                      answer),
                  answer);
        // No line at any level: a refused dialog does not even begin the update.
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_EQ(shelltest::ReadBytes(SettingsFile()), before);
        // The box was unticked in the dialog while the setting stays true, so edits live in the
        // controls until "OK".
        EXPECT_TRUE(VSingleton<VRtConfig>::Instance().BuildRoutes.Get());
        EXPECT_EQ(VSingleton<VRtConfig>::Instance().Recv1.Get(), L"10.0.0.1");
    }
    // The close box of a really shown dialog.
    VRtSetupDialog dialog(nullptr);
    uitest::VDialogScript script;
    script.Act(
        [](wxDialog* d)
        {
            // Returning wxID_NONE leaves the modal loop running, and the queued Close is carried
            // out by that loop. The dialog thus ends by its own close handling, not by a code the
            // script supplies.
            d->CallAfter([d] { d->Close(); });
            return wxID_NONE;
        });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(shelltest::ReadBytes(SettingsFile()), before);
}

TEST(RtSetupDialog, LayoutModesExcludeEachOther)
{
    LoadSettings("");
    VRtSetupDialog d(nullptr);
    // With an empty file both boxes start cleared. Written as expanded/compact, the clicks below
    // lead through 1/0, 0/1, 1/0, 0/0, 0/1 and 0/0.
    ASSERT_FALSE(d.expandedMode->GetValue() || d.compactMode->GetValue());
    ClickBox(d.expandedMode);
    ClickBox(d.compactMode);
    EXPECT_TRUE(d.compactMode->GetValue());
    EXPECT_FALSE(d.expandedMode->GetValue());
    ClickBox(d.expandedMode);
    EXPECT_TRUE(d.expandedMode->GetValue());
    EXPECT_FALSE(d.compactMode->GetValue());
    // Unchecking one leaves the other: both off is the standard layout.
    ClickBox(d.expandedMode);
    EXPECT_FALSE(d.expandedMode->GetValue());
    EXPECT_FALSE(d.compactMode->GetValue());
    // Ticking and unticking the compact box must not bring back the expanded one that was on
    // earlier.
    ClickBox(d.compactMode);
    ClickBox(d.compactMode);
    EXPECT_FALSE(d.expandedMode->GetValue());
}

TEST(RtSetupDialog, StoredChoicesOutsideTheListShowTheFirst)
{
    // One value lies far past the list, one is negative and one is just past the last packet
    // format.
    LoadSettings("ChrouteButton=7\r\nIndicateOvrs=-1\r\nPacketFormat=2\r\n");
    EXPECT_EQ(RunDialog(
                  [](VRtSetupDialog& d)
                  {
                      EXPECT_EQ(d.chrouteButton->GetSelection(), 0);
                      EXPECT_EQ(d.indicateOvrs->GetSelection(), 0);
                      EXPECT_EQ(d.packetFormat->GetSelection(), 0);
                  },
                  wxID_OK),
              wxID_OK);
    // "OK" stores what the boxes show, so 7, -1 and 2 all become 0 in the file though nobody
    // touched the controls.
    for (const wchar_t* key : {L"ChrouteButton", L"IndicateOvrs", L"PacketFormat"})
        EXPECT_EQ(Saved(key), L"0") << key;
}

TEST(RtSetupDialog, LooksAsExpected)
{
    LoadSettings(STORED);
    VRtSetupDialog dialog(nullptr);
    dialog.Show();
    wxImage shot = uitest::CaptureDrawn(&dialog);
    ASSERT_TRUE(shot.IsOk());
    // The client area only: a window manager left on the display by an
    // earlier test may have framed the window.
    const wxPoint inside = dialog.ClientToScreen(wxPoint(0, 0)) - dialog.GetScreenPosition();
    // The offset is the width of the left border and the height of the title bar. With a frame of
    // 4 and 24 points the cut starts at (4, 24); without a frame the picture is already the client
    // area.
    if (inside != wxPoint(0, 0))
        shot = shot.GetSubImage(wxRect(inside, dialog.GetClientSize()));
    // Kept before the comparison, so the picture is there to look at when the comparison fails.
    uitest::KeepPicture(shot, "setup_dialog");
    const wxImage expected(SOURCE_ROOT "/rt/tests/shell/images/setup_dialog.png", wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(expected.IsOk());
    // Loose: a glyph drawn a little otherwise passes, a missing group not.
    EXPECT_LT(uitest::PictureDistance(shot, expected), 6.0);
    dialog.Hide();
}
