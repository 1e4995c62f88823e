// The ride event log: two consecutive points set by the test, the events
// and marks that the second one queues and the warnings it logs.
#include "rt/ride/position_analyser.h"

#include "rt/tests/rt_test_util.h"

#include "baselib/text.h"
#include "baselib/way_texts.h"
#include "calclib/aprinfo/aprinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Kms 11 (1000 m), 12 (1100.6 m), 13 (1000 m) and 14 (-1000 m, counted
// against the pickets); a right-hand curve of two radius parts on [500, 900]
// (R650 gauge 1535 wear 6 on [550, 650], R800 gauge 1520 on [700, 800]) with
// a level curve of 120 mm, a second curve without orientation on [1000,
// 1200].
VAprinfo EventAprinfo()
{
    // The cases below choose their positions from this layout of 0 to 5000 m, so moving a boundary
    // here changes which events they should expect.
    VAprinfo a(1);
    a.isLoaded = true;
    a.absCoordBase = 0;
    a.absCoordEnd = 5000;
    double base = 0;
    // The records lie end to end: km 11 covers 0 to 1000, km 12 covers 1000 to 2100.6, km 13 ends
    // at 3100.6 and km 14 at 4100.6.
    for (auto [km, len] : {std::pair{11, 1000.0f}, {12, 1100.6f}, {13, 1000.0f}, {14, -1000.0f}})
    {
        VAprinfoKmRecord k;
        k.km = km;
        k.base = base;
        // The magnitude gives the extent while len keeps its sign; with the raw -1000 km 14 would
        // end before its own base.
        k.end = base + std::fabs(len);
        k.len = len;
        a.kmList.Add(k);
        base = k.end;
    }
    VAprinfoPlanCurve curve;
    curve.base = 500;
    curve.end = 900;
    curve.isThere = true;
    curve.id = 7;
    curve.orientation = 1;
    // Six labels bound five stretches, and only 550 to 650 and 700 to 800 carry a radius. The
    // stretch from 650 to 700 has none, which is what the lookup at 680 in the case table relies
    // on.
    for (double c : {500.0, 550.0, 650.0, 700.0, 800.0, 900.0})
        curve.label.push_back(VAprinfoCrvLabel(c, 1));
    VAprinfoPlanRadius r1;
    // The fractions show that the event text cuts and does not round: 650.4 becomes R650, and the
    // wear of 6.7 becomes 6 where rounding would give 7.
    r1.radius = 650.4;
    r1.width = 1535;
    r1.wear = 6.7;
    VAprinfoPlanRadius r2;
    r2.radius = 800;
    // With gauge 1520 and no wear the radius event is expected to shrink to "R800", without the
    // gauge and wear parts that the first radius shows.
    r2.width = 1520;
    r2.wear = 0;
    curve.radius = {r1, r2};
    a.crvPassport.curvePlanList.Add(curve);
    VAprinfoPlanCurve flat;
    flat.base = 1000;
    flat.end = 1200;
    flat.isThere = true;
    // The orientation keeps its default here, so entering this curve at 1010 is expected to queue
    // no start event.
    flat.id = 8;
    flat.radius = {r2};
    a.crvPassport.curvePlanList.Add(flat);
    VAprinfoZLRecord level;
    level.base = 500;
    level.end = 900;
    level.zlType = 3;
    // Equal values at both ends make the height 120 mm at any point of the record, so the expected
    // text does not depend on where in it the frame stands.
    level.value_base = 120;
    level.value_end = 120;
    a.crvPassport.zlLevelList.Add(level);
    return a;
}

VRtParameter EventFrame()
{
    // The neutral frame: used unchanged for both points it gives neither message nor warning, so
    // whatever a case observes comes from its own setters.
    VRtParameter f;
    f.valid = true;
    // Km 11 starts at 0, so metre 400 of it agrees with the two absolute coordinates of 400 below.
    f.wayCoord = VWayCoord(11, 400.0f);
    f.correctedCoord = 400;
    f.absCoord = 400;
    f.wayPassed = 10;
    f.bridge = 0;
    f.tunnel = 0;
    // The sign change cases depend on this 15: the product with the next value must be large
    // enough, so -14 (15 * -14 = -210) is reported and -13 (-195) is not.
    f.richLeft.value = 15;
    f.richRight.value = 15;
    // A corrupt value adds "[*]" to the warning, so both sides start out uncorrupted.
    f.richLeft.corrupt = false;
    f.richRight.corrupt = false;
    return f;
}

VRtSituationInfo EventSituation()
{
    VRtSituationInfo s;
    // The direction event joins this code with the way name: code 12001 and way 2 are written as
    // "(12001-2)".
    s.dirCode = L"12001";
    s.dirName = L"Москва - Петушки";
    s.wayName = L"1";
    s.pchNum = L"ПЧ-12";
    s.pchName = L"Дистанция";
    return s;
}

using Setter = std::function<void(VRtParameter&, VRtSituationInfo&)>;

// Both lists keep the order in which the messages were queued and the lines logged, so comparing
// them checks the order as well as the content.
struct EventRun
{
    // "kind:text" of each queued message.
    std::vector<std::wstring> messages;
    // Level-1 and level-2 log lines.
    std::vector<std::wstring> log;
};

// The first point set by 'first', then the second point (a copy of the
// first) changed by 'second'; what the second point made.
EventRun RunEventPoints(const Setter& first, const Setter& second, bool optSwitches = true,
                        const VAprinfo* events = nullptr)
{
    // Built once and only read, so the runs can share it; the analyser is new in each run, and no
    // reported state passes from one case to the next.
    static const VAprinfo standard = EventAprinfo();
    const VAprinfo& aprinfo = events ? *events : standard;
    VPositionAnalyser analyser;
    VRtParameter frame = EventFrame();
    VRtSituationInfo situation = EventSituation();
    // The same two objects serve both points. What 'first' sets is still there for 'second', which
    // has to clear it where the case needs that, as "station to stage" does with stationCode = 0.
    first(frame, situation);
    analyser.SetCurrentFrame(frame);
    analyser.SetSituation(situation);
    analyser.CollectEvents(aprinfo, optSwitches);
    // The first point reports the whole starting situation (direction, distance); unless that is
    // dropped here it would mix with the messages of the second point.
    while (!analyser.Empty())
        analyser.Pop();

    // Marked only now, so that lines logged for the first point stay out of the result.
    rttest::LogMark log;
    // This turns the first frame into the previous one and so has to come before SetCurrentFrame
    // puts the second in its place; the changes are found by comparing the two.
    analyser.SaveCurrentFrame();
    second(frame, situation);
    analyser.SetCurrentFrame(frame);
    analyser.SetSituation(situation);
    analyser.CollectEvents(aprinfo, optSwitches);
    EventRun run;
    // The kind in front tells an event from an operator mark: a bridge from the way data reads
    // "1:Мост (33 м)", a bridge marked by button "2:Мост".
    for (; !analyser.Empty(); analyser.Pop())
        run.messages.push_back(std::to_wstring(analyser.Front().kind) + L":" +
                               analyser.Front().text);
    // Lines above level 2 are left out, so a case need not list the more detailed output.
    for (const auto& [level, text] : log.Since())
        if (level <= 2)
            run.log.push_back(std::to_wstring(level) + L":" + text);
    return run;
}

// Leaves a point as it is: as 'first' it means the neutral frame, as 'second' an exact repeat of
// the first point.
const Setter Keep = [](VRtParameter&, VRtSituationInfo&) {};
} // namespace

TEST(RideEvents, ConsecutivePoints)
{
    // NaN compares unequal to every number, itself included, so a norm turning into NaN has its
    // own case: one "nan" event is expected.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One row is one pair of points. The lists are exact, so an extra message or warning fails the
    // row just as an absent one does.
    struct Case
    {
        const char* name;
        // Needed only where the starting state matters, such as frame number 103 before a jump to
        // 105, or a station that is to be left.
        Setter first;
        Setter second;
        // Expected in queue order, which is not the order of the button flags: flag 6 is the
        // kilometre post, yet its mark comes after those of flags 7 and 14.
        std::vector<std::wstring> messages;
        // Rows with an empty list are as important as the others: frame 104 after 103 is no gap,
        // and a number of 0 after 103 is not reported either.
        std::vector<std::wstring> log;
        // With false the fourteen button flags give only six marks, because the detailed switch
        // and joint marks drop out; the row "marks without switches" is the one that sets it.
        bool optSwitches = true;
    };
    // Some rows sit on a boundary. Entering km 12 reports its length, 1100.6 m cut to 1100, while
    // lengths of 1000 and -1000 m are ordinary and stay silent. Going from 1100 to 520 keeps plan
    // type 2 but changes the curve, so an end and a start are both expected. In the step check the
    // path grows by 3 and the coordinate by 1.5, which leaves the reported 1.50; after an invalid
    // frame the same check is skipped.
    const Case cases[] = {
        {"nothing changes", Keep, Keep, {}, {}},
        {"frame gap", [](auto& f, auto&) { f.frameNumber = 103; },
         [](auto& f, auto&) { f.frameNumber = 105; }, {}, {L"2:Кадр #105 после #103"}},
        {"next frame", [](auto& f, auto&) { f.frameNumber = 103; },
         [](auto& f, auto&) { f.frameNumber = 104; }, {}, {}},
        {"frame 0", [](auto& f, auto&) { f.frameNumber = 103; },
         [](auto& f, auto&) { f.frameNumber = 0; }, {}, {}},
        {"left alignment -210",
         Keep,
         [](auto& f, auto&) { f.richLeft.value = -14; f.richLeft.corrupt = true; f.dpp = 77; },
         {},
         {L"2:Смена знака левой рихтовки в точке 400.00 [77]: 15.00 --> -14.00 [*]"}},
        {"left alignment -195", Keep, [](auto& f, auto&) { f.richLeft.value = -13; }, {}, {}},
        {"right alignment -210", Keep, [](auto& f, auto&) { f.richRight.value = -14; }, {},
         {L"2:Смена знака правой рихтовки в точке 400.00 [0]: 15.00 --> -14.00"}},
        {"right alignment -195", Keep, [](auto& f, auto&) { f.richRight.value = -13; }, {}, {}},
        {"marks with switches",
         Keep,
         [](auto& f, auto&) { for (int i : {1, 4, 6, 7, 14}) f.buttonFlags.Set(i, true); },
         {L"2:Стрелка левая (остряк)", L"2:Накладка правая (ппр)", L"2:Мост", L"2:Стрелка",
          L"2:Км. столб"},
         {}},
        {"marks without switches",
         Keep,
         [](auto& f, auto&) { for (int i = 1; i <= 14; ++i) f.buttonFlags.Set(i, true); },
         {L"2:Мост", L"2:Радар", L"2:Станция", L"2:Стрелка", L"2:Пикет", L"2:Км. столб"},
         {},
         false},
        {"new rfid", Keep, [](auto& f, auto&) { f.rfid = 0xABCD; }, {L"2:RFID 0x0000ABCD"}, {}},
        {"same rfid", [](auto& f, auto&) { f.rfid = 0xABCD; }, Keep, {}, {}},
        {"direction and distance",
         Keep,
         [](auto&, auto& s) { s.wayName = L"2"; s.pchNum = L"ПЧ-14"; s.pchName = L"Тула"; },
         {L"1:Направление: Москва - Петушки (12001-2)", L"1:Дистанция: ПЧ-14 (Тула)"},
         {}},
        {"stage to station",
         [](auto&, auto& s) { s.stationText = L"Нара - Кубинка"; },
         [](auto&, auto& s) { s.stationText = L"Кубинка"; s.stationCode = 1811; },
         {L"1:Кубинка (1811)"},
         {}},
        {"station to stage",
         [](auto&, auto& s) { s.stationText = L"Кубинка"; s.stationCode = 1811; },
         [](auto&, auto& s) { s.stationText = L"Кубинка - Тучково"; s.stationCode = 0; },
         {L"1:Кубинка (1811) - конец"},
         {}},
        {"stage to stage",
         [](auto&, auto& s) { s.stationText = L"Нара - Кубинка"; },
         [](auto&, auto& s) { s.stationText = L"Кубинка - Тучково"; },
         {L"1:Перегон: Нара - Кубинка - конец", L"1:Перегон: Кубинка - Тучково"},
         {}},
        {"station to station",
         [](auto&, auto& s) { s.stationText = L"Кубинка"; s.stationCode = 1811; },
         [](auto&, auto& s) { s.stationText = L"Тучково"; s.stationCode = 1812; },
         {L"1:Кубинка (1811) - конец", L"1:Тучково (1812)"},
         {}},
        {"rail strings",
         [](auto&, auto& s) { s.wobRight = true; s.wobRightText = L"П-7"; },
         [](auto&, auto& s) { s.wobLeft = true; s.wobLeftText = L"Л-1"; s.wobRight = false; },
         {L"1:Плеть левая Л-1 - начало", L"1:Плеть правая П-7 - конец"},
         {}},
        {"test run end and start",
         [](auto&, auto& s) { s.testrunKind = L"ВПО"; s.testrunSpeed = -1; },
         [](auto&, auto& s) { s.testrunKind = L"ДСП"; s.testrunSpeed = 40; },
         {L"1:Обкатка (ВПО, -) - конец", L"1:Обкатка (ДСП, 40) - начало"},
         {}},
        {"class and specialisation",
         Keep,
         [](auto&, auto& s) { s.lineClass = L"1 класс"; s.lineSpec = L"спец"; },
         {L"1:Класс пути: 1 класс", L"1:Специализация пути: спец"},
         {}},
        {"km of 1100.6 m", Keep, [](auto& f, auto&) { f.wayCoord = VWayCoord(12, 1.0f); },
         {L"1:Километр 12: 1100 м"}, {}},
        {"km of 1000 m", [](auto& f, auto&) { f.wayCoord = VWayCoord(12, 1099.0f); },
         [](auto& f, auto&) { f.wayCoord = VWayCoord(13, 1.0f); }, {}, {}},
        {"km of -1000 m", [](auto& f, auto&) { f.wayCoord = VWayCoord(13, 999.0f); },
         [](auto& f, auto&) { f.wayCoord = VWayCoord(14, 999.0f); }, {}, {}},
        {"speeds",
         [](auto& f, auto&) { f.tempSpeeds = VSpeeds(40, 40); },
         [](auto& f, auto&) { f.speeds = VSpeeds(120, 80); f.tempSpeeds = VSpeeds(); },
         {L"1:Скорость по приказу " + VSpeeds(120, 80).ToString(),
          L"1:Врем. огр. скорости - конец"},
         {}},
        {"gauge norm NaN", Keep, [=](auto& f, auto&) { f.widthNorm = static_cast<float>(nan); },
         {L"1:Норма ШК nan"}, {}},
        {"norms", Keep, [](auto& f, auto&) { f.widthNorm = 1524; f.levelNorm = 10.5f; },
         {L"1:Норма ШК 1524", L"1:Норма возвышения 10.5"}, {}},
        {"level norm in a level curve", Keep,
         [](auto& f, auto&) { f.levelNorm = 10; f.onLevelCurve = true; }, {}, {}},
        {"sleepers, bridge start, tunnel zone",
         Keep,
         [](auto& f, auto&) { f.sleeperType = 2; f.bridge = 1; f.bridgeLength = 33; f.tunnel = 2; },
         {L"1:Тип шпал: дерево", L"1:Мост (33 м)", L"1:Тоннель - охр.зона - начало"},
         {}},
        {"bridge end, tunnel zone end",
         [](auto& f, auto&) { f.bridge = 1; f.tunnel = 2; },
         [](auto& f, auto&) { f.bridge = 2; f.tunnel = 0; },
         {L"1:Мост - конец", L"1:Тоннель - охр.зона - конец"},
         {}},
        {"curve start",
         [](auto& f, auto&) { f.zlPlanType = 1; f.correctedCoord = 499; },
         [](auto& f, auto&) { f.zlPlanType = 2; f.correctedCoord = 520; },
         {L"1:Кривая (Пр, 2R)"},
         {}},
        {"curve without orientation",
         [](auto& f, auto&) { f.zlPlanType = 1; f.correctedCoord = 999; },
         [](auto& f, auto&) { f.zlPlanType = 2; f.correctedCoord = 1010; },
         {},
         {}},
        {"radius with gauge and wear, level curve",
         [](auto& f, auto&) { f.zlPlanType = 2; f.correctedCoord = 540; },
         [](auto& f, auto&) { f.zlPlanType = 3; f.zlLevelType = 3; f.correctedCoord = 600; },
         {L"1:Радиус (R650/ШК1535/Изн6)", L"1:Возвышение в кривой 120 мм"},
         {}},
        {"radius of gauge 1520",
         [](auto& f, auto&) { f.zlPlanType = 2; f.correctedCoord = 690; },
         [](auto& f, auto&) { f.zlPlanType = 3; f.correctedCoord = 750; },
         {L"1:Радиус (R800)"},
         {}},
        {"radius lookup throws",
         [](auto& f, auto&) { f.zlPlanType = 2; f.correctedCoord = 660; },
         [](auto& f, auto&) { f.zlPlanType = 3; f.correctedCoord = 680; },
         {L"1:Радиус (информация не доступна)"},
         {}},
        {"radius end, level curve end, alignment side",
         [](auto& f, auto&) { f.zlPlanType = 3; f.zlLevelType = 3; f.correctedCoord = 600; },
         [](auto& f, auto&) { f.zlPlanType = 2; f.zlLevelType = 2; f.threadStraight = -1; },
         {L"1:Радиус - конец", L"1:Возвышение в кривой - конец",
          L"1:Рихт. нить в прямых: " + SideToString(-1)},
         {}},
        {"curve end", [](auto& f, auto&) { f.zlPlanType = 2; },
         [](auto& f, auto&) { f.zlPlanType = 1; }, {L"1:Кривая - конец"}, {}},
        {"one curve after another",
         [](auto& f, auto&) { f.zlPlanType = 2; f.correctedCoord = 1100; },
         [](auto& f, auto&) { f.zlPlanType = 2; f.correctedCoord = 520; },
         {L"1:Кривая - конец", L"1:Кривая (Пр, 2R)"},
         {}},
        {"step check",
         Keep,
         [](auto& f, auto&) { f.wayPassed += 3; f.absCoord += 1.5; },
         {},
         {L"1:Разница в шаге по wayPassed и absCoord 1.50 в точке 401.50"}},
        {"step check after an invalid frame",
         [](auto& f, auto&) { f.valid = false; },
         [](auto& f, auto&) { f.valid = true; f.wayPassed += 3; },
         {},
         {}},
    };
    for (const Case& c : cases)
    {
        // The rows share the expectations below, so the name in the trace is what identifies the
        // failing one.
        SCOPED_TRACE(c.name);
        const EventRun run = RunEventPoints(c.first, c.second, c.optSwitches);
        EXPECT_EQ(run.messages, c.messages);
        EXPECT_EQ(run.log, c.log);
    }
}

// A km number that the list lacks inside its range has no length. Before,
// the length query raised out of the point's events, outside the ride's
// per-point guard, and ended the ride.
TEST(RideEvents, KmMissingFromTheListLosesOnlyItsLengthEvent)
{
    // Km 12 is left out between 11 and 13, so its number lies inside the range of the list
    // although no record has it.
    VAprinfo gap = EventAprinfo();
    gap.kmList.Clear();
    for (auto [km, base] : {std::pair{11, 0.0}, {13, 1000.0}})
    {
        VAprinfoKmRecord k;
        k.km = km;
        k.base = base;
        k.end = base + 1000;
        // The length differs from the extent of 1000 on purpose: the event for km 13 must say 900,
        // which shows that it is read from len and not computed from base and end. Being unequal
        // to 1000, it is also reported at all.
        k.len = 900;
        gap.kmList.Add(k);
    }
    EventRun run;
    EXPECT_NO_THROW(run = RunEventPoints(
                        Keep,
                        [](auto& f, auto&)
                        {
                            f.wayCoord = VWayCoord(12, 1.0f);
                            // The speed change at the same point shows that the remaining events
                            // are still collected after the length lookup has failed.
                            f.speeds = VSpeeds(120, 80);
                        },
                        true, &gap));
    EXPECT_EQ(run.messages,
              (std::vector<std::wstring>{L"1:Скорость по приказу " + VSpeeds(120, 80).ToString()}));
    // An assertion, because the next line reads element 0.
    ASSERT_EQ(run.log.size(), 1u);
    // A search for the text at position 0 only tests for a prefix; the reason that follows the
    // colon is left open.
    EXPECT_EQ(run.log[0].rfind(L"2:Длина километра 12 неизвестна: ", 0), 0u) << ToUtf8(run.log[0]);
    // A km the list holds still has its event.
    run = RunEventPoints(Keep, [](auto& f, auto&) { f.wayCoord = VWayCoord(13, 1.0f); }, true,
                         &gap);
    EXPECT_EQ(run.messages, (std::vector<std::wstring>{L"1:Километр 13: 900 м"}));
}

TEST(RideEvents, FirstPointReportsTheSituationAndMarksCarryTheCoordinate)
{
    // No frame has been saved before, so this is a first point: there is nothing to compare with
    // and the whole situation counts as new.
    VPositionAnalyser analyser;
    VRtParameter frame = EventFrame();
    // The kilometre post mark does not belong to the switch marks, so it is queued although the
    // switch option is false below.
    frame.buttonFlags.Set(6, true);
    VRtSituationInfo s = EventSituation();
    s.stationText = L"Нара - Кубинка";
    analyser.SetCurrentFrame(frame);
    analyser.SetSituation(s);
    analyser.CollectEvents(EventAprinfo(), false);
    std::vector<std::wstring> texts;
    for (; !analyser.Empty(); analyser.Pop())
    {
        EXPECT_EQ(analyser.Front().coord, VWayCoord(11, 400.0f));
        texts.push_back(analyser.Front().text);
    }
    // The button mark comes before the events of the situation, and the stage text, given without
    // a station code, is announced as "Перегон".
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Км. столб",
                                                 L"Направление: Москва - Петушки (12001-1)",
                                                 L"Дистанция: ПЧ-12 (Дистанция)",
                                                 L"Перегон: Нара - Кубинка"}));
    // Collecting also stores what was announced, and the next point is then compared with it.
    EXPECT_EQ(analyser.GetReportedSituation().stationText, L"Нара - Кубинка");

    std::deque<VRtMessageData> queue;
    // The flag alone decides: with false the queue stays empty, with true the same call adds one
    // mark.
    AddOperatorMark(false, L"Мост", queue, VWayCoord(1, 2.0f));
    EXPECT_TRUE(queue.empty());
    AddOperatorMark(true, L"Мост", queue, VWayCoord(1, 2.0f));
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].kind, MESSAGE_MARK);
    EXPECT_EQ(queue[0].coord, VWayCoord(1, 2.0f));
}

// Alignment noise about zero (±20 mm alternating), a frame counter that
// skips at every frame and a path that disagrees with the coordinate wrote
// one warning per frame each: 39,998 lines for 5 km. Each kind is now
// written in full ten times, then summed up in one line.
TEST(RideEvents, FrameWarningsOfEveryFrameAreSummedUp)
{
    const VAprinfo aprinfo = EventAprinfo();
    // Four kinds of warning at each of the 1999 frames that have a predecessor would make 7996
    // lines without the summing up.
    constexpr int frames = 2000;
    rttest::LogMark log;
    {
        // The analyser lives in a block of its own, so its end comes before the log is read and
        // anything written at that moment is counted too.
        VPositionAnalyser analyser;
        VRtParameter frame = EventFrame();
        const VRtSituationInfo situation = EventSituation();
        for (int i = 0; i < frames; ++i)
        {
            // The numbers run 1, 3, 5 and so on, one frame skipped each time.
            frame.frameNumber = static_cast<uint32_t>(2 * i + 1);
            // Neighbouring values multiply to -400, well past the -210 that is already reported;
            // the right side gets the opposite sign and flips at the same frames.
            frame.richLeft.value = i % 2 == 0 ? 20.0f : -20.0f;
            frame.richRight.value = -frame.richLeft.value;
            // The coordinate advances 0.25 m a frame and the path 3 m, a disagreement of 2.75 at
            // each step.
            frame.absCoord = 400 + 0.25 * i;
            frame.wayPassed = 10 + 3.0 * i;
            if (i > 0)
                analyser.SaveCurrentFrame();
            analyser.SetCurrentFrame(frame);
            analyser.SetSituation(situation);
            analyser.CollectEvents(aprinfo, false);
            while (!analyser.Empty())
                analyser.Pop();
        }
    }
    const auto lines = log.Since();
    // The two prefixes under which one kind of warning appears, written in full or as a sum. They
    // must not match the same line: the full step warning goes on with a space after "absCoord",
    // its summary with a colon.
    struct Kind
    {
        std::wstring line, summary;
        int level;
    };
    for (const Kind& kind :
         {Kind{L"Кадр #", L"Пропуск кадров: ещё ", 2},
          Kind{L"Смена знака левой рихтовки в точке ", L"Смена знака левой рихтовки: ещё ", 2},
          Kind{L"Смена знака правой рихтовки в точке ", L"Смена знака правой рихтовки: ещё ", 2},
          Kind{L"Разница в шаге по wayPassed и absCoord ",
               L"Разница в шаге по wayPassed и absCoord: ещё ", 1}})
    {
        SCOPED_TRACE(ToUtf8(kind.line));
        size_t full = 0;
        // Adds up the numbers in the summary lines; stoul reads the digits right after the prefix
        // and ignores the rest of the line.
        size_t summed = 0;
        for (const auto& [level, text] : lines)
        {
            if (level != kind.level)
                continue;
            if (text.rfind(kind.line, 0) == 0)
                ++full;
            else if (text.rfind(kind.summary, 0) == 0)
                summed += std::stoul(text.substr(kind.summary.size()));
        }
        // Ten an interval (a busy machine may start a second one); every
        // warning written or counted: the first frame has no previous one.
        EXPECT_GE(full, 10u);
        EXPECT_LE(full, 20u);
        // Nothing may be lost: with one interval, 10 lines in full and 1989 counted make the 1999
        // expected.
        EXPECT_EQ(full + summed, static_cast<size_t>(frames - 1));
    }
    size_t total = 0;
    for (const auto& entry : lines)
        total += entry.first <= 2 ? 1 : 0;
    // Even two intervals for each kind make only 80 full lines, which leaves room for the
    // summaries below 100.
    EXPECT_LT(total, 100u) << "of " << 4 * (frames - 1);
}
