// The measurement collector on scripted frame streams: what it keeps, how it
// numbers and repairs the frames, when it releases them and what it logs.
#include "calclib/options/rt_debug_values.h"
#include "calclib/tests/test_profile.h"
#include "rt/ride/measure_collector.h"
#include "rt/tests/rt_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace rttest;

namespace
{
// One scripted frame: rawAbsCoord, wayPassed, dpp, speed.
struct In
{
    double coord;
    double path;
    int32_t dpp;
    // The speed matters to the tests of the speed sign alone, so the other scripts leave it
    // positive.
    float speed = 10;
};

// What a released frame shows of the collector's work.
struct Out
{
    double coord;
    int32_t dpp;
    // Given by the collector, not by the script: PutAll leaves it unset, so a dropped frame shows
    // up as a missing coordinate and not as a gap in the numbers.
    uint32_t number;
    bool operator==(const Out&) const = default;
};

// GoogleTest finds this overload by argument lookup, so it must stay in the namespace of Out.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Out& o, std::ostream* os)
{
    *os << "{" << o.coord << ", dpp " << o.dpp << ", #" << o.number << "}";
}

void PutAll(VMeasureCollector& collector, const std::vector<In>& frames)
{
    for (const In& in : frames)
    {
        VRtImportedParameter frame;
        frame.rawAbsCoord = in.coord;
        frame.wayPassed = in.path;
        frame.dpp = in.dpp;
        frame.speed = in.speed;
        collector.Put(frame);
    }
}

// Takes what the last CheckFrameOrder released and leaves the held frames alone. Called without
// such a check, it returns an empty list.
std::vector<Out> Drain(VMeasureCollector& collector)
{
    std::vector<Out> out;
    while (collector.Ready())
    {
        const VRtImportedParameter& f = collector.Front();
        // The values are copied out before Pop, because f refers to the frame that Pop removes.
        out.push_back({f.rawAbsCoord, f.dpp, f.frameNumber});
        collector.Pop();
    }
    EXPECT_TRUE(collector.Empty());
    return out;
}

// Everything still held, released without checks.
std::vector<Out> Finish(VMeasureCollector& collector)
{
    std::vector<Out> out;
    // One finishing call need not release the whole queue, so the loop goes on until nothing is
    // held. It ends only if each call makes the queue shorter.
    while (collector.GetQueueSize() > 0)
    {
        EXPECT_TRUE(collector.CheckFrameOrder(true));
        for (const Out& o : Drain(collector))
            out.push_back(o);
    }
    return out;
}

// n frames from 'start', 'step' metres apart, their path counted on from
// 'path'.
std::vector<In> Stream(double start, double step, size_t n, double path = 0, float speed = 10)
{
    // The path grows by the size of the step, so a falling ride still has a rising path:
    // Stream(5000, -1, 3) gives coordinates 5000, 4999, 4998 and paths 0, 1, 2. Positions are
    // multiplied out from the start, so rounding does not add up over long streams. The DPP stays
    // 0, which keeps the DPP checks out of tests about order and release.
    std::vector<In> frames;
    for (size_t i = 0; i < n; ++i)
    {
        const double k = static_cast<double>(i);
        frames.push_back({start + step * k, path + std::abs(step) * k, 0, speed});
    }
    return frames;
}

std::vector<uint32_t> Numbers(const std::vector<Out>& out)
{
    std::vector<uint32_t> numbers;
    for (const Out& o : out)
        numbers.push_back(o.number);
    return numbers;
}

// Half open: Range(100, 200) ends with 199, so the batches of neighbouring ranges join without a
// repeat.
std::vector<uint32_t> Range(uint32_t from, uint32_t to)
{
    std::vector<uint32_t> r;
    for (uint32_t i = from; i < to; ++i)
        r.push_back(i);
    return r;
}

struct PutCase
{
    const char* name;
    std::vector<In> frames;
    std::vector<Out> kept;
    // Every log line from the first Put to the collector's destruction.
    LogLines lines;
};

// In the jump lines, the rate is the DPP difference over the coordinate step: (100000 - 1000) /
// 3.7 = 26756.76. The substitute is the last DPP plus the whole metres of the step, but at least
// 1: 0.4 m gives 1001 and 3.7 m gives 1003. It then serves as the last DPP, so 1013 one metre
// later is a normal step of 10. At the top of the counter, 16777215 + 3 wraps at 2^24 to 2. Steps
// back are dropped by distance from the first coordinate: 115 is 15 m from 100, while 103 is 3 m
// from it.
const std::vector<PutCase> putCases = {
    {"the first frame is kept and numbered 0", {{100, 0, 7}}, {{100, 7, 0}}, {}},
    {"no DPP check while the last DPP is 0",
     {{100, 0, 0}, {101, 1, 5000000}},
     {{100, 0, 0}, {101, 5000000, 1}},
     {}},
    {"a step back within 10 m of the first coordinate is kept",
     {{100, 0, 0}, {106, 6, 0}, {103, 9, 0}, {104, 10, 0}},
     {{100, 0, 0}, {106, 0, 1}, {103, 0, 2}, {104, 0, 3}},
     {}},
    {"steps back beyond 10 m are dropped, summed up at the next accepted frame",
     {{100, 0, 0}, {120, 20, 0}, {115, 25, 0}, {112, 28, 0}, {121, 29, 0}},
     {{100, 0, 0}, {120, 0, 1}, {121, 0, 2}},
     {{1, L"Откат в точке 120.00: пропущено 2 измерений с обратным шагом координаты"}}},
    {"a step back pending at destruction is summed up then",
     {{100, 0, 0}, {120, 20, 0}, {115, 25, 0}},
     {{100, 0, 0}, {120, 0, 1}},
     {{1, L"Откат в точке 120.00: пропущено 1 измерений с обратным шагом координаты"}}},
    {"exact repeats are dropped, summed up at the next differing frame",
     {{100, 0, 0}, {101, 1, 0}, {101, 2, 0}, {101, 3, 0}, {102, 4, 0}},
     {{100, 0, 0}, {101, 0, 1}, {102, 0, 2}},
     {{1, L"Дублирующаяся абс.координата в точке 101.00: пропущено 2 измерений"}}},
    {"a repeat of the first frame is dropped and summed up at destruction",
     {{100, 0, 0}, {100, 1, 0}},
     {{100, 0, 0}},
     {{1, L"Дублирующаяся абс.координата в точке 100.00: пропущено 1 измерений"}}},
    {"a repeated DPP warns and the frame goes on",
     {{100, 0, 1000}, {101, 1, 1000}},
     {{100, 1000, 0}, {101, 1000, 1}},
     {{2, L"Дублирующийся кадр измерений дпп#1000"}}},
    {"no rate test on a step of 0.1 m or less",
     {{100, 0, 1000}, {100.0625, 0.0625, 900000}},
     {{100, 1000, 0}, {100.0625, 900000, 1}},
     {}},
    {"a jump at 0.4 m becomes the last DPP + 1",
     {{100, 0, 1000}, {100.4, 0.4, 5000}},
     {{100, 1000, 0}, {100.4, 1001, 1}},
     {{1, L"Некорректный ДПП: скачок 1000 -> 5000 (abs 0.40 / dpp 10000.00) в точке 100.40 (0.40)"},
      {2, L"Подмена ДПП 5000 -> 1001 в точке 100.40 (0.40)"}}},
    {"a jump at 3.7 m becomes the last DPP + 3, and the next frame is checked against it",
     {{100, 0, 1000}, {103.7, 3.7, 100000}, {104.7, 4.7, 1013}},
     {{100, 1000, 0}, {103.7, 1003, 1}, {104.7, 1013, 2}},
     {{1,
       L"Некорректный ДПП: скачок 1000 -> 100000 (abs 3.70 / dpp 26756.76) в точке 103.70 (3.70)"},
      {2, L"Подмена ДПП 100000 -> 1003 в точке 103.70 (3.70)"}}},
    {"a jump backwards is repaired too",
     {{100, 0, 5000}, {101, 1, 1000}},
     {{100, 5000, 0}, {101, 5001, 1}},
     {{1, L"Некорректный ДПП: скачок 5000 -> 1000 (abs 1.00 / dpp -4000.00) в точке 101.00 (1.00)"},
      {2, L"Подмена ДПП 1000 -> 5001 в точке 101.00 (1.00)"}}},
    {"only the low 24 bits are checked; the frame keeps its full counter",
     {{100, 0, 0x01000000 + 1000}, {101, 1, 0x02000000 + 1001}},
     {{100, 0x01000000 + 1000, 0}, {101, 0x02000000 + 1001, 1}},
     {}},
    // Before, every frame after the wrap was taken for a jump and replaced.
    {"a 24-bit counter wrapping to 0 is no jump",
     {{100, 0, 16777200}, {101, 1, 16777210}, {102, 2, 4}, {103, 3, 14}, {104, 4, 24}},
     {{100, 16777200, 0}, {101, 16777210, 1}, {102, 4, 2}, {103, 14, 3}, {104, 24, 4}},
     {}},
    {"a 32-bit counter crossing 2^24 is no jump",
     {{100, 0, 16777200}, {101, 1, 16777210}, {102, 2, 16777220}, {103, 3, 16777230}},
     {{100, 16777200, 0}, {101, 16777210, 1}, {102, 16777220, 2}, {103, 16777230, 3}},
     {}},
    {"a jump at the top of the counter gets a substitute that wraps",
     {{100, 0, 16777215}, {103.7, 3.7, 50000}, {104.7, 4.7, 12}},
     {{100, 16777215, 0}, {103.7, 2, 1}, {104.7, 12, 2}},
     {{1, L"Некорректный ДПП: скачок 16777215 -> 50000 (abs 3.70 / dpp 13513.78) в точке 103.70 "
          L"(3.70)"},
      {2, L"Подмена ДПП 50000 -> 2 в точке 103.70 (3.70)"}}},
};

TEST(MeasureCollector, PutKeepsNumbersAndRepairsFrames)
{
    for (const PutCase& c : putCases)
    {
        SCOPED_TRACE(c.name);
        // Set before the collector exists, so that lines logged by Put, by the finishing checks
        // and by the destructor are all counted.
        LogMark mark;
        std::vector<Out> kept;
        {
            // The inner scope destroys the collector before the log is compared. The summaries of
            // drops still pending are written at that point, and the cases that end on a dropped
            // frame expect them.
            VMeasureCollector collector(false);
            PutAll(collector, c.frames);
            kept = Finish(collector);
        }
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(mark.Since(), c.lines);
    }
}

TEST(MeasureCollector, DppDifferenceIsSigned24Bit)
{
    EXPECT_EQ(DppDifference(5, 3), 2);
    EXPECT_EQ(DppDifference(3, 5), -2);
    // Across the wrap the plain difference is 4 - 16777210 = -16777206, and adding 2^24 gives 10.
    EXPECT_EQ(DppDifference(4, 16777210), 10);
    EXPECT_EQ(DppDifference(16777210, 4), -10);
    // Half the counter range could be read either way, and it counts as negative. One less,
    // 0x7FFFFF, is the largest positive difference.
    EXPECT_EQ(DppDifference(0x800000, 0), -0x800000);
    EXPECT_EQ(DppDifference(0x7FFFFF, 0), 0x7FFFFF);
}

TEST(MeasureCollector, DirectionFirstThenBatchesOfAtMost100)
{
    VMeasureCollector collector(true);
    EXPECT_TRUE(collector.GetFileMode());
    // 50 frames make 49 steps, one short of a decision.
    PutAll(collector, Stream(100, 1, 50));
    // 49 rises do not decide.
    EXPECT_FALSE(collector.CheckFrameOrder(false));
    EXPECT_EQ(collector.GetDirection(), 0);

    // Carries on where the first stream stopped, both in coordinate (150) and in path (50), so the
    // seam looks like any other step of 1 m.
    PutAll(collector, Stream(150, 1, 200, 50));
    ASSERT_EQ(collector.GetQueueSize(), 250u);
    // The call that decides releases nothing.
    EXPECT_FALSE(collector.CheckFrameOrder(false));
    EXPECT_EQ(collector.GetDirection(), 1);
    EXPECT_FALSE(collector.Ready());

    // Of the 250 held frames two calls release 100 each. The 50 left run over a path of 200 to 249
    // m, which is under the 50 m that must stay spanned for a release.
    EXPECT_TRUE(collector.CheckFrameOrder(false));
    EXPECT_EQ(Numbers(Drain(collector)), Range(0, 100));
    EXPECT_TRUE(collector.CheckFrameOrder(false));
    EXPECT_EQ(Numbers(Drain(collector)), Range(100, 200));
    // The last 50 frames span 49 m.
    EXPECT_FALSE(collector.CheckFrameOrder(false));
    EXPECT_EQ(collector.GetQueueSize(), 50u);

    // The finishing call ignores the span and gives out the rest.
    EXPECT_TRUE(collector.CheckFrameOrder(true));
    EXPECT_EQ(Numbers(Drain(collector)), Range(200, 250));
    // With an empty queue the finishing call still returns true, so true alone does not mean that
    // a frame is ready. Callers have to ask Ready.
    EXPECT_TRUE(collector.CheckFrameOrder(true));
    EXPECT_FALSE(collector.Ready());
}

TEST(MeasureCollector, FramesHeldWhileTheySpanUnder50m)
{
    VMeasureCollector collector(false);
    EXPECT_FALSE(collector.GetFileMode());
    // 150 frames a quarter metre apart span 37.25 m.
    PutAll(collector, Stream(100, 0.25, 150));
    // The first call settles the direction and would return false in any case. Only the second one
    // shows that the short span holds the frames back.
    EXPECT_FALSE(collector.CheckFrameOrder(false));
    EXPECT_EQ(collector.GetDirection(), 1);
    EXPECT_FALSE(collector.CheckFrameOrder(false));
    EXPECT_EQ(collector.GetQueueSize(), 150u);
    EXPECT_FALSE(collector.Ready());

    // 210 frames now span 209 * 0.25 = 52.25 m, enough for one batch of 100.
    PutAll(collector, Stream(137.5, 0.25, 60, 37.5));
    EXPECT_TRUE(collector.CheckFrameOrder(false));
    EXPECT_EQ(Numbers(Drain(collector)), Range(0, 100));
}

TEST(MeasureCollector, ASpikeNeverHoldsTheFramesBehindIt)
{
    // A path of 1e9 m on one frame once became the oldest held frame, and
    // nothing was released after it: the ride thread spun for ever.
    VMeasureCollector collector(true);
    std::vector<In> frames = Stream(100, 0.25, 1000);
    // Only the path is spoiled. The coordinate stays in line with its neighbours, so the order of
    // coordinates gives no hint of the spike.
    frames[300].path = 1e9;
    PutAll(collector, frames);
    std::vector<Out> released;
    // The bound of 20 rounds turns a collector that releases nothing into a failed test instead of
    // an endless loop. One round for the direction and eight batches are enough here.
    for (int i = 0; i < 20 && collector.GetQueueSize() > 0; ++i)
    {
        collector.CheckFrameOrder(false);
        for (const Out& o : Drain(collector))
            released.push_back(o);
    }
    // All but the last 50 m, numbered on without a gap.
    EXPECT_EQ(Numbers(released), Range(0, 800));
    EXPECT_EQ(collector.GetPlausibility().GetDropped(), 1u);
    EXPECT_EQ(Numbers(Finish(collector)), Range(800, 999));
}

TEST(MeasureCollector, MoreThan500HeldFramesLeaveWhateverTheirSpan)
{
    // A file ride stops reading at 500 frames held: a car creeping 1 cm a
    // frame would have stopped the ride.
    VMeasureCollector collector(true);
    // The whole stream spans 5.99 m, so the 50 m rule alone would never let a frame go.
    PutAll(collector, Stream(100, 0.01, 600));
    // This call only decides the direction. The next one releases 100 because 600 is over the
    // limit, and the one after releases nothing because exactly 500 is not over it.
    EXPECT_FALSE(collector.CheckFrameOrder(false));
    EXPECT_TRUE(collector.CheckFrameOrder(false));
    EXPECT_EQ(Numbers(Drain(collector)), Range(0, 100));
    EXPECT_FALSE(collector.CheckFrameOrder(false));
    EXPECT_EQ(collector.GetQueueSize(), 500u);
}

TEST(MeasureCollector, FallingRideAndSpeedSign)
{
    VMeasureCollector collector(false);
    PutAll(collector, Stream(5000, -1, 60, 0, -20));
    EXPECT_EQ(collector.GetSpeedSign(), -1);
    // A dropped repeat still sets the speed sign.
    PutAll(collector, {{4941, 60, 0, 15}});
    EXPECT_EQ(collector.GetSpeedSign(), 1);
    EXPECT_EQ(collector.GetQueueSize(), 60u);

    EXPECT_FALSE(collector.CheckFrameOrder(false));
    EXPECT_EQ(collector.GetDirection(), -1);
    // The path runs from 0 to 59 m, so the span rule is met although the coordinates fall. The
    // batch is under 100 and takes the whole queue.
    EXPECT_TRUE(collector.CheckFrameOrder(false));
    EXPECT_EQ(Numbers(Drain(collector)), Range(0, 60));
}

TEST(MeasureCollector, FinishReleasesWithoutChecks)
{
    VMeasureCollector collector(false);
    // An empty collector can be finished too, and it gives out nothing.
    EXPECT_TRUE(collector.CheckFrameOrder(true));
    EXPECT_FALSE(collector.Ready());

    // Neither direction nor 50 m of path.
    PutAll(collector, Stream(100, 1, 10));
    EXPECT_TRUE(collector.CheckFrameOrder(true));
    EXPECT_EQ(Numbers(Drain(collector)), Range(0, 10));
    EXPECT_EQ(collector.GetDirection(), 0);
}

struct StatisticsCase
{
    const char* name;
    std::vector<In> frames;
    // Seconds that pass between the construction of the collector and the statistics.
    time_t seconds;
    std::vector<std::wstring> lines;
};

TEST(MeasureCollector, StatisticsLines)
{
    // The rates are cut to whole numbers, not rounded: 25.5 m in 2 s gives 12 and 5 frames give 2,
    // while 3 frames in 3725 s give 0. 3725 s is 1 h, 2 min and 5 s. In the corrected case 900000
    // is replaced by 1010 + 5 = 1015, so 1025 after another 10.5 m passes and the count stays at
    // 1.
    const std::vector<StatisticsCase> cases = {
        {"no frame", {}, 10, {L"Поездка не производилась"}},
        {"hours, minutes and seconds without leading zeros",
         {{100, 0, 0}, {3100, 3000, 0}, {7550, 7450, 0}},
         3725,
         {L"Время поездки: 1:2:5", L"Пройденный путь: 7450.00 м",
          L"Скорость расшифровки: 2 м/сек (0 кадр/сек)",
          L"Измерения: 3 кадров, 0 скорректировано"}},
        {"a corrected frame",
         {{100, 0, 1000}, {105, 5, 1005}, {110, 10, 1010}, {115, 15, 900000}, {125.5, 25.5, 1025}},
         2,
         {L"Время поездки: 0:0:2", L"Пройденный путь: 25.50 м",
          L"Скорость расшифровки: 12 м/сек (2 кадр/сек)",
          L"Измерения: 5 кадров, 1 скорректировано"}},
        {"no time passed: no rate line",
         {{100, 0, 0}, {101, 1, 0}},
         0,
         {L"Время поездки: 0:0:0", L"Пройденный путь: 1.00 м",
          L"Измерения: 2 кадров, 0 скорректировано"}},
    };
    for (const StatisticsCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        time_t now = 1700000000;
        // The clock is captured by reference, so adding to now moves the time the collector sees.
        // The collector has to be built before that, as its start time is the base of the
        // duration.
        VMeasureCollector collector(false, [&now] { return now; });
        PutAll(collector, c.frames);
        now += c.seconds;
        // Set after the frames went in, so the warnings about a corrected DPP are not taken for
        // statistics.
        LogMark mark;
        collector.LogStatistics();
        EXPECT_EQ(mark.At(3), c.lines);
        // The line above looks at level 3 alone. Equal counts show that nothing was logged at
        // another level.
        EXPECT_EQ(mark.Since().size(), c.lines.size());
    }
}

// Rises with two small steps back within 10 m of the start, which the
// order check sees: 105 -> 104.5 and 104.5 -> 104.2.
std::vector<In> RollbackStream()
{
    // Numbers 0 to 5 are 100 to 105, 6 and 7 are the steps back, and 8 to 67 are 106 to 165. The
    // path rises by 1 m a frame throughout, so the 68 frames span 67 m and leave in one batch.
    std::vector<In> frames = Stream(100, 1, 6);
    frames.push_back({104.5, 6, 0});
    frames.push_back({104.2, 7, 0});
    for (const In& in : Stream(106, 1, 60, 8))
        frames.push_back(in);
    return frames;
}

// The DISABLED_ prefix keeps this out of an ordinary run, where the tuning value may differ.
// RollbacksByTuningValue starts it in a child process.
TEST(MeasureCollectorChild, DISABLED_RollbackKept)
{
    // Stops at once if the child did not get the default setting, since the results below would
    // then say nothing about it.
    ASSERT_TRUE(ROLLBACK_IGNORE::Instance().value);
    VMeasureCollector collector(false);
    PutAll(collector, RollbackStream());
    LogMark mark;
    EXPECT_FALSE(collector.CheckFrameOrder(false));
    EXPECT_TRUE(collector.CheckFrameOrder(false));
    EXPECT_EQ(Numbers(Drain(collector)), Range(0, 68));
    EXPECT_TRUE(mark.Since().empty());
    testprofile::MarkChildRan();
}

TEST(MeasureCollectorChild, DISABLED_RollbackRemoved)
{
    ASSERT_FALSE(ROLLBACK_IGNORE::Instance().value);
    VMeasureCollector collector(false);
    PutAll(collector, RollbackStream());
    LogMark mark;
    EXPECT_FALSE(collector.CheckFrameOrder(false));
    EXPECT_TRUE(collector.CheckFrameOrder(false));
    const std::vector<Out> out = Drain(collector);
    // The earlier frame of each falling pair goes: 105 before 104.5, then 104.5 before 104.2. The
    // frame 104.2 stays, because it is above 104. Numbers were given on Put and are not closed up,
    // so 4 is followed by 7.
    std::vector<uint32_t> expected = Range(0, 68);
    // 105 and then 104.5 leave.
    expected.erase(expected.begin() + 5, expected.begin() + 7);
    EXPECT_EQ(Numbers(out), expected);
    // Guards the indexing below, which would run past the end of a shorter list.
    ASSERT_GT(out.size(), 6u);
    EXPECT_EQ(out[4].coord, 104);
    EXPECT_EQ(out[5].coord, 104.2);
    EXPECT_EQ(
        mark.Since(),
        (LogLines{
            {2, L"Нарушен порядок кадров между точками 105.00 и 104.50 - измерение пропущено"},
            {2, L"Нарушен порядок кадров между точками 104.50 и 104.20 - измерение пропущено"}}));
    testprofile::MarkChildRan();
}

// The tuning value is read once per process, so each setting runs in a
// child process with a profile of its own.
TEST(MeasureCollector, RollbacksByTuningValue)
{
    const auto defaults = testprofile::MakeTempFolder("collector_profile");
    EXPECT_EQ(testprofile::RunChildTest("MeasureCollectorChild.DISABLED_RollbackKept", defaults),
              0);
    std::filesystem::remove_all(defaults);

    const auto removing = testprofile::MakeTempFolder("collector_profile");
    // The file has to be in place before the child starts, because the child reads the value once
    // and keeps it.
    testprofile::WriteFile(removing / "Kolvet3" / "config" / ".rtdebug", "ROLLBACK_IGNORE = 0\r\n");
    EXPECT_EQ(testprofile::RunChildTest("MeasureCollectorChild.DISABLED_RollbackRemoved", removing),
              0);
    std::filesystem::remove_all(removing);
}
} // namespace
