// The start-of-ride dialog under Xvfb over a real track database: its
// checks after every change, the search, the INM file choice and what "OK"
// hands back and stores. Each run goes through ShowModal; the test kit's
// script acts on the dialog instead of the operator.
#include "rt/shell/start_ride_dialog.h"

#include "rt/tests/shell/shell_test_kit.h"
#include "rt/tests/shell/start_ride_kit.h"

#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"
#include "rt/net/inm_dump.h"
#include "rt/ride/side_way_flag.h"
#include "rt/rt_config.h"
#include "rt/shell/screen_box.h"
#include "uilib/common/choosers.h"

#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <cstring>
#include <functional>

namespace
{
using Dialog = VRtStartRideDialog;

// Hands out a reference to the process-wide configuration, so assigning to it in SetUp replaces
// the values in place for the code under test as well.
VRtConfig& Config()
{
    return VSingleton<VRtConfig>::Instance();
}

// The fixture gives each test its own database copy and an empty way list. The configuration, the
// detection options and the side-way flag are process-wide, so SetUp must reset them: a test that
// ends in "OK" stores into them, and the next test would otherwise start from those values.
class StartRideDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is cleared before the load, so that settings saved by an earlier test are not
        // read back in.
        shelltest::ClearConfigFolder();
        Config() = VRtConfig::Load((shelltest::ConfigFolder() / ".lavesta").wstring());
        Config().SetInitialized(true);
        // With the sensor coordinate off the dialog asks for a start point; the tests that expect
        // the kilometre and metre messages depend on this.
        Config().SensorCoord = false;
        VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
        options.SetInitialized(true);
        options.SetDefaults();
        SideWayFlag() = false;
    }
    // A chooser set by a test may hold references to that test's locals, so it is dropped before
    // the next test can call it.
    void TearDown() override { SetPathChooser({}); }

    // Runs the dialog; the action works on it and answers for it.
    int Run(Dialog& dialog, std::function<int(Dialog&)> action)
    {
        // ShowModal blocks until the dialog ends, so the script has to be in place before the call
        // and live through it.
        uitest::VDialogScript script;
        // The action's result becomes the answer to the dialog. An action that returns wxID_NONE
        // leaves the dialog open and has to arrange the closing itself, as the picture test does
        // with CallAfter.
        script.Act([&](wxDialog* d) { return action(*static_cast<Dialog*>(d)); });
        const int result = dialog.ShowModal();
        // One shown window means the dialog itself and no message box on top of it.
        EXPECT_EQ(script.shown.size(), 1u);
        return result;
    }

    // The dialogs take the database and the address of the way list. They are locals of the test
    // bodies, so they are gone before these members are destroyed.
    startride::TrackDb track;
    VRtWayList ways;
};

// Setting a check box or radio box from code sends no event in wxWidgets, so the event of a real
// click is built by hand. ProcessEvent runs the handlers before it returns, and the caller can
// read the outcome on its next line.
void Command(wxWindow* control, wxEventType type, int value)
{
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    // The integer carries the new check state or the selected index, which is where a handler
    // reading the event looks for it.
    event.SetInt(value);
    control->GetEventHandler()->ProcessEvent(event);
}

// The control gets its value before the event goes out, so a handler sees the new state whether it
// asks the control or the event.
void SetCheck(wxCheckBox* box, bool value)
{
    box->SetValue(value);
    Command(box, wxEVT_CHECKBOX, value);
}

// Same order as SetCheck: first the selection, then the event that announces it.
void SetRadio(wxRadioBox* radio, int index)
{
    radio->SetSelection(index);
    Command(radio, wxEVT_RADIOBOX, index);
}

// As the operator types.
void Type(Dialog& d, size_t row, const wxString& text)
{
    // Unlike the check and radio boxes, a text control sends its change event from SetValue, so
    // Command is not needed here.
    d.startPointBox->GetRow(row).text->SetValue(text);
}

// Collects the direct children of the root in tree order; items nested deeper are left out.
std::vector<wxTreeItemId> TopItems(wxTreeCtrl* tree)
{
    std::vector<wxTreeItemId> items;
    wxTreeItemIdValue cookie;
    // The cookie holds the position of the walk, so the same variable must go to both calls. An
    // invalid item marks the end, and an empty tree gives an empty vector.
    for (wxTreeItemId i = tree->GetFirstChild(tree->GetRootItem(), cookie); i.IsOk();
         i = tree->GetNextChild(tree->GetRootItem(), cookie))
        items.push_back(i);
    return items;
}

// Selects the top item whose text starts with the prefix.
void SelectWay(wxTreeCtrl* tree, const wxString& prefix)
{
    // The first match wins. SelectItem sends the tree's selection event, so the dialog runs its
    // check as it would after a click.
    for (const wxTreeItemId& item : TopItems(tree))
        if (tree->GetItemText(item).StartsWith(prefix))
            return tree->SelectItem(item);
    // This records a failure but does not stop the test, which goes on with the previous
    // selection.
    ADD_FAILURE() << "no way " << prefix;
}

// The selected way; empty when no way item is selected.
wxString SelectedText(wxTreeCtrl* tree)
{
    const wxTreeItemId item = tree->GetSelection();
    // The root counts as no selection, and an invalid item must not be passed to GetItemText.
    return item.IsOk() && item != tree->GetRootItem() ? tree->GetItemText(item) : wxString();
}

wxString Status(Dialog& d)
{
    // The first status field holds the result of the dialog's check: "Ok" or the message about the
    // input that failed.
    return d.statusBar->GetStatusText(0);
}

// A frame file as the ride controller's dump writes it: version-9 frames
// with the coordinates given and the recording time.
std::wstring WriteInm(const std::string& folder, const std::vector<double>& coords, uint32_t time)
{
    // Each frame gets its coordinate as a double in bytes 0 to 7 and the time split over two byte
    // pairs, low byte first. For 1700000000, which is 0x6553F100, bytes 502 and 503 become 00 and
    // F1, and bytes 510 and 511 become 53 and 65.
    VRtFrameDump dump(2);
    // The path is widened byte by byte, which is right for ASCII paths; the way back at the return
    // does the same.
    const std::wstring wide(folder.begin(), folder.end());
    for (double c : coords)
    {
        VRtRawFrame frame;
        std::memcpy(frame.bytes.data(), &c, 8);
        frame.bytes[504] = 9;
        frame.bytes[502] = time & 0xFF;
        frame.bytes[503] = (time >> 8) & 0xFF;
        frame.bytes[510] = (time >> 16) & 0xFF;
        frame.bytes[511] = (time >> 24) & 0xFF;
        dump.WriteRaw(wide, frame);
    }
    const std::string dumped = DumpFilePath(wide, "inmdump.inm");
    const std::string path = folder + "/RIDE.INM";
    dump = VRtFrameDump(2); // closes the file
    // The rename comes after the close, so the file is complete under its new name, whose
    // extension fits the "*.INM" filter of the file choice.
    std::filesystem::rename(dumped, path);
    return std::wstring(path.begin(), path.end());
}
} // namespace

// One dialog is led through a chain of changes, each building on the state the earlier ones left.
// The expected texts show the order of the checks: the file first, then the way, the kilometres,
// the metres, and last whether the point lies on the way.
TEST_F(StartRideDialogTest, ChecksEveryInputAfterEveryChange)
{
    // A file source makes the INM file the first thing checked. It is set before the dialog is
    // built because the constructor already reads the configuration.
    Config().DataSource = SOURCE_INM_FAST;
    const std::string folder = track.dir.File("");
    const std::wstring inm = WriteInm(folder, {2000, 2000.25, 2000.5, 2000.75}, 1700000000);
    // These 14 bytes are shorter than a single 512-byte frame, so this file gets a different
    // message from the noise file below.
    shelltest::WriteBytes(track.dir.File("text.INM"), "no frames here");
    // Random bytes: the first frame alone used to pass as "версия 20655".
    std::string noise(64 * 512, '\0');
    // The fixed seed gives the same bytes in each run, so the expected "0 из 64" cannot vary. The
    // 64 * 512 bytes make exactly the 64 places named in that message.
    uint32_t state = 12345;
    for (char& c : noise)
    {
        // The multiplication wraps modulo 2^32, which is well defined for an unsigned type. The
        // top byte is used because the low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    shelltest::WriteBytes(track.dir.File("noise.INM"), noise);
    Dialog dialog(nullptr, track.db, &ways, false);
    Run(dialog,
        [&](Dialog& d)
        {
            // A file chosen, as the operator picks it.
            auto choose = [&d](const std::string& path)
            {
                // The path is captured by value, since the chooser stays installed after choose
                // has returned.
                SetPathChooser([path](const VPathRequest&)
                               { return std::wstring(path.begin(), path.end()); });
                uitest::Click(&d, Dialog::ID_INM_SELECT);
            };
            // Each step pairs a change with the status expected right after it. Way 11000-1 runs
            // from 5 km 0 m to 15 km 250 m, so 6 km 345 m passes in step 10 and 20 km fails in
            // step 11. Metres must be whole: "345.6" is refused as not numeric.
            const struct
            {
                std::function<void()> change;
                const wchar_t* status;
            } steps[] = {
                {[] {}, L"Не указан файл INM"},
                {[&] { choose(track.dir.File("none.INM")); }, L"Файл не существует"},
                {[&] { choose(track.dir.File("text.INM")); }, L"Файл не опознан как INM"},
                {[&] { choose(track.dir.File("noise.INM")); },
                 L"Файл не является файлом кадров INM: кадры найдены в 0 из 64 проверенных мест "
                 L"файла"},
                {[&] { choose(std::string(inm.begin(), inm.end())); },
                 L"Не указано направление/путь"},
                {[&] { d.wayBook->SetSelection(1); }, L"Не указана станция/путь"},
                {[&] { d.wayBook->SetSelection(0); }, L"Не указано направление/путь"},
                {[&] { SelectWay(d.mainWayTree, L"11000-1"); },
                 L"Нецифровое значение километров точки старта"},
                {[&] { Type(d, 0, L"6"); }, L"Нецифровое значение метров точки старта"},
                {[&] { Type(d, 1, L"345.6"); }, L"Нецифровое значение метров точки старта"},
                {[&] { Type(d, 1, L"345"); }, L"Ok"},
                {[&] { Type(d, 0, L"20"); }, L"Точка старта должна лежать внутри участка"},
                {[&] { SetCheck(d.sensorCoordCheck, true); }, L"Ok"},
                {[&] { SetCheck(d.sensorCoordCheck, false); },
                 L"Точка старта должна лежать внутри участка"},
                // A station way: the start point is not checked against it.
                {[&] { d.wayBook->SetSelection(1); }, L"Ok"},
                {[&] { SelectWay(d.stationWayTree, L"12001-2"); }, L"Ok"},
                {[&] { Type(d, 0, L"x"); }, L"Нецифровое значение километров точки старта"},
            };
            for (size_t i = 0; i < std::size(steps); ++i)
            {
                SCOPED_TRACE(i);
                // The handlers run inside the change itself, so the status and the buttons can be
                // read at once without pumping events.
                steps[i].change();
                EXPECT_EQ(Status(d), steps[i].status);
                const bool ok = std::wstring(steps[i].status) == L"Ok";
                // Both buttons follow the status: they are enabled exactly when it reads "Ok".
                EXPECT_EQ(d.okButton->IsEnabled(), ok);
                EXPECT_EQ(d.checkButton->IsEnabled(), ok);
                // Steps 2 and 3 choose files that exist but hold no frames. The numbers are
                // positions in the table above, so inserting a step means adjusting them here and
                // below.
                if (i == 2 || i == 3)
                {
                    EXPECT_EQ(d.inmInfoBox->GetText(0), L"") << "the form emptied";
                }
                // Step 12 has just ticked the sensor coordinate. The start point, its binding and
                // the direction are then not for the operator to enter, and 20 km no longer counts
                // as an error.
                if (i == 12)
                {
                    EXPECT_FALSE(d.startPointBox->IsEnabled());
                    EXPECT_FALSE(d.bindingRadio->IsEnabled());
                    EXPECT_FALSE(d.kmDirectionRadio->IsEnabled());
                }
            }
            // A cancelled choice changes nothing but the check.
            SetPathChooser([](const VPathRequest&) { return std::wstring(); });
            // The empty path stands for a cancelled choice; the field must still show the last
            // good file, by its name without the folder.
            uitest::Click(&d, Dialog::ID_INM_SELECT);
            EXPECT_EQ(d.inmFileField->GetValue(), L"RIDE.INM");
            return wxID_CANCEL;
        });
    // Cancel stores nothing.
    EXPECT_EQ(Config().DataSource, SOURCE_INM_FAST);
}

TEST_F(StartRideDialogTest, FindSelectsTheNextMatchAndWraps)
{
    {
        Dialog dialog(nullptr, track.db, &ways, false);
        Run(dialog,
            [&](Dialog& d)
            {
                // The counts include the two ways added by the fixture rows.
                // RouteChangeModeReusesTheWayList expects their sum, seven, in the way list.
                EXPECT_EQ(TopItems(d.mainWayTree).size(), 4u);
                EXPECT_EQ(TopItems(d.stationWayTree).size(), 3u);
                EXPECT_EQ(SelectedText(d.mainWayTree), L"");
                d.searchBox->SetValue(L"0-");
                // Both 11000-1 and 13000-2 contain "0-". Each click goes on from the current
                // selection, so the third one finds nothing further down and returns to the first
                // match.
                const wchar_t* expected[] = {L"11000-1", L"13000-2", L"11000-1"};
                for (const wchar_t* way : expected)
                {
                    uitest::Click(&d, Dialog::ID_FIND);
                    EXPECT_TRUE(SelectedText(d.mainWayTree).StartsWith(way)) << way;
                }
                // The way is stored as "Гамма", so this hit shows that the search ignores case for
                // Cyrillic letters too.
                d.searchBox->SetValue(L"гАММа");
                uitest::Click(&d, Dialog::ID_FIND);
                EXPECT_TRUE(SelectedText(d.mainWayTree).StartsWith(L"13000-2"));
                // The search text is stored as typed at the moment of the hit, although this
                // dialog ends in a cancel.
                EXPECT_EQ(Config().WaySelection.Get(), L"гАММа");
                // No match: nothing changes.
                d.searchBox->SetValue(L"Омега");
                uitest::Click(&d, Dialog::ID_FIND);
                EXPECT_TRUE(SelectedText(d.mainWayTree).StartsWith(L"13000-2"));
                EXPECT_EQ(Config().WaySelection.Get(), L"гАММа");
                return wxID_CANCEL;
            });
    }
    // The next opening preselects the stored text.
    {
        Dialog dialog(nullptr, track.db, &ways, false);
        Run(dialog,
            [&](Dialog& d)
            {
                EXPECT_TRUE(SelectedText(d.mainWayTree).StartsWith(L"13000-2"));
                EXPECT_EQ(d.searchBox->GetValue(), L"гАММа");
                // The complaint has moved on to the kilometres, which proves that the preselected
                // way counts as chosen for the check and is not merely highlighted.
                EXPECT_EQ(Status(d), L"Нецифровое значение километров точки старта");
                return wxID_CANCEL;
            });
    }
    // A stored text that matches no way must leave the tree without a selection.
    Config().WaySelection = L"Омега";
    Dialog dialog(nullptr, track.db, &ways, false);
    Run(dialog,
        [&](Dialog& d)
        {
            EXPECT_EQ(SelectedText(d.mainWayTree), L"");
            return wxID_CANCEL;
        });
}

TEST_F(StartRideDialogTest, OkHandsBackTheSectionAndStoresTheSettings)
{
    auto entry = std::make_shared<VDatabaseEntry>();
    entry->name = L"Тестовая";
    entry->database = L"track.fdb";
    entry->backupDays = 7;
    Config().SetDatabaseEntry(entry);
    // Set to true here so that the ride's own settings, where the flag is expected to be off, can
    // be told apart from the stored configuration, where it must stay on.
    Config().AutoStartFlag = true;
    // The second pass runs with the settings the first one stored, so the two differ just in the
    // direction.
    for (int direction : {1, -1})
    {
        SCOPED_TRACE(direction);
        trackdb::LogLines log;
        Dialog dialog(nullptr, track.db, &ways, false);
        // Taken before the dialog is built, this is the lower bound for the ride date. The date
        // keeps moving with the clock, so no exact value can be expected.
        VDateTime before;
        before.SetCurrentTime();
        const int result = Run(
            dialog,
            [&](Dialog& d)
            {
                SelectWay(d.mainWayTree, L"11000-1");
                SetRadio(d.kmDirectionRadio, direction == 1 ? 0 : 1);
                Type(d, 0, L"6");
                Type(d, 1, L"345");
                SetRadio(d.bindingRadio, 0);
                // These boxes are set without an event, so what is stored later must come from the
                // dialog reading its controls on "OK".
                d.markChecks[2]->SetValue(true);
                d.printChecks[1]->SetValue(true);
                d.sideWayCheck->SetValue(true);
                d.rideTypeRadio->SetSelection(3);
                d.passportRadio->SetSelection(1);
                d.instructionRadio->SetSelection(1);
                d.chiefField->SetValue(L"Иванов");
                d.crewField->SetValue(L"Петров, Сидоров");
                EXPECT_EQ(Status(d), L"Ok");
                // An untouched network source: the clock runs from the
                // opening, one second a tick (before, it started only on a
                // change of source and stood still here).
                EXPECT_TRUE(d.timer.IsRunning());
                const int64_t shown = d.GetDialogTime().GetTime();
                // The tick is made by hand and processed at once, so the test need not wait a
                // second, and no real tick can slip in between the two readings.
                wxTimerEvent tick(d.timer);
                d.GetEventHandler()->ProcessEvent(tick);
                EXPECT_EQ(d.GetDialogTime().GetTime(), shown + 1);
                EXPECT_EQ(d.GetDialogTime().millisecond, 0);
                return wxID_OK;
            });
        ASSERT_EQ(result, wxID_OK);
        // The reference points into data reached through the dialog, so the dialog has to stay
        // alive during the checks below.
        const VRtStartRideData& data = *dialog.GetStartRideData();
        ASSERT_EQ(data.route.size(), 1u);
        const VRtRouteSection& s = data.route[0];
        EXPECT_EQ(s.way->GetName(), L"11000-1 (Альфа - Бета)");
        EXPECT_EQ(s.kmDirection, direction);
        EXPECT_EQ(s.start->kind, POINT_USER);
        EXPECT_EQ(s.start->coord, VWayCoord(6, 345));
        EXPECT_EQ(s.start->binding, 0);
        // The section ends where the ride leaves the way: at 15 km 250 m for rising kilometres and
        // at 5 km 0 m for falling ones.
        EXPECT_EQ(s.end->kind, direction == 1 ? POINT_WAY_END : POINT_WAY_BEGIN);
        EXPECT_EQ(s.database, *entry);
        EXPECT_EQ(data.kmDirection, direction);
        EXPECT_EQ(data.waySelectionMode, 0);
        EXPECT_EQ(data.rideType, 3);
        EXPECT_GE(data.rideDate.GetTime(), before.GetTime());
        // The ride gets settings of its own: the flag is off in them while the configuration keeps
        // the value set above.
        EXPECT_FALSE(data.settings.AutoStartFlag.Get());
        EXPECT_TRUE(Config().AutoStartFlag.Get());
        EXPECT_EQ(data.settings.TypeOfTrail.Get(), 3);

        VRtConfig& c = Config();
        EXPECT_TRUE(c.StartSwitch.Get());
        EXPECT_TRUE(c.StartKMS.Get());
        EXPECT_TRUE(c.PrintingExtra.Get());
        EXPECT_FALSE(c.StartFromButton.Get());
        EXPECT_EQ(c.TypeOfTrail.Get(), 3);
        EXPECT_TRUE(SideWayFlag().load());
        VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
        EXPECT_EQ(options.GetOption(L"PASSPORT")->GetValueIndex(), 1u);
        EXPECT_EQ(options.GetOption(L"INSTRUCTION")->GetValueIndex(), 1u);
        EXPECT_EQ(options.GetOption(L"CHIEF")->GetValue(), L"Иванов");
        EXPECT_EQ(options.GetOption(L"ACCOMPANIED")->GetValue(), L"Петров, Сидоров");
        const std::vector<std::wstring> lines = log.Level(3);
        // The search wants the whole line to be equal. In the second pass the configuration
        // already holds these values, so the lines show that unchanged settings are logged too.
        EXPECT_NE(std::find(lines.begin(), lines.end(), L"TypeOfTrail=3"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), L"StartSwitch=1"), lines.end());
    }
    // Without a database entry the sections keep an empty one.
    Config().SetDatabaseEntry(nullptr);
    Dialog dialog(nullptr, track.db, &ways, false);
    Run(dialog,
        [&](Dialog& d)
        {
            SelectWay(d.mainWayTree, L"13000-2");
            // Way 13000-2 runs from 100 km to 110 km, so 105 km 0 m lies on it.
            Type(d, 0, L"105");
            Type(d, 1, L"0");
            SetCheck(d.sensorCoordCheck, true);
            EXPECT_EQ(Status(d), L"Ok");
            return wxID_OK;
        });
    const VRtStartRideData& data = *dialog.GetStartRideData();
    ASSERT_EQ(data.route.size(), 1u);
    EXPECT_EQ(data.route[0].database, VDatabaseEntry());
    // A start point typed before the box was checked is still inserted.
    EXPECT_EQ(data.route[0].start->kind, POINT_USER);
    EXPECT_EQ(data.route[0].start->coord, VWayCoord(105, 0));
    EXPECT_EQ(data.route[0].way->GetName(), L"13000-2 (Гамма)");
}

TEST_F(StartRideDialogTest, InmChoiceFillsTheFormAndTheStartPoint)
{
    Config().DataSource = SOURCE_INM_SIMULATE;
    Config().SensorCoord = true;
    Config().INMFilePath = L"/nowhere";
    std::vector<double> coords;
    // Nine coordinates fall in steps of 0.25 m from 12345 to 12343, since eight steps make 2 m.
    // The falling order is what should select the second direction.
    for (int i = 0; i < 9; ++i)
        coords.push_back(12345.0 - 0.25 * i);
    const std::wstring inm = WriteInm(track.dir.File(""), coords, 1700000000);
    Dialog dialog(nullptr, track.db, &ways, false);
    Run(dialog,
        [&](Dialog& d)
        {
            std::vector<VPathRequest> asked;
            SetPathChooser(
                [&](const VPathRequest& request)
                {
                    asked.push_back(request);
                    return inm;
                });
            uitest::Click(&d, Dialog::ID_INM_SELECT);
            EXPECT_EQ(asked.size(), 1u);
            // The count check above does not stop the lambda, and ASSERT_EQ cannot be used in a
            // function that returns a value, so the access to the first element is guarded here.
            if (!asked.empty())
            {
                EXPECT_EQ(asked[0].message, L"Выберите файл INM");
                EXPECT_EQ(asked[0].kind, VPathRequest::OPEN_FILE);
                EXPECT_EQ(asked[0].wildcard, L"*.INM");
                EXPECT_EQ(asked[0].start, L"/nowhere");
            }
            // The expected date is built from the same seconds as the file, so the comparison does
            // not depend on the time zone of the machine.
            const VDateTime date(static_cast<int64_t>(1700000000));
            // The rows are the first and last coordinate, their difference in kilometres (-2 m is
            // -0.002), the frame step in centimetres (0.25 m is 25.00), the number of frames and
            // the recording time.
            const std::vector<wxString> expected = {
                L"12345", L"12343", L"-0.002", L"25.00", L"9",
                wxString::Format(L"%02i.%02i.%04i %02i:%02i:%02i", date.day, date.month,
                                 date.year, date.hour, date.minute, date.second)};
            for (size_t row = 0; row < expected.size(); ++row)
                EXPECT_EQ(d.inmInfoBox->GetText(row), expected[row]) << row;
            EXPECT_FALSE(d.inmInfoBox->IsEnabled());
            // The first coordinate, 12345 m, splits into 12 km and 345 m.
            EXPECT_EQ(d.startPointBox->GetText(0), L"12");
            EXPECT_EQ(d.startPointBox->GetText(1), L"345");
            EXPECT_EQ(d.kmDirectionRadio->GetSelection(), 1);
            EXPECT_EQ(d.inmFileField->GetValue(), L"RIDE.INM");
            EXPECT_EQ(d.GetDialogTime(), date);
            // The dialog now shows the time of the recording, so the clock must not move it on.
            EXPECT_FALSE(d.timer.IsRunning());
            // The folder is remembered on the choice itself, even though the dialog is cancelled
            // afterwards.
            EXPECT_EQ(Config().INMFilePath.Get(), VFileName(inm).GetFolder());
            EXPECT_EQ(Status(d), L"Не указано направление/путь");
            return wxID_CANCEL;
        });
}

TEST_F(StartRideDialogTest, RouteChangeModeReusesTheWayList)
{
    Config().BuildRoutes = true;
    {
        Dialog dialog(nullptr, track.db, &ways, false);
        EXPECT_EQ(dialog.GetTitle(), L"Выбор маршрута");
        EXPECT_EQ(dialog.wayBook->GetPageCount(), 3u);
        // These controls exist in the route-building start mode. In change mode they are null, as
        // is the exit-button radio here, so code that uses them has to test the pointer.
        EXPECT_TRUE(dialog.deleteFirstButton && dialog.pointsTree);
        EXPECT_EQ(dialog.sensorCoordCheck->GetLabel(), L"Координата от ПЭВМ-1");
        EXPECT_FALSE(dialog.exitButtonRadio);
        Run(dialog, [](Dialog&) { return wxID_CANCEL; });
    }
    ASSERT_EQ(ways.size(), 7u);
    // Shortening the list marks it: a dialog that read the ways afresh would show seven, one that
    // reuses the list shows six.
    ways.pop_back();
    Config().ChrouteButton = 2;
    // No database is passed, so the change mode has to manage with the way list alone.
    Dialog dialog(nullptr, nullptr, &ways, true);
    EXPECT_EQ(dialog.GetTitle(), L"Внеочередной съезд");
    // BuildRoutes is still on, yet the third page is missing: change mode takes precedence over
    // that setting.
    EXPECT_EQ(dialog.wayBook->GetPageCount(), 2u);
    EXPECT_FALSE(dialog.deleteFirstButton || dialog.pointsTree || dialog.markChecks[0]);
    ASSERT_TRUE(dialog.exitButtonRadio);
    EXPECT_EQ(dialog.exitButtonRadio->GetLabel(), L" Кнопка точки съезда ");
    EXPECT_EQ(dialog.exitButtonRadio->GetSelection(), 2);
    EXPECT_FALSE(dialog.rideTypeRadio->IsEnabled());
    EXPECT_EQ(dialog.sensorCoordCheck->GetLabel(), L"Продолжить координату");
    Run(dialog,
        [&](Dialog& d)
        {
            EXPECT_EQ(TopItems(d.mainWayTree).size() + TopItems(d.stationWayTree).size(), 6u);
            EXPECT_TRUE(d.confirmCoordCheck->GetValue());
            EXPECT_EQ(d.bindingRadio->GetSelection(), 1);
            EXPECT_FALSE(d.dataSourceRadio->IsEnabled());
            // The coordinate goes on, so no start point is asked for.
            SelectWay(d.mainWayTree, L"11000-1");
            EXPECT_EQ(Status(d), L"Ok");
            SetRadio(d.exitButtonRadio, 4);
            return wxID_OK;
        });
    EXPECT_EQ(Config().ChrouteButton.Get(), 4);
    EXPECT_EQ(dialog.GetStartRideData()->route.size(), 1u);
}

TEST_F(StartRideDialogTest, ADatabaseErrorCancelsWithoutShowing)
{
    // The switch statement fails after the ways were read.
    Config().BuildRoutes = true;
    // Without this table the reading of the switches fails. The second pass passes no database at
    // all and must end in the same way.
    track.Execute({L"drop table enu_side"});
    std::shared_ptr<VIBDatabase> none;
    for (const auto& database : {track.db, none})
    {
        // The extra entry makes sure that the list has something to lose, so finding it empty
        // afterwards proves that the failure cleared it.
        ways.emplace_back();
        Dialog dialog(nullptr, database, &ways, false);
        uitest::VDialogScript script({wxID_OK});
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        // The message box is the one window shown, which means that the dialog itself never
        // opened.
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].className, "wxMessageDialog");
        EXPECT_FALSE(script.shown[0].message.empty());
        EXPECT_TRUE(ways.empty());
    }
}

TEST_F(StartRideDialogTest, TheSizeIsStoredAndSaved)
{
    wxSize size;
    {
        // The dialog is never shown: building and destroying it is enough to save the size, so the
        // scope must close before the file is read.
        Dialog dialog(nullptr, track.db, &ways, false);
        size = dialog.GetSize();
    }
    // A fresh load from disk shows that the size was written to the file and not just set in the
    // shared configuration.
    const VRtConfig saved =
        VRtConfig::Load((shelltest::ConfigFolder() / ".lavesta").wstring());
    EXPECT_EQ(saved.StartRideWinWidth.Get(), size.GetWidth());
    EXPECT_EQ(saved.StartRideWinHeight.Get(), size.GetHeight());
}

// In a fresh process: a window manager met by an earlier test of this
// program leaves the toolkit's frame metrics behind, and the dialog some
// pixels taller than the stored pictures.
TEST_F(StartRideDialogTest, DISABLED_EachModeLooksAsStored)
{
    const char* names[] = {"start_ride_start", "start_ride_change"};
    wxImage stored[2];
    // Both stored pictures are loaded before the comparison, because each one is compared with the
    // shots of both modes.
    for (int mode = 0; mode < 2; ++mode)
    {
        stored[mode].LoadFile(std::string(SOURCE_ROOT "/rt/tests/shell/images/") + names[mode] + ".png",
                              wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(stored[mode].IsOk()) << names[mode];
    }
    wxImage shots[2];
    for (int mode = 0; mode < 2; ++mode)
    {
        Dialog dialog(nullptr, track.db, &ways, mode == 1);
        Run(dialog,
            [&](Dialog& d)
            {
                // The work is posted so that it runs once the modal loop is going and the dialog
                // can be drawn. The shot is taken before the click on cancel, which ends
                // ShowModal.
                d.CallAfter(
                    [&, mode]
                    {
                        SelectWay(d.mainWayTree, L"11000-1");
                        shots[mode] = uitest::CaptureDrawn(&d);
                        uitest::Click(&d, wxID_CANCEL);
                    });
                return wxID_NONE;
            });
        ASSERT_TRUE(shots[mode].IsOk());
        // The shots are kept before anything is compared, so they are there to look at when a
        // comparison fails.
        uitest::KeepPicture(shots[mode], names[mode]);
    }
    for (int mode = 0; mode < 2; ++mode)
    {
        // Loose: a glyph drawn a little otherwise passes, the other mode not.
        EXPECT_LT(uitest::PictureDistance(shots[mode], stored[mode]), 6.0) << names[mode];
        // The crossed comparison shows that the limit of 6.0 really separates the modes; two blank
        // or equal shots would fail here or above.
        EXPECT_GT(uitest::PictureDistance(shots[1 - mode], stored[mode]), 6.0) << names[mode];
    }
    // An ASSERT that fails returns before this mark. It matters because a gtest run whose filter
    // matches nothing also exits with 0.
    testprofile::MarkChildRan();
}

TEST(StartRideDialogPictures, EachModeLooksAsStoredInAFreshProcess)
{
    const auto profile = testprofile::MakeTempFolder("start_ride_pictures");
    // The child is picked by its full test name, so renaming the disabled test means changing this
    // string as well.
    EXPECT_EQ(testprofile::RunChildTest("StartRideDialogTest.DISABLED_EachModeLooksAsStored", profile), 0);
    std::filesystem::remove_all(profile);
}
