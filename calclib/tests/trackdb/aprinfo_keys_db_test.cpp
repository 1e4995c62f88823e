// The keyed form of a way loaded from the synthetic track database.
#include "calclib/tests/trackdb/fixture.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/multi_data.h"

#include <gtest/gtest.h>

namespace trackdb
{
namespace
{
// Writes a loaded way as keys, reads them into a second object and writes that one again. Equal
// stores show that reading loses nothing that was written, and the single checks at the end cover
// what such a comparison cannot show.
TEST(AprinfoKeysDb, LoadedWaySurvivesWriteAndRead)
{
    SetInstruction(L"ЦП-617");
    TestDb track;
    VAprinfo a;
    VDateTime date;
    date.year = 2024;
    date.month = 3;
    date.day = 5;
    ASSERT_TRUE(a.LoadFromDatabase(track.db, L"12001", L"1", VWaySection({3, 0}, {9, 0}), date));
    // Empty lists would make the round trip pass without testing their records.
    ASSERT_GT(a.pntList.GetCount(), 0u);
    ASSERT_GT(a.switchList.GetCount(), 0u);

    // What the database does not give: measured curves, both marker lists
    // and hand-set scalars.
    a.crvFact = a.crvPassport;
    a.crvFact.dataSource = L"факт";
    a.markers_passport.BuildPassport(a);
    VCoordMarker marker;
    marker.abscoord = 4321.5;
    marker.type = VCoordMarker::KM_POST;
    marker.id = 5;
    marker.source = L"факт";
    a.markers.Append(marker);
    a.speedStatus = 2;
    a.stName = L"Станция";
    a.checkSections[3].isDefault = true;

    VMultiData stored;
    ASSERT_TRUE(a.WriteKeys(stored));
    VAprinfo b;
    ASSERT_TRUE(b.ReadKeys(stored));
    VMultiData again;
    b.WriteKeys(again);
    // A field that WriteKeys leaves out would be missing from both stores and still compare equal,
    // so values are also checked against the objects.
    EXPECT_EQ(again, stored);

    EXPECT_EQ(stored.GetDouble(L"kmList.0.len", -1), a.kmList.GetItem(0).len);
    EXPECT_EQ(stored.GetInt(L"forsatWayCode.recCount", -1), 2);
    EXPECT_EQ(stored.GetString(L"forsatCode.0.first", L"?"), L"28");
    // For an empty section both sides fall back to -1.
    EXPECT_EQ(stored.GetDouble(L"checkSections.0.second.0.mo", -1),
              a.checkSections.at(0).Empty() ? -1 : a.checkSections.at(0).GetItem(0).mo);
    EXPECT_EQ(stored.GetInt(L"crvFact.curvePlanList.recCount", -1),
              int64_t(a.crvPassport.curvePlanList.GetCount()));
    EXPECT_EQ(stored.GetDouble(L"markers.0.abscoord", -1), a.markers.markers.front().abscoord);
    // The hand-made marker was appended, so it is looked up at the last index, count - 1.
    const uint64_t last = a.markers.GetCount() - 1;
    EXPECT_EQ(stored.GetDouble(MakeRecordKey(L"markers", last, L"abscoord"), -1), 4321.5);
    EXPECT_EQ(b.markers_passport.GetCount(), a.markers_passport.GetCount());
    EXPECT_EQ(b.switchList.GetItem(0), a.switchList.GetItem(0));
    EXPECT_EQ(b.kmList.GetItem(4), a.kmList.GetItem(4));
    EXPECT_TRUE(b.checkSections.at(3).isDefault);
}
} // namespace
} // namespace trackdb
