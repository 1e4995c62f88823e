#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/detect_options.h"
#include "grlib/event_strip.h"
#include "grlib/live_providers.h"
#include "grlib/tests/strip_kit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// The event strip: 600 x 600 units (50.8 mm square), X(v) = v mm.
constexpr double kEventW = 600, kEventH = 600;
// The axes round X to whole units; current points keep 1/256 of a unit.
constexpr double kEventRounding = 0.51;

struct EventTestSpec
{
    double x; // metres = mm on the page
    std::wstring name;
    uint64_t kind = VRTEventInfo::POINT;
    bool service = false, highlighted = false, muted = false;
};

std::shared_ptr<VRTEventInfoData> EventTestData(const std::vector<EventTestSpec>& specs)
{
    auto data = std::make_shared<VRTEventInfoData>();
    for (const auto& s : specs)
    {
        VRTEventInfo& e = data->AddEvent(s.x, L"12", s.name, s.kind);
        e.degree_text = L"3";
        e.value_text = L"25";
        e.length_text = L"14";
        e.amount_text = L"1";
        e.restriction_text = L"60/60 ";
        e.service = s.service;
        e.highlighted = s.highlighted;
        e.muted = s.muted;
    }
    return data;
}

// Where each event's name column stands: the x of its line (the recorded
// start, unrotated, less half the text's height), in order of showing.
std::vector<std::pair<std::wstring, double>> EventTestNameColumns(StripTestCanvas& canvas,
                                                                   const VTextRecording& recording,
                                                                   const std::vector<std::wstring>& names)
{
    std::vector<std::pair<std::wstring, double>> columns;
    for (const auto& call : recording.Shown())
    {
        if (std::find(names.begin(), names.end(), call.text) == names.end())
            continue;
        double x = call.x, y = call.y;
        VChartCanvas::Unrotate(x, y);
        columns.emplace_back(call.text, x - StripTextExtents(canvas, call.face, call.text).height / 2);
    }
    return columns;
}

bool EventTestMarked(const VRTEventInfoData& data, uint64_t i)
{
    return data.GetEvent(i).drawn;
}
} // namespace

// Column placement: pushed along by F + 1 mm, clamped to the strip's edge,
// skipped (and left unmarked) beyond it; leftwards on a reversed page.
TEST(EventStrip, ColumnsArePushedAlong)
{
    StripTestCanvas probe(kEventW, kEventH);
    const double F = probe.axes->GetFontSize(), step = F + kStripMm;
    struct Case
    {
        const char* name;
        bool reversed;
        std::vector<double> xs;          // metres
        std::vector<double> columns;     // device x of the drawn columns, in order
        std::vector<bool> marked;
    };
    const double W = kEventW;
    const std::vector<Case> cases = {
        {"three events 0.5 mm apart", false, {10, 10.5, 11},
         {10 * kStripMm, 10 * kStripMm + step, 10 * kStripMm + 2 * step}, {true, true, true}},
        {"left of the strip: at its left edge", false, {-5, 20}, {0, 20 * kStripMm},
         {true, true}},
        {"pushed past the right edge: not drawn, not marked", false, {48, 48, 48, 10},
         {48 * kStripMm}, {true, false, false, false}},
        // Reversed, the X origin at the right edge: X(v) = W - v mm.
        {"reversed: leftwards from the right edge", true, {10, 10.5, 11},
         {W - 10 * kStripMm, W - 10 * kStripMm - step, W - 10 * kStripMm - 2 * step},
         {true, true, true}},
        {"reversed: right of the strip at its right edge", true, {-5}, {W}, {true}},
        {"reversed: pushed past the left edge", true, {48, 48, 48}, {W - 48 * kStripMm},
         {true, false, false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StripTestCanvas canvas(kEventW, kEventH);
        canvas.axes->SetDirectionX(c.reversed);
        canvas.axes->SetStartX(0);
        std::vector<EventTestSpec> specs;
        std::vector<std::wstring> names;
        for (size_t i = 0; i < c.xs.size(); ++i)
        {
            names.push_back(L"N" + std::to_wstring(i));
            specs.push_back({c.xs[i], names.back()});
        }
        auto data = EventTestData(specs);
        VKVLPEventElement strip(data, canvas.axes);
        VTextRecording recording;
        canvas.Paint(strip);
        const auto columns = EventTestNameColumns(canvas, recording, names);
        ASSERT_EQ(columns.size(), c.columns.size());
        for (size_t i = 0; i < columns.size(); ++i)
            EXPECT_NEAR(columns[i].second, c.columns[i], kEventRounding) << i;
        for (size_t i = 0; i < c.marked.size(); ++i)
            EXPECT_EQ(EventTestMarked(*data, i), c.marked[i]) << i;
        // The pages remove what was drawn; the rest waits for the next page.
        data->RemoveDrawn();
        EXPECT_EQ(data->GetCount(),
                  static_cast<uint64_t>(std::count(c.marked.begin(), c.marked.end(), false)));
    }
}

// The seven columns of one event along its column line, read upwards from
// 1 mm above the bottom; kind 3 has no metre; empty texts draw nothing.
TEST(EventStrip, ColumnTextsAndFaces)
{
    struct Case
    {
        uint64_t kind;
        bool highlighted;
        bool empty;
    };
    for (const Case c : {Case{1, false, false}, Case{2, true, false}, Case{0, false, false},
                         Case{3, false, false}, Case{1, false, true}})
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.highlighted ? " bold" : "")
                                        << (c.empty ? " empty" : ""));
        StripTestCanvas canvas(kEventW, kEventH);
        auto data = std::make_shared<VRTEventInfoData>();
        VRTEventInfo& e = data->AddEvent(20, L"512", L"Пр.лв", c.kind);
        if (!c.empty)
        {
            e.degree_text = L"4";
            e.value_text = L"35";
            e.length_text = L"12";
            e.amount_text = L"2";
            e.restriction_text = L"40/40 Огр";
        }
        else
            e.name_text.clear();
        e.service = false;
        e.highlighted = c.highlighted;
        VKVLPEventElement strip(data, canvas.axes);
        VTextRecording recording;
        canvas.Paint(strip);
        EXPECT_TRUE(data->GetEvent(0).drawn);
        // Start heights above yb = H - 1 mm: starts for columns 0, 1 and 6,
        // ends for the others (begins at the end height minus the width).
        struct Column
        {
            std::wstring text;
            double mm;
            bool starts;
        };
        std::vector<Column> expected;
        if (c.kind <= 2)
            expected.push_back({L"512", 0, true});
        if (!c.empty)
        {
            expected.push_back({L"Пр.лв", 7, true});
            for (const Column& k : {Column{L"4", 18, false}, Column{L"35", 25, false},
                                    Column{L"12", 30, false}, Column{L"2", 37, false},
                                    Column{L"40/40 Огр", 38, true}})
                expected.push_back(k);
        }
        const auto shown = recording.Shown();
        ASSERT_EQ(shown.size(), expected.size());
        const double yb = kEventH - kStripMm, e0 = 20 * kStripMm;
        for (size_t i = 0; i < shown.size(); ++i)
        {
            SCOPED_TRACE(ToUtf8(expected[i].text));
            EXPECT_EQ(shown[i].text, expected[i].text);
            EXPECT_EQ(shown[i].face, c.highlighted ? GetArialNarrowBoldFace() : GetArialNarrowFace());
            const auto ext = StripTextExtents(canvas, shown[i].face, shown[i].text);
            double x = shown[i].x, y = shown[i].y;
            VChartCanvas::Unrotate(x, y);
            EXPECT_NEAR(x, e0 + ext.height / 2, kEventRounding);
            const double start = yb - expected[i].mm * kStripMm;
            EXPECT_NEAR(y, expected[i].starts ? start : start + ext.width, 0.01);
        }
    }
}

// Service events: a frame over the column's height, an arrow for
// beginnings and ends pointing into the extent; muted events at alpha 0x50
// everywhere.
TEST(EventStrip, ServiceFramesArrowsAndMutedColour)
{
    StripTestCanvas probe(kEventW, kEventH);
    const double F = probe.axes->GetFontSize(), u = F / 2, column = F + kStripMm;
    const double e = 20 * kStripMm;
    const double ya = kEventH - 8 * kStripMm + u / 2;
    struct Case
    {
        uint64_t kind;
        bool reversed, service;
        bool frame, right, left;
    };
    for (const Case c : {Case{1, false, true, true, false, false}, Case{2, false, true, true, true, false},
                         Case{0, false, true, true, false, true}, Case{2, true, true, true, false, true},
                         Case{0, true, true, true, true, false}, Case{2, false, false, false, false, false}})
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.reversed ? " reversed" : "")
                                        << (c.service ? " service" : ""));
        StripTestCanvas canvas(kEventW, kEventH);
        canvas.axes->SetDirectionX(c.reversed);
        // The event's column at e on either page.
        canvas.axes->SetStartX(c.reversed ? 20 - (kEventW - e) / kStripMm : 0);
        auto data = EventTestData({{20, L"Сбой ур", c.kind, c.service}});
        VKVLPEventElement strip(data, canvas.axes);
        canvas.Paint(strip);
        EXPECT_EQ(canvas.At(e - column / 2, kEventH / 2) != kStripWhite, c.frame);
        EXPECT_EQ(canvas.At(e + column / 2, 5) != kStripWhite, c.frame);
        EXPECT_EQ(canvas.At(e + u / 3, ya + u / 6) != kStripWhite, c.right);
        EXPECT_EQ(canvas.At(e - u / 3, ya + u / 6) != kStripWhite, c.left);
    }
    // Muted: no full black anywhere, the faint black in texts, frame and arrow.
    for (bool muted : {false, true})
    {
        StripTestCanvas canvas(kEventW, kEventH);
        auto data = EventTestData({{20, L"Сбой ур", VRTEventInfo::BEGIN, true, false, muted}});
        VKVLPEventElement strip(data, canvas.axes);
        canvas.Paint(strip);
        int black = 0, faint = 0;
        for (int y = 0; y < kEventH; ++y)
            for (int x = 0; x < kEventW; ++x)
            {
                const uint32_t pixel = canvas.At(x, y);
                black += pixel == 0x000000u;
                faint += pixel == 0xAFAFAFu;
            }
        EXPECT_EQ(black == 0, muted);
        EXPECT_EQ(faint > 100, muted);
        EXPECT_EQ(canvas.At(e - column / 2, kEventH / 2), muted ? 0xAFAFAFu : 0x000000u);
        EXPECT_EQ(canvas.At(e + u / 3, ya + u / 6), muted ? 0xAFAFAFu : 0x000000u);
    }
}

// A km with 2,000 events: the strip places what fits and leaves the rest
// unmarked for the next page; an event without a placeable X is consumed
// without being drawn, and the strip goes on.
TEST(EventStrip, CrowdedAndUnplaceableEvents)
{
    StripTestCanvas canvas(kEventW, kEventH);
    const double step = canvas.axes->GetFontSize() + kStripMm;
    std::vector<EventTestSpec> specs;
    for (int i = 0; i < 2000; ++i)
        specs.push_back({i * 0.025, L"E"});
    auto data = EventTestData(specs);
    VKVLPEventElement strip(data, canvas.axes);
    canvas.Paint(strip);
    uint64_t marked = 0;
    for (uint64_t i = 0; i < data->GetCount(); ++i)
        marked += data->GetEvent(i).drawn;
    EXPECT_EQ(marked, static_cast<uint64_t>(std::floor(kEventW / step)) + 1);
    data->RemoveDrawn();
    EXPECT_EQ(data->GetCount(), 2000 - marked);

    StripTestCanvas second(kEventW, kEventH);
    auto odd = EventTestData({{std::numeric_limits<double>::quiet_NaN(), L"NaN"}, {5, L"ok"}});
    VKVLPEventElement oddStrip(odd, second.axes);
    VTextRecording recording;
    second.Paint(oddStrip);
    EXPECT_EQ(cairo_status(second.cr), CAIRO_STATUS_SUCCESS);
    const auto columns = EventTestNameColumns(second, recording, {L"NaN", L"ok"});
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0].first, L"ok");
    EXPECT_NEAR(columns[0].second, 5 * kStripMm, kEventRounding);
    odd->RemoveDrawn();
    EXPECT_EQ(odd->GetCount(), 0u);
}

// The headings in the box right of the strip; the amount column's heading
// follows INSTRUCTION in the option file; an unloaded option group raises.
TEST(EventStrip, HeadingsFollowTheInstruction)
{
    VTempFolder folder;
    const std::wstring path = ToWide(folder.File(".detectoptions"));
    auto& options = VSingleton<VDetectOptions>::Instance();
    const double L = VChartCanvas::MARGIN, T = VChartCanvas::MARGIN;
    for (const wchar_t* instruction : {L"ЦП-617", L"ЦДИ-436/р"})
    {
        SCOPED_TRACE(ToUtf8(instruction));
        {
            VDetectOptions file;
            file.SetValue(L"INSTRUCTION", instruction);
            file.Save(path);
        }
        options.SetDefaults();
        options.Load(path);
        options.SetInitialized(true);
        StripTestCanvas canvas(900, 600);
        canvas.area->SetSize(600, 600);
        VKVLPEventAreaName headings(canvas.area, canvas.device, 0.2);
        VTextRecording recording;
        canvas.Paint(headings);
        const auto shown = recording.Shown();
        const std::vector<std::wstring> expected = {
            L"м", L"Отст", L"Ст", L"Откл", L"Дл.",
            std::wstring(instruction) == L"ЦП-617" ? L"Кол" : L"Балл", L"Огр.ск."};
        ASSERT_EQ(shown.size(), expected.size());
        const double offsets[] = {0, 7, 15, 19, 26, 31, 38};
        for (size_t i = 0; i < shown.size(); ++i)
        {
            EXPECT_EQ(shown[i].text, expected[i]);
            EXPECT_EQ(shown[i].face, GetArialNarrowFace());
            double x = shown[i].x, y = shown[i].y;
            VChartCanvas::Unrotate(x, y);
            EXPECT_NEAR(x, L + 600 + 11 * kStripMm, 0.01);
            EXPECT_NEAR(y, T + 600 - kStripMm - offsets[i] * kStripMm, 0.01);
        }
        // The box 8 to 12 mm right of the strip.
        EXPECT_NE(PixelAt(canvas.surface, static_cast<int>(L + 600 + 8 * kStripMm), 300), kStripWhite);
        EXPECT_NE(PixelAt(canvas.surface, static_cast<int>(L + 600 + 12 * kStripMm), 300), kStripWhite);
    }
    options.SetInitialized(false);
    StripTestCanvas canvas(900, 600);
    VKVLPEventAreaName headings(canvas.area, canvas.device, 0.2);
    EXPECT_THAT([&] { canvas.Paint(headings); },
                testing::ThrowsMessage<std::runtime_error>(
                    testing::HasSubstr("Object class VDetectOptions is not initialaized.")));
    cairo_matrix_t m;
    cairo_get_matrix(canvas.cr, &m);
    EXPECT_EQ(m.x0, 0.0);
    options.SetDefaults();
    options.SetInitialized(true);
}

TEST(EventStrip, NullCollaborators)
{
    StripTestCanvas canvas;
    const auto nullMessage = testing::ThrowsMessage<std::runtime_error>(
        testing::MatchesRegex("Null pointer event_strip\\.cpp:[0-9]+"));
    auto data = std::make_shared<VRTEventInfoData>();
    EXPECT_THAT([&] { VKVLPEventElement(nullptr, canvas.axes); }, nullMessage);
    EXPECT_THAT([&] { VKVLPEventElement(data, nullptr); }, nullMessage);
    EXPECT_THAT([&] { VKVLPEventAreaName(nullptr, canvas.device, 0.2); }, nullMessage);
    EXPECT_THAT([&] { VKVLPEventAreaName(canvas.area, nullptr, 0.2); }, nullMessage);
}
