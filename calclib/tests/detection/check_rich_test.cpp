// The alignment checker's acceptance of a new alignment overstep, on the
// synthetic way with plan zero lines fitted over three switches.
#include "calclib/detection/check_rich.h"

#include "calclib/live/parameter.h"
#include "calclib/tests/live/test_kit.h"

#include <gtest/gtest.h>

#include <deque>

namespace
{
// Frames a metre apart from `first` on whose alignment follows a trapezoid
// of the given plan curvature (0 to 100 m in, flat to 200 m, back to 0 at
// 300 m), marked as a right-hand curve.
std::deque<VRtParameterPtr> CheckRichCurveFrames(double first, double curvature)
{
    std::deque<VRtParameterPtr> frames;
    for (int i = 0; i < 300; ++i)
    {
        const double y = i < 100 ? curvature * i / 100
                                 : (i < 200 ? curvature : curvature * (300 - i) / 100);
        VRtParameterPtr f = rtkit::Frame(first + i);
        rtkit::Valid(f->curv, static_cast<float>(y));
        rtkit::Valid(f->midCurv, static_cast<float>(y));
        rtkit::Valid(f->richLeft, static_cast<float>(y / 1.4017381553125878));
        rtkit::Valid(f->richRight, static_cast<float>(y / 1.4017381553125878));
        f->curveSide = 1;
        f->dpp = 5000 + i;
        frames.push_back(f);
    }
    return frames;
}

// The current situation with plan zero-line curves of about 1250 m over
// the "1/11" switch at 300 and the "1/22" switch at 1700, and of about
// 830 m over the switch at 2300.
void CheckRichSituation(const rtkit::Settings& settings)
{
    rtkit::Detect(settings);
    rtkit::Calc();
    VSituation& s = rtkit::Situation();
    s.BuildPlanZeroLine(CheckRichCurveFrames(150, 40), 1, false);
    s.BuildPlanZeroLine(CheckRichCurveFrames(1550, 40), 1, false);
    s.BuildPlanZeroLine(CheckRichCurveFrames(2150, 60), 1, false);
}
} // namespace

TEST(CheckRich, AcceptanceDecisionTable)
{
    // Fitted: about 1239 m over 300 ("1/11": found with side 1, side
    // correction with side -1) and over 1700 ("1/22", both sides), 833 m
    // over 2300; the alignment rail there is -1, elsewhere 1.
    struct Case
    {
        const char* name;
        rtkit::Settings settings;
        double x;
        int32_t side;
        bool restricted;
        bool accepted;
    };
    const std::pair<std::wstring, std::wstring> cp617{L"INSTRUCTION", L"ЦП-617"};
    const std::pair<std::wstring, std::wstring> both{L"ENABLE_RST_BOTH_SIDES_DETECTION", L"Да"};
    const std::pair<std::wstring, std::wstring> sideway{L"ENABLE_RST_SIDEWAY_DETECTION", L"Да"};
    const Case cases[] = {
        {"alignment rail", {}, 2500, 1, false, true},
        {"other rail on a zero-line curve", {}, 2300, 1, true, false},
        {"other rail, restricted", {}, 2500, -1, true, true},
        {"other rail, not restricted", {}, 2500, -1, false, false},
        {"ЦП-617: the base rule alone", {cp617}, 1700, -1, false, true},
        {"switch of the side, limit 1500", {}, 1700, -1, false, false},
        {"switch of the side, limit 1500, both sides", {both}, 1700, -1, false, false},
        {"switch of the side, limit 0, both sides", {both, sideway}, 1700, -1, false, true},
        {"switch of the side, limit 0", {sideway}, 1700, -1, false, false},
        {"switch of the side, limit 1000, both sides", {both}, 300, 1, false, true},
        {"switch of the side, limit 1000", {}, 300, 1, true, false},
        {"side-corrected switch, limit 1000", {}, 300, -1, false, true},
    };
    for (const Case& c : cases)
    {
        CheckRichSituation(c.settings);
        VBasicOverstep o(13, c.x);
        o.start = c.x - 2;
        o.end = c.x + 2;
        o.spdPrk = VSpeeds(120, 80);
        o.spdRestriction = o.spdPrk;
        if (c.restricted)
            o.spdRestriction.SetSpeed(0, 60);
        EXPECT_EQ(VCheckRich(c.side).IsAccepted(o), c.accepted) << c.name;
    }
}
