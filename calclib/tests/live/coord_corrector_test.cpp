// The chain elements around the correction model: the corrector's holding
// and release of frames, its binding order, and the verificator's checks.
#include "calclib/tests/live/test_kit.h"

#include "baselib/tests/log_capture.h"
#include "baselib/text.h"
#include "calclib/live/coord_correction.h"
#include "calclib/live/coord_corrector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <set>
#include <vector>

namespace
{
// rfind with position 0 can match only at the start of the line, so this tests for a prefix
// without searching the rest; each match adds 1.
size_t CountOf(const std::vector<std::wstring>& lines, const std::wstring& prefix)
{
    size_t n = 0;
    for (const std::wstring& line : lines)
        n += line.rfind(prefix, 0) == 0;
    return n;
}

// Replaces the shared situation before each test, with km post 1 at 1000 and a tag 0x2a at 990 in
// the passport. With the correction delay off, the first km post bound gives a line at once, so a
// frame at 1003 marked {1, 1} sets a correction of 3 m.
class Corrector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rtkit::Detect({{L"NO_CORRECTION_DELAY", L"Да"}, {L"COORDINATES_CORRECTION_RFID", L"Да"}});
        VAprinfo a = sitfix::MakeAprinfo();
        a.markers_passport.Append(VCoordMarker(-1, 1000, 1, 1, 0, 0, VDateTime(), L"паспорт"));
        a.markers_passport.Append(VCoordMarker(-1, 990, 0x2a, 5, 0, 0, VDateTime(), L"паспорт"));
        VSituation& current = VSingleton<VSituation>::Instance();
        current = VSituation(a);
        current.SetInitialized();
    }

    // The marks map a marker type to its id: {1, 1} is km post 1, {5, 0x2a} the tag.
    static VRtParameterPtr Frame(double x, std::map<int32_t, int32_t> marks = {})
    {
        VRtParameterPtr f = rtkit::Frame(x);
        f->marks = std::move(marks);
        return f;
    }

    // Returns the coordinates of the released frames only. Frames still held for want of a line
    // are not seen here, since Empty() is true while they wait.
    static std::vector<double> Drain(VCoordCorrector& c)
    {
        std::vector<double> out;
        while (!c.Empty())
        {
            out.push_back(c.Front()->absCoord);
            c.Pop();
        }
        return out;
    }
};
} // namespace

TEST_F(Corrector, HoldsFramesUntilTheFirstLine)
{
    VCoordCorrector corrector;
    corrector.Put(Frame(100));
    corrector.Put(Frame(200));
    // Held frames show up neither in Ready() nor in Empty(); only GetHeldCount() tells of them.
    EXPECT_FALSE(corrector.Ready());
    EXPECT_TRUE(corrector.Empty());
    EXPECT_EQ(corrector.GetHeldCount(), 2u);

    // The frame that brings the mark also frees those before it: the correction is 1003 - 1000 =
    // 3, so 100 and 200 leave as 97 and 197, ahead of the marked frame itself.
    corrector.Put(Frame(1003, {{1, 1}}));
    EXPECT_EQ(corrector.GetHeldCount(), 0u);
    EXPECT_EQ(Drain(corrector), (std::vector<double>{97, 197, 1000}));
    corrector.Put(Frame(1500));
    EXPECT_EQ(Drain(corrector), (std::vector<double>{1497}));
}

// Frames held long are kept packed; each comes back whole, with the
// corrected coordinate, and a frame that someone else still holds stays the
// same object.
TEST_F(Corrector, FramesHeldLongComeBackWholeAndCorrected)
{
    VCoordCorrector corrector;
    std::vector<VRtParameterPtr> kept;
    for (int i = 0; i < 2000; ++i)
    {
        // Steps of 0.25 are exact in binary, so the coordinates can be compared for equality after
        // the correction.
        VRtParameterPtr f = Frame(500 + 0.25 * i);
        f->frameNumber = static_cast<uint32_t>(7 * i + 1);
        f->gpsLat.value = 0.5 * i;
        f->gpsLat.corrupt = i % 3 == 0;
        // This second reference keeps frame 10 from being packed.
        if (i == 10)
            kept.push_back(f);
        corrector.Put(f);
    }
    EXPECT_EQ(corrector.GetHeldCount(), 2000u);
    // The newest 64 frames are left unpacked. Packing has moved past frame 10 here although it is
    // still held, so the wait for such a frame is not endless; with 300 frames, as in the next
    // test, it still waits.
    EXPECT_EQ(corrector.GetPackedCount(), 2000u - 64u - 1u)
        << "the newest frames and the one still held elsewhere stay whole";

    corrector.Put(Frame(1003, {{1, 1}}));
    ASSERT_EQ(corrector.GetHeldCount(), 0u);
    for (int i = 0; i < 2000; ++i)
    {
        ASSERT_TRUE(corrector.Ready());
        const VRtParameterPtr f = corrector.Front();
        EXPECT_EQ(f->absCoord, 497 + 0.25 * i);
        EXPECT_EQ(f->frameNumber, static_cast<uint32_t>(7 * i + 1));
        EXPECT_EQ(f->gpsLat.value, 0.5 * i);
        EXPECT_EQ(f->gpsLat.corrupt, i % 3 == 0);
        // The same object comes back, so whoever kept it now sees the corrected coordinate in it
        // too.
        if (i == 10)
            EXPECT_EQ(f, kept[0]);
        corrector.Pop();
    }
    EXPECT_EQ(Drain(corrector), (std::vector<double>{1000}));
}

// A frame that another element still holds in a window is packed once it is
// let go, and the frames behind it wait for it: packing never looks at a
// frame twice.
TEST_F(Corrector, AFrameStillInAWindowIsPackedOnceLetGo)
{
    VCoordCorrector corrector;
    VRtParameterPtr window;
    for (int i = 0; i < 300; ++i)
    {
        VRtParameterPtr f = Frame(500 + 0.25 * i);
        f->frameNumber = static_cast<uint32_t>(i + 1);
        if (i == 100)
            window = f;
        corrector.Put(f);
    }
    // Of 300 frames 236 are old enough to pack, but packing goes in order and stops at the frame
    // with index 100, leaving the 100 before it packed.
    EXPECT_EQ(corrector.GetPackedCount(), 100u);
    window.reset();
    // Packing happens inside Put, so letting the frame go shows only with the next one. That Put
    // catches up on the whole backlog, up to the newest 64 of 301.
    corrector.Put(Frame(575));
    EXPECT_EQ(corrector.GetPackedCount(), 301u - 64u);

    corrector.Flush();
    std::vector<uint32_t> numbers;
    while (!corrector.Empty())
    {
        numbers.push_back(corrector.Front()->frameNumber);
        corrector.Pop();
    }
    ASSERT_EQ(numbers.size(), 301u);
    // Stops at 300 because the last frame was given no number of its own.
    for (uint32_t i = 0; i < 300; ++i)
        EXPECT_EQ(numbers[i], i + 1);
}

// Frames unpacked at their release take the storage of frames that packing
// freed: each still comes back with its own fields only, and never as an
// object that the receiver of an earlier frame holds.
TEST_F(Corrector, ReleasedFramesReuseStorageButNeverAFrameStillHeld)
{
    constexpr int COUNT = 3000;
    // Spreads the speeds over 50 categories. Only every third frame gets one, so a speed left
    // behind in reused storage would show up in a frame that should have none.
    auto speedOf = [](int i) { return static_cast<VTrainCategory>(100 + i % 50); };
    VCoordCorrector corrector;
    for (int i = 0; i < COUNT; ++i)
    {
        VRtParameterPtr f = rtkit::Bare(0.25 * i);
        f->frameNumber = static_cast<uint32_t>(i + 1);
        f->gpsLat.Set(0.5 * i, i % 2 == 0);
        if (i % 3 == 0)
            f->tempSpeeds.SetSpeed(speedOf(i), i % 200);
        corrector.Put(f);
    }
    ASSERT_GT(corrector.GetPackedCount(), 0u);
    corrector.Flush();
    // Keeps every released frame alive during the drain, so that storage handed out twice would
    // appear as a repeated address in the set below.
    std::vector<VRtParameterPtr> received;
    while (!corrector.Empty())
    {
        received.push_back(corrector.Front());
        corrector.Pop();
    }
    ASSERT_EQ(received.size(), size_t(COUNT));
    std::set<const VRtParameter*> objects;
    for (int i = 0; i < COUNT; ++i)
    {
        const VRtParameter& f = *received[static_cast<size_t>(i)];
        objects.insert(&f);
        EXPECT_EQ(f.frameNumber, static_cast<uint32_t>(i + 1));
        EXPECT_EQ(f.absCoord, 0.25 * i);
        EXPECT_EQ(f.gpsLat.value, 0.5 * i);
        EXPECT_EQ(f.gpsLat.corrupt, i % 2 == 0);
        // Stays empty for two frames out of three, and the received frame must then equal an empty
        // set of speeds.
        VSpeeds want;
        if (i % 3 == 0)
            want.SetSpeed(speedOf(i), i % 200);
        EXPECT_EQ(f.tempSpeeds, want) << i;
        EXPECT_EQ(f.tempSpeeds.GetSpeed(speedOf(i)).value, want.GetSpeed(speedOf(i)).value) << i;
    }
    EXPECT_EQ(objects.size(), size_t(COUNT));
}

TEST_F(Corrector, BindsTheMarksOfAFrameInKindOrder)
{
    {
        VCoordCorrector corrector;
        // The km post comes first and gives the line; the tag is then
        // searched at the corrected coordinate, its point keeps the raw one.
        corrector.Put(Frame(1003, {{5, 0x2a}, {1, 1}}));
        // The model is shared, so it is read under its mutex. The lock is declared after the
        // corrector and is therefore released before the corrector's destructor clears the model.
        std::lock_guard lock(VCoordCorrection::Mutex());
        const VCoordCorrection& model = VCoordCorrection::Instance();
        ASSERT_EQ(model.GetPoints().size(), 2u);
        EXPECT_EQ(model.GetPoints()[0].x, 1003);
        EXPECT_EQ(model.GetPoints()[0].y, 3);
        EXPECT_EQ(model.GetPoints()[1].x, 1003);
        // The point's y is the raw coordinate less the marker's: 1003 - 990 = 13. The tag adds a
        // point but no line, so the correction stays at the km post's 3.
        EXPECT_EQ(model.GetPoints()[1].y, 13);
        EXPECT_DOUBLE_EQ(model.GetCorrection(0), 3);
        Drain(corrector);
    }
    std::lock_guard lock(VCoordCorrection::Mutex());
    EXPECT_FALSE(VCoordCorrection::Instance().HasBindings()) << "cleared with the corrector";
}

TEST_F(Corrector, FlushReleasesWhatNoLineCorrected)
{
    VLogCapture log;
    {
        VCoordCorrector corrector;
        corrector.Put(Frame(100, {{1, 77}})); // no known km 77
        corrector.Put(Frame(200));
        EXPECT_TRUE(corrector.Empty());
        corrector.Flush();
        EXPECT_EQ(Drain(corrector), (std::vector<double>{100, 200}));
        // Flush lets go only of what is held at that moment. This later frame is held again, and
        // the destructor reports it.
        corrector.Put(Frame(300));
    }
    EXPECT_EQ(CountOf(log.At(1), L"VCoordCorrector: Необработанные данные..."), 1u)
        << "a frame still held at the end";
}

TEST(Verificator, ReportsOrderFaultsAndNeverHoldsAFrame)
{
    rtkit::Detect();
    rtkit::Situation();
    struct Case
    {
        std::vector<double> coords;
        // Neighbouring steps must have the same sign, so a steadily falling ride is in order. A
        // turn is a fault (+2 then -1 at 12), and so is a repeated coordinate (0 then +1 at 10);
        // the message names the middle frame of the three.
        std::vector<std::wstring> faults;
    } cases[] = {
        {{10, 12, 11}, {L"Нарушен порядок кадров в точке с координатой 12.000000 м"}},
        {{10, 10, 11}, {L"Нарушен порядок кадров в точке с координатой 10.000000 м"}},
        {{30, 20, 10, 5}, {}},
        {{1, 2, 3, 4}, {}},
    };
    for (const Case& c : cases)
    {
        VLogCapture log;
        VCorrectionVerificator verificator(7);
        for (size_t i = 0; i < c.coords.size(); ++i)
        {
            verificator.Put(rtkit::Frame(c.coords[i]));
            // Checked after each Put: even a frame that breaks the order is passed on at once,
            // with its coordinate unchanged.
            EXPECT_TRUE(verificator.Ready());
        }
        size_t n = 0;
        while (!verificator.Empty())
        {
            EXPECT_EQ(verificator.Front()->absCoord, c.coords[n++]);
            verificator.Pop();
        }
        EXPECT_EQ(n, c.coords.size());
        std::vector<std::wstring> faults;
        for (const std::wstring& line : log.At(1))
            if (line.rfind(L"Нарушен порядок", 0) == 0)
                faults.push_back(line);
        EXPECT_EQ(faults, c.faults) << c.coords[1];
    }
}

TEST(Verificator, StepsAndASeededNoise)
{
    rtkit::Detect();
    rtkit::Situation();
    // The steps are +2, -1, +4 and +5. They are signed, so the smallest is -1, and the mean is 10
    // / 4 = 2.5. The sine gives the curvature a spread, without which there is no correlation to
    // compare.
    auto feed = [](VCorrectionVerificator& v)
    {
        for (double x : {1000.0, 1002.0, 1001.0, 1005.0, 1010.0})
        {
            VRtParameterPtr f = rtkit::Frame(x);
            f->midCurv.value = static_cast<float>(std::sin(x));
            v.Put(f);
            v.Pop();
        }
    };
    VCorrectionVerificator a(11), b(11), c(12);
    feed(a);
    feed(b);
    feed(c);
    EXPECT_EQ(a.GetLargestStep(), 5);
    EXPECT_EQ(a.GetSmallestStep(), -1);
    EXPECT_EQ(a.GetStepCount(), 4u);
    EXPECT_EQ(a.GetMeanStep(), 2.5);
    EXPECT_EQ(a.GetCorrelation(), b.GetCorrelation()) << "the same seed, the same noise";
    EXPECT_NE(a.GetCorrelation(), c.GetCorrelation());
}

// Before, a verificator that saw no frame logged "Корреляция: -nan" and the
// lowest and highest doubles as its steps.
TEST(Verificator, LogsOnlyTheValuesItsFramesDefine)
{
    rtkit::Detect();
    rtkit::Situation();
    struct Case
    {
        std::vector<double> coords;
        bool curved;
        // One frame has no step and no correlation, even with a curvature, so only the heading is
        // logged. Three frames give the steps 2 and 3.
        std::vector<std::wstring> lines;
    } cases[] = {
        {{}, false, {L"Оценка качества привязки координат."}},
        {{1000}, true, {L"Оценка качества привязки координат."}},
        // A flat curvature has no spread to correlate.
        {{1000, 1002, 1005},
         false,
         {L"Оценка качества привязки координат.", L"Максимальный шаг координаты: 3.000000",
          L"Минимальный шаг координаты: 2.000000", L"Средний шаг координаты: 2.500000"}},
    };
    for (const Case& c : cases)
    {
        // The summary is written when the verificator is destroyed, so the capture encloses its
        // block; it takes every level because the lines are debug ones.
        VLogCapture log(VLogCapture::EveryLevel{});
        {
            VCorrectionVerificator verificator(5);
            for (double x : c.coords)
            {
                VRtParameterPtr f = rtkit::Frame(x);
                f->midCurv.value = c.curved ? static_cast<float>(std::sin(x)) : 0.0f;
                verificator.Put(f);
                verificator.Pop();
            }
        }
        EXPECT_EQ(log.At(4), c.lines) << c.coords.size();
    }
    VLogCapture log(VLogCapture::EveryLevel{});
    {
        VCorrectionVerificator verificator(5);
        for (double x : {1000.0, 1002.0, 1005.0})
        {
            VRtParameterPtr f = rtkit::Frame(x);
            f->midCurv.value = static_cast<float>(std::sin(x));
            verificator.Put(f);
            verificator.Pop();
        }
    }
    const std::vector<std::wstring> lines = log.At(4);
    // The heading, the correlation and the three step lines. The size is asserted first because
    // lines[1] is read next.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].rfind(L"Корреляция: ", 0), 0u);
    EXPECT_EQ(lines[1].find(L"nan"), std::wstring::npos) << ToUtf8(lines[1]);
}

// Before, a ride without a correction line held every frame until the
// section ended.
TEST_F(Corrector, WithoutALineTheOldestFramesLeaveUncorrectedPastTheLimit)
{
    VLogCapture log;
    VCoordCorrector corrector;
    std::vector<double> out;
    for (int i = 0; i < 60000; ++i)
    {
        // These frames carry no marks, so no line can ever come.
        corrector.Put(rtkit::Bare(0.25 * i));
        while (corrector.Ready())
        {
            out.push_back(corrector.Front()->absCoord);
            corrector.Pop();
        }
    }
    // From the 40001st frame on, each Put pushes out the oldest one, so 60000 - 40000 = 20000
    // frames have left with their raw coordinates.
    EXPECT_EQ(corrector.GetHeldCount(), 40000u);
    EXPECT_EQ(corrector.GetPackedCount(), 40000u - 64u);
    ASSERT_EQ(out.size(), 20000u);
    for (size_t k = 0; k < out.size(); k += 997)
        EXPECT_EQ(out[k], 0.25 * k);
    // The warning comes once for the ride, not with each of the 20000 frames let go.
    EXPECT_EQ(CountOf(log.At(2), L"Нет привязки координат на протяжении 40000 кадров"), 1u);
    corrector.Flush();
    EXPECT_EQ(Drain(corrector).size(), 40000u);
}
