// The a-priori report of a way loaded from the synthetic track database: it
// parses, and every section whose list holds records is there with them.
#include "reports/aprinfo_report.h"

#include "baselib/text.h"
#include "calclib/tests/trackdb/fixture.h"
#include "reports/tests/aprinfo_report_check.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(AprinfoReportDb, LoadedWayGivesAReportWithEverySectionThatHasRecords)
{
    trackdb::SetInstruction(L"ЦП-617");
    trackdb::TestDb track;
    VAprinfo a;
    ASSERT_TRUE(a.LoadFromDatabase(track.db, L"12001", L"1", VWaySection({1, 0}, {29, 0}),
                                   trackdb::Date2024));
    ASSERT_FALSE(a.kmList.Empty());
    ASSERT_FALSE(a.crvPassport.curvePlanList.Empty());
    VUtf8Writer writer = WriteAprinfoHtml(a, true, true);
    trackdb::TempDir dir;
    const std::string page = dir.File("way_aprinfo.html");
    ASSERT_TRUE(writer.SaveToFile(ToWide(page)));
    aprcheck::ExpectReadBack(page, a, false);
}
