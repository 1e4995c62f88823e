// The checks of the repair dialog on real files.
#include "uilib/database/repair_dialog.h"

#include "dblib/ib_text.h"
#include "dblib/tests/db_fixture.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/app.h>

#include <wx/filepicker.h>

#include <fstream>

using namespace dbtest;

// Each case spoils one thing, and the message shows which check caught it. The question whether to
// start comes before the checks, so it is shown in the refused cases too.
TEST(RepairDialog, ChecksInOrder)
{
    TempDir dir;
    // These are only names at first. The damaged file is created below, while the temporary,
    // repaired and missing ones never are, as the accepted case needs the first two to be absent.
    const std::string damaged = dir.File("damaged.fdb"), temporary = dir.File("temp.fdb"),
                      repaired = dir.File("repaired.fdb"), missing = dir.File("missing.fdb");
    std::ofstream(damaged) << "x";
    const std::string existingTemp = dir.File("old-temp.fdb");
    std::ofstream(existingTemp) << "x";
    const std::string existingRepaired = dir.File("old-repaired.fdb");
    std::ofstream(existingRepaired) << "x";
    auto w = [](const std::string& s) { return dbtext::Utf8ToWide(s); };
    // In the case with equal names the shared path does not exist, so it passes the checks for
    // existing files and reaches the comparison.
    struct Case
    {
        std::string damaged, temporary, repaired;
        std::wstring message; // none: accepted
    } cases[] = {
        {missing, temporary, repaired, L"Файл поврежденной БД не существует:\n" + w(missing)},
        {damaged, existingTemp, repaired, L"Временный файл уже существует:\n" + w(existingTemp)},
        {damaged, temporary, existingRepaired,
         L"Файл восстановленной БД уже существует:\n" + w(existingRepaired)},
        {damaged, temporary, temporary, L"Все три файла должны быть разными!"},
        // The existing temporary file is told before the comparison.
        {damaged, damaged, repaired, L"Временный файл уже существует:\n" + w(damaged)},
        {damaged, temporary, repaired, L""},
    };
    for (const Case& c : cases)
    {
        VRepairDBDialog dialog(nullptr);
        dialog.GetDamagedPicker()->SetPath(c.damaged);
        dialog.GetTemporaryPicker()->SetPath(c.temporary);
        dialog.GetRepairedPicker()->SetPath(c.repaired);
        uitest::VDialogScript dialogs;
        dialogs.Act(
            [](wxDialog* shown)
            {
                // The click waits until the dialog is modal. If the files are accepted, the click
                // has already ended it with OK; if they are refused, it is still modal and is
                // closed with wxID_ABORT, a result that tells the two apart.
                wxTheApp->CallAfter(
                    [shown]
                    {
                        uitest::Click(shown, wxID_OK);
                        if (shown->IsModal())
                            shown->EndModal(wxID_ABORT);
                    });
                return wxID_NONE;
            });
        dialogs.Answer(wxID_YES);
        // A third box appears only for refused files, so only then is a third answer prepared.
        if (!c.message.empty())
            dialogs.Answer(wxID_OK);
        const int result = dialog.ShowModal();
        // The dialog under test is itself the first entry, the question is the second and a
        // refusal the third. The check is fatal because the next lines read the second entry.
        ASSERT_GE(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[1].caption, L"Начать исправление БД?");
        EXPECT_EQ(dialogs.shown[1].message,
                  L"Исправление БД займет длительное время.\nВо время исправления работа с БД "
                  L"будет невозможна!\n\nНачать исправление БД?");
        EXPECT_TRUE(dialogs.shown[1].style & wxNO_DEFAULT);
        if (c.message.empty())
        {
            EXPECT_EQ(result, wxID_OK);
            EXPECT_EQ(dialogs.shown.size(), 2u);
            EXPECT_EQ(dialog.GetDamagedFile(), w(damaged));
            EXPECT_EQ(dialog.GetTemporaryFile(), w(temporary));
            EXPECT_EQ(dialog.GetRepairedFile(), w(repaired));
        }
        else
        {
            // Told, and the dialog stays open.
            EXPECT_EQ(result, wxID_ABORT);
            ASSERT_EQ(dialogs.shown.size(), 3u);
            EXPECT_EQ(dialogs.shown[2].message, c.message);
            // The refusal must offer OK alone; the mask keeps only the button bits, so the icon
            // and other flags do not matter.
            EXPECT_EQ(dialogs.shown[2].style & (wxOK | wxYES_NO), wxOK);
        }
    }
    // Declined: cancelled before any check.
    VRepairDBDialog dialog(nullptr);
    // The pickers are left empty here. A check made before the question would have shown a third
    // box, but the count stays at two and the result is a cancel.
    uitest::VDialogScript dialogs;
    dialogs.Act(
        [](wxDialog* shown)
        {
            wxTheApp->CallAfter([shown] { uitest::Click(shown, wxID_OK); });
            return wxID_NONE;
        });
    dialogs.Answer(wxID_NO);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(dialogs.shown.size(), 2u);
}
