// The keyed form of the whole a-priori container.
#include "baselib/tests/log_capture.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/options/multi_data.h"
#include "calclib/tests/aprinfo/keys_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace
{
// EXPECT_TRUE is used because the ASSERT macros return without a value and do not compile in a
// function that returns one. A failed write is reported, and the test goes on with whatever the
// tree holds.
VMultiData WrittenKeys(const VAprinfo& a)
{
    VMultiData data;
    EXPECT_TRUE(a.WriteKeys(data));
    return data;
}

// Starts from a new container each time, so nothing from an earlier read can slip into the result.
// A false from ReadKeys is reported here and does not stop the caller.
VAprinfo Read(const VMultiData& data)
{
    VAprinfo a;
    EXPECT_TRUE(a.ReadKeys(data));
    return a;
}
} // namespace

// Comparing the second tree with the first covers all the written keys at once, including those of
// members that are not named below.
TEST(AprinfoKeys, RichContainerSurvivesWriteAndRead)
{
    const VAprinfo a = aprkeysfix::MakeRichAprinfo();
    const VMultiData stored = WrittenKeys(a);
    VAprinfo b = Read(stored);
    EXPECT_TRUE(b.isLoaded);
    // Everything but the loaded flag comes back: the tree written from the
    // read container equals the first one.
    VMultiData again = WrittenKeys(b);
    again.SetBool(L"isLoaded", a.isLoaded);
    EXPECT_EQ(again, stored);

    // The trees show only what WriteKeys stores, so a choice of members is also compared directly
    // with the source.
    EXPECT_EQ(b.message, a.message);
    EXPECT_EQ(b.dirType, 2);
    EXPECT_EQ(b.speedStatus, 3);
    EXPECT_EQ(b.speedDescription, L"по приказу");
    EXPECT_EQ(b.forsatWayCode, a.forsatWayCode);
    EXPECT_EQ(b.section, a.section);
    EXPECT_EQ(b.dateComp, a.dateComp);
    EXPECT_EQ(b.markers.GetCount(), 2u);
    EXPECT_EQ(b.crvFact.curvePlanList.GetCount(), 1u);
    EXPECT_EQ(b.crvFact.curvePlanList.GetItem(0), a.crvFact.curvePlanList.GetItem(0));
    EXPECT_EQ(b.checkSections.at(1).GetItem(0), a.checkSections.at(1).GetItem(0));
    EXPECT_EQ(b.kmList.GetCount(), a.kmList.GetCount());
    EXPECT_EQ(b.kmList.GetItem(1), a.kmList.GetItem(1));
    EXPECT_EQ(b.switchList.GetItem(0), a.switchList.GetItem(0));
    EXPECT_TRUE(b.speedExpList.isDefault);

    // Spot keys of the stored form.
    EXPECT_EQ(stored.GetDouble(L"kmList.0.len", -1), a.kmList.GetItem(0).len);
    // The count of this map stands under forsatWayCode, but its entries stand under forsatCode.
    // Both names are part of the stored form and have to stay as they are. The entries follow the
    // sorted order of the map, so "28" has index 0 and "76" has index 2.
    EXPECT_EQ(stored.GetInt(L"forsatWayCode.recCount", -1), 3);
    EXPECT_EQ(stored.GetString(L"forsatCode.0.first", L"?"), L"28");
    EXPECT_EQ(stored.GetString(L"forsatCode.2.second", L"?"), L"300001");
    EXPECT_FALSE(stored.Contains(L"forsatCode.recCount"));
    // An entry of checkSections holds the type under first and its list under second. The number
    // after checkSections is a position in the map and not the type, although for types 0 and 1
    // the two agree.
    EXPECT_EQ(stored.GetInt(L"checkSections.0.first", -1), 0);
    EXPECT_EQ(stored.GetDouble(L"checkSections.1.second.0.mo", -1), 1.5);
    EXPECT_EQ(stored.GetInt(L"crvFact.curvePlanList.recCount", -1), 1);
    EXPECT_EQ(stored.GetDouble(L"markers.0.abscoord", -1), 2000.0);
    // The set is stored in ascending order. Types 0 to 10 fill positions 0 to 10, so the added
    // type 12 lands at position 11.
    EXPECT_EQ(stored.GetInt(L"checkSectionTypes.11", -1), 12);
    EXPECT_EQ(stored.GetInt(L"isLoaded", -1), 1);
    EXPECT_EQ(stored.GetInt(L"repairList.recCount", -1), 1);
}

TEST(AprinfoKeys, EmptyTreeReadsTheEmptyValueOfEveryKind)
{
    // Reading into a filled container shows that old values are replaced. From an empty one, a
    // member that the reader skipped would look the same as one it had reset.
    VAprinfo a = aprkeysfix::MakeRichAprinfo();
    ASSERT_TRUE(a.ReadKeys(VMultiData()));
    EXPECT_TRUE(a.isLoaded);
    EXPECT_FALSE(a.error);
    EXPECT_EQ(a.message, L"");
    EXPECT_EQ(a.dirCode, L"");
    EXPECT_EQ(a.dirType, 0);
    // The result is 0 and not the 1100 the container held, since an absent number reads as zero.
    EXPECT_EQ(a.defaultKmLength, 0);
    EXPECT_EQ(a.speedStatus, 0);
    EXPECT_EQ(a.section, VWaySection());
    EXPECT_EQ(a.absCoordEnd, 0.0);
    EXPECT_EQ(a.dateComp, VDateTime());
    EXPECT_TRUE(a.forsatWayCode.empty());
    EXPECT_TRUE(a.kmList.Empty());
    EXPECT_FALSE(a.speedExpList.isDefault);
    EXPECT_TRUE(a.gnssList.Empty());
    EXPECT_EQ(a.markers.GetCount(), 0u);
    EXPECT_TRUE(a.crvFact.curvePlanList.Empty());
    EXPECT_EQ(a.crvPassport.dataSource, L"");
    // The basic types 0 to 10 are there even if the tree names none, and each has its own empty
    // list, which makes 11 lists. The type 12 of the fixture is gone.
    EXPECT_EQ(a.checkSectionTypes, (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_EQ(a.checkSections.size(), 11u);
    for (const auto& [type, list] : a.checkSections)
    {
        EXPECT_TRUE(list.Empty()) << type;
        EXPECT_FALSE(list.isDefault) << type;
    }
}

TEST(AprinfoKeys, StoredCountsAndFlagsAsTheReaderTakesThem)
{
    // Stores only the length of a km, which is enough to recognise the record after reading; its
    // other fields read as absent.
    auto km = [](VMultiData& d, int i, double len)
    { d.SetDouble(MakeRecordKey(L"kmList", i, L"len"), len); };
    // One row of the table: build puts keys into an empty tree, and check looks at the container
    // read from it. An ASSERT inside check leaves only that function, so the loop goes on to the
    // next row.
    struct Case
    {
        const char* what;
        std::function<void(VMultiData&)> build;
        std::function<void(const VAprinfo&)> check;
    };
    const Case cases[] = {
        {"isDefault read after the records",
         [&](VMultiData& d)
         {
             d.SetInt(L"kmList.recCount", 1);
             d.SetBool(L"kmList.isDefault", true);
             km(d, 0, 900);
         },
         [](const VAprinfo& a)
         {
             ASSERT_EQ(a.kmList.GetCount(), 1u);
             EXPECT_TRUE(a.kmList.isDefault);
             EXPECT_EQ(a.kmList.GetItem(0).len, 900.0f);
         }},
        {"a stored isLoaded 0 still reads loaded",
         [](VMultiData& d) { d.SetBool(L"isLoaded", false); },
         [](const VAprinfo& a) { EXPECT_TRUE(a.isLoaded); }},
        {"types 12 and 3, sections for type 3 only",
         [](VMultiData& d)
         {
             // The stored types are added to the basic ones. Type 3 is among them already and 12
             // is new, so the set and the map both end with 12 entries.
             d.SetInt(L"checkSectionTypes.recCount", 2);
             d.SetInt(L"checkSectionTypes.0", 12);
             d.SetInt(L"checkSectionTypes.1", 3);
             d.SetInt(L"checkSections.recCount", 1);
             d.SetInt(L"checkSections.0.first", 3);
             d.SetInt(L"checkSections.0.second.recCount", 1);
             d.SetDouble(L"checkSections.0.second.0.mo", 2.5);
         },
         [](const VAprinfo& a)
         {
             EXPECT_EQ(a.checkSectionTypes,
                       (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}));
             EXPECT_EQ(a.checkSections.size(), 12u);
             EXPECT_EQ(a.checkSections.at(3).GetItem(0).mo, 2.5f);
             EXPECT_TRUE(a.checkSections.at(12).Empty());
             EXPECT_TRUE(a.checkSections.at(0).Empty());
         }},
        {"a repeated check-section type: the lower index wins",
         [](VMultiData& d)
         {
             d.SetInt(L"checkSections.recCount", 2);
             d.SetInt(L"checkSections.0.first", 5);
             d.SetInt(L"checkSections.0.second.recCount", 1);
             d.SetDouble(L"checkSections.0.second.0.mo", 1.0);
             d.SetInt(L"checkSections.1.first", 5);
             d.SetInt(L"checkSections.1.second.recCount", 2);
         },
         [](const VAprinfo& a)
         {
             // The count stays 1 and the value 1.0, so the second entry of type 5 neither replaces
             // the first nor adds to it.
             ASSERT_EQ(a.checkSections.at(5).GetCount(), 1u);
             EXPECT_EQ(a.checkSections.at(5).GetItem(0).mo, 1.0f);
         }},
        {"count 2 with one record stored",
         [&](VMultiData& d)
         {
             // Two keys stand under the list, the count and one length, so a count of 2 is still
             // accepted. The second record has no keys and comes out equal to a new one.
             d.SetInt(L"kmList.recCount", 2);
             km(d, 0, 700);
         },
         [](const VAprinfo& a)
         {
             ASSERT_EQ(a.kmList.GetCount(), 2u);
             EXPECT_EQ(a.kmList.GetItem(0).len, 700.0f);
             EXPECT_EQ(a.kmList.GetItem(1), VAprinfoKmRecord());
         }},
        {"count -1", [](VMultiData& d) { d.SetInt(L"kmList.recCount", -1); },
         [](const VAprinfo& a) { EXPECT_TRUE(a.kmList.Empty()); }},
        {"a count stored as text",
         [&](VMultiData& d)
         {
             // The text "1" is not converted to a number. The count is taken as 0, and the stored
             // record is ignored.
             d.SetString(L"kmList.recCount", L"1");
             km(d, 0, 700);
         },
         [](const VAprinfo& a) { EXPECT_TRUE(a.kmList.Empty()); }},
        {"first forsat entry of a key wins",
         [](VMultiData& d)
         {
             // Both entries have the key "28", and the later "B" does not overwrite "A".
             d.SetInt(L"forsatWayCode.recCount", 2);
             d.SetString(L"forsatCode.0.first", L"28");
             d.SetString(L"forsatCode.0.second", L"A");
             d.SetString(L"forsatCode.1.first", L"28");
             d.SetString(L"forsatCode.1.second", L"B");
         },
         [](const VAprinfo& a)
         { EXPECT_EQ(a.forsatWayCode, (std::map<std::wstring, std::wstring>{{L"28", L"A"}})); }},
        {"32-bit members take the low bits of the stored integer",
         [](VMultiData& d) { d.SetInt(L"dirType", (int64_t(1) << 32) + 7); },
         [](const VAprinfo& a) { EXPECT_EQ(a.dirType, 7); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VMultiData d;
        c.build(d);
        c.check(Read(d));
    }
}

TEST(AprinfoKeys, CountBeyondTheTreeReadsNoRecordsAndWarns)
{
    VMultiData d;
    // A damaged count must not make the reader build billions of records.
    d.SetInt(L"kmList.recCount", int64_t(1) << 40);
    // This count is valid and stands among the damaged ones: the list has no key but its count,
    // and that is enough for one default record.
    d.SetInt(L"speedList.recCount", 1);
    d.SetInt(L"checkSections.recCount", 1000000000);
    d.SetInt(L"forsatWayCode.recCount", 100);
    // The capture has to exist before the read, or the warnings would be missed.
    VLogCapture log;
    // Read expects true, so a refused count in the container costs only that list and not the
    // whole read. This differs from a sub-list inside a record, where ReadKeys of the record
    // returns false.
    VAprinfo a = Read(d);
    EXPECT_TRUE(a.kmList.Empty());
    EXPECT_EQ(a.speedList.GetCount(), 1u);
    EXPECT_EQ(a.checkSections.size(), 11u);
    EXPECT_TRUE(a.forsatWayCode.empty());
    const auto warnings = log.At(2);
    ASSERT_EQ(warnings.size(), 3u);
    // The warnings come in the order in which the reader reaches the members, which is not the
    // order in which the counts were set above. Moving a member in the reader changes these
    // positions.
    EXPECT_NE(warnings[0].find(L"forsatWayCode.recCount"), std::wstring::npos);
    EXPECT_NE(warnings[1].find(L"kmList.recCount"), std::wstring::npos);
    EXPECT_NE(warnings[2].find(L"checkSections.recCount"), std::wstring::npos);
}

TEST(AprinfoKeys, CountAboveTheKeysOfItsOwnListReadsNoRecords)
{
    // Plenty of keys in the tree, but none under the damaged lists: a count
    // may not borrow the keys of other members, or nested lists would turn
    // the tree's keys into their product of records.
    VMultiData d;
    // The 2000 filler keys exceed the counts of 1000 and 500 below, so a check against the size of
    // the whole tree would let both pass.
    for (int i = 0; i < 2000; ++i)
        d.SetInt(MakeRecordKey(L"filler", uint64_t(i), L""), i);
    d.SetInt(L"kmList.recCount", 1000);
    d.SetInt(L"forsatWayCode.recCount", 500);
    d.SetInt(L"crvFact.curvePlanList.recCount", 1);
    d.SetInt(L"crvFact.curvePlanList.0.label.recCount", 1000);
    d.SetDouble(L"crvFact.curvePlanList.0.base", 100.0);
    VLogCapture log;
    VAprinfo a = Read(d);
    EXPECT_TRUE(a.kmList.Empty());
    EXPECT_TRUE(a.forsatWayCode.empty());
    ASSERT_EQ(a.crvFact.curvePlanList.GetCount(), 1u);
    // The curve stays in the list although its label count is refused: the base of 100 is kept,
    // and only the labels are empty.
    const VAprinfoPlanCurve& curve = a.crvFact.curvePlanList.GetItem(0);
    EXPECT_EQ(curve.base, 100.0);
    EXPECT_TRUE(curve.label.empty());
    const auto warnings = log.At(2);
    // Only the two top-level lists appear at this level; the refused label count of the curve adds
    // no entry here.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find(L"forsatWayCode.recCount"), std::wstring::npos);
    EXPECT_NE(warnings[1].find(L"kmList.recCount"), std::wstring::npos);
}
