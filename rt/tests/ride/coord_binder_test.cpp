/*
 * Checks how a stream of frames, each carrying a travelled path, becomes a queue of records with
 * track coordinates. The usual test starts a section, feeds frames and reads the records back.
 * While a section waits for its binding the frames are held; a start button, the section's length
 * or a forced binding then fixes one point, and the held frames are worked out from it and
 * released together. With confirmation on, the call that processes the triggering frame waits for
 * the operator, so a second thread plays the operator through events. The last test also drives a
 * correction model shared by the whole process, under its mutex.
 */
#include "rt/ride/coord_binder.h"
#include "rt/rt_config.h"
#include "rt/tests/rt_test_util.h"

#include "calclib/live/coord_correction.h"
#include "calclib/tests/live/test_kit.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace rttest;

namespace
{
// kms 122, 123 and 124 from metre 0, each 1000 m unless km 122 is given
// another length, from absolute 122000 on.
VAprinfo ThreeKms(float firstLength = 1000)
{
    VAprinfo info(1);
    info.isLoaded = true;
    double base = 122000;
    info.absCoordBase = base;
    for (int32_t km : {122, 123, 124})
    {
        VAprinfoKmRecord k;
        k.km = km;
        k.len = km == 122 ? firstLength : 1000.0f;
        k.base = base;
        k.end = base + k.len;
        // Each km begins where the one before ended, so a longer km 122 shifts the rest: with 1100
        // m, km 123 runs from 123100 to 124100.
        base = k.end;
        k.start_m = 0.0f;
        k.FillPickets();
        info.kmList.Add(k);
    }
    info.absCoordEnd = base;
    return info;
}

// Single bits of the frame's button word, so a test can press several buttons at once by or-ing
// them. The flag numbers read through buttonFlags are a separate numbering: the station is bit 4
// here but flag 3 there.
constexpr uint16_t KM_POST = 0x0040;
constexpr uint16_t STATION = 0x0010;
constexpr uint16_t SWITCH = 0x0020;
constexpr uint16_t PICKET = 0x0080;
constexpr uint16_t BRIDGE = 0x0004;

// The path drives coordinates in sections begun with StartSection, where raw may stay 0. Sections
// begun with StartFromSensor take their coordinate from raw, so those tests have to pass it.
VRtImportedParameter Frame(uint32_t number, double path, double raw = 0, uint16_t buttons = 0,
                           uint32_t rfid = 0)
{
    VRtImportedParameter f;
    f.valid = true;
    f.frameNumber = number;
    f.wayPassed = path;
    f.rawAbsCoord = raw;
    f.buttons = buttons;
    f.rfid = rfid;
    return f;
}

// A binder with the controller's events and published values. Without an
// answer asked for, bindings go without the operator's confirmation.
struct Kit
{
    explicit Kit(bool confirm = false)
    {
        // The body runs after binder has been built, and some tests change config later still, so
        // they count on the binder seeing the current settings rather than those at its
        // construction.
        config.AutoStartFlag = !confirm;
        config.AutoStartConfirmCoord = confirm;
    }

    // Drains the output queue, so a second call returns just what has been released since the
    // first.
    std::vector<VRtParameter> TakeAll()
    {
        std::vector<VRtParameter> out;
        VRtParameter r;
        while (binder.TakeNext(r))
            out.push_back(r);
        return out;
    }

    // Answers the next query from another thread.
    std::thread Answer(std::function<void()> act)
    {
        // Process does not return until it has an answer, so the answer must come from another
        // thread. The loop ends only when the binder raises query; if it asks nothing, the
        // caller's join waits forever. Join the thread before the Kit goes out of scope, since it
        // works on the Kit's members.
        return std::thread([this, act] {
            while (!query.is_set())
                threads::sleep(1);
            act();
        });
    }

    VRtConfig config;
    threads::event query, accepted, rejected, stop;
    float distance = 0;
    double abs = 0;
    VWayCoord coord;
    std::wstring kind;
    // Has to stay below the events and the published values: members are built in order of
    // declaration, and the binder is given these at construction. The tests read a binding's
    // result from distance, abs, coord and kind.
    VRtCoordBinder binder{config, query, accepted, rejected, stop, {distance, abs, coord, kind}};
    const VAprinfo aprinfo = ThreeKms();
};

std::wstring BindingLine(const LogMark& log)
{
    // Comparing rfind from position 0 with 0 is a prefix test. The first matching line wins, and
    // an empty string means that no binding was logged.
    for (const auto& line : log.At(4))
        if (line.rfind(L"Участок номер ", 0) == 0)
            return line;
    return L"";
}
} // namespace

// A km post stands on a km boundary, so its point moves to the nearer end of its km, with exactly
// 500 m going to the start: 123500 gives 123000, 123640 gives 124000. The upper end is published
// as metre 1001 of the same km, not as metre 0 of the next. Other kinds keep the point as it is.
TEST(CoordBinder, KmPostSnapsToTheKmBoundary)
{
    Kit k;
    k.binder.StartSection(k.aprinfo, 0, 123000, 125000, 1, false, true);
    const struct
    {
        double x;
        int kind;
        VWayCoord coord;
        double abs;
    } cases[] = {
        {123640, START_KM_POST, {123, 1001}, 124000},
        {123400, START_KM_POST, {123, 0}, 123000},
        {123500, START_KM_POST, {123, 0}, 123000},
        {123640, START_STATION, {123, 640}, 123640},
        {123640, START_BRIDGE, {123, 640}, 123640},
        // Beyond the a-priori kms: a made-up km of 1000 m.
        {125700, START_KM_POST, {125, 1001}, 126000},
        {125200, START_KM_POST, {125, 0}, 125000},
    };
    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ(k.binder.BindPoint(c.x, c.kind), c.abs) << c.x << " " << c.kind;
        EXPECT_EQ(k.coord, c.coord) << c.x << " " << c.kind;
    }
}

TEST(CoordBinder, KmPostBindingOfAPendingSection)
{
    Kit k;
    LogMark log;
    k.binder.StartSection(k.aprinfo, 0, 123000, 125000, 1, false, true);
    k.binder.Process(Frame(1, 0));
    k.binder.Process(Frame(2, 320));
    // Nothing may leave before the binding, because the coordinates of the held frames still
    // depend on it.
    EXPECT_EQ(k.binder.GetOutputSize(), 0u);
    // At path 640 the section's start gives 123640, which snaps to 124000. The shift of 360 m
    // applies to the held frames too, so paths 0 and 320 come out at 123360 and 123680.
    k.binder.Process(Frame(3, 640, 0, KM_POST));
    EXPECT_FALSE(k.binder.IsBindingPending());
    EXPECT_EQ(k.kind, L"км столб");
    EXPECT_EQ(k.coord, VWayCoord(123, 1001));
    EXPECT_EQ(k.abs, 124000);
    EXPECT_EQ(k.distance, 640.0f);
    // The Latin "c" is what the log has always carried.
    EXPECT_EQ(BindingLine(log), L"Участок номер 0: привязка по точке \"км столб\" c координатой 124000.00");
    // The log names the same point as metre 0 of km 124, while the published coordinate is metre
    // 1001 of km 123.
    EXPECT_TRUE(log.Holds(L"Точка привязки координаты: 124 км 0 м (124000 м)", 3));

    // Frames after the binding keep its offset and go straight to the output: 10 m past the post
    // gives 124010.
    k.binder.Process(Frame(4, 650));
    const auto out = k.TakeAll();
    ASSERT_EQ(out.size(), 4u);
    const double expected[] = {123360, 123680, 124000, 124010};
    for (size_t i = 0; i < out.size(); ++i)
    {
        EXPECT_DOUBLE_EQ(out[i].absCoord, expected[i]) << i;
        EXPECT_EQ(out[i].frameIndex, i);
        EXPECT_EQ(out[i].sectionNumber, 0);
    }
    EXPECT_EQ(out[1].wayCoord, VWayCoord(123, 680));

    // A post in the first half of its km snaps to its start.
    Kit early;
    early.binder.StartSection(early.aprinfo, 0, 123000, 125000, 1, false, true);
    early.binder.Process(Frame(1, 0));
    early.binder.Process(Frame(2, 400, 0, KM_POST));
    EXPECT_EQ(early.coord, VWayCoord(123, 0));
    EXPECT_EQ(early.abs, 123000);
}

// Settings decide whether a frame triggers the binding; the name comes from the buttons pressed,
// in the order km post, station, switch, picket, bridge. With station and bridge pressed and only
// the bridge enabled, the bridge triggers but the kind reads as station.
TEST(CoordBinder, KindFollowsAFixedOrderWhateverTheSettings)
{
    const struct
    {
        uint16_t buttons;
        bool kms, station, sw, picket, bridge;
        const wchar_t* kind;
    } cases[] = {
        // The km post is off, the station triggers; the kind is still km post.
        {KM_POST | STATION, false, true, false, false, false, L"км столб"},
        {STATION | BRIDGE, false, false, false, false, true, L"станция"},
        {SWITCH | PICKET, false, false, false, true, false, L"стрелка"},
        {PICKET | BRIDGE, false, false, false, false, true, L"пикет"},
        {BRIDGE, false, false, false, false, true, L"мост"},
    };
    for (const auto& c : cases)
    {
        Kit k;
        k.config.StartKMS = c.kms;
        k.config.StartStation = c.station;
        k.config.StartSwitch = c.sw;
        k.config.StartPicket = c.picket;
        k.config.StartBridge = c.bridge;
        k.binder.StartSection(k.aprinfo, 0, 123000, 125000, 1, false, true);
        k.binder.Process(Frame(1, 0));
        k.binder.Process(Frame(2, 100, 0, c.buttons));
        EXPECT_FALSE(k.binder.IsBindingPending()) << c.buttons;
        EXPECT_EQ(k.kind, c.kind) << c.buttons;
    }
    // A button whose binding is off triggers nothing.
    Kit off;
    off.config.StartKMS = false;
    off.binder.StartSection(off.aprinfo, 0, 123000, 125000, 1, false, true);
    off.binder.Process(Frame(1, 0));
    off.binder.Process(Frame(2, 100, 0, KM_POST));
    EXPECT_TRUE(off.binder.IsBindingPending());
    // The frame is still held like any other, together with the one before it.
    EXPECT_EQ(off.binder.GetPendingSize(), 2u);
}

TEST(CoordBinder, FirstFrameOfASectionNeverBinds)
{
    Kit k;
    k.binder.StartSection(k.aprinfo, 0, 123000, 125000, 1, false, true);
    k.binder.Process(Frame(1, 0, 0, KM_POST));
    EXPECT_TRUE(k.binder.IsBindingPending());
    EXPECT_EQ(k.kind, L"");
    k.binder.SetForcedBinding(true);
    // Restarting works through the held frame again, now as the first of section 1. Even with
    // forced binding set it stays pending, so the rule outranks the force flag.
    k.binder.StartSection(k.aprinfo, 1, 123000, 123001, 1, false, true);
    EXPECT_TRUE(k.binder.IsBindingPending());
    EXPECT_EQ(k.binder.GetPendingSize(), 1u);
}

// The raw coordinate is split by plain 1000 m kms, and the metre is then laid off from the start
// of the a-priori km: 123456.5 is km 123, metre 456.5, and with that km starting at 123100 the
// result is 123556.5. The km and metre themselves do not change.
TEST(CoordBinder, SensorModeFollowsTheAprioriKm)
{
    Kit k;
    LogMark log;
    // km 122 is 1100 m long: the a-priori km 123 begins 100 m later than
    // the measuring computer's plain kms say.
    k.binder.StartFromSensor(ThreeKms(1100), 0, false);
    // The first frame's buttons are cleared.
    k.binder.Process(Frame(1, 0, 123456.5, KM_POST | STATION));
    k.binder.Process(Frame(2, 10, 123466.5));
    const auto out = k.TakeAll();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].buttons, 0);
    EXPECT_FALSE(out[0].buttonFlags.Get(6));
    EXPECT_FALSE(out[0].buttonFlags.Get(3));
    EXPECT_DOUBLE_EQ(out[0].absCoord, 123556.5);
    EXPECT_EQ(out[0].wayCoord, VWayCoord(123, 456.5f));
    EXPECT_DOUBLE_EQ(out[1].absCoord, 123566.5);
    EXPECT_TRUE(log.Holds(L"Точка старта абс. (координата от ПЭВМ-1): 123456.50", 3));
    EXPECT_TRUE(log.Holds(L"Коррекция с учетом нестандартности км: 100.00", 4));

    // A pending sensor section bound by a km post: the offset moves so that
    // the post's frame lands on the snapped point.
    Kit post;
    post.binder.StartFromSensor(post.aprinfo, 0, true);
    post.binder.Process(Frame(1, 0, 123700));
    // 123710 lies in the second half of km 123 and snaps to 124000, a shift of 290 m that also
    // takes the first frame from 123700 to 123990.
    post.binder.Process(Frame(2, 10, 123710, KM_POST));
    const auto bound = post.TakeAll();
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(post.coord, VWayCoord(123, 1001));
    EXPECT_DOUBLE_EQ(bound[1].absCoord, 124000);
    EXPECT_DOUBLE_EQ(bound[0].absCoord, 123990);
}

TEST(CoordBinder, BindingByPathAndForced)
{
    // Section 0 is never bound by its length.
    Kit first;
    first.binder.StartSection(first.aprinfo, 0, 123000, 123100, 1, false, true);
    // The path reaches 290 m, well past the section's 100 m, and still nothing is bound.
    for (int i = 0; i < 30; ++i)
        first.binder.Process(Frame(i + 1, i * 10.0));
    EXPECT_TRUE(first.binder.IsBindingPending());
    EXPECT_EQ(first.binder.GetPendingSize(), 30u);
    // At ride end the controller forces it.
    first.binder.SetForcedBinding(true);
    // The force takes effect with a processed frame, which is released together with the 30 held
    // ones.
    first.binder.Process(Frame(31, 300));
    EXPECT_FALSE(first.binder.IsBindingPending());
    EXPECT_EQ(first.kind, L"принудительно");
    EXPECT_EQ(first.binder.GetOutputSize(), 31u);

    // Section 1 binds once its span exceeds its length (100 m).
    Kit second;
    LogMark log;
    // Direction -1 makes coordinates fall as the path grows, so the end lies below the start.
    second.binder.StartSection(second.aprinfo, 1, 124000, 123900, -1, false, true);
    // The span counts from the section's first frame at path 500, not from zero. Eleven frames
    // reach 600, a span of exactly 100 m, which is not yet enough; the frame at 610 makes it 110.
    for (int i = 0; i <= 10; ++i)
        second.binder.Process(Frame(i + 1, 500 + i * 10.0));
    EXPECT_TRUE(second.binder.IsBindingPending());
    second.binder.Process(Frame(12, 610));
    EXPECT_FALSE(second.binder.IsBindingPending());
    EXPECT_EQ(second.kind, L"начало участка");
    EXPECT_EQ(BindingLine(log), L"Участок номер 1: привязка по точке \"начало участка\" c координатой 123890.00");
    const auto out = second.TakeAll();
    ASSERT_EQ(out.size(), 12u);
    // The start coordinate belongs to the section's first frame, not to the one that triggered the
    // binding, which lies 110 m further on at 123890.
    EXPECT_DOUBLE_EQ(out.front().absCoord, 124000);
    EXPECT_DOUBLE_EQ(out.back().absCoord, 123890);
    EXPECT_EQ(out.back().sectionNumber, 1);
}

// A held button or label is reported again once 3 m have passed since its last report, hence 0, 3,
// 6 and 9. The release at 10.5 is too close to 9 to reset this, so the press at 11 is swallowed
// and the one at 12.5 goes through.
TEST(CoordBinder, ButtonsAndLabelsAreDebouncedByPath)
{
    Kit k;
    k.binder.StartSection(k.aprinfo, 0, 123000, 125000, 1, false, false);
    // Held for 10 m, frames every 0.5 m.
    for (int i = 0; i <= 20; ++i)
        k.binder.Process(Frame(i + 1, i * 0.5, 0, STATION, 0xABCD));
    // Released, pressed again 2 m after its last report, then 3.5 m after.
    k.binder.Process(Frame(22, 10.5));
    k.binder.Process(Frame(23, 11, 0, STATION | BRIDGE));
    k.binder.Process(Frame(24, 12.5, 0, STATION));
    const auto out = k.TakeAll();
    ASSERT_EQ(out.size(), 24u);
    std::vector<double> flagged, labelled;
    for (const auto& r : out)
    {
        if (r.buttonFlags.Get(3))
            flagged.push_back(r.wayPassed);
        if (r.rfidLabel != 0)
        {
            EXPECT_EQ(r.rfidLabel, 0xABCDu);
            labelled.push_back(r.wayPassed);
        }
    }
    // Comparing doubles exactly works here because steps of 0.5 have no rounding error.
    EXPECT_EQ(flagged, (std::vector<double>{0, 3, 6, 9, 12.5}));
    EXPECT_EQ(labelled, (std::vector<double>{0, 3, 6, 9}));
    // A swallowed press loses its bit from the word; other buttons keep theirs.
    EXPECT_EQ(out[1].buttons, 0);
    // Each button has its own debounce: the bridge's first press passes in the same frame in which
    // the station's is swallowed.
    EXPECT_EQ(out[22].buttons, BRIDGE);
    EXPECT_TRUE(out[22].buttonFlags.Get(1));
    EXPECT_EQ(out[23].buttons, STATION);
    EXPECT_TRUE(IsStartButton(out[23], START_STATION));
    EXPECT_FALSE(IsStartButton(out[23], START_KM_POST));
    EXPECT_FALSE(IsStartButton(out[23], 5));
}

// Check returns whether the press is to be reported and edits the word in place, clearing only its
// own bit when it swallows one: 0x0041 becomes 0x0001 at 2.9 m from the last report.
TEST(CoordBinder, DebounceOfOneButton)
{
    VButtonDebounce d(0x0040);
    uint16_t word = 0x0041;
    EXPECT_TRUE(d.Check(word, 100));
    EXPECT_EQ(word, 0x0041);
    word = 0x0041;
    EXPECT_FALSE(d.Check(word, 102.9));
    EXPECT_EQ(word, 0x0001);
    // Released far enough: a new press reports at once, in either direction.
    word = 0;
    // 97 is 3 m from the report at 100, so the released button is disarmed. That is why the press
    // at 97.5 counts although it is only 2.5 m from that report.
    EXPECT_FALSE(d.Check(word, 97));
    EXPECT_FALSE(d.armed);
    word = 0x0040;
    EXPECT_TRUE(d.Check(word, 97.5));
}

TEST(CoordBinder, ConfirmationAccepted)
{
    Kit k(true);
    k.binder.StartSection(k.aprinfo, 0, 123000, 125000, 1, false, true);
    k.binder.Process(Frame(1, 0));
    // The operator moves the point to 123500 in the dialog.
    std::thread ui = k.Answer([&k] {
        EXPECT_EQ(k.kind, L"км столб");
        EXPECT_EQ(k.abs, 124000);
        // The binder takes abs back after the answer and does not snap it again, or 123500 would
        // end up as 123000. The first frame follows, 640 m behind at 122860.
        k.abs = 123500;
        k.accepted.set();
    });
    k.binder.Process(Frame(2, 640, 0, KM_POST));
    ui.join();
    EXPECT_FALSE(k.binder.IsBindingPending());
    // The binder resets both events itself; one left set would answer or announce the next
    // question too early.
    EXPECT_FALSE(k.query.is_set());
    EXPECT_FALSE(k.accepted.is_set());
    const auto out = k.TakeAll();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_DOUBLE_EQ(out[1].absCoord, 123500);
    EXPECT_DOUBLE_EQ(out[0].absCoord, 122860);
}

TEST(CoordBinder, ConfirmationRejectedThenAskedAgain)
{
    Kit k(true);
    k.binder.StartSection(k.aprinfo, 0, 123000, 125000, 1, false, true);
    k.binder.Process(Frame(1, 0));
    std::thread no = k.Answer([&k] { k.rejected.set(); });
    // A rejection drops the binding but not the frame, which stays held with the earlier one.
    k.binder.Process(Frame(2, 100, 0, STATION | KM_POST));
    no.join();
    EXPECT_TRUE(k.binder.IsBindingPending());
    EXPECT_EQ(k.binder.GetPendingSize(), 2u);
    EXPECT_EQ(k.binder.GetOutputSize(), 0u);
    EXPECT_FALSE(k.query.is_set());
    EXPECT_FALSE(k.rejected.is_set());

    // No button, so no question: no thread is waiting to answer here, and a query would block the
    // test.
    k.binder.Process(Frame(3, 200));
    EXPECT_EQ(k.binder.GetPendingSize(), 3u);
    std::thread yes = k.Answer([&k] { k.accepted.set(); });
    // A later press asks afresh, and accepting it releases all four frames, including the one
    // whose binding was refused.
    k.binder.Process(Frame(4, 300, 0, KM_POST));
    yes.join();
    EXPECT_FALSE(k.binder.IsBindingPending());
    EXPECT_EQ(k.binder.GetOutputSize(), 4u);
}

TEST(CoordBinder, StopRequestEndsTheWait)
{
    // An automatic start with confirmation switched off binds at once...
    Kit automatic;
    automatic.config.AutoStartFlag = true;
    automatic.config.AutoStartConfirmCoord = false;
    automatic.binder.StartSection(automatic.aprinfo, 0, 123000, 125000, 1, false, true);
    automatic.binder.Process(Frame(1, 0));
    automatic.binder.Process(Frame(2, 100, 0, KM_POST));
    EXPECT_FALSE(automatic.binder.IsBindingPending());

    // ...while a hand start asks, and a stop request ends the question.
    Kit k(true);
    k.config.AutoStartFlag = false;
    k.binder.StartSection(k.aprinfo, 0, 123000, 125000, 1, false, true);
    k.binder.Process(Frame(1, 0));
    std::thread stopper = k.Answer([&k] { k.stop.set(); });
    k.binder.Process(Frame(2, 100, 0, KM_POST));
    stopper.join();
    // Stopping counts as no answer: the query is withdrawn, the section stays unbound and the
    // frames stay held.
    EXPECT_TRUE(k.binder.IsBindingPending());
    EXPECT_FALSE(k.query.is_set());
    EXPECT_EQ(k.binder.GetPendingSize(), 2u);
}

// A frame whose path is less than the previous one's is logged and left out of the index and the
// section's count, so frame 3 takes index 1 directly after frame 1.
TEST(CoordBinder, PathGoingBackDropsTheFrame)
{
    Kit k;
    LogMark log;
    k.binder.StartSection(k.aprinfo, 0, 123000, 125000, 1, false, false);
    k.binder.Process(Frame(1, 10, 1234));
    k.binder.Process(Frame(2, 5, 1229));
    k.binder.Process(Frame(3, 11, 1235));
    EXPECT_EQ(log.At(1), std::vector<std::wstring>{L"Пройденный путь 5.00 меньше предыдущего кадра "
                                                   L"10.00 - измерение пропущено (абс.к-та 1229.00)"});
    const auto out = k.TakeAll();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].frameNumber, 3u);
    EXPECT_EQ(out[1].frameIndex, 1u);
    EXPECT_EQ(k.binder.GetSectionFrameCount(), 2u);

    // Nor does it stay among the frames waiting for the binding, to be bound
    // with them later.
    Kit held;
    held.binder.StartSection(held.aprinfo, 0, 123000, 125000, 1, false, true);
    held.binder.Process(Frame(1, 10, 1234));
    held.binder.Process(Frame(2, 5, 1229));
    held.binder.Process(Frame(3, 11, 1235));
    EXPECT_EQ(held.binder.GetPendingSize(), 2u);
    held.binder.SetForcedBinding(true);
    // The forced binding releases frames 1, 3 and 4; the dropped frame 2 must not reappear among
    // them.
    held.binder.Process(Frame(4, 12, 1236));
    const auto bound = held.TakeAll();
    ASSERT_EQ(bound.size(), 3u);
    EXPECT_EQ(bound[1].frameNumber, 3u);
    EXPECT_EQ(bound[1].frameIndex, 1u);
}

TEST(CoordBinder, TakeNextWarnsOfNumberGaps)
{
    Kit k;
    k.binder.StartSection(k.aprinfo, 0, 123000, 125000, 1, false, false);
    LogMark log;
    // Number 6 is left out. Each number is compared with the one taken just before, so the gap
    // gives one warning at 7 and none at 8.
    for (uint32_t n : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u})
        k.binder.Process(Frame(n, n));
    EXPECT_EQ(k.TakeAll().size(), 8u);
    EXPECT_EQ(log.At(2), std::vector<std::wstring>{L"Выдан кадр с номером 7 после 5"});
    VRtParameter none;
    EXPECT_FALSE(k.binder.TakeNext(none));
}

TEST(CoordBinder, StartSectionReprocessesHeldFrames)
{
    Kit k;
    k.binder.StartSection(k.aprinfo, 0, 123000, 125000, 1, false, false);
    k.binder.Process(Frame(1, 0));
    k.binder.Process(Frame(2, 10));
    EXPECT_EQ(k.binder.GetOutputSize(), 2u);
    // A new section waiting for its binding takes the output back.
    k.binder.StartSection(k.aprinfo, 1, 124500, 124000, -1, false, true);
    EXPECT_EQ(k.binder.GetOutputSize(), 0u);
    EXPECT_EQ(k.binder.GetPendingSize(), 2u);
    k.binder.Process(Frame(3, 20));
    // A route change: bound from its first frame, at path 10.
    k.binder.SetBindingPath(10);
    k.binder.StartSection(k.aprinfo, 2, 124500, 124000, -1, false, false);
    const auto out = k.TakeAll();
    ASSERT_EQ(out.size(), 3u);
    const double expected[] = {124510, 124500, 124490};
    for (size_t i = 0; i < out.size(); ++i)
    {
        EXPECT_EQ(out[i].sectionNumber, 2);
        EXPECT_EQ(out[i].frameIndex, i);
        EXPECT_DOUBLE_EQ(out[i].absCoord, expected[i]);
    }
    EXPECT_EQ(k.binder.GetSectionFrameCount(), 3u);
}

TEST(CoordBinder, CorrectedCoordFollowsTheModel)
{
    Kit k;
    k.binder.StartSection(k.aprinfo, 0, 123000, 125000, 1, false, false);
    k.binder.Process(Frame(1, 0));
    auto out = k.TakeAll();
    ASSERT_EQ(out.size(), 1u);
    // With no bindings in the model, the corrected coordinate is simply the absolute one and the
    // record is not marked as corrected.
    EXPECT_EQ(out[0].correctedCoord, out[0].absCoord);
    EXPECT_FALSE(out[0].corrected);

    // A km post detected 3 m late gives the model its first line.
    VAprinfo passport = k.aprinfo;
    passport.markers_passport.Append(VCoordMarker(-1, 123000, 123, 1, 0, 0, VDateTime(), L"паспорт"));
    rtkit::Detect({{L"NO_CORRECTION_DELAY", L"Да"}});
    {
        std::lock_guard<std::mutex> guard(VCoordCorrection::Mutex());
        VCoordCorrection::Instance().Reset(passport, 18, 30);
        // The passport puts the post at 123000 and the measurement at 123003, so the model takes 3
        // m off: 123500 becomes 123497. The absolute coordinate stays as measured, while km and
        // metre follow the corrected one.
        VCoordCorrection::Instance().Bind(VCoordMarker(-1, 123003, 123, 1, 0, 0, VDateTime(), L"измерения"));
        ASSERT_TRUE(VCoordCorrection::Instance().HasBindings());
    }
    k.binder.Process(Frame(2, 500));
    out = k.TakeAll();
    {
        std::lock_guard<std::mutex> guard(VCoordCorrection::Mutex());
        // The model outlives this test, so it is emptied before the final assertions, where a
        // failed ASSERT would leave the function early.
        VCoordCorrection::Instance().Clear();
    }
    rtkit::Detect();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(out[0].absCoord, 123500);
    EXPECT_DOUBLE_EQ(out[0].correctedCoord, 123497);
    EXPECT_TRUE(out[0].corrected);
    EXPECT_EQ(out[0].wayCoord, VWayCoord(123, 497));
}
