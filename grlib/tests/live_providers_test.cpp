/*
 * Checks the providers that turn events, oversteps, switches, track-object lists and text lines
 * into indexed items. A test fills a provider through its Add or Fill call, then reads it back by
 * index through getters for position, size, label or flags. Options set through sitfix are shared
 * state outside the providers, so the tests that build oversteps or switches start with
 * sitfix::Options() and change single options before the calls that depend on them. Two
 * conventions recur: an empty provider gives 0 as its smallest X, and a bad index usually throws
 * std::out_of_range with the class name and the index in the message.
 */
#include "grlib/aprinfo_providers.h"
#include "grlib/live_providers.h"
#include "grlib/text_providers.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/overstep_types.h"
#include "calclib/tests/situation/fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// The plain record has neither amount nor penalty; this kind gives both, so
// that the amount column shows which of them it took.
class VProvCountedKind : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    std::wstring GetAmountText() const override { return L"3"; }
    int32_t GetPenalty() const override { return 50; }
};

// Chooses which source fills the amount column. It has to run before AddOverstep, because the
// event keeps the amount as ready text.
void ProvInstruction(const std::wstring& name)
{
    sitfix::SetOption(L"INSTRUCTION", name);
}

// Set speeds 120/80 lowered to 60/80 for passengers.
void ProvRestrict(VBasicOverstep& o)
{
    // Lowering one of the two speeds is enough: the second stays at 80, and the record still
    // counts as restricted in the event flags and in the bar height.
    o.spdPrk = VSpeeds(120, 80);
    o.spdRestriction = VSpeeds(60, 80);
}

// Reads through the base interface, so one helper serves the switch, bridge, tunnel and crossing
// providers. The result keeps index order, which lets a comparison check content and order at
// once.
std::vector<double> ProvXs(const VDataProvider& p)
{
    std::vector<double> xs;
    for (uint64_t i = 0; i < p.GetCount(); ++i)
        xs.push_back(p.GetX(i));
    return xs;
}

// The direction comes before the side here, while the case table of the kind word test lists the
// side first. The fixed number 12 is what the section provider later returns as its label.
VSituationSwitch ProvSwitch(int32_t dir, int32_t side, double o, const std::wstring& mark)
{
    return VSituationSwitch(VAprinfoSwitchRecord(dir, side, o, L"12", mark, 1));
}

} // namespace

// At X 20 the events are added as beginning, point, point, end and must come out as e, p1, p2, b.
// An interval that ends there is thus closed before another opens, and p1 stays ahead of p2
// because equal events keep their insertion order.
TEST(EventProvider, SortPutsEndsBeforePointEventsBeforeBeginningsAtOneX)
{
    VRTEventInfoData events;
    events.AddEvent(20, L"b", L"", VRTEventInfo::BEGIN);
    events.AddEvent(20, L"p1", L"", VRTEventInfo::POINT);
    events.AddEvent(10, L"a", L"", VRTEventInfo::POINT);
    events.AddEvent(20, L"p2", L"", VRTEventInfo::POINT);
    events.AddEvent(20, L"e", L"", VRTEventInfo::END);
    events.Sort();
    std::vector<std::wstring> order;
    for (uint64_t i = 0; i < events.GetCount(); ++i)
        order.push_back(events.GetMetreText(i));
    EXPECT_EQ(order, (std::vector<std::wstring>{L"a", L"e", L"p1", L"p2", L"b"}));
    // The flags of an event are its kind, so index 4 holding BEGIN confirms that the kind moved
    // together with the text.
    EXPECT_EQ(events.GetFlags(4), VRTEventInfo::BEGIN);
    EXPECT_EQ(events.GetMinX(), 10);
    EXPECT_EQ(events.GetMaxX(), 20);

    // A longer shuffle against a stable sort of the same records; a NaN X
    // goes last instead of breaking the order.
    std::vector<VRTEventInfo> reference;
    VRTEventInfoData many;
    for (int i = 0; i < 60; ++i)
    {
        // X and kind both repeat every 15 steps, so records such as 0, 15, 30 and 45 tie
        // completely at X 0 and kind 0. Only a stable sort keeps them in that order. Record 17 is
        // the single one without a usable X.
        const double x = i == 17 ? std::nan("") : static_cast<double>((i * 7) % 5);
        many.AddEvent(x, std::to_wstring(i), L"", static_cast<uint64_t>((i * 5) % 3));
        // AddEvent appends without sorting, so index i is the event just added. The copies
        // therefore hold insertion order, which the reference sort needs for breaking ties.
        reference.push_back(many.GetEvent(i));
    }
    many.Sort();
    std::stable_sort(reference.begin(), reference.end(), [](const VRTEventInfo& a, const VRTEventInfo& b) {
        // NaN has to be handled before the plain comparison. It is neither less than nor greater
        // than a number, so using < alone would make it equivalent to every X and break the strict
        // weak ordering that std::stable_sort requires.
        if (std::isnan(a.x) != std::isnan(b.x))
            return std::isnan(b.x);
        return a.x != b.x ? a.x < b.x : a.kind < b.kind;
    });
    ASSERT_EQ(many.GetCount(), reference.size());
    for (size_t i = 0; i < reference.size(); ++i)
        EXPECT_EQ(many.GetMetreText(i), reference[i].metre_text) << i;
    EXPECT_EQ(many.GetMetreText(59), L"17");
}

TEST(EventProvider, AddedEventsAreServiceEventsWithTwoTexts)
{
    VRTEventInfoData events;
    VRTEventInfo& e = events.AddEvent(1012, L"12", L"Пр.лв", VRTEventInfo::POINT);
    EXPECT_EQ(&e, &events.GetEvent(0));
    // The label is the metre text and the name joined by one blank.
    EXPECT_EQ(events.GetLabel(0), L"12 Пр.лв");
    EXPECT_TRUE(events.IsService(0));
    EXPECT_FALSE(events.IsHighlighted(0));
    EXPECT_FALSE(events.IsMuted(0));
    EXPECT_FALSE(e.restricted);
    EXPECT_FALSE(e.drawn);
    EXPECT_EQ(events.GetDegreeText(0), L"");
    EXPECT_EQ(events.GetRestrictionText(0), L"");
    // The range is a pair of first and last index, both inclusive. The window 0 to 1 does not
    // contain X 1012, yet the event is still in the range, so this provider does not narrow by X.
    EXPECT_EQ(events.GetVisibleRange(0, 0, 1, 0), (std::vector<uint64_t>{0, 0}));
    EXPECT_EQ(events.GetValueAt(1012), VDataProvider::NO_VALUE);
}

// Each row gives an overstep and the event expected from it. Under ЦП-617 the amount is
// GetAmountText, here 3; under ЦДИ-436/р it is GetPenalty, here 50. Exclusion wins over the rest:
// it empties the amount, mutes the event and suppresses the highlight that degree 3 or a
// restriction would give.
TEST(EventProvider, EventsOfOversteps)
{
    sitfix::Options();
    struct Case
    {
        const char* what;
        uint32_t type;
        bool excluded, restricted;
        uint64_t degree;
        const wchar_t* instruction;
        bool service;
        const wchar_t* amount;
        bool highlighted, muted;
    };
    const Case cases[] = {
        {"fault of a channel", 23, false, false, 2, L"ЦП-617", true, L"3", false, false},
        {"narrowing", 2, false, false, 2, L"ЦП-617", false, L"3", false, false},
        {"degree 3 under 617", 2, false, false, 3, L"ЦП-617", false, L"3", true, false},
        {"restricted under 617", 2, false, true, 0, L"ЦП-617", false, L"3", true, false},
        {"excluded under 617", 2, true, true, 4, L"ЦП-617", false, L"", false, true},
        {"penalty under 436", 2, false, false, 2, L"ЦДИ-436/р", false, L"50", false, false},
        {"degree 3 under 436", 2, false, false, 3, L"ЦДИ-436/р", false, L"50", true, false},
        {"excluded under 436", 2, true, false, 2, L"ЦДИ-436/р", false, L"", false, true},
        {"km without speeds", 10080, false, false, 0, L"ЦДИ-436/р", true, L"50", false, false},
    };
    for (const Case& c : cases)
    {
        ProvInstruction(c.instruction);
        auto o = std::make_shared<VProvCountedKind>(c.type, 1234.6);
        // The way coordinate is deliberately in another form than the linear 1234.6. The event
        // must take its X from the linear one, while the metre text comes from the overstep's own
        // formatting.
        o->wayCoord = VWayCoord{2, 234.6f};
        o->degree = c.degree;
        o->value = 12;
        o->length = 7;
        if (c.restricted)
            ProvRestrict(*o);
        if (c.excluded)
            o->Exclude(L"test");
        VRTEventInfoData events;
        events.AddOverstep(o);
        ASSERT_EQ(events.GetCount(), 1u) << c.what;
        const VRTEventInfo& e = events.GetEvent(0);
        EXPECT_EQ(e.service, c.service) << c.what;
        EXPECT_EQ(e.amount_text, c.amount) << c.what;
        EXPECT_EQ(e.highlighted, c.highlighted) << c.what;
        EXPECT_EQ(e.muted, c.muted) << c.what;
        // Exclusion does not clear this flag: the row excluded under 617 expects restricted to be
        // true although highlighted is false.
        EXPECT_EQ(e.restricted, c.restricted) << c.what;
        EXPECT_EQ(e.kind, VRTEventInfo::POINT) << c.what;
        EXPECT_FALSE(e.drawn) << c.what;
        EXPECT_EQ(e.x, 1234.6) << c.what;
        EXPECT_EQ(e.metre_text, o->GetMetreText()) << c.what;
        EXPECT_EQ(e.name_text, o->GetShortName()) << c.what;
        EXPECT_EQ(e.degree_text, o->GetDegreeText()) << c.what;
        EXPECT_EQ(e.value_text, o->GetValueText()) << c.what;
        EXPECT_EQ(e.length_text, o->GetLengthText()) << c.what;
        EXPECT_EQ(e.restriction_text, o->GetRestrictionText() + L" " + o->GetListComment()) << c.what;
    }

    // No restriction and no comment still leave the blank between them.
    ProvInstruction(L"ЦП-617");
    VRTEventInfoData events;
    events.AddOverstep(std::make_shared<VBasicOverstep>(1, 10));
    EXPECT_EQ(events.GetRestrictionText(0), L" ");
    EXPECT_EQ(events.GetNameText(0), L"Уш");
    // A null overstep is refused before anything is stored, so the count stays at 1 after the
    // exception.
    EXPECT_THAT([&] { events.AddOverstep(nullptr); },
                testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("Null pointer")));
    EXPECT_EQ(events.GetCount(), 1u);
}

TEST(EventProvider, ServiceTypesAreTheFaultAndControlKinds)
{
    const std::map<uint32_t, std::wstring> expected = {
        {23, L"Сбой ШК"},
        {24, L"Сбой пр.лв"},
        {25, L"Сбой пр.пр"},
        {26, L"Сбой рихт.лв"},
        {27, L"Сбой рихт.пр"},
        {28, L"Сбой ур"},
        {41, L"Сбой изн.лв"},
        {42, L"Сбой изн.пр"},
        {43, L"Сбой изн."},
        {62, L"Откл. ШК"},
        {63, L"Откл. пр.лв"},
        {64, L"Откл. пр.пр"},
        {65, L"Откл. рихт.лв"},
        {66, L"Откл. рихт.пр"},
        {67, L"Откл. ур"},
        {68, L"Откл. изн.лв"},
        {69, L"Откл. изн.пр"},
        {70, L"Откл. заз.лв"},
        {71, L"Откл. заз.пр"},
        {72, L"Откл. заз.магн.лв"},
        {73, L"Откл. заз.магн.пр"},
        {29, L"МО шаблон"},
        {10016, L"МО шаблон (ППР)"},
        {10017, L"МО шаблон (спереди)"},
        {10018, L"МО шаблон (сзади)"},
        {30, L"МО уровень"},
        {44, L"СКО шаблон"},
        {10019, L"СКО шаблон (ППР)"},
        {10020, L"СКО шаблон (спереди)"},
        {10021, L"СКО шаблон (сзади)"},
        {45, L"СКО уровень"},
        {53, L"Ш10"},
        {54, L"К100"},
        {55, L"К60"},
        {81, L"3Ст"},
        {94, L"кривая"},
        {97, L"крив. изн."},
        {99, L"зазоры"},
        {100, L"неровности"},
        {10001, L"КПод лв."},
        {10002, L"КПод пр."},
        {10035, L"отказ ГРК"},
        {10080, L"не заданы установленные скорости"},
    };
    // A std::map silently drops a repeated key, so the size check catches a code entered twice in
    // the table above.
    ASSERT_EQ(expected.size(), 43u);
    std::map<uint32_t, std::wstring> actual;
    for (uint32_t code : GetServiceEventTypes())
        actual[code] = GetOverstepShortName(code);
    EXPECT_EQ(actual, expected);
}

TEST(EventProvider, RemoveDrawnKeepsTheRestInOrder)
{
    VRTEventInfoData events;
    for (const wchar_t* text : {L"0", L"1", L"2", L"3"})
        events.AddEvent(std::stod(text), text, L"", VRTEventInfo::POINT);
    // Both marks are set before the removal because removal shifts the indexes: afterwards the
    // former events 1 and 3 sit at 0 and 1.
    events.MarkDrawn(0);
    events.MarkDrawn(2);
    EXPECT_TRUE(events.GetEvent(2).drawn);
    events.RemoveDrawn();
    ASSERT_EQ(events.GetCount(), 2u);
    EXPECT_EQ(events.GetMetreText(0), L"1");
    EXPECT_EQ(events.GetMetreText(1), L"3");
    events.Clear();
    EXPECT_EQ(events.GetCount(), 0u);
}

TEST(EventProvider, IndexErrorsAndTheEmptyProvider)
{
    VRTEventInfoData events;
    // While the provider is empty, GetX answers 0 for any index tried here instead of throwing.
    // Once one event exists, index 1 is an error.
    EXPECT_EQ(events.GetX(0), 0.0);
    EXPECT_EQ(events.GetX(5), 0.0);
    EXPECT_EQ(events.GetMinX(), 0.0);
    EXPECT_TRUE(events.GetVisibleRange(0, 0, 1, 0).empty());
    events.AddEvent(5, L"5", L"", VRTEventInfo::POINT);
    EXPECT_EQ(events.GetX(0), 5);
    EXPECT_THAT([&] { events.GetX(1); },
                testing::ThrowsMessage<std::out_of_range>(testing::HasSubstr("VRTEventInfoData: index 1")));
    EXPECT_THROW(events.GetAmountText(1), std::out_of_range);
    EXPECT_THROW(events.MarkDrawn(1), std::out_of_range);
    EXPECT_THROW(events.GetLabel(1), std::out_of_range);
    // The failed MarkDrawn(1) must leave the existing event unmarked.
    EXPECT_FALSE(events.GetEvent(0).drawn);
}

TEST(OverstepProvider, DegreeBars)
{
    sitfix::Options();
    VRTOverstepData bars;
    EXPECT_EQ(bars.GetMinX(), 0.0);
    EXPECT_EQ(bars.GetMaxX(), 0.0);

    auto restricted = std::make_shared<VBasicOverstep>(2, 105);
    restricted->start = 110; // a ride towards decreasing coordinates
    restricted->end = 100;
    ProvRestrict(*restricted);
    auto second = std::make_shared<VBasicOverstep>(2, 205);
    second->start = 200;
    second->end = 210;
    second->degree = 2;
    second->Exclude(L"test");
    bars.AddOverstep(restricted);
    bars.AddOverstep(second);

    // The bar starts at the smaller of start and end, min(110, 100) = 100, and its width is the
    // distance between them, 10. Without this a ride towards decreasing coordinates would give a
    // negative width.
    EXPECT_EQ(bars.GetX(0), 100);
    EXPECT_EQ(bars.GetSizeX(0), 10);
    // A restriction raises the bar to 4 whatever the degree says, while the second bar simply
    // shows its degree of 2.
    EXPECT_EQ(bars.GetSizeY(0), 4); // degree 0 with a restriction
    EXPECT_EQ(bars.GetSizeY(1), 2);
    EXPECT_EQ(bars.GetFlags(0), 0u);
    EXPECT_EQ(bars.GetFlags(1), 1u);
    EXPECT_EQ(bars.GetLabel(1), second->GetDescription());
    EXPECT_EQ(bars.GetMinX(), 100);
    // The largest X is the greatest left edge, 200, and not the right edge 210 of the last bar.
    EXPECT_EQ(bars.GetMaxX(), 200);
    // The window 150 to 160 falls between the bars, and the range still covers both.
    EXPECT_EQ(bars.GetVisibleRange(150, 0, 160, 0), (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(bars.GetValueAt(100), VDataProvider::NO_VALUE);
    EXPECT_THAT([&] { bars.GetSizeY(2); },
                testing::ThrowsMessage<std::out_of_range>(testing::HasSubstr("VRTOverstepData: index 2")));
    bars.Clear();
    EXPECT_EQ(bars.GetCount(), 0u);
}

TEST(SwitchProviders, KindWordFromSideDirectionAndCrossMark)
{
    sitfix::Options();
    struct Case
    {
        int32_t side, dir;
        const wchar_t* mark;
        uint64_t expected;
    };
    // The kind word packs two values: the low 32 bits hold 1 to 4 for side and direction, and bit
    // 32 is set for the cross marks with п. Side 1, direction -1 and mark 1/18п give 3 +
    // 4294967296 = 4294967299.
    const uint64_t high = uint64_t{1} << 32;
    const Case cases[] = {
        {-1, -1, L"1/11", 1},        {-1, 1, L"1/11", 2},         {1, -1, L"1/11", 3},
        {1, 1, L"1/11", 4},          {1, -1, L"1/18п", 3 + high}, {-1, 1, L"1/22п", 2 + high},
        {1, 1, L"1/11п", 4 + high},  {1, 1, L"1/22", 4},
    };
    for (const Case& c : cases)
    {
        VSituationSwitch s = ProvSwitch(c.dir, c.side, 1000, c.mark);
        EXPECT_EQ(GetSwitchKindWord(s), c.expected) << c.side << " " << c.dir << " " << c.mark;
    }
    // Without a side, or with an unknown direction, the low word is 0.
    sitfix::SetOption(L"SWITCH_SIDE_CORRECTION", L"Нет");
    EXPECT_EQ(GetSwitchKindWord(ProvSwitch(1, 0, 1000, L"1/18п")), high);
    VSituationSwitch undirected = ProvSwitch(1, 1, 1000, L"1/11");
    // The direction is overwritten after construction, so the kind word must follow the current
    // field. The side alone is not enough to give a nonzero low word.
    undirected.dir = 0;
    EXPECT_EQ(GetSwitchKindWord(undirected), 0u);
}

TEST(SwitchProviders, SwitchesEndAscendingFromEitherRideDirection)
{
    sitfix::Options();
    for (bool descending : {true, false})
    {
        VSwitchData marks;
        VSwitchSectionsData sections;
        // The same three switches arrive in falling and in rising order, as on rides in opposite
        // directions. Both providers must end up ascending with no separate sort call.
        const std::vector<double> centres =
            descending ? std::vector<double>{500, 400, 300} : std::vector<double>{300, 400, 500};
        for (double o : centres)
        {
            marks.AddSwitch(ProvSwitch(1, 1, o, L"1/11"));
            sections.AddSwitch(ProvSwitch(1, 1, o, L"1/11"));
        }
        ASSERT_EQ(marks.GetCount(), 3u);
        std::vector<double> frogs, begins;
        for (double o : {300.0, 400.0, 500.0})
        {
            VSituationSwitch s = ProvSwitch(1, 1, o, L"1/11");
            // The two providers place the same switch differently: the mark sits at corrected
            // coordinate 2, the section at the beginning of the switch interval. The expected
            // lists are built from rising centres, whatever order the switches were added in.
            frogs.push_back(s.GetCorrectedCoord(2));
            begins.push_back(s.GetInterval().begin);
        }
        EXPECT_EQ(ProvXs(marks), frogs) << descending;
        EXPECT_EQ(ProvXs(sections), begins) << descending;
    }

    VSwitchSectionsData sections;
    VSituationSwitch s = ProvSwitch(-1, 1, 700, L"1/18п");
    sections.AddSwitch(s);
    EXPECT_EQ(sections.GetSizeX(0), s.GetInterval().end - s.GetInterval().begin);
    // The interval runs from the smaller to the larger coordinate even for direction -1, so the
    // width stays positive.
    EXPECT_GT(sections.GetSizeX(0), 0);
    EXPECT_EQ(sections.GetFlags(0), 3 + (uint64_t{1} << 32));
    EXPECT_EQ(sections.GetLabel(0), L"12");
    EXPECT_EQ(sections.GetY(0), 0.0);
    // A section answers 0 at its beginning, where the event and overstep providers answer
    // NO_VALUE.
    EXPECT_EQ(sections.GetValueAt(s.GetInterval().begin), 0.0);
    EXPECT_EQ(sections.GetVisibleRange(0, 0, 10000, 0), (std::vector<uint64_t>{0, 0}));
    EXPECT_THAT([&] { sections.GetX(1); },
                testing::ThrowsMessage<std::out_of_range>(testing::HasSubstr("VSwitchSectionsData: index 1")));
    VSwitchData marks;
    // Only some getters tolerate an empty provider: the smallest X is 0, but a label has no
    // neutral answer and throws.
    EXPECT_THROW(marks.GetLabel(0), std::out_of_range);
    EXPECT_EQ(marks.GetMinX(), 0.0);
}

TEST(AprinfoProviders, BridgesAndTunnelsOverlappingTheWindow)
{
    VAprinfo aprinfo;
    // Bridges and tunnels get identical records, so both providers can be held to the same
    // expected positions.
    for (auto* list : {&aprinfo.bridgeList, &aprinfo.tonnelList})
    {
        list->Add(sitfix::Index(100, 200, 1)); // touches the window at its end only
        list->Add(sitfix::Index(250, 300, 2));
        list->Add(sitfix::Index(400, 450, 1));
        list->Add(sitfix::Index(500, 600, 1)); // touches the window at its begin only
    }
    VAprinfoBridgeData narrow, wide;
    // The last argument decides whether the record with 2 as its third value is taken: false
    // leaves only 400, true gives 250 and 400. Touching is not overlapping, so the records ending
    // at 200 or beginning at 500 are left out either way.
    narrow.Fill(aprinfo, 200, 500, false);
    wide.Fill(aprinfo, 200, 500, true);
    EXPECT_EQ(ProvXs(narrow), (std::vector<double>{400}));
    EXPECT_EQ(ProvXs(wide), (std::vector<double>{250, 400}));
    EXPECT_EQ(wide.GetSizeX(0), 50);
    EXPECT_EQ(wide.GetLabel(0), L"");
    EXPECT_EQ(wide.GetMinX(), 250);
    EXPECT_EQ(wide.GetMaxX(), 400);
    EXPECT_EQ(wide.GetVisibleRange(260, 0, 270, 0), (std::vector<uint64_t>{0, 1}));

    VAprinfoTunnelData tunnels;
    tunnels.Fill(aprinfo, 200, 500, true);
    EXPECT_EQ(ProvXs(tunnels), (std::vector<double>{250, 400}));
    tunnels.Fill(aprinfo, 0, 150, true); // replaces the content
    // The record from 100 to 200 reaches past the window end of 150 but keeps its own begin of
    // 100.
    EXPECT_EQ(ProvXs(tunnels), (std::vector<double>{100}));
    EXPECT_THAT([&] { tunnels.GetSizeX(1); },
                testing::ThrowsMessage<std::out_of_range>(testing::HasSubstr("VAprinfoTunnelData: index 1")));
    tunnels.Clear();
    EXPECT_EQ(tunnels.GetCount(), 0u);
    EXPECT_EQ(tunnels.GetMinX(), 0.0);
}

TEST(AprinfoProviders, ChamferedJointsAndCrossings)
{
    VAprinfo aprinfo;
    VAprinfoChamJointRecord joint;
    joint.base = 300;
    joint.end = 301;
    joint.value = 1;
    aprinfo.chamJointList.Add(joint);
    joint.base = 320;
    joint.end = 321;
    joint.value = 0; // no butt strap
    aprinfo.chamJointList.Add(joint);
    for (double c : {100.0, 200.0, 300.0})
    {
        VAprinfoCrossing crossing;
        crossing.coord = c;
        aprinfo.crossingList.Add(crossing);
    }

    VAprinfoChamferedJointData joints;
    joints.Fill(aprinfo, 0, 1000);
    // The joint with value 0 is filtered out during Fill, so only the one at 300 remains.
    ASSERT_EQ(joints.GetCount(), 1u);
    EXPECT_EQ(joints.GetX(0), 300);
    EXPECT_EQ(joints.GetSizeX(0), 1);
    EXPECT_EQ(joints.GetLabel(0), L"ур.п");
    // The label is the same text for every joint and is given without checking the index, so 9
    // works although there is one joint.
    EXPECT_EQ(joints.GetLabel(9), L"ур.п");

    VAprinfoCrossingData crossings;
    crossings.Fill(aprinfo, 150, 300); // the crossing at the window's end is in
    // Crossings are points, so the window's end counts as inside, unlike for bridges and tunnels:
    // 300 is kept and 100 is dropped.
    EXPECT_EQ(ProvXs(crossings), (std::vector<double>{200, 300}));
    EXPECT_EQ(crossings.GetSizeX(0), 10.0);
    // The width of a crossing is a constant 10 and ignores the index, whereas GetX below does
    // check it.
    EXPECT_EQ(crossings.GetSizeX(7), 10.0);
    EXPECT_EQ(crossings.GetMinX(), 200);
    EXPECT_EQ(crossings.GetMaxX(), 300);
    EXPECT_EQ(crossings.GetValueAt(250), 0.0);
    EXPECT_THROW(crossings.GetX(2), std::out_of_range);
    crossings.Clear();
    EXPECT_TRUE(crossings.GetVisibleRange(0, 0, 1000, 0).empty());
}

TEST(TextProvider, LinesByIndex)
{
    VUserTextProvider texts;
    texts.AddText(L"Первая");
    texts.AddText(L"Вторая");
    // Reading goes through the base class reference while filling uses the concrete type, so the
    // Clear further down must be visible through this reference too.
    const VTextProvider& provider = texts;
    ASSERT_EQ(provider.GetCount(), 2u);
    EXPECT_EQ(provider.GetText(1), L"Вторая");
    EXPECT_THAT([&] { provider.GetText(2); },
                testing::ThrowsMessage<std::out_of_range>(testing::HasSubstr("VUserTextProvider: index 2")));
    texts.Clear();
    EXPECT_EQ(provider.GetCount(), 0u);
}
