// The correction model: matching detected markers with the known lists,
// the points and lines it makes, the fading jump between lines, the trail
// and its statistics.
#include "calclib/tests/live/test_kit.h"

#include "baselib/tests/log_capture.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/live/coord_correction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace
{
VCoordMarker Marker(int32_t type, int64_t id, double x, const wchar_t* source = L"измерения")
{
    return VCoordMarker(-1, x, id, type, 0, 0, VDateTime(), source);
}

// Whether a debug line of the log since the capture is exactly the text.
bool HasDebugLine(const VLogCapture& log, const std::wstring& text)
{
    for (const std::wstring& line : log.At(4))
        if (line == text)
            return true;
    return false;
}

class CoordCorrection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The passport knows a km post every 1000 m (km n at n × 1000) and a
        // curve start at 500; the measured list knows km 1 elsewhere and km 90.
        for (int n = 1; n <= 60; ++n)
            apr.markers_passport.Append(Marker(1, n, n * 1000.0, L"паспорт"));
        apr.markers_passport.Append(Marker(2, 1000, 500, L"паспорт"));
        apr.markers_passport.Sort();
        apr.markers.Append(Marker(1, 1, 1010, L"факт"));
        apr.markers.Append(Marker(1, 90, 90000, L"факт"));
    }

    void Options(const wchar_t* delay, const wchar_t* all = L"Да")
    {
        rtkit::Detect({{L"NO_CORRECTION_DELAY", delay}, {L"NO_ALL_MARKERS", all}});
    }

    // Km posts 1..n detected with a drift of 1 m per km plus 2 m.
    void BindDrifting(VCoordCorrection& model, int from, int to)
    {
        for (int n = from; n <= to; ++n)
            model.Bind(Marker(1, n, n * 1001.0 + 2));
    }

    VAprinfo apr{1};
};
} // namespace

TEST_F(CoordCorrection, WithoutALineNothingChanges)
{
    Options(L"Нет");
    VCoordCorrection model;
    model.Reset(apr, 18, 30);
    model.Bind(Marker(1, 1, 1003));
    EXPECT_FALSE(model.HasBindings());
    EXPECT_EQ(model.Correct(1234.5), 1234.5);
    EXPECT_EQ(model.GetCorrection(1234.5), 0);
    EXPECT_EQ(model.GetDiameterFactor(), 1);
    EXPECT_EQ(model.GetCoordError(), 0);
}

TEST_F(CoordCorrection, NoDelayTakesTheFirstKmPostAtOnce)
{
    Options(L"Да");
    VCoordCorrection model;
    model.Reset(apr, 18, 30);
    model.Bind(Marker(2, 1010, 520)); // a curve start matches but makes no line
    EXPECT_EQ(model.GetPoints().size(), 1u);
    EXPECT_FALSE(model.HasBindings());

    model.Bind(Marker(1, 1, 1003)); // the passport's km 1 (1000), not the measured one (1010)
    ASSERT_TRUE(model.HasBindings());
    EXPECT_DOUBLE_EQ(model.GetCorrection(-5000), 3);
    EXPECT_DOUBLE_EQ(model.Correct(7000), 6997);
    EXPECT_DOUBLE_EQ(model.GetCoordError(), 0);

    // Only km posts and GNSS positions enter the trail.
    ASSERT_EQ(model.GetLogCount(), 1u);
    EXPECT_EQ(model.GetLogEntry(0).first, 1003);
    EXPECT_EQ(model.GetLogEntry(0).second, L"Привязка Км: 3 м");
    EXPECT_THROW(model.GetLogEntry(1), std::out_of_range);

    // A km post only the measured list knows.
    model.Bind(Marker(1, 90, 90007));
    EXPECT_EQ(model.GetPoints().back().y, 7);
}

TEST_F(CoordCorrection, TheEighteenthPointMakesTheFirstLine)
{
    Options(L"Нет");
    VCoordCorrection model;
    model.Reset(apr, 18, 30);
    BindDrifting(model, 1, 17);
    EXPECT_EQ(model.GetPoints().size(), 17u);
    EXPECT_FALSE(model.HasBindings());
    BindDrifting(model, 18, 18);
    ASSERT_TRUE(model.HasBindings());
    EXPECT_EQ(model.GetLines().size(), 1u);
    // h = n + 2 at x = 1001 n + 2: slope 1/1001 per metre.
    EXPECT_NEAR(model.GetCoordError(), 1000.0 / 1001, 1e-9);
    EXPECT_NEAR(model.GetDiameterFactor(), 1 - 1.0 / 1001, 1e-12);
    EXPECT_NEAR(model.GetCorrection(1001 * 5.0 + 2), 7, 1e-9);
}

TEST_F(CoordCorrection, AUsedMarkerOnlyLogs)
{
    Options(L"Нет");
    VCoordCorrection model;
    model.Reset(apr, 18, 30);
    VLogCapture log(VLogCapture::EveryLevel{});
    model.Bind(Marker(1, 1, 1003));
    model.Bind(Marker(1, 1, 1500));
    EXPECT_EQ(model.GetPoints().size(), 1u);
    EXPECT_EQ(model.GetLogCount(), 1u);
    EXPECT_TRUE(HasDebugLine(log,
                             L"Привязка: [км столб 0x1 с координатой 1500 м] к [км столб 0x1 с "
                             L"координатой 1000 м]. Маркер уже использован"));
    EXPECT_TRUE(HasDebugLine(log,
                             L"Привязка: [км столб 0x1 с координатой 1003 м] к [км столб 0x1 с "
                             L"координатой 1000 м]. Поправка: 3.00 м [3.00]"));
    // Before: the marker's text went into a "%d".
    model.Bind(Marker(1, 77, 5));
    EXPECT_TRUE(
        HasDebugLine(log, L"Маркер: [км столб 0x4d с координатой 5 м]. Не найдено соответствие в "
                          L"базе."));
}

TEST_F(CoordCorrection, ANewLineContinuesTheOldCorrection)
{
    Options(L"Да");
    VCoordCorrection model;
    model.Reset(apr, 18, 30);
    BindDrifting(model, 1, 17); // the first km post gives the constant line 3
    ASSERT_EQ(model.GetLines().size(), 1u);
    const double x0 = 18 * 1001.0 + 2;
    const double before = model.GetCorrection(x0);
    EXPECT_DOUBLE_EQ(before, 3);
    BindDrifting(model, 18, 18);
    ASSERT_EQ(model.GetLines().size(), 2u);
    const VLine& line = model.GetLines().back();
    const double jump = line.GetY(x0) - before;
    ASSERT_GT(std::fabs(jump), 1);
    EXPECT_NEAR(model.GetCorrection(x0), before, 1e-9);
    for (double x : {x0 - 1000, x0 + 1000})
        EXPECT_NEAR(line.GetY(x) - model.GetCorrection(x), jump / std::exp(1.0), 1e-9) << x;
    // The trail shows what is left after the old correction: 20 - 3.
    EXPECT_EQ(model.GetLogEntry(17).second, L"Привязка Км: 17 м");
}

TEST_F(CoordCorrection, SlidingCorrectionKeepsTheNewestPoints)
{
    for (const wchar_t* all : {L"Да", L"Нет"})
    {
        Options(L"Нет", all);
        VCoordCorrection model;
        model.Reset(apr, 18, 5);
        BindDrifting(model, 1, 7);
        const bool sliding = std::wstring(all) == L"Да";
        ASSERT_EQ(model.GetPoints().size(), sliding ? 5u : 7u);
        EXPECT_EQ(model.GetPoints().front().y, sliding ? 5 : 3);
    }
}

TEST_F(CoordCorrection, FitAllMakesOneLineOverAllPoints)
{
    Options(L"Да");
    VCoordCorrection model;
    model.Reset(apr); // no limits: the data set's way
    BindDrifting(model, 1, 8);
    model.FitAll();
    EXPECT_EQ(model.GetLines().size(), 1u) << "the constant line of the first km post only";
    BindDrifting(model, 9, 9);
    model.FitAll();
    ASSERT_EQ(model.GetLines().size(), 2u);
    EXPECT_NEAR(model.GetCorrection(1001 * 9.0 + 2), 11, 1e-9) << "no fading jump";

    // A copy corrects alike; Clear forgets everything.
    const VCoordCorrection copy = model;
    EXPECT_EQ(copy.Correct(4000), model.Correct(4000));
    model.Clear();
    EXPECT_FALSE(model.HasBindings());
    EXPECT_EQ(model.GetLogCount(), 0u);
    model.Bind(Marker(1, 1, 1003));
    EXPECT_TRUE(model.GetPoints().empty()) << "no known lists after Clear";
}

TEST_F(CoordCorrection, ACoordinateThatIsNoNumberIsNotBound)
{
    Options(L"Да");
    VCoordCorrection model;
    model.Reset(apr, 18, 30);
    EXPECT_NO_THROW(model.Bind(Marker(1, 1, std::nan(""))));
    EXPECT_TRUE(model.GetPoints().empty());
    EXPECT_FALSE(model.HasBindings());
}
