/*
 * Paints page elements one at a time onto a small VChartCanvas and checks the result in two ways:
 * by reading pixels, and by the text calls a VTextRecording collects. A test sets up the canvas
 * and its axes, builds the element, starts the recording and then paints, so the recording has to
 * exist before Paint. Expected text positions are computed from extents measured on the same cairo
 * context with the same font, which keeps them independent of the installed fonts' exact sizes.
 */
#include "baselib/text.h"
#include "grlib/cairo_draw.h"
#include "grlib/page_elements.h"
#include "grlib/point_providers.h"
#include "grlib/text_providers.h"
#include "grlib/tests/support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// Measures a text as the elements should draw it. The font is set between save and restore, so
// measuring does not change the context for later painting.
cairo_text_extents_t PageTestExtents(cairo_t* cr, cairo_font_face_t* face, double size,
                                     const std::wstring& text)
{
    cairo_save(cr);
    SetFont(cr, face, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, ToUtf8(text).c_str(), &extents);
    cairo_restore(cr);
    return extents;
}

// Keeps the order of the calls, so comparing the result with a list also checks the order of
// drawing.
std::vector<std::wstring> PageTestTexts(const std::vector<VTextRecorder::Call>& calls)
{
    std::vector<std::wstring> texts;
    for (const auto& c : calls)
        texts.push_back(c.text);
    return texts;
}

// A one-unit line at x (vertical) or y lands in the pixel before or after
// the coordinate, as rounding goes without antialiasing.
bool PageTestInkNear(const VChartCanvas& canvas, double x, double y, bool vertical)
{
    // The neighbour is looked up across the line: for a vertical line at x = 12 the pixels at 12
    // and 11 are tried, and one that is not white is enough.
    const double dx = vertical ? 1 : 0, dy = vertical ? 0 : 1;
    return canvas.At(x, y) != 0xFFFFFFu || canvas.At(x - dx, y - dy) != 0xFFFFFFu;
}

// With points = 0 the graph has a name but no data, the case the legend has to skip.
std::shared_ptr<VDequeData> PageTestGraph(const std::wstring& name, int points)
{
    auto data = std::make_shared<VDequeData>();
    data->SetName(name);
    for (int i = 0; i < points; ++i)
        data->AddPoint(i, 1.0, 0);
    return data;
}
} // namespace

// Canvas: 10 units per cm (1 mm = 1 unit), X(v) = v - origin, so the window
// is as many value units wide as the area is units, and 1 cm is 10 units.
TEST(PageElements, GridX)
{
    struct Case
    {
        const char* name;
        double width, originX;
        std::vector<std::wstring> labels; // in order: zero, ascending run, descending run
    };
    // The labels lie strictly inside the window: with width 15 and origin 0 the values 0 and 15
    // fall on the borders and get none. Where zero is inside it comes first, so the window from
    // -12 to 13 gives 0, 10, -10. The last case shows that labels stay exact at large values.
    const std::vector<Case> cases = {
        {"1.5 cm: every half step", 15, 0, {L"5.0", L"10.0"}},
        {"2.5 cm: every step", 25, 0, {L"10.0", L"20.0"}},
        {"span 12: one decimal, zero inside", 12, -3, {L"0", L"5.0"}},
        {"span 8: two decimals", 8, -1, {L"0", L"5.00"}},
        {"both sides of zero", 25, -12, {L"0", L"10.0", L"-10.0"}},
        {"far from zero", 25, 5000000, {L"5000010.0", L"5000020.0"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VChartCanvas canvas(c.width, 60);
        canvas.axes->SetOriginX(c.originX);
        VGridLinesXElement grid(canvas.axes, true);
        VTextRecording recording;
        canvas.Paint(grid);
        const auto shown = recording.Shown();
        EXPECT_EQ(PageTestTexts(shown), c.labels);
        // Each label hangs 1 mm (the zero label 2 units) below its line.
        for (const auto& call : shown)
        {
            // The recorded position is in rotated coordinates, so it is turned back: a quarter
            // turn maps the point (a, b) to (-b, a) on the canvas.
            const double x = -call.y, y = call.x; // drawn after a rotation by +pi/2
            // The label is read back as a number to find where its line should be. With origin -12
            // the label "-10.0" belongs at x = 2, and its text starts at y = 61, just below the
            // area's height of 60.
            const double v = std::stod(ToUtf8(call.text));
            EXPECT_NEAR(x, v - c.originX, 1e-6);
            EXPECT_NEAR(y, 60 + (call.text == L"0" ? 2 : 1), 1e-6);
        }
    }
    // The lines themselves: grey at the labelled x, nothing between.
    VChartCanvas canvas(25, 60);
    canvas.axes->SetOriginX(-12);
    VGridLinesXElement grid(canvas.axes, false);
    canvas.Paint(grid);
    // With origin -12, x = 12 is the value 0 and x = 22 the value 10. x = 17 would be 5, which
    // gets no line at this width.
    EXPECT_TRUE(PageTestInkNear(canvas, 12, 2, true));
    EXPECT_TRUE(PageTestInkNear(canvas, 22, 2, true));
    EXPECT_FALSE(PageTestInkNear(canvas, 17, 2, true));
}

// Area 200 x 100: Y(v) = 100 - 10 (v - origin); scale 1 gives a 10 cm
// window, a step of 1 and two decimals.
TEST(PageElements, GridY)
{
    {
        // Zero on the bottom border: no zero line, but v = 10 on the top one is drawn.
        VChartCanvas canvas;
        VGridLinesYElement grid(canvas.axes, true, 1);
        VTextRecording recording;
        canvas.Paint(grid);
        const auto shown = recording.Shown();
        EXPECT_EQ(PageTestTexts(shown),
                  (std::vector<std::wstring>{L"1.00", L"2.00", L"3.00", L"4.00", L"5.00", L"6.00",
                                             L"7.00", L"8.00", L"9.00", L"10.00"}));
        // The last label belongs to v = 10, whose line is at y = 0. Its baseline is half the text
        // height lower, which centres the text on the line, and it starts one unit right of the
        // 200-unit area.
        const auto e = PageTestExtents(canvas.cr, GetArialFace(), canvas.axes->GetFontSize(), L"10.00");
        EXPECT_DOUBLE_EQ(shown.back().x, 200 + 1);
        EXPECT_DOUBLE_EQ(shown.back().y, 0 + e.height / 2);
    }
    {
        // Zero inside, labels on the left; a step of 0.1 never gives "-0.00" or "0.00".
        VChartCanvas canvas;
        // Scale 0.1 makes the window 1 value unit high, from -0.5 to 0.5. Ten steps of 0.1 other
        // than zero plus the zero line give the 11 labels.
        canvas.axes->SetScaleY(0.1);
        canvas.axes->SetOrigin(-0.5);
        VGridLinesYElement grid(canvas.axes, true, -1);
        VTextRecording recording;
        canvas.Paint(grid);
        const auto texts = PageTestTexts(recording.Shown());
        ASSERT_EQ(texts.size(), 11u);
        EXPECT_EQ(texts[0], L"0");
        EXPECT_EQ(texts[1], L"-0.50");
        EXPECT_EQ(texts[10], L"0.50");
        // Values reached in steps of 0.1 can miss zero by a tiny rounding error and would then
        // print as "0.00" or "-0.00" beside the zero line's own "0".
        EXPECT_THAT(texts, testing::Not(testing::Contains(L"0.00")));
        EXPECT_THAT(texts, testing::Not(testing::Contains(L"-0.00")));
        const auto e = PageTestExtents(canvas.cr, GetArialFace(), canvas.axes->GetFontSize(), L"0");
        // On the left side the text ends one unit before the area, so its start depends on its
        // width. Zero lies in the middle of the window, at y = 50.
        EXPECT_DOUBLE_EQ(recording.Shown()[0].x, -(1 + e.width));
        EXPECT_DOUBLE_EQ(recording.Shown()[0].y, 50 + e.height / 2);
        EXPECT_TRUE(PageTestInkNear(canvas, 100, 50, false)); // the zero line
    }
}

TEST(PageElements, ConstantLineLabels)
{
    struct Case
    {
        double value;
        // As the expected positions show, 1 puts the label left of the area, 2 right of it, 4
        // inside at the right edge, and 0 leaves it out.
        uint32_t mode;
        bool labelled;
    };
    // Window 0 to 10.
    for (const Case c : {Case{5, 1, true}, Case{5, 2, true}, Case{5, 4, true}, Case{5, 0, false},
                         Case{20, 1, false}, Case{20, 2, false}, Case{20, 4, true}, Case{10, 2, true}})
    {
        SCOPED_TRACE(testing::Message() << c.value << " mode " << c.mode);
        VChartCanvas canvas;
        // The label is the provider's text "15", deliberately unlike the values 5, 10 and 20, so a
        // label printed from the value would not match the measured width.
        auto norm = std::make_shared<VYConstantData>(canvas.axes, c.value, L"15");
        VConstantLineYElement line(norm, canvas.axes, VDash{}, 0xFF0000FF, 0x00FF00FF, 0.2,
                                   VArea::CLIP_ALL, c.mode);
        VTextRecording recording;
        canvas.Paint(line);
        const auto shown = recording.Shown();
        if (!c.labelled)
        {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        const auto e = PageTestExtents(canvas.cr, GetArialFace(), canvas.axes->GetFontSize(), L"15");
        // Value 5 gives y = 50, and value 20 gives y = -100, well above the area. Mode 4 ends its
        // text 2 units before the right edge at 200.
        const double y = 100 - 10 * c.value;
        const double x = c.mode == 1 ? -e.width - 1 : c.mode == 2 ? 201 : 200 - 2 - e.width;
        EXPECT_DOUBLE_EQ(shown[0].x, x);
        EXPECT_DOUBLE_EQ(shown[0].y, y + e.height / 2);
        if (c.value == 5)
        {
            // The line may land in either row next to its coordinate. Only value 5 is checked, as
            // the others lie on the border or outside the area.
            EXPECT_TRUE(canvas.At(50, y) == 0xFF0000u || canvas.At(50, y - 1) == 0xFF0000u);
        }
    }
}

TEST(PageElements, LegendSkipsEmptyGraphsAndStacksWithoutOverlap)
{
    for (bool title : {false, true})
    {
        SCOPED_TRACE(title);
        VChartCanvas canvas;
        canvas.axes->SetLegend(L"Рихтовка");
        VLegendElement legend(canvas.axes, title);
        // "Квадраты" descends below its baseline, "Линия" does not: with each line stepped by
        // its own height the second would overlap the first.
        legend.AddGraph(PageTestGraph(L"Квадраты", 3), 0xFF0000FF);
        legend.AddGraph(PageTestGraph(L"Пусто", 0), 0x00FF00FF);
        legend.AddGraph(PageTestGraph(L"Линия", 2), 0x0000FFFF);
        VTextRecording recording;
        canvas.Paint(legend);
        const auto shown = recording.Shown();
        std::vector<std::wstring> expected = {L"Квадраты", L"Линия"};
        if (title)
            expected.insert(expected.begin(), L"Рихтовка");
        ASSERT_EQ(PageTestTexts(shown), expected);
        // Starting from 0 requires the first line, too, to begin below the area's top edge.
        double previousBottom = 0;
        for (size_t i = 0; i < shown.size(); ++i)
        {
            const auto e = PageTestExtents(canvas.cr, GetArialFace(), canvas.axes->GetFontSize(),
                                           shown[i].text);
            EXPECT_DOUBLE_EQ(shown[i].x, 1.0);
            // The y bearing is negative for text that rises above its baseline, so adding it gives
            // the top of the letters.
            const double top = shown[i].y + e.y_bearing;
            EXPECT_GT(top, previousBottom) << "line " << i << " overlaps the one above";
            previousBottom = top + e.height;
            // Comparing with shown[0].y means the first baseline is one step below the top. It
            // also shows that the skipped empty graph leaves no gap between its neighbours.
            if (i > 0) // equal steps: the same distance from each baseline to the next
                EXPECT_NEAR(shown[i].y - shown[i - 1].y, shown[0].y, 1.0 / 128);
        }
        const auto descending =
            PageTestExtents(canvas.cr, GetArialFace(), canvas.axes->GetFontSize(), L"Квадраты");
        // The common step has to fit the text with a descender, plus a gap of 0.1, even though the
        // other graph's name needs less.
        EXPECT_GE(shown[0].y, descending.height + 0.1 - 1.0 / 128);
    }
    VChartCanvas canvas;
    VLegendElement legend(canvas.axes, false);
    EXPECT_THROW(legend.AddGraph(nullptr, 0), std::runtime_error);
}

// 100 units per cm: 0.4 mm is 4 units, the 0.2 mm member width 2 units.
TEST(PageElements, FrameSidesAndActiveWidth)
{
    struct Case
    {
        uint32_t sides;
        bool active;
        bool top, left, bottom, right, thick;
    };
    // The sides are bits: 5 is 1 + 4 and gives top and bottom, 10 is 2 + 8 and gives left and
    // right, and 15 gives all four.
    for (const Case c : {Case{5, false, true, false, true, false, false},
                         Case{10, false, false, true, false, true, false},
                         Case{15, true, true, true, true, true, true}})
    {
        SCOPED_TRACE(testing::Message() << c.sides << (c.active ? " active" : ""));
        VChartCanvas canvas(200, 100, 100.0);
        canvas.area->Set(c.active);
        VAreaFrameElement frame(canvas.area, canvas.device, 0.2, c.sides);
        canvas.Paint(frame);
        // Only pure black counts as frame, so the probes at the middle of each side are either
        // fully drawn or fail.
        const auto ink = [&](double x, double y) { return canvas.At(x, y) == 0u; };
        EXPECT_EQ(ink(100, 0), c.top);
        EXPECT_EQ(ink(0, 50), c.left);
        EXPECT_EQ(ink(100, 99), c.bottom);
        EXPECT_EQ(ink(199, 50), c.right);
        // A line is centred on the edge, so half of it falls inside: 1 of 2 units covers row 0
        // only, while 2 of 4 units for an active area cover row 1 as well.
        EXPECT_EQ(ink(100, 1), c.thick);
    }
}

TEST(PageElements, HeaderTextAndPageNumber)
{
    VChartCanvas canvas;
    const double size = canvas.device->GetFontSize();
    {
        VHeaderElement header(canvas.area, canvas.device);
        // The three lines use the same letters, so they have equal heights and the baselines can
        // be expected at multiples of one step: a height of 8 would give 12, 24 and 36.
        for (const wchar_t* line : {L"ABC", L"BCA", L"CAB"})
            header.AddLine(line);
        VTextRecording recording;
        canvas.Paint(header);
        const auto shown = recording.Shown();
        ASSERT_EQ(shown.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
        {
            const auto e = PageTestExtents(canvas.cr, GetArialBoldFace(), size, shown[i].text);
            EXPECT_DOUBLE_EQ(shown[i].x, 100 - e.width / 2);
            EXPECT_DOUBLE_EQ(shown[i].y, 1.5 * e.height * static_cast<double>(i + 1));
            EXPECT_EQ(shown[i].face, GetArialBoldFace());
        }
    }
    {
        auto texts = std::make_shared<VUserTextProvider>();
        VTextElement text(canvas.area, canvas.device, texts);
        // Shared with the element, which has to read it at each painting: the same element shows 7
        // first and 8 after the change.
        auto counter = std::make_shared<uint64_t>(7);
        VPageNumberElement number(canvas.area, canvas.device, counter);
        VTextRecording recording;
        canvas.Paint(text); // no text: nothing
        texts->AddText(L"Путь 1");
        canvas.Paint(text);
        canvas.Paint(number);
        *counter = 8;
        canvas.Paint(number);
        // A null counter is accepted and draws nothing, so five paintings leave only three
        // recorded texts.
        VPageNumberElement none(canvas.area, canvas.device, nullptr);
        canvas.Paint(none);
        const auto shown = recording.Shown();
        ASSERT_EQ(PageTestTexts(shown), (std::vector<std::wstring>{L"Путь 1", L"Л: 7", L"Л: 8"}));
        const auto e1 = PageTestExtents(canvas.cr, GetArialFace(), size, L"Путь 1");
        EXPECT_DOUBLE_EQ(shown[0].x, 200 - e1.width - 1);
        EXPECT_DOUBLE_EQ(shown[0].y, 100 - 1);
        const auto e2 = PageTestExtents(canvas.cr, GetArialBoldFace(), size, L"Л: 7");
        EXPECT_DOUBLE_EQ(shown[1].x, 200 - e2.width - 1);
        EXPECT_DOUBLE_EQ(shown[1].y, 100 - 1);
        EXPECT_EQ(shown[1].face, GetArialBoldFace());
    }
    {
        VChartCanvas filled;
        VBackgroundElement background(0x336699FF);
        filled.Paint(background);
        // The point lies outside the chart area, so the background must cover the whole surface,
        // not just the area. The colour's last byte is alpha and is missing from the pixel value.
        EXPECT_EQ(filled.At(-10, -10), 0x336699u);
    }
}

TEST(PageElements, NullCollaborators)
{
    VChartCanvas canvas;
    // The message must name page_elements.cpp, which shows that the constructor itself refused the
    // pointer and not some code called later.
    const auto nullMessage = testing::ThrowsMessage<std::runtime_error>(
        testing::MatchesRegex("Null pointer page_elements\\.cpp:[0-9]+"));
    const std::shared_ptr<VArea> noArea;
    const std::shared_ptr<VDrawingDevice> noDevice;
    const std::shared_ptr<VAxes> noAxes;
    auto data = std::make_shared<VDequeData>();
    auto texts = std::make_shared<VUserTextProvider>();
    EXPECT_THAT([&] { VAreaFrameElement(noArea, canvas.device, 0.2, 15); }, nullMessage);
    EXPECT_THAT([&] { VAreaFrameElement(canvas.area, noDevice, 0.2, 15); }, nullMessage);
    EXPECT_THAT([&] { VGridLinesXElement(noAxes, true); }, nullMessage);
    EXPECT_THAT([&] { VGridLinesYElement(noAxes, true, -1); }, nullMessage);
    EXPECT_THAT([&] { VConstantLineYElement(nullptr, canvas.axes, {}, 0, 0, 0.2, 15, 1); }, nullMessage);
    EXPECT_THAT([&] { VConstantLineYElement(data, noAxes, {}, 0, 0, 0.2, 15, 1); }, nullMessage);
    EXPECT_THAT([&] { VHeaderElement(noArea, canvas.device); }, nullMessage);
    EXPECT_THAT([&] { VLegendElement(noAxes, true); }, nullMessage);
    EXPECT_THAT([&] { VTextElement(noArea, canvas.device, texts); }, nullMessage);
    EXPECT_THAT([&] { VTextElement(canvas.area, noDevice, texts); }, nullMessage);
    EXPECT_THAT([&] { VTextElement(canvas.area, canvas.device, nullptr); }, nullMessage);
    // The counter is null here too, but that is allowed, as the page number test shows. The
    // exception has to come from the missing area, and in the next line from the missing device.
    EXPECT_THAT([&] { VPageNumberElement(noArea, canvas.device, nullptr); }, nullMessage);
    EXPECT_THAT([&] { VPageNumberElement(canvas.area, noDevice, nullptr); }, nullMessage);
    // A header without a device record takes the default resolution.
    VHeaderElement header(canvas.area, nullptr);
    header.AddLine(L"A");
    canvas.Paint(header);
    // An empty constant-line provider draws nothing.
    VConstantLineYElement line(data, canvas.axes, {}, 0xFF, 0xFF, 0.2, 15, 4);
    // The header has already been painted on this canvas, so the ink is compared with the count
    // before painting instead of with zero.
    auto before = canvas.CountInk();
    canvas.Paint(line);
    EXPECT_EQ(canvas.CountInk(), before);
}
