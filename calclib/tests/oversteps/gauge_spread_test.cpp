// The spread of the gauge channels (DIFF_WIDTH, NSHAB_SDMI), the sensor
// combination ZSHP_SDMI and the weakened-fastening oversteps with the check
// of the equipment, over rides written to a measurement file.
#include "calclib/oversteps/gauge_spread.h"

#include "calclib/oversteps/gauge_oversteps.h"
#include "calclib/tests/oversteps/computed_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace
{
// At one frame a metre, 30 frames leave 5..24 with a whole window of 5 m to each side and five
// frames at either end without one.
constexpr uint64_t SPREAD_FRAMES = 30;

compfix::Ride SpreadRide(bool withBack = true)
{
    // The constant channels make the results easy to work out: the range is 1524 - 1520 = 4, and
    // around the mean of 1522 the deviation is sqrt((4 + 4 + 0) / 3), the sqrt(8 / 3) expected
    // below.
    std::map<int32_t, std::vector<float>> channels = {
        {31, compfix::Values(SPREAD_FRAMES, 1520)}, {32, compfix::Values(SPREAD_FRAMES, 1524)}};
    if (withBack)
        channels[33] = compfix::Values(SPREAD_FRAMES, 1522);
    return compfix::Ride(SPREAD_FRAMES, channels);
}

// A loaded DIFF_WIDTH of the given values (fault bits on the frames listed)
// and curve marks: frames 5..25 a curve of radius 500 m, 35..55 of 1000 m.
void SpreadDiffWidthAndCurves(VDataSet& ds, const std::vector<float>& values,
                              const std::vector<uint64_t>& faults = {})
{
    // A fatal assertion needs a void function and leaves only this helper, not the calling test.
    // The data set must already be open on a ride, because this load reads from it.
    ASSERT_TRUE(ds.Load(4));
    VParameter& diff = ds.GetParameter(130);
    diff.Create(values.size(), 0, 0.0f);
    diff.GetValues() = values;
    for (uint64_t i : faults)
        diff.GetCorrupt()->Set(i);
    VCurveList& curves = ds.GetCurveList(22);
    // Each pair is a curve's first frame and its curvature; 100 stands for 500 m and 50 for 1000
    // m. The four plan marks fall at 5, 7, 23, 25 and at 35, 37, 53, 55, which leaves frames 0..4,
    // 26..34 and 56 onwards straight.
    for (auto [first, curvature] : {std::pair<uint64_t, double>{5, 100}, {35, 50}})
    {
        VCurve curve(false);
        for (uint64_t f : {first, first + 2, first + 18, first + 20})
            curve.AddPlanMark(f, curvature);
        curves.AddItem(curve);
    }
    curves.SetLoaded(true);
}
} // namespace

TEST(GaugeSpread, ChannelMeansGiveTheRangeAndTheDeviation)
{
    compfix::Ride ride = SpreadRide();
    VDataSet ds;
    compfix::Open(ds, ride);
    compfix::CalcOption(L"DIFF_WIDTH_USE_PPR", L"Нет");
    ASSERT_TRUE(ds.Load(130)) << ds.message;
    ASSERT_TRUE(ds.Load(131)) << ds.message;
    const VParameter& diff = ds.GetParameter(130);
    const VParameter& nshab = ds.GetParameter(131);
    ASSERT_EQ(diff.GetCount(), SPREAD_FRAMES);
    for (uint64_t i = 0; i < SPREAD_FRAMES; ++i)
    {
        // Unlike the deviation below, the range has a value on every frame, those at the ends of
        // the ride included.
        EXPECT_FLOAT_EQ(diff.GetValues()[i], 4.0f) << i;
        EXPECT_FALSE(diff.IsCorrupt(i)) << i;
        // The windows of the spread are not clamped: the frames within 5 m
        // of either end of the ride have none.
        const bool inside = i >= 5 && i <= 24;
        EXPECT_EQ(nshab.IsCorrupt(i), !inside) << i;
        EXPECT_FLOAT_EQ(nshab.GetValues()[i], inside ? std::sqrt(8.0f / 3) : 0.0f) << i;
    }
}

TEST(GaugeSpread, FewerThanTwoUsableChannelsMarkTheFrame)
{
    compfix::Ride ride(SPREAD_FRAMES, {{31, compfix::Values(SPREAD_FRAMES, 1520)}});
    VDataSet ds;
    compfix::Open(ds, ride);
    // Having only one channel is not a load error: the parameter loads, and each frame holds 0
    // with its fault bit set.
    ASSERT_TRUE(ds.Load(130)) << ds.message;
    const VParameter& diff = ds.GetParameter(130);
    for (uint64_t i = 0; i < SPREAD_FRAMES; ++i)
    {
        EXPECT_EQ(diff.GetValues()[i], 0.0f);
        EXPECT_TRUE(diff.IsCorrupt(i)) << i;
    }
}

TEST(GaugeSpread, AFaultyFrameDropsItsChannelFromEveryWindowHoldingIt)
{
    compfix::Ride ride = SpreadRide();
    VDataSet ds;
    compfix::Open(ds, ride);
    compfix::CalcOption(L"DIFF_WIDTH_USE_PPR", L"Нет");
    ASSERT_TRUE(ds.Load(32));
    // The bit has to be set between loading the channel and loading 130, which reads it while
    // computing.
    ds.GetParameter(32).GetCorrupt()->Set(15);
    // Makes sure the channels do not share one bit vector. A fault in both would leave a single
    // usable channel around frame 15 and mark those frames instead of narrowing their range.
    ASSERT_FALSE(ds.GetParameter(31).IsCorrupt(15));
    ASSERT_TRUE(ds.Load(130)) << ds.message;
    const VParameter& diff = ds.GetParameter(130);
    // Windows reach 5 frames each way, so frames 10..20 see the fault at 15. They lose the 1524
    // channel and keep 1522 - 1520 = 2.
    for (uint64_t i = 0; i < SPREAD_FRAMES; ++i)
        EXPECT_FLOAT_EQ(diff.GetValues()[i], i >= 10 && i <= 20 ? 2.0f : 4.0f) << i;
}

TEST(GaugeSpread, SensorCombinationNeedsAllEightSources)
{
    const std::vector<int32_t> sources = {234, 235, 232, 233, 38, 39, 34, 35};
    std::map<int32_t, std::vector<float>> all;
    for (int32_t code : sources)
        all[code] = compfix::Values(SPREAD_FRAMES, 0);
    // RKV_LEFT rises by 1 per frame; the others are 0.
    all[232] = dsfix::RideFile::Ramp(SPREAD_FRAMES, 1.0f);

    std::map<int32_t, std::vector<float>> seven = all;
    seven.erase(39);
    compfix::Ride without(SPREAD_FRAMES, seven);
    VDataSet missing;
    compfix::Open(missing, without);
    EXPECT_FALSE(missing.Load(132));
    // The message names the parameter being computed, not the absent source 39.
    EXPECT_EQ(missing.message, L"Не загружен параметр: Параметр Zshp для СДМИ");

    compfix::Ride ride(SPREAD_FRAMES, all);
    VDataSet ds;
    compfix::Open(ds, ride);
    ASSERT_TRUE(ds.Load(38) && ds.Load(35));
    // The fault at 10 marks frames 5..15, and the one at 27 marks 22 to the end of the ride.
    // Marked frames still get computed values: the sum and the differences below rely on them.
    ds.GetParameter(38).GetCorrupt()->Set(10);
    ds.GetParameter(35).GetCorrupt()->Set(27);
    ASSERT_TRUE(ds.Load(132)) << ds.message;
    const VParameter& z = ds.GetParameter(132);
    ASSERT_EQ(z.GetCount(), SPREAD_FRAMES);
    double sum = 0;
    for (uint64_t i = 0; i < SPREAD_FRAMES; ++i)
    {
        sum += z.GetValues()[i];
        EXPECT_EQ(z.IsCorrupt(i), (i >= 5 && i <= 15) || i >= 22) << i;
    }
    EXPECT_NEAR(sum / SPREAD_FRAMES, 0.0, 1e-4) << "centred";
    // Half the window mean of RKV_LEFT: window means 1 m apart differ by 1.
    EXPECT_NEAR(z.GetValues()[15] - z.GetValues()[10], 2.5, 1e-4);
    // The clamped first window holds frames 0..5.
    EXPECT_NEAR(z.GetValues()[5] - z.GetValues()[0], 0.5 * (6.0 - 3.5), 1e-4);
}

namespace
{
// The window [a, b] of frame i counted out frame by frame.
std::pair<uint64_t, uint64_t> SpreadRefWindow(const std::vector<double>& x, uint64_t i)
{
    // Both scans stop at the first frame out of reach, so the coordinates must not decrease.
    // Frames exactly 5 m away belong to the window, and frames sharing a coordinate get the same
    // window.
    uint64_t a = 0;
    while (x[a] < x[i] - 5.0)
        ++a;
    uint64_t b = i;
    while (b + 1 < x.size() && x[b + 1] <= x[i] + 5.0)
        ++b;
    return {a, b};
}

// A fault bit within [a, b] as far as the channel's values and bits reach.
bool SpreadRefFaulty(const VParameter& p, uint64_t a, uint64_t b)
{
    // Frames past the end of the values or of the bit vector count as faultless; if the window
    // starts beyond that end, the loop does not run and the answer is false.
    const uint64_t end = std::min({b + 1, p.GetCount(), p.GetCorrupt()->GetSize()});
    for (uint64_t j = a; j < end; ++j)
        if (p.IsCorrupt(j))
            return true;
    return false;
}
} // namespace

// A ride in memory that takes every branch of the window walk: uneven steps,
// repeated coordinates, a gap longer than the window, a channel shorter than
// the ride, one with zeros at its start, fault bits and a short bit vector.
// Every frame is checked against its window counted out and the channel means
// of VParameter::GetMean.
TEST(GaugeSpread, WindowsAgreeWithFrameByFrameCounts)
{
    dsfix::ProgramOptions();
    compfix::CalcOption(L"DIFF_WIDTH_USE_PPR", L"Да");
    const uint64_t n = 400;
    VDataSet ds;
    ds.absCoord.Create(n, 0, 0.0);
    double position = 100;
    for (uint64_t i = 0; i < n; ++i)
    {
        // Step 0 at every 17th frame repeats a coordinate, the other steps run from 0.2 to 0.6 m,
        // and the 14 m jump at frame 200 exceeds the 10 m window, so no window holds frames from
        // both sides of it.
        position += i == 200 ? 14.0 : i % 17 == 0 ? 0.0 : 0.2 + 0.1 * static_cast<double>(i % 5);
        ds.absCoord.GetItem(i) = position;
    }
    ds.absCoord.SetLoaded(true);
    const std::vector<int32_t> types = {31, 32, 33, 65, 232, 233, 234, 235, 38, 39, 34, 35};
    for (size_t k = 0; k < types.size(); ++k)
    {
        VParameter& p = ds.GetParameter(types[k]);
        // Types 32 and 39 stop at 363 values, one a gauge channel and the other a source of fault
        // bits, so both uses of a short channel are met.
        const uint64_t count = types[k] == 32 || types[k] == 39 ? n - 37 : n;
        p.Create(count, 0, 0.0f);
        for (uint64_t i = 0; i < count; ++i)
            p.GetValues()[i] = (types[k] == 65 && i < 20) ? 0.0f
                                                           : 1520.0f + static_cast<float>((i * (k + 3)) % 11);
        // Start and step depend on k to scatter the faults: the first channel has them at 3, 100,
        // 197, 294 and 391, the second at 10, 120, 230 and 340. Different windows thus lose
        // different channels.
        for (uint64_t i = 7 * k + 3; i < count; i += 97 + 13 * k)
            p.GetCorrupt()->Set(i);
    }
    auto shortBits = std::make_shared<VParameterCorrupt>();
    // Takes the place of the bits set for type 33 in the loop. It covers 340 of the 400 frames and
    // its last bit, 339, is set, so reading must stop right after a fault.
    shortBits->Reset(n - 60);
    shortBits->Set(n - 61);
    ds.GetParameter(33).SetCorrupt(shortBits);

    // There is no measurement file here, and ds.Load fails for these types without one, so the
    // parameters are loaded through their own method from the channels filled above.
    ASSERT_TRUE(ds.diffWidth.Load(ds));
    ASSERT_TRUE(ds.nshabSdmi.Load(ds));
    ASSERT_TRUE(ds.zshpSdmi.Load(ds));
    const std::vector<double>& x = ds.absCoord.GetValues();
    std::vector<double> zshp(n);
    std::vector<bool> zshpFaulty(n);
    for (uint64_t i = 0; i < n; ++i)
    {
        const auto [a, b] = SpreadRefWindow(x, i);
        std::vector<double> means;
        for (int32_t type : {31, 32, 33, 65})
        {
            VParameter& p = ds.GetParameter(type);
            // A channel counts only if its values cover the whole window: type 32 drops out as
            // soon as b reaches 363, even where most of the window has values.
            if (b < p.GetCount() && !SpreadRefFaulty(p, a, b))
                means.push_back(p.GetMean(a, b));
        }
        const bool few = means.size() < 2;
        // With no usable channel both iterators are the end iterator; they are dereferenced only
        // when there are at least two means.
        const auto [low, high] = std::minmax_element(means.begin(), means.end());
        EXPECT_EQ(ds.diffWidth.IsCorrupt(i), few) << i;
        EXPECT_NEAR(ds.diffWidth.GetValues()[i], few ? 0.0 : *high - *low, 1e-3) << i;

        // The deviation needs the full 5 m on both sides within the ride, whereas the range above
        // accepts a window cut short at the ends.
        const bool inside = x[i] - 5.0 >= x.front() && x[i] + 5.0 <= x.back();
        double deviation = 0;
        if (!few)
        {
            double mean = 0, squares = 0;
            for (double m : means)
                mean += m / static_cast<double>(means.size());
            for (double m : means)
                squares += (m - mean) * (m - mean) / static_cast<double>(means.size());
            deviation = std::sqrt(squares);
        }
        EXPECT_EQ(ds.nshabSdmi.IsCorrupt(i), !inside || few) << i;
        EXPECT_NEAR(ds.nshabSdmi.GetValues()[i], inside ? deviation : 0.0, 1e-3) << i;

        // The whole-ride means add the same amount to every frame, so subtracting `centre` below
        // removes them and only the window means shape the result.
        zshp[i] = 0.5 * ((ds.GetParameter(232).GetMean(a, b) - ds.GetParameter(232).GetMean()) +
                         (ds.GetParameter(233).GetMean(a, b) - ds.GetParameter(233).GetMean()) -
                         (ds.GetParameter(234).GetMean(a, b) + ds.GetParameter(234).GetMean()) -
                         (ds.GetParameter(235).GetMean(a, b) + ds.GetParameter(235).GetMean()));
        // Fault bits are taken from these four types only; faults set on 232..235, which supply
        // the values, do not mark a frame.
        for (int32_t type : {38, 39, 34, 35})
            zshpFaulty[i] = zshpFaulty[i] || SpreadRefFaulty(ds.GetParameter(type), a, b);
    }
    // Centred on the mean of its values (none of them 0 here).
    double centre = 0;
    for (double z : zshp)
        centre += z / static_cast<double>(n);
    for (uint64_t i = 0; i < n; ++i)
    {
        EXPECT_EQ(ds.zshpSdmi.IsCorrupt(i), zshpFaulty[i]) << i;
        EXPECT_NEAR(ds.zshpSdmi.GetValues()[i], zshp[i] - centre, 1e-3) << i;
    }
}

TEST(WeakenedFastenings, TheLimitOptionChoosesRunsRadiusAndLength)
{
    // Straight frames 2.1; runs of 4 mm at 10..16 and 6 mm at 18..24 in the
    // 500 m curve, 7 mm at 40..47 and a single 9 mm frame at 52 in the
    // 1000 m curve.
    std::vector<float> values = compfix::Values(60, 2.1f);
    for (uint64_t i = 10; i <= 16; ++i)
        values[i] = 4;
    for (uint64_t i = 18; i <= 24; ++i)
        values[i] = 6;
    for (uint64_t i = 40; i <= 47; ++i)
        values[i] = 7;
    // A single frame above the limit has no length, so it gives no record even with the limit of
    // 3.
    values[52] = 9;
    compfix::Ride ride(60, {});
    struct Case
    {
        const wchar_t* limit;
        // The ride starts at 100 m, so frame 10 stands at 110. The first two limits pass over both
        // the 4 mm run and the 7 mm run in the wider curve; a plain 3 accepts every run that is
        // long enough, whatever the radius.
        std::vector<double> starts;
    } cases[] = {{L"ЦДИ-436/р", {118}}, {L"-", {118}}, {L"3", {110, 118, 140}}};
    for (const Case& c : cases)
    {
        // A fresh data set for each limit, because an already loaded list is not computed again
        // when the option changes.
        VDataSet ds;
        compfix::Open(ds, ride);
        compfix::CalcOption(L"MAX_DIFF_WIDTH", c.limit);
        SpreadDiffWidthAndCurves(ds, values);
        ASSERT_TRUE(ds.Load(129)) << ds.message;
        std::vector<double> starts;
        for (const auto& r : ds.diffWidthOversteps.GetRecords())
        {
            EXPECT_NE(dynamic_cast<const VDiffWidthOverstep*>(r.get()), nullptr);
            starts.push_back(r->start);
        }
        EXPECT_EQ(starts, c.starts) << c.limit;
    }
}

TEST(WeakenedFastenings, TheStraightTrackMeanChecksTheEquipment)
{
    compfix::Ride ride(60, {});
    const std::wstring warning = L"Средние отжатия на прямых участках больше порога. Требуется "
                                 L"проверка аппаратуры. [2.1 мм]";
    {
        // Faulty straight frames hold 0 and stay out of the mean.
        VDataSet ds;
        compfix::Open(ds, ride);
        // Had the four zeros counted, the mean over the 18 straight frames would be 14 * 2.1 / 18,
        // about 1.6, and the message would not read 2.1.
        SpreadDiffWidthAndCurves(ds, compfix::Values(60, 2.1f, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}),
                                 {0, 1, 2, 3});
        VLogCapture log(VLogCapture::EveryLevel{});
        ASSERT_TRUE(ds.Load(129)) << ds.message;
        EXPECT_FALSE(ds.diffWidthOversteps.IsWithinNorm());
        EXPECT_EQ(ds.diffWidthOversteps.GetMessage(), warning);
        EXPECT_EQ(log.At(2), std::vector<std::wstring>{warning});

        // A second load computes nothing.
        VLogCapture again(VLogCapture::EveryLevel{});
        ASSERT_TRUE(ds.Load(129));
        EXPECT_TRUE(again.Lines().empty());
        EXPECT_TRUE(ds.IsLoaded(129));
    }
    {
        VDataSet ds;
        compfix::Open(ds, ride);
        SpreadDiffWidthAndCurves(ds, compfix::Values(60, 1.0f));
        VLogCapture log(VLogCapture::EveryLevel{});
        ASSERT_TRUE(ds.Load(129)) << ds.message;
        EXPECT_TRUE(ds.diffWidthOversteps.IsWithinNorm());
        EXPECT_EQ(ds.diffWidthOversteps.GetMessage(), L"");
        EXPECT_TRUE(ds.diffWidthOversteps.GetRecords().empty()) << "no run: loaded and empty";
        EXPECT_TRUE(
            compfix::HasLine(log, 4, L"Средние отжатия на прямых участках [1.0 мм]"));
        // The mean is logged at level 4 when it is within the norm; level 2 is where the warning
        // of the previous case appeared.
        EXPECT_TRUE(log.At(2).empty());
    }
    {
        // No straight frame at all: the mean is unknown, not within the norm.
        VDataSet ds;
        compfix::Open(ds, ride);
        SpreadDiffWidthAndCurves(ds, compfix::Values(60, 1.0f));
        VCurve whole(false);
        for (uint64_t f : {0, 1, 58, 59})
            whole.AddPlanMark(f, 100);
        // Replaces both curves of the helper with one that covers frames 0..59.
        ds.GetCurveList(22).GetItems() = {whole};
        VLogCapture log(VLogCapture::EveryLevel{});
        ASSERT_TRUE(ds.Load(129)) << ds.message;
        const std::wstring unknown =
            L"Средние отжатия на прямых участках не определены: нет кадров на прямых";
        EXPECT_FALSE(ds.diffWidthOversteps.IsWithinNorm());
        EXPECT_EQ(ds.diffWidthOversteps.GetMessage(), unknown);
        EXPECT_EQ(log.At(2), std::vector<std::wstring>{unknown});
    }
}

TEST(WeakenedFastenings, ARunReachingTheLastFrameIsJudged)
{
    std::vector<float> values = compfix::Values(60, 1.0f);
    for (uint64_t i = 44; i < 60; ++i)
        values[i] = 8;
    compfix::Ride ride(60, {});
    VDataSet ds;
    compfix::Open(ds, ride);
    compfix::CalcOption(L"MAX_DIFF_WIDTH", L"3");
    SpreadDiffWidthAndCurves(ds, values);
    // The 1000 m curve reaches the end of the ride.
    VCurve tail(false);
    for (uint64_t f : {35, 37, 57, 59})
        tail.AddPlanMark(f, 50);
    // The helper's second curve ends at frame 55, which would leave 56..59 straight; the longer
    // one keeps the whole run 44..59 inside a curve. No lower frame follows to close the run, so
    // the end of the ride has to.
    ds.GetCurveList(22).GetItems()[1] = tail;
    ASSERT_TRUE(ds.Load(129)) << ds.message;
    ASSERT_EQ(ds.diffWidthOversteps.GetRecords().size(), 1u);
    EXPECT_EQ(ds.diffWidthOversteps.GetRecords()[0]->start, 144);
    EXPECT_EQ(ds.diffWidthOversteps.GetRecords()[0]->end, 159);
}

TEST(ComputedLists, FrameAnswersWithoutFileAndKeepsTheSourceError)
{
    dsfix::ProgramOptions();
    VDataSet empty;
    for (int32_t type : {129, 130, 131, 132, 141, 143, 149, 255})
    {
        EXPECT_FALSE(empty.Load(type)) << type;
        EXPECT_EQ(empty.message, L"Не загружен файл.") << type;
    }
    compfix::Ride ride(20, {});
    VDataSet ds;
    compfix::Open(ds, ride);
    // This ride has no channels, so loading 68 fails and leaves its own message. Loading 141 must
    // then fail with that same text rather than a general one, and its list must not pass for
    // loaded.
    ASSERT_FALSE(ds.Load(68));
    const std::wstring sourceError = ds.message;
    EXPECT_FALSE(ds.Load(141));
    EXPECT_EQ(ds.message, sourceError);
    EXPECT_FALSE(ds.cantingLeftOversteps.IsLoaded());
}
