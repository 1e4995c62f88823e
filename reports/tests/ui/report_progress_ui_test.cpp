// A report build under the progress window of the user interface: the
// operator's Cancel ends the build, and no report is written.
#include "reports/tests/db/report_db_kit.h"

#include "baselib/exception.h"
#include "uilib/common/progress_window.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/defs.h>

#include <memory>

namespace
{
using reporttest::ReadWholeFile;
using reporttest::ReportBuildDb;
namespace rfs = std::filesystem;

// The real window, whose Cancel button the test presses (and whose question
// it answers Yes) once the build has made a number of steps.
class CancellingProgress : public VProgressInterface
{
public:
    CancellingProgress(VProgressWindow* window, int cancelAt) : window(window), cancelAt(cancelAt) {}
    void SetRange(uint64_t gauge, int32_t range) override { window->SetRange(gauge, range); }
    void SetPosition(uint64_t gauge, int32_t position) override
    {
        window->SetPosition(gauge, position);
    }
    void Step(uint64_t gauge) override
    {
        window->Step(gauge);
        if (++steps == cancelAt)
        {
            uitest::VDialogScript dialogs;
            dialogs.Answer(wxID_YES);
            EXPECT_TRUE(uitest::Click(window, wxID_CANCEL));
        }
    }
    void SetMessage(uint64_t line, const wchar_t* text) override { window->SetMessage(line, text); }
    void SetTitle(const wchar_t* text) override { window->SetTitle(text); }
    bool IsAborted() override { return window->IsAborted(); }
    bool Update() override { return window->UpdateProgress(); }

    int steps = 0;

private:
    VProgressWindow* window;
    int cancelAt;
};
} // namespace

TEST_F(ReportBuildDb, CancelInTheProgressWindowEndsTheBuild)
{
    std::unique_ptr<VProgressInterface> owner(CreateProgressWindow(1, L"Формирование отчета", 1));
    auto* window = dynamic_cast<VProgressWindow*>(owner.get());
    ASSERT_NE(window, nullptr);
    CancellingProgress progress(window, 50);

    rfs::create_directories(OutPath(""));
    std::ofstream(OutPath("report.xml"), std::ios::binary) << "old";
    VXMLReportBuilder b(false);
    Load(b, "<QUERY sql=\"with recursive n(i) as (select 1 from rdb$database union all "
            "select i + 1 from n where i &lt; 200) select i from n\"><r>%i%</r></QUERY>");
    auto tr = std::make_shared<VIBTransaction>();
    t.db.StartTransaction(*tr);
    try
    {
        b.WriteReport(Out(), L"", Db(), tr, &progress, 0);
        ADD_FAILURE() << "not cancelled";
    }
    catch (const VUserException& e)
    {
        EXPECT_EQ(e.GetReason(), L"Построение ведомости прервано пользователем");
    }
    t.db.RollbackTransaction(*tr);
    EXPECT_TRUE(window->IsAborted());
    // Cancelled at the next node after the 50th step.
    EXPECT_EQ(progress.steps, 50);
    EXPECT_EQ(ReadWholeFile(OutPath("report.xml")), "old");
    EXPECT_EQ(std::distance(rfs::directory_iterator(OutPath("")), rfs::directory_iterator()), 1);
}
