/*
 * Checks the a-priori record classes on their own, without the lists that hold them. A typed test
 * runs the same signature checks for the listed classes, and ordinary tests then cover defaults,
 * presence, ordering, copying and moving. The rest checks values computed from fields: curve
 * angles, label checks, zero-line types and the texts of coded fields. Tables of rows hold the
 * inputs and expected results where a rule has several branches.
 */
#include "calclib/aprinfo/curves.h"
#include "calclib/aprinfo/km_record.h"
#include "calclib/aprinfo/labels.h"
#include "calclib/aprinfo/section_records.h"
#include "calclib/aprinfo/switch_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

// ---------------------------------------------------------------------------
// Signatures: every class, its constant, and the stored signature that makes
// CheckSignature fail until a read has set it.

template <class T> class RecordSignature : public ::testing::Test
{
};

// Joins a class and its expected constant into one type, because a typed test can be parameterised
// by types only. The constants are written out again here, so changing one in a class makes the
// test fail. Several classes may share a value, as the index, spala and joint records do.
template <class T, uint32_t S> struct Sig
{
    using Type = T;
    static constexpr uint32_t value = S;
};

using AllRecords = ::testing::Types<
    Sig<VAprinfoBasicRecord, 0xABECBD01>, Sig<VAprinfoObjectRecord, 0xABECBD02>,
    Sig<VAprinfoIndexRecord, 0xABECBD03>, Sig<VAprinfoSpalaRecord, 0xABECBD03>,
    Sig<VAprinfoChamJointRecord, 0xABECBD03>, Sig<VAprinfoIndexDescrRecord, 0xABECBD04>,
    Sig<VAprinfoObjectDescrRecord, 0xABECBD05>, Sig<VAprinfoRailRecord, 0xABECBD06>,
    Sig<VAprinfoSpeedRecord, 0xABECBD08>, Sig<VAprinfoDistRecord, 0xABECBD09>,
    Sig<VAprinfoDivisionRecord, 0xABECBD0A>, Sig<VAprinfoWobRecord, 0xABECBD0B>,
    Sig<VAprinfoPntRecord, 0xABECBD0C>, Sig<VAprinfoBaseCurve, 0xABECBD0E>,
    Sig<VAprinfoPlanCurve, 0xABECBD0F>, Sig<VAprinfoLevelCurve, 0xABECBD10>,
    Sig<VAprinfoZLRecord, 0xABECBD11>, Sig<VAprinfoWidthRecord, 0xABECBD12>,
    Sig<VAprinfoCheckSectionRecord, 0xABECBD13>, Sig<VAprinfoRepairRecord, 0xABECBD14>,
    Sig<VAprinfoTestrunRecord, 0xABECBD15>, Sig<VAprinfoTrafficRecord, 0xABECBD16>,
    Sig<VAprinfoTempSpeedRecord, 0xABECBD17>, Sig<VAprinfoPkRecord, 0xABECBD18>,
    Sig<VAprinfoKmRecord, 0xABECBD19>, Sig<VAprinfoSwitchRecord, 0xABECBD20>,
    Sig<VAprinfoLineClassRecord, 0xABECBD21>, Sig<VAprinfoControlAreaRecord, 0xABECBD22>,
    Sig<VAprinfoBasicLabel, 0xABECFC01>, Sig<VAprinfoWobLabel, 0xABECFC02>,
    Sig<VAprinfoCrvLabel, 0xABECFC03>, Sig<VAprinfoProfLabel, 0xABECFC04>,
    Sig<VAprinfoCrossing, 0xABECFC05>, Sig<VAprinfoRFID, 0xABECFC06>,
    Sig<VAprinfoGNSSLabel, 0xABECFC07>, Sig<VAprinfoPlanRadius, 0xABECE701>,
    Sig<VAprinfoLevelRadius, 0xABECE702>>;
// Creates one instance of each RecordSignature typed test per Sig entry. A new record class is
// covered only once it is added to the list above.
TYPED_TEST_SUITE(RecordSignature, AllRecords);

TYPED_TEST(RecordSignature, StoredSignatureStartsAtZero)
{
    using T = typename TypeParam::Type;
    T r;
    // The calls go through the common base class, so the answers must come from the derived class
    // and not from a function that merely hides the base one.
    const VAprinfoObjectBasis& b = r;
    EXPECT_EQ(b.GetSignature(), TypeParam::value);
    EXPECT_EQ(r.signature, 0u);
    EXPECT_FALSE(b.CheckSignature());
    r.signature = TypeParam::value;
    EXPECT_TRUE(b.CheckSignature());
    // The stored signature is ordinary data and travels with a copy.
    T copy = r;
    EXPECT_EQ(copy.signature, TypeParam::value);
    // Flips one bit, for example 0xABECBD01 to 0xABECBC01. The result is no other value in the
    // list, nor one of the older signatures accepted below.
    r.signature = TypeParam::value ^ 0x100;
    EXPECT_FALSE(b.CheckSignature());
}

// Kilometre and switch records accept a second, older value besides their current one. The
// exception is tied to the class: 0xABECBD07 is valid for a kilometre record and refused for a
// picket record.
TEST(RecordSignature, OlderSignaturesOfKmAndSwitch)
{
    VAprinfoKmRecord km;
    km.signature = 0xABECBD07;
    EXPECT_TRUE(km.CheckSignature());
    VAprinfoSwitchRecord sw;
    sw.signature = 0xABECBD0D;
    EXPECT_TRUE(sw.CheckSignature());
    VAprinfoPkRecord pk;
    pk.signature = 0xABECBD07;
    EXPECT_FALSE(pk.CheckSignature());
}

// ---------------------------------------------------------------------------

TEST(RecordDefaults, NamedDefaultsAndZeros)
{
    VAprinfoTempSpeedRecord temp;
    EXPECT_EQ(temp.reason_full, L"Не определён");
    EXPECT_EQ(temp.reason_short, L"НО");
    EXPECT_EQ(temp.reason_id, 0);
    EXPECT_TRUE(temp.spd.IsEmpty());
    EXPECT_EQ(temp.time_start, VDateTime());
    EXPECT_EQ(temp.base, 0.0);
    EXPECT_EQ(temp.end, 0.0);

    EXPECT_EQ(VAprinfoDistRecord().distType, L"ПЧ");
    EXPECT_EQ(VAprinfoDivisionRecord().distType, L"");
    // The plan curve starts with id -1, unlike the base and level curves, which start with 0.
    EXPECT_EQ(VAprinfoPlanCurve().id, -1);
    EXPECT_EQ(VAprinfoBaseCurve().id, 0);
    EXPECT_EQ(VAprinfoLevelCurve().id, 0);
    EXPECT_EQ(VAprinfoPlanRadius().width, 1520.0);
    EXPECT_EQ(VAprinfoPlanRadius().radius, 0.0);
    EXPECT_EQ(VAprinfoCrossing().len, 20.0);
    EXPECT_TRUE(VAprinfoTestrunRecord().spd.IsEmpty());
    EXPECT_TRUE(VAprinfoSpeedRecord().spd.IsEmpty());
    EXPECT_FALSE(VAprinfoObjectRecord().isThere);

    VAprinfoSwitchRecord sw;
    EXPECT_EQ(sw.uid, 0u);
    EXPECT_EQ(sw.dir, 0);
    EXPECT_FALSE(sw.isThere);
    EXPECT_TRUE(sw.num.empty());

    VAprinfoKmRecord km;
    EXPECT_TRUE(km.pk.empty());
    EXPECT_EQ(km.len, 0.0f);

    // The constructor with values fills coord and value but leaves the signature at 0, just like
    // the default one.
    VAprinfoCrvLabel l(12.5, 0.25f);
    EXPECT_EQ(l.coord, 12.5);
    EXPECT_EQ(l.value, 0.25f);
    EXPECT_EQ(l.signature, 0u);
}

TEST(RecordPresence, IsThereByClass)
{
    VAprinfoIndexRecord idx;
    VAprinfoSpalaRecord spala;
    VAprinfoChamJointRecord joint;
    VAprinfoRailRecord rail;
    // For index, joint and rail records only the code 1 means present, so 2 counts as absent just
    // like 0. A spala record is present whatever the code.
    for (int v : {0, 1, 2})
    {
        idx.value = spala.value = joint.value = rail.value = v;
        EXPECT_EQ(idx.IsThere(), v == 1);
        EXPECT_EQ(joint.IsThere(), v == 1);
        EXPECT_EQ(rail.IsThere(), v == 1);
        EXPECT_TRUE(spala.IsThere());
    }
    // Through the base class, as the lists ask.
    const VAprinfoBasicRecord& asBase = spala;
    // After the loop the code is 2, for which the index rule would say false. The result true
    // proves that the override is reached through a base reference.
    EXPECT_TRUE(asBase.IsThere());

    VAprinfoSwitchRecord sw;
    const VAprinfoBasicRecord& swBase = sw;
    EXPECT_FALSE(swBase.IsThere());
    sw.isThere = true;
    EXPECT_TRUE(swBase.IsThere());
    EXPECT_TRUE(VAprinfoKmRecord().IsThere());
    EXPECT_TRUE(VAprinfoRFID().IsThere());
}

// Compares base first and end only when the bases are equal. A record is not less than an equal
// one, which std::sort requires of its ordering.
TEST(RecordOrder, ByBaseThenEnd)
{
    auto rec = [](double b, double e)
    {
        VAprinfoBasicRecord r;
        r.base = b;
        r.end = e;
        return r;
    };
    EXPECT_TRUE(rec(1, 5) < rec(2, 3));
    EXPECT_FALSE(rec(2, 3) < rec(1, 5));
    EXPECT_TRUE(rec(1, 3) < rec(1, 5));
    EXPECT_FALSE(rec(1, 5) < rec(1, 5));
}

// Each copy is changed in its texts, lists and nested values, and then the source is read. Shared
// storage would let the change show through.
TEST(RecordValues, CopiesOwnTheirContent)
{
    VAprinfoWobRecord wob;
    wob.num = L"Плеть 7";
    wob.labels.resize(2);
    wob.labels[0].fixTemp = 25;
    VAprinfoWobRecord copy = wob;
    copy.num += L"а";
    copy.labels[0].fixTemp = 30;
    copy.labels.pop_back();
    EXPECT_EQ(wob.num, L"Плеть 7");
    EXPECT_EQ(wob.labels.size(), 2u);
    EXPECT_EQ(wob.labels[0].fixTemp, 25);

    VAprinfoTestrunRecord run;
    run.spd = VSpeeds(60, 40);
    VAprinfoTestrunRecord runCopy;
    runCopy = run;
    runCopy.spd.SetSpeed(0, 20);
    EXPECT_EQ(run.spd.GetSpeed(0), 60);

    VAprinfoPlanCurve curve;
    curve.label = {VAprinfoCrvLabel(0, 1), VAprinfoCrvLabel(10, 2)};
    curve.radius.resize(1);
    VAprinfoPlanCurve curveCopy = curve;
    curveCopy.radius[0].radius = 500;
    curveCopy.label.clear();
    EXPECT_EQ(curve.radius[0].radius, 0.0);
    EXPECT_EQ(curve.label.size(), 2u);
}

// The sources are read after the move on purpose: their texts and lists must be empty. The
// standard leaves a moved-from string in a valid but unspecified state, so for the texts this is a
// promise of the record classes themselves.
TEST(RecordValues, MovedFromHoldsEmptyTextsAndLists)
{
    VAprinfoKmRecord km;
    km.km = 7;
    km.len = 1000;
    // A length of 1000 gives ten pickets, so the list has content to move.
    km.FillPickets();
    VAprinfoKmRecord kmTo = std::move(km);
    EXPECT_EQ(kmTo.pk.size(), 10u);
    EXPECT_TRUE(km.pk.empty());

    VAprinfoTempSpeedRecord temp;
    temp.reason_full = L"Ремонт пути на перегоне";
    temp.spd = VSpeeds(25, 25);
    VAprinfoTempSpeedRecord tempTo(std::move(temp));
    EXPECT_EQ(tempTo.reason_full, L"Ремонт пути на перегоне");
    EXPECT_EQ(tempTo.spd, VSpeeds(25, 25));
    EXPECT_TRUE(temp.reason_full.empty());
    // This field was never set and held its default "НО". After the move it is empty and does not
    // return to the default.
    EXPECT_TRUE(temp.reason_short.empty());
    EXPECT_TRUE(temp.spd.IsEmpty());

    VAprinfoLevelCurve level;
    level.radius.resize(3);
    level.label.resize(2);
    VAprinfoLevelCurve levelTo;
    // Move assignment, as opposed to the move constructors used above.
    levelTo = std::move(level);
    EXPECT_EQ(levelTo.radius.size(), 3u);
    EXPECT_TRUE(level.radius.empty());
    EXPECT_TRUE(level.label.empty());
}

// ---------------------------------------------------------------------------

TEST(PlanCurve, AngleFromCurvatureLabels)
{
    VAprinfoPlanCurve c;
    c.label = {VAprinfoCrvLabel(0, 0), VAprinfoCrvLabel(100, 100), VAprinfoCrvLabel(300, 100),
               VAprinfoCrvLabel(400, 0)};
    // The angle is the area under the labels divided by 50000, in radians, then converted to
    // degrees. The trapezoids give 5000 + 20000 + 5000 = 30000, so 0.6 rad or about 34.38 degrees.
    EXPECT_NEAR(c.GetAngle(), 30000.0 / 50000.0 * 57.29577951308232, 1e-12);
    EXPECT_NEAR(c.GetAngle(), 34.38, 0.005);
    // A stored angle other than zero takes precedence over the labels, sign included. Zero means
    // not set, and then the single label left below encloses no area.
    c.angle = -12.5;
    EXPECT_EQ(c.GetAngle(), -12.5);
    c.angle = 0;
    c.label.resize(1);
    EXPECT_EQ(c.GetAngle(), 0.0);
}

TEST(Curves, ClearPlanAndLevel)
{
    VAprinfoPlanCurve p;
    p.base = 1;
    p.end = 2;
    p.isThere = true;
    p.id = 77;
    p.orientation = -1;
    p.latStart = p.latEnd = p.longStart = p.longEnd = p.angle = 3;
    p.label.resize(2);
    p.radius.resize(1);
    p.Clear();
    EXPECT_EQ(p.base, 0.0);
    EXPECT_EQ(p.end, 0.0);
    EXPECT_FALSE(p.isThere);
    EXPECT_EQ(p.id, -1);
    EXPECT_EQ(p.orientation, 0);
    // All five were set to 3, so one that is not cleared makes the sum differ from zero.
    EXPECT_EQ(p.latStart + p.latEnd + p.longStart + p.longEnd + p.angle, 0.0);
    EXPECT_TRUE(p.label.empty());
    EXPECT_TRUE(p.radius.empty());

    VAprinfoLevelCurve l;
    l.base = 1;
    l.end = 2;
    l.isThere = true;
    l.id = 77;
    l.label.resize(2);
    l.radius.resize(1);
    l.Clear();
    // Clearing a level curve keeps its id, while a plan curve goes back to -1.
    EXPECT_EQ(l.id, 77);
    EXPECT_EQ(l.base + l.end, 0.0);
    EXPECT_FALSE(l.isThere);
    EXPECT_TRUE(l.label.empty());
    EXPECT_TRUE(l.radius.empty());
}

TEST(Curves, CheckLabels)
{
    auto curve = [](std::initializer_list<double> coords)
    {
        VAprinfoBaseCurve c;
        for (double x : coords)
            c.label.push_back(VAprinfoCrvLabel(x, 1));
        return c;
    };
    EXPECT_EQ(curve({}).CheckLabels(), L"");
    EXPECT_EQ(curve({0, 10, 20, 30}).CheckLabels(), L"");
    // Equal neighbouring coordinates are allowed; only a step backwards is an error.
    EXPECT_EQ(curve({10, 10}).CheckLabels(), L"");
    // These labels are both odd in number and out of order. The count is reported, so it is
    // checked first.
    EXPECT_EQ(curve({30, 20, 10}).CheckLabels(), L"Нечетное число меток на кривой");
    EXPECT_EQ(curve({0, 20, 10, 30}).CheckLabels(), L"Неверный порядок меток на кривой");
}

// The type depends on how many ends reach a limit: none gives 1, one gives 2, both give 3 if the
// values nearly agree and 4 if they differ. With narrow set, 5 reaches the limit and 4.9 does not;
// without it, 9.99 does not and 12 does. Size decides, not sign, so -12 and -12 give 3. The
// difference keeps the sign, so 12 and -12 give 4.
TEST(ZeroLine, UpdateType)
{
    struct Row
    {
        bool narrow;
        double vb, ve;
        int type;
    };
    const Row rows[] = {
        {true, 4, 12, 2},    {true, 12, 12.05, 3}, {true, 12, -12, 4},  {false, 4, 9, 1},
        {true, 4, 4.9, 1},   {true, 5, 5, 3},      {false, 5, 9.99, 1}, {true, 12, 12.2, 4},
        {true, -12, -12, 3}, {false, 12, 4, 2},
    };
    for (const Row& r : rows)
    {
        VAprinfoZLRecord z;
        z.value_base = r.vb;
        z.value_end = r.ve;
        z.UpdateType(r.narrow);
        EXPECT_EQ(z.zlType, r.type) << r.narrow << " " << r.vb << " " << r.ve;
    }
}

TEST(ZeroLine, GetDelta)
{
    VAprinfoZLRecord z;
    z.base = 100;
    z.end = 200;
    z.value_base = 10;
    z.value_end = 30;
    // The line goes from 10 to 30 over 100..200, so at 125 its value is 15. That is 5 away from
    // the start value (true) and 15 from the end value (false), and the two parts add up to the
    // full 20.
    EXPECT_DOUBLE_EQ(z.GetDelta(125, true), 5);
    EXPECT_DOUBLE_EQ(z.GetDelta(125, false), 15);
    EXPECT_DOUBLE_EQ(z.GetDelta(200, true), 20);
    EXPECT_DOUBLE_EQ(z.GetDelta(200, false), 0);
}

TEST(RoundToMinutes, NearestSixtiethTieGoesDown)
{
    EXPECT_DOUBLE_EQ(RoundToMinutes(1.0), 1.0);
    EXPECT_DOUBLE_EQ(RoundToMinutes(10.0 / 60 + 0.001), 10.0 / 60);
    EXPECT_DOUBLE_EQ(RoundToMinutes(11.0 / 60 - 0.001), 11.0 / 60);
    // 0.125 = 7.5 / 60: exactly between 7/60 and 8/60.
    EXPECT_DOUBLE_EQ(RoundToMinutes(0.125), 7.0 / 60);
    // Down means towards minus infinity, not towards zero: -7.5/60 becomes -8/60.
    EXPECT_DOUBLE_EQ(RoundToMinutes(-0.125), -8.0 / 60);
}

// ---------------------------------------------------------------------------
// Texts of coded fields.

TEST(RecordTexts, JointAndMachineKinds)
{
    const std::pair<int, const wchar_t*> joints[] = {{1, L"Уравн.стык"}, {2, L"Уравн.прибор"},
                                                     {3, L"Не указано"}, {0, L""},
                                                     {4, L""},           {-1, L""}};
    // Codes outside 1..3 give an empty text and no error, on both sides of the range.
    for (auto [code, text] : joints)
    {
        VAprinfoChamJointRecord j;
        j.value = code;
        EXPECT_EQ(j.GetKindText(), text) << code;
    }
    const std::pair<int, const wchar_t*> machines[] = {{1, L"ВПО"},       {2, L"ВПО или ВПР"},
                                                       {3, L"ВПО + ВПР"}, {4, L"ВПО + ВПР + ДСП"},
                                                       {0, L""},          {5, L""},
                                                       {-1, L""}};
    for (auto [code, text] : machines)
    {
        // The free function and the record's method must give the same text for each code.
        EXPECT_EQ(GetTestrunMachineText(code), text) << code;
        VAprinfoTestrunRecord t;
        t.machine = code;
        EXPECT_EQ(t.GetMachineText(), text) << code;
    }
}

TEST(RecordTexts, DistanceNumbers)
{
    VAprinfoDistRecord d;
    d.pchCode = L"12";
    EXPECT_EQ(d.GetPchNum(), L"ПЧ-12");
    d.pchCode.clear();
    // The hyphen stays even when the code or the type before it is empty.
    EXPECT_EQ(d.GetPchNum(), L"ПЧ-");
    d.distType.clear();
    d.pchCode = L"5";
    EXPECT_EQ(d.GetPchNum(), L"-5");

    VAprinfoDivisionRecord v;
    // Must be set by hand, since a division record starts with an empty type, unlike a distance
    // record.
    v.distType = L"ПЧ";
    v.pchCode = L"12";
    EXPECT_EQ(v.GetPchNum(), L"ПЧ-12");
}

TEST(RecordTexts, AdminSection)
{
    // The four codes from the largest unit to the smallest, and the joined text. Empty levels
    // before the first filled one leave no trace, but an empty level after it keeps its separator,
    // hence the double slash in "ПЧ-12//ПД-1". The last level adds its separator only when it is
    // filled, while a missing ПД leaves the text ending in one.
    struct Row
    {
        const wchar_t* pch;
        const wchar_t* pchu;
        const wchar_t* pd;
        const wchar_t* pdb;
        const wchar_t* text;
    };
    const Row rows[] = {
        {L"12", L"3", L"1", L"", L"ПЧ-12/ПЧУ-3/ПД-1"},
        {L"12", L"3", L"", L"", L"ПЧ-12/ПЧУ-3/"},
        {L"12", L"", L"1", L"2", L"ПЧ-12//ПД-1/ПДБ-2"},
        {L"12", L"", L"1", L"", L"ПЧ-12//ПД-1"},
        {L"12", L"3", L"1", L"2", L"ПЧ-12/ПЧУ-3/ПД-1/ПДБ-2"},
        {L"", L"", L"", L"7", L"ПДБ-7"},
        {L"", L"3", L"", L"", L"ПЧУ-3/"},
        {L"", L"", L"", L"", L""},
    };
    for (const Row& r : rows)
    {
        VAprinfoDivisionRecord v;
        v.distType = L"ПЧ";
        v.pchCode = r.pch;
        v.pchuCode = r.pchu;
        v.pdCode = r.pd;
        v.pdbCode = r.pdb;
        EXPECT_EQ(v.GetAdminSectionText(L"/"), r.text);
        // IsEmpty must agree with the text: a record is empty exactly when no code is set,
        // although distType is filled in all the rows.
        EXPECT_EQ(v.IsEmpty(), std::wstring(r.text).empty());
    }
    VAprinfoDivisionRecord v;
    v.distType = L"ПЧ";
    v.pchCode = L"1";
    v.pdbCode = L"2";
    // Two empty levels between the filled ones leave three separators in a row, which keeps each
    // level in its position.
    EXPECT_EQ(v.GetAdminSectionText(L" | "), L"ПЧ-1 |  |  | ПДБ-2");
    // Names and heads alone do not make a division.
    VAprinfoDivisionRecord named;
    named.pchName = L"Люблино";
    named.pdFio = L"Иванов И.И.";
    EXPECT_TRUE(named.IsEmpty());
}
