/*
 * Checks how single records are written to and read from a VMultiData tree. WriteKeys spreads a
 * record over keys made of a prefix, an index and a field name, and ReadKeys fills a record from
 * those keys. Some tests send samples through both calls, while others set or damage keys by hand
 * to pin what reading does with absent keys, other kinds, wide integers and list counts. Reading
 * derives some fields itself, so an expected record may have to pass through Completed before it
 * is compared. The last test also saves the tree to a file and loads it again between writing and
 * reading.
 */
#include "calclib/tests/aprinfo/samples.h"

#include "calclib/options/multi_data.h"
#include "o5flib/tests/o5f_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace aprsample;

namespace
{

// Fields that only the keyed form carries, filled in too.
template <class T> T WithKeyedOnlyFields(T r)
{
    // Each branch is dropped at compile time for the other classes, so a field needs to exist only
    // in the class that its branch names. A plain if would not compile here.
    if constexpr (std::is_same_v<T, VAprinfoSpalaRecord>)
        r.value_original = 11;
    if constexpr (std::is_same_v<T, VAprinfoTempSpeedRecord>)
    {
        r.time_start = Time(2024, 7, 1, 6);
        r.time_end = Time(2024, 7, 1, 14);
    }
    if constexpr (std::is_same_v<T, VAprinfoDistRecord>)
    {
        r.distType = L"ПЧС";
        r.forsatVer = L"2.1";
    }
    if constexpr (std::is_same_v<T, VAprinfoDivisionRecord>)
        r.distType = L"ИЧ";
    return r;
}

// What reading recomputes: the pickets of a km, the extent of a switch.
template <class T> T Completed(T r)
{
    // A km sample may hold pickets that differ from the ones reading builds, so the expected
    // record goes through the same calculation. Comparing with the raw sample would mix up a lost
    // key and a rebuilt field.
    if constexpr (std::is_same_v<T, VAprinfoKmRecord>)
        r.FillPickets();
    if constexpr (std::is_same_v<T, VAprinfoSwitchRecord>)
        r.ComputeExtent();
    return r;
}

// Copies the full key names in the order in which GetEntries yields them; the stored values are
// left out.
std::vector<std::wstring> Keys(const VMultiData& data)
{
    std::vector<std::wstring> keys;
    for (const auto& [key, value] : data.GetEntries())
        keys.push_back(key);
    return keys;
}

int32_t KindOf(const VMultiData& data, const std::wstring& key)
{
    return data.Find(key).kind;
}

} // namespace

// Index 4 rather than 0 makes a writer that ignores its index fail the prefix check. The count
// check before the loop is needed too, since an empty tree would pass the loop without testing a
// key.
TEST(AprinfoKeyedForm, RoundTripOfEveryClass)
{
    ForEachSample(
        [](const auto& sample, const char* name)
        {
            using T = std::decay_t<decltype(sample)>;
            SCOPED_TRACE(name);
            const T r = WithKeyedOnlyFields(sample);
            VMultiData data;
            ASSERT_TRUE(r.WriteKeys(data, L"list", 4));
            ASSERT_GT(data.GetCount(), 0u);
            // rfind with position 0 can match only at the start, so it works as a "starts with"
            // test. The key is narrowed character by character for the message, which suits plain
            // ASCII names.
            for (const std::wstring& key : Keys(data))
                EXPECT_EQ(key.rfind(L"list.4.", 0), 0u) << std::string(key.begin(), key.end());

            T back;
            // The marker shows that ReadKeys neither sets nor clears the signature. It is put back
            // to 0 afterwards, so that it cannot decide the comparison of the whole record.
            back.signature = 0x5A5A5A5A; // the keyed form leaves it
            ASSERT_TRUE(back.ReadKeys(data, L"list", 4));
            EXPECT_EQ(back.signature, 0x5A5A5A5Au);
            back.signature = 0;
            EXPECT_TRUE(back == Completed(r));
        });
}

// The count check catches keys that the expected list does not name, and the kind check catches a
// value stored under another kind. The sequence of the pairs in a list is not compared.
TEST(AprinfoKeyedForm, KeysKindsAndOrderOfTheBase)
{
    using K = VMultiData;
    struct Case
    {
        const char* what;
        VMultiData data;
        std::vector<std::pair<std::wstring, int32_t>> keys;
    };
    std::vector<Case> cases;
    // The record comes in as a reference to the base class, so WriteKeys is dispatched to the
    // class of the sample. That is how one helper serves all the cases. The tree is filled inside
    // the Case and then moved into the vector with it.
    auto add = [&](const char* what, const VAprinfoObjectBasis& r, const std::wstring& prefix,
                   uint64_t index, std::vector<std::pair<std::wstring, int32_t>> keys)
    {
        Case c{what, {}, std::move(keys)};
        EXPECT_TRUE(r.WriteKeys(c.data, prefix, index));
        cases.push_back(std::move(c));
    };
    add("joint", ChamJoint(), L"chamJointList", 2,
        {{L"chamJointList.2.base", K::DOUBLE},
         {L"chamJointList.2.end", K::DOUBLE},
         {L"chamJointList.2.value", K::INTEGER}});
    // With an empty prefix the key begins with the index itself, without a leading dot.
    add("empty prefix", Basic(), L"", 0, {{L"0.base", K::DOUBLE}, {L"0.end", K::DOUBLE}});
    // A label has a single position, so it gives coord where the others give base and end.
    add("label", BasicLabel(), L"x", 12, {{L"x.12.coord", K::DOUBLE}});
    // The keys of every base class come with those of the class.
    add("rail", Rail(), L"railsType", 1,
        {{L"railsType.1.base", K::DOUBLE},
         {L"railsType.1.end", K::DOUBLE},
         {L"railsType.1.value", K::INTEGER},
         {L"railsType.1.descr", K::TEXT},
         {L"railsType.1.head", K::INTEGER}});
    add("object", ObjectRec(), L"o", 0,
        {{L"o.0.base", K::DOUBLE}, {L"o.0.end", K::DOUBLE}, {L"o.0.isThere", K::INTEGER}});
    // Dates and the speed set each stay whole under one key with a kind of its own; they are not
    // split into numbers.
    add("testrun", Testrun(), L"t", 0,
        {{L"t.0.base", K::DOUBLE},
         {L"t.0.end", K::DOUBLE},
         {L"t.0.isThere", K::INTEGER},
         {L"t.0.machine", K::INTEGER},
         {L"t.0.date_start", K::TIME},
         {L"t.0.date_end", K::TIME},
         {L"t.0.spd", K::SPEEDS}});
    add("width", Width(), L"w", 0,
        {{L"w.0.base", K::DOUBLE},
         {L"w.0.end", K::DOUBLE},
         {L"w.0.zlType", K::INTEGER},
         {L"w.0.Radius", K::DOUBLE},
         {L"w.0.width_begin", K::DOUBLE},
         {L"w.0.width_end", K::DOUBLE},
         {L"w.0.wear_begin", K::DOUBLE},
         {L"w.0.wear_end", K::DOUBLE}});
    // A nested list adds its own recCount and then one group of keys for each element. Here four
    // plain fields, a count with two labels of two keys, and a count with two radii of one key
    // make 4 + 5 + 3 = 12 keys.
    add("level curve", LevelCurve(), L"c", 3,
        {{L"c.3.base", K::DOUBLE},
         {L"c.3.end", K::DOUBLE},
         {L"c.3.isThere", K::INTEGER},
         {L"c.3.id", K::INTEGER},
         {L"c.3.label.recCount", K::INTEGER},
         {L"c.3.label.0.coord", K::DOUBLE},
         {L"c.3.label.0.value", K::DOUBLE},
         {L"c.3.label.1.coord", K::DOUBLE},
         {L"c.3.label.1.value", K::DOUBLE},
         {L"c.3.radius.recCount", K::INTEGER},
         {L"c.3.radius.0.level", K::DOUBLE},
         {L"c.3.radius.1.level", K::DOUBLE}});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.data.GetCount(), c.keys.size());
        for (const auto& [key, kind] : c.keys)
            EXPECT_EQ(KindOf(c.data, key), kind) << std::string(key.begin(), key.end());
    }
    // Index 0 is the joint because it was added first; a case put in front of it would shift these
    // checks to another tree.
    EXPECT_EQ(cases[0].data.GetDouble(L"chamJointList.2.base", 0), 10.5);
    EXPECT_EQ(cases[0].data.GetDouble(L"chamJointList.2.end", 0), 20.0);
    EXPECT_EQ(cases[0].data.GetInt(L"chamJointList.2.value", 0), 7);
    VAprinfoChamJointRecord joint;
    ASSERT_TRUE(joint.ReadKeys(cases[0].data, L"chamJointList", 2));
    EXPECT_TRUE(joint == ChamJoint());

    // The root has no keys.
    VMultiData none;
    VAprinfoPlanRadius radius;
    // The qualified name switches off virtual dispatch, so the version of the root runs and not
    // that of the radius. It returns false and leaves the tree empty.
    EXPECT_FALSE(radius.VAprinfoObjectBasis::WriteKeys(none, L"r", 0));
    EXPECT_FALSE(radius.VAprinfoObjectBasis::ReadKeys(none, L"r", 0));
    EXPECT_EQ(none.GetCount(), 0u);
}

// With start 0 and length 300, metre 0 belongs to no picket, which leaves pickets of 100, 100 and
// 99 m. The last has index 2 in the keys, so pk.2.len is 99 and there is no pk.3.
TEST(AprinfoKeyedForm, KmPicketsAreRebuiltOnReading)
{
    VAprinfoKmRecord km = Km();
    km.len = 300.0f;
    km.start_m = 0.0f;
    km.FillPickets();
    ASSERT_EQ(km.pk.size(), 3u);
    VMultiData data;
    ASSERT_TRUE(km.WriteKeys(data, L"kmList", 0));
    EXPECT_EQ(data.GetInt(L"kmList.0.pk.recCount", 0), 3);
    for (const wchar_t* key : {L"kmList.0.pk.0.base", L"kmList.0.pk.0.end", L"kmList.0.pk.0.km",
                               L"kmList.0.pk.0.pk", L"kmList.0.pk.2.len"})
        EXPECT_TRUE(data.Contains(key));
    EXPECT_FALSE(data.Contains(L"kmList.0.pk.3.base"));
    EXPECT_EQ(data.GetDouble(L"kmList.0.pk.2.len", 0), 99.0);

    // Whatever the picket keys hold, the pickets follow from the km.
    data.SetDouble(L"kmList.0.pk.1.len", 5.0);
    // The stored count now disagrees with the length of the km, and the target starts with seven
    // stale pickets. Reading has to replace both with the three pickets that follow from the km.
    data.SetInt(L"kmList.0.pk.recCount", 1);
    VAprinfoKmRecord back;
    back.pk.resize(7);
    ASSERT_TRUE(back.ReadKeys(data, L"kmList", 0));
    EXPECT_TRUE(back == km);
}

TEST(AprinfoKeyedForm, MissingKeysAndKindsReadAsDefaults)
{
    // A plan curve whose radius keys are missing: two radii of zeros.
    VAprinfoPlanCurve stored = PlanCurve();
    // Clearing the radii before writing keeps their element keys out of the tree. The count is
    // then raised to 2 by hand, so both elements are read from keys that do not exist.
    stored.radius.clear();
    VMultiData data;
    ASSERT_TRUE(stored.WriteKeys(data, L"crv", 0));
    data.SetInt(L"crv.0.radius.recCount", 2);
    VAprinfoPlanCurve curve;
    ASSERT_TRUE(curve.ReadKeys(data, L"crv", 0));
    ASSERT_EQ(curve.radius.size(), 2u);
    VAprinfoPlanRadius zeros;
    zeros.width = 0.0; // not the 1520 of a new radius
    EXPECT_TRUE(curve.radius[0] == zeros);
    EXPECT_TRUE(curve.radius[1] == zeros);

    // A label count of -1 or 0 empties the list.
    for (int64_t count : {-1, 0})
    {
        data.SetInt(L"crv.0.label.recCount", count);
        // The curve starts as a copy of the sample, so the list has to be emptied by the read and
        // is not merely left alone.
        VAprinfoPlanCurve c = PlanCurve();
        ASSERT_TRUE(c.ReadKeys(data, L"crv", 0));
        EXPECT_TRUE(c.label.empty()) << count;
    }

    // No conversion between kinds: a text flag is false, any integer true,
    // an integer under a double key 0.
    VMultiData flags;
    flags.SetString(L"0.isThere", L"1");
    flags.SetInt(L"1.isThere", 5);
    flags.SetInt(L"1.base", 5);
    VAprinfoObjectRecord a, b;
    // The flags start as true and the base as 9.0, so the expected false and 0.0 can come only
    // from the read and not from a field it skipped.
    a.isThere = b.isThere = true;
    b.base = 9.0;
    ASSERT_TRUE(a.ReadKeys(flags, L"", 0));
    ASSERT_TRUE(b.ReadKeys(flags, L"", 1));
    EXPECT_FALSE(a.isThere);
    EXPECT_TRUE(b.isThere);
    EXPECT_EQ(b.base, 0.0);

    // The distance type defaults to "ПЧ"; other texts to the empty text.
    VMultiData empty;
    VAprinfoDistRecord dist;
    dist.distType = L"x";
    dist.pchCode = L"y";
    VAprinfoDivisionRecord division;
    // Missing keys are no failure: ReadKeys returns true on an empty tree and overwrites the old
    // "x" and "y" with the defaults.
    ASSERT_TRUE(dist.ReadKeys(empty, L"d", 0));
    ASSERT_TRUE(division.ReadKeys(empty, L"d", 0));
    EXPECT_EQ(dist.distType, L"ПЧ");
    EXPECT_EQ(dist.pchCode, L"");
    EXPECT_EQ(division.distType, L"ПЧ");

    // Absent speeds and times give an empty set and a cleared time.
    VAprinfoTempSpeedRecord ts = TempSpeed();
    // A time is set beforehand so that the check can tell a cleared field from one that was never
    // touched.
    ts.time_start = Time(2020, 1, 1, 1);
    ASSERT_TRUE(ts.ReadKeys(empty, L"s", 0));
    EXPECT_EQ(ts.spd, VSpeeds());
    EXPECT_EQ(ts.time_start, VDateTime());
}

TEST(AprinfoKeyedForm, NumbersKeepTheirValues)
{
    // A float widened exactly and narrowed back to the same float.
    VAprinfoCheckSectionRecord cs;
    // 99.9 has no exact binary form, and the nearest float is 99.90000152587890625. A double holds
    // every float exactly, so the stored value shows these digits and narrowing gives the same
    // float again.
    cs.mo_width = 99.9f;
    VMultiData data;
    ASSERT_TRUE(cs.WriteKeys(data, L"cs", 0));
    EXPECT_EQ(data.GetDouble(L"cs.0.mo_width", 0), 99.90000152587890625);
    VAprinfoCheckSectionRecord back;
    ASSERT_TRUE(back.ReadKeys(data, L"cs", 0));
    EXPECT_EQ(back.mo_width, 99.9f);

    // The unsigned uid stays positive; signed fields are sign-extended.
    VAprinfoSwitchRecord sw = Switch();
    ASSERT_TRUE(sw.WriteKeys(data, L"sw", 0));
    // 4000000000 is above the largest signed 32-bit value, 2147483647. Widened as a signed number
    // it would be stored as -294967296, while a side widened as unsigned would become 4294967295
    // and not -1.
    EXPECT_EQ(data.GetInt(L"sw.0.uid", 0), 4000000000ll);
    EXPECT_EQ(data.GetInt(L"sw.0.side", 0), -1);
    VAprinfoSwitchRecord swBack;
    ASSERT_TRUE(swBack.ReadKeys(data, L"sw", 0));
    EXPECT_EQ(swBack.uid, 4000000000u);
    EXPECT_EQ(swBack.side, -1);

    // An integer wider than its field is cut to its low 32 bits.
    data.SetInt(L"sw.0.dir", 0x100000001ll);
    ASSERT_TRUE(swBack.ReadKeys(data, L"sw", 0));
    EXPECT_EQ(swBack.dir, 1);
}

TEST(AprinfoKeyedForm, SwitchExtentFollowsTheCrossMark)
{
    VMultiData data;
    data.SetInt(L"sw.0.dir", 1);
    data.SetDouble(L"sw.0.o", 500.0);
    data.SetString(L"sw.0.cross_mark", L"1/11");
    data.SetDouble(L"sw.0.x", 1.0);
    data.SetDouble(L"sw.0.base", 2.0);
    data.SetDouble(L"sw.0.end", 3.0);
    VAprinfoSwitchRecord sw;
    ASSERT_TRUE(sw.ReadKeys(data, L"sw", 0));
    EXPECT_NEAR(sw.x, 528.048, 1e-9);
    EXPECT_NEAR(sw.frontEnd, 497.235, 1e-9);
    EXPECT_NEAR(sw.rearEnd, 530.598, 1e-9);
    EXPECT_NEAR(sw.base, 497.235, 1e-9);
    EXPECT_NEAR(sw.end, 530.598, 1e-9);
    EXPECT_EQ(sw.uid, 0u);

    // Without a direction x keeps what was read.
    data.SetInt(L"sw.0.dir", 0);
    // The same object is read again. Its x was 528.048 after the first read, so 1.0 shows that the
    // stored value was taken and not replaced.
    ASSERT_TRUE(sw.ReadKeys(data, L"sw", 0));
    EXPECT_EQ(sw.x, 1.0);
}

// A sub-list count that no writer could have stored (more than the keys
// under the record that holds the list) is refused before anything is
// allocated; counts up to those keys give trailing default elements.
TEST(AprinfoKeyedForm, SubListCountsBeyondTheTree)
{
    VAprinfoWobRecord wob = Wob();
    VMultiData data;
    ASSERT_TRUE(wob.WriteKeys(data, L"wob", 0));
    // The tree holds this one record, so its total is also the number of keys under the record,
    // which is the highest count a sub-list may claim. Changing recCount later replaces an
    // existing key and leaves the total as it is.
    const int64_t keys = int64_t(data.GetCount());

    data.SetInt(L"wob.0.labels.recCount", 4000000000000ll);
    VAprinfoWobRecord huge;
    EXPECT_FALSE(huge.ReadKeys(data, L"wob", 0));
    // A capacity of 0 shows that the count was refused before a reserve or resize took place.
    EXPECT_EQ(huge.labels.capacity(), 0u);
    EXPECT_EQ(huge.num, L"Плеть 7"); // what came before the list is read

    // The next two counts pin the limit from both sides: one more than the number of keys is
    // refused, and exactly that number is accepted.
    data.SetInt(L"wob.0.labels.recCount", keys + 1);
    EXPECT_FALSE(huge.ReadKeys(data, L"wob", 0));

    data.SetInt(L"wob.0.labels.recCount", keys);
    VAprinfoWobRecord padded;
    ASSERT_TRUE(padded.ReadKeys(data, L"wob", 0));
    ASSERT_EQ(padded.labels.size(), size_t(keys));
    // The stored labels keep their values, and the elements beyond them equal a new label.
    EXPECT_TRUE(padded.labels[1] == wob.labels[1]);
    EXPECT_TRUE(padded.labels.back() == VAprinfoWobLabel());

    // The same holds for the pickets of a km and the radii of a curve.
    VMultiData kmData;
    ASSERT_TRUE(Km().WriteKeys(kmData, L"k", 0));
    // The count is checked even though the pickets are rebuilt from the km and not taken from
    // their keys.
    kmData.SetInt(L"k.0.pk.recCount", 1000);
    VAprinfoKmRecord km;
    EXPECT_FALSE(km.ReadKeys(kmData, L"k", 0));
    VMultiData curveData;
    ASSERT_TRUE(LevelCurve().WriteKeys(curveData, L"c", 0));
    curveData.SetInt(L"c.0.radius.recCount", 1000);
    VAprinfoLevelCurve curve;
    EXPECT_FALSE(curve.ReadKeys(curveData, L"c", 0));
    EXPECT_EQ(curve.radius.capacity(), 0u);
}

// A second record of the class, unlike the first.
template <class T> T Shifted(T r)
{
    // The order of the tests matters: a curve has both a base and a list named radius, so base
    // must be tried first. A class with none of the four members fails to compile at the last
    // branch. The step of 0.125 is a power of two, so it adds no rounding to values such as 10.5.
    if constexpr (requires { r.base; })
        r.base += 0.125;
    else if constexpr (requires { r.coord; })
        r.coord += 0.125;
    else if constexpr (requires { r.level; })
        r.level += 0.125;
    else
        r.radius += 0.125;
    return r;
}

// One list of every class through a key-tree block of a measurement file.
TEST(AprinfoKeyedForm, ListsThroughAMeasurementFile)
{
    // Both passes number the lists from 0, so they agree only as long as ForEachSample visits the
    // classes in the same order each time.
    auto listName = [](int n) { return L"list" + std::to_wstring(n); };
    VMultiData tree;
    int n = 0;
    ForEachSample(
        [&](const auto& sample, const char*)
        {
            const auto second = Shifted(WithKeyedOnlyFields(sample));
            const std::wstring prefix = listName(n++);
            // WriteKeys of a record writes that record alone, so the test has to store the count
            // of the list.
            tree.SetInt(prefix + L".recCount", 2);
            EXPECT_TRUE(WithKeyedOnlyFields(sample).WriteKeys(tree, prefix, 0));
            EXPECT_TRUE(second.WriteKeys(tree, prefix, 1));
        });

    // The directory is declared before both file objects and so outlives them. The inner block
    // ends the life of the writing object before the same path is opened for loading.
    o5ftest::TempDir dir;
    {
        VBaseDataFile file;
        file.Open(dir.WFile("ride.o5f"), 3);
        ASSERT_TRUE(tree.SaveToFile(file, 229));
    }
    VBaseDataFile file;
    file.Open(dir.WFile("ride.o5f"), 1);
    VMultiData loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file, 229));

    n = 0;
    ForEachSample(
        [&](const auto& sample, const char* name)
        {
            using T = std::decay_t<decltype(sample)>;
            SCOPED_TRACE(name);
            const std::wstring prefix = listName(n++);
            ASSERT_EQ(loaded.GetInt(prefix + L".recCount", 0), 2);
            std::vector<T> list(2);
            for (uint64_t i = 0; i < list.size(); ++i)
                ASSERT_TRUE(list[i].ReadKeys(loaded, prefix, i));
            // Completion comes after the shift, because pickets and extents are derived from the
            // other fields and have to match the shifted record.
            const auto second = Shifted(WithKeyedOnlyFields(sample));
            EXPECT_TRUE(list[0] == Completed(WithKeyedOnlyFields(sample)));
            EXPECT_TRUE(list[1] == Completed(second));
        });
}
