/*
 * Runs the export dialog and its settings confirmation over small measurement files written for
 * each test. A click on OK in the export dialog builds the confirmation from the ticked files, and
 * the button chosen there decides the export dialog's own return code. The tests follow that path
 * with a script that answers the nested dialog, and also build the confirmation directly to check
 * its grid. The vehicle columns depend on program options held in a singleton, so the fixture sets
 * them before use and resets them afterwards.
 */
#include "uilib/dialogs/export_dialog.h"

#include "uilib/tests/dialogs/ride_file.h"
#include "uilib/tests/gui_kit.h"

#include "baselib/exception.h"
#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <wx/checklst.h>
#include <wx/grid.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
// Three measurement files: one recording only a vendor, one a vehicle name
// with a Cyrillic car identifier, one without the block of string
// parameters. The program's options name the vehicle "ВПС опций" and no
// car identifier.
struct VExportFiles
{
    TempFolder dir;
    std::vector<std::wstring> paths;

    VExportFiles()
    {
        // Defaults come first and the two overrides after them. No vendor is set here, so the one
        // expected for files that record none comes from these defaults.
        dlgtest::DefaultProgramOptions();
        VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
        options.SetValue(L"VPS", L"ВПС опций");
        options.SetValue(L"VPS_FORSAT", L"");
        const auto coords = dlgtest::AbsCoords(1000, 2000, 100);
        VHeaderAddon vendorOnly;
        vendorOnly.SetVpsVendor(L"ЗИВЕРТОН");
        VHeaderAddon named;
        named.SetVps(L"ВПС-7");
        named.SetVpsForsat(L"ВАГ-1");
        // The order fixes the indexes the tests rely on: path, list entry and grid row 1 all
        // belong to named.o5f.
        const std::vector<std::pair<std::string, VHeaderAddon>> files = {
            {"vendor.o5f", vendorOnly}, {"named.o5f", named}, {"bare.o5f", {}}};
        for (const auto& [name, vehicle] : files)
        {
            paths.push_back(dir.WFile(name));
            dlgtest::WriteRideFile(paths.back(), coords, vehicle);
        }
    }
    // The options outlive the fixture because they sit in a singleton; without this reset the
    // overrides would leak into later tests in the same process.
    ~VExportFiles() { dlgtest::DefaultProgramOptions(); }
};

std::vector<std::wstring> GridRow(wxGrid* grid, int row)
{
    std::vector<std::wstring> cells;
    for (int col = 0; col < grid->GetNumberCols(); ++col)
        cells.push_back(grid->GetCellValue(row, col).ToStdWstring());
    return cells;
}

// Answers the confirmation dialog by clicking one of its buttons.
int ClickConfirmation(wxDialog* shown, int id, int* rows = nullptr)
{
    // Some other dialog, such as an error box, fails the cast and is cancelled with rows
    // untouched, so a caller's starting value of -1 survives and gives the mix-up away.
    auto* confirmation = dynamic_cast<VSDMI_ExportDialog::VSettingsConfirmationDialog*>(shown);
    if (!confirmation)
        return wxID_CANCEL;
    if (rows)
        *rows = confirmation->GetGrid()->GetNumberRows();
    uitest::Click(confirmation, id);
    // Hands back the code the button handler set rather than id itself, so the export dialog
    // reacts to what the confirmation really ended with.
    return confirmation->GetReturnCode();
}
} // namespace

TEST(ExportDialog, ConfirmationShowsEachFilesVehicleAndTheSources)
{
    VExportFiles f;
    VSDMI_ExportDialog::VSettingsConfirmationDialog dialog(nullptr, &f.paths);
    EXPECT_EQ(dialog.GetTitle(), L"Подтвердите настройки экспорта");
    wxGrid* grid = dialog.GetGrid();
    ASSERT_EQ(grid->GetNumberRows(), 3);
    ASSERT_EQ(grid->GetNumberCols(), 7);
    const std::vector<std::wstring> labels = {L"Имя файла",   L"Производитель",    L"Название ВПС",
                                              L"ID вагона",   L"Источник ШК",      L"Источник зазоров",
                                              L"Источник температуры"};
    for (int col = 0; col < 7; ++col)
        EXPECT_EQ(grid->GetColLabelValue(col), labels[static_cast<size_t>(col)]);
    // These three cells are the same for every file. Appended to the four vehicle cells of a row,
    // they make up the seven columns.
    const std::vector<std::wstring> sources = {L"авто", L"стандарт", L"стандарт"};
    const struct
    {
        std::vector<std::wstring> cells;
        bool red;
    } rows[] = {
        // The file's vendor; the vehicle name from the options; no identifier.
        {{L"vendor.o5f", L"ЗИВЕРТОН", L"ВПС опций", L""}, false},
        // The vendor from the options; a Cyrillic identifier is marked.
        {{L"named.o5f", L"ВАРНЕК", L"ВПС-7", L"ВАГ-1"}, true},
        {{L"bare.o5f", L"ВАРНЕК", L"ВПС опций", L""}, false},
    };
    for (int row = 0; row < 3; ++row)
    {
        std::vector<std::wstring> expected = rows[row].cells;
        expected.insert(expected.end(), sources.begin(), sources.end());
        EXPECT_EQ(GridRow(grid, row), expected) << row;
        // Compares two booleans, so a missing mark on row 1 fails and so does a red identifier
        // cell on row 0 or 2. Column 3 holds the identifier.
        EXPECT_EQ(grid->GetCellBackgroundColour(row, 3) == wxColour(255, 0, 0), rows[row].red) << row;
    }
    EXPECT_EQ(grid->GetRowLabelSize(), 0);
    EXPECT_FALSE(grid->IsEditable());

    // The files were closed again: each opens for writing.
    for (const std::wstring& path : f.paths)
    {
        // Declared inside the loop, so each file object is destroyed before the next path is
        // opened.
        VBaseDataFile file;
        EXPECT_NO_THROW(file.Open(path, 2));
    }

    struct IdCase
    {
        const wchar_t* id;
        bool plain;
    };
    // An empty identifier counts as plain, which agrees with the unmarked empty cells above. A
    // hyphen or a space is enough to fail, and the last case starts with Cyrillic letters that
    // only look like the Latin ones in CAR07z.
    for (const IdCase& c : {IdCase{L"", true}, IdCase{L"CAR07z", true}, IdCase{L"CAR-7", false},
                            IdCase{L"CAR 7", false}, IdCase{L"САR7", false}})
        EXPECT_EQ(IsPlainCarId(c.id), c.plain) << wxString(c.id);
}

TEST(ExportDialog, OkExportsOnlyWhatTheOperatorConfirms)
{
    VExportFiles f;
    VSDMI_ExportDialog dialog(nullptr, f.paths);
    dialog.Show();
    ASSERT_EQ(dialog.GetCheckList()->GetCount(), 3u);
    EXPECT_EQ(dialog.GetCheckList()->GetString(1), L"named.o5f");

    // Nothing ticked: an empty confirmation still confirms.
    {
        // Starting at -1 makes a result of 0 meaningful: the handler really reached a
        // confirmation, and its grid was empty.
        int rows = -1;
        uitest::VDialogScript script;
        script.Act([&](wxDialog* d) { return ClickConfirmation(d, wxID_YES, &rows); });
        ASSERT_TRUE(uitest::Click(&dialog, wxID_OK));
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(rows, 0);
        EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
        EXPECT_TRUE(dialog.GetFiles().empty());
    }

    // Select All ticks every file (twice still every file); Cancel in the
    // confirmation ends the export with Cancel.
    ASSERT_TRUE(uitest::Click(&dialog, wxID_SELECTALL));
    ASSERT_TRUE(uitest::Click(&dialog, wxID_SELECTALL));
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_TRUE(dialog.GetCheckList()->IsChecked(i)) << i;
    // The same dialog object goes through another round, now with all three files ticked.
    dialog.Show();
    {
        int rows = -1;
        uitest::VDialogScript script;
        script.Act([&](wxDialog* d) { return ClickConfirmation(d, wxID_CANCEL, &rows); });
        ASSERT_TRUE(uitest::Click(&dialog, wxID_OK));
        EXPECT_EQ(rows, 3);
        EXPECT_EQ(dialog.GetReturnCode(), wxID_CANCEL);
        // The file list is filled even though the export was cancelled, so the return code, not an
        // empty list, tells whether to go ahead.
        EXPECT_EQ(dialog.GetFiles(), f.paths);
    }

    // The close box of the confirmation, shown for real, is a Cancel.
    dialog.Show();
    // The round before left wxID_CANCEL behind; without clearing it the check below could pass on
    // the stale value.
    dialog.SetReturnCode(0);
    {
        uitest::VDialogScript script;
        script.Act([](wxDialog* d) {
            // Close is queued instead of called at once, so it runs from the event loop after the
            // handler has returned and the confirmation is up.
            d->CallAfter([d] { d->Close(); });
            return int(wxID_NONE);
        });
        ASSERT_TRUE(uitest::Click(&dialog, wxID_OK));
        EXPECT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(dialog.GetReturnCode(), wxID_CANCEL);
    }
}

TEST(ExportDialog, AFileThatIsNoMeasurementFileIsNamedAndNothingIsShown)
{
    VExportFiles f;
    const std::wstring text = f.dir.WFile("notes.o5f");
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before a dialog reads it.
    std::ofstream(f.dir.File("notes.o5f")) << "not a measurement file, only some text of a few lines\n";
    // A valid file comes first, which shows that one bad file among good ones is enough to reject
    // the whole set.
    std::vector<std::wstring> files = {f.paths[0], text};
    EXPECT_THROW(VSDMI_ExportDialog::VSettingsConfirmationDialog(nullptr, &files), VException);

    VSDMI_ExportDialog dialog(nullptr, files);
    dialog.Show();
    // Ticking is essential here: with nothing ticked the confirmation would simply come up empty,
    // as in the test above, and the bad file would never be read.
    uitest::Click(&dialog, wxID_SELECTALL);
    uitest::VDialogScript script({wxID_OK});
    ASSERT_TRUE(uitest::Click(&dialog, wxID_OK));
    // Only the error box: no confirmation, and the export dialog stays open.
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].caption, L"Ошибка");
    // Looks for the full path, not just the bare file name that the check list displays.
    EXPECT_NE(script.shown[0].message.find(text), std::wstring::npos) << wxString(script.shown[0].message);
    EXPECT_TRUE(dialog.IsShown());
}
