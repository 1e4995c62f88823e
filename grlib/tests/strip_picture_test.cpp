// Pages of strips rendered at 300 dpi as the printer gets them and compared
// loosely with reference pictures: a km of every track-object kind, the
// switch kinds, and an event strip forward and reversed.
//
// When a change of the drawing is meant, regenerate the references and look
// at them before committing:
//   GRLIB_UPDATE_REFERENCE=1 FONTCONFIG_FILE=grlib/fonts.conf \
//     build/grlib/grlib_tests --gtest_filter=StripPicture.*
// (it writes grlib/tests/data/strip_*.png). A failing comparison leaves the
// rendered page in the working folder as strip_*.actual.png.
#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"
#include "grlib/event_strip.h"
#include "grlib/live_providers.h"
#include "grlib/output.h"
#include "grlib/page_elements.h"
#include "grlib/point_providers.h"
#include "grlib/strip_elements.h"
#include "grlib/text_providers.h"
#include "grlib/tests/support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A page at 300 dpi with a white background layer and a "Strips" layer.
void StripPicturePage(VDrawing& page, double width, double height)
{
    // Sizes on the page and of its areas are counted in these 1/300 inch units, 118.11 to the
    // centimetre.
    page.SetResolution(300, 300);
    page.SetSize(width, height);
    page.AddLayer(L"Background");
    page.AddLayer(L"Strips");
    // StripPictureCompare takes white for the absence of ink, so the page needs a fully white
    // ground under the strips.
    page.GetLayer(L"Background")->AddElement(std::make_shared<VBackgroundElement>(0xFFFFFFFF));
}

// A strip area with its axes: X 50 m per cm from 12,000 m, Y 1 per cm with
// 0 in the middle; framed and named.
std::shared_ptr<VAxes> StripPictureStrip(VDrawing& page, double y, double height,
                                         const std::wstring& name, bool reversed = false)
{
    // The width of 1000 units is about 8.47 cm, which at 50 m per cm shows some 423 m of track:
    // 12,000 to about 12,423. Positions chosen in the tests must stay below that to be seen.
    auto area = std::make_shared<VArea>();
    area->SetPosition(30, y);
    area->SetSize(1000, height);
    auto axes = std::make_shared<VAxes>(area, page.GetDevice());
    axes->SetScaleX(50);
    axes->SetScaleY(1);
    // The margin is a share of the height in per cent, so 50 puts Y = 0 on the middle line
    // whatever height the caller gives.
    axes->SetMargin(50);
    axes->SetDirectionX(reversed);
    axes->SetStartX(12000);
    auto layer = page.GetLayer(L"Strips");
    layer->AddElement(std::make_shared<VAreaFrameElement>(area, page.GetDevice(), 0.2, 15));
    // The event strips pass an empty name, because their test adds a heading element of its own in
    // place of this box.
    if (!name.empty())
        layer->AddElement(std::make_shared<VKVLPAreaNameElement>(area, page.GetDevice(), name, 0.2));
    return axes;
}

// Each tuple is (x, sx, y, sy, flags), in the argument order of AddPoint, and the text stays
// empty. Data whose points need a text, such as the kilometre marks and the switch sections, are
// therefore built by hand in the tests.
std::shared_ptr<VDequeData> StripPictureItems(
    std::initializer_list<std::tuple<double, double, double, double, uint64_t>> items)
{
    auto data = std::make_shared<VDequeData>();
    for (const auto& [x, sx, y, sy, flags] : items)
        data->AddPoint(x, sx, y, sy, L"", flags);
    return data;
}

// Renders the whole page, so all elements must be on their layers before the call. The skip or
// fatal failure inside ExpectLikeReference returns from that function only. The ink count and the
// release of the surface below still run, so a blank page is also caught while references are
// being regenerated.
void StripPictureCompare(VDrawing& page, const std::string& name)
{
    VRawData data;
    page.RenderImage(data);
    cairo_surface_t* actual = RawDataSurface(data);
    ExpectLikeReference(actual, name);
    // Not a blank page compared with a blank reference.
    int ink = 0;
    const int w = cairo_image_surface_get_width(actual), h = cairo_image_surface_get_height(actual);
    // The comparison adds 1 for each pixel that is not pure white, pale edge pixels of smoothed
    // lines included.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ink += PixelAt(actual, x, y) != 0xFFFFFFu;
    EXPECT_GT(ink, 2000);
    cairo_surface_destroy(actual);
}
} // namespace

// Strips are stacked down one page, each with its own axes but the same 12,000 m start. Within a
// strip the kinds are set at different positions, so that a changed symbol shows up in a place of
// its own.
TEST(StripPicture, KmOfEveryObjectKind)
{
    VDrawing page;
    StripPicturePage(page, 1200, 1000);
    auto layer = page.GetLayer(L"Strips");
    // The flags are 64-bit words with a second value in the upper half: 2 + 3 * upper is
    // 0x0000000300000002. The constant has to be 64 bits wide, as a shift by 32 is undefined for a
    // 32-bit int.
    const uint64_t upper = uint64_t(1) << 32;

    auto coords = StripPictureStrip(page, 20, 90, L"Км");
    auto marks = std::make_shared<VDequeData>();
    marks->AddPoint(12000, 1000, 0, 0, L"12", 3);
    // Ten marks 100 m apart carry the labels 1 to 10 and the indices 0 to 9 in the upper half of
    // the flags. Only those up to 12,400 begin within the visible part of the strip.
    for (int p = 0; p < 10; ++p)
        marks->AddPoint(12000 + p * 100, 100, 0, 0, std::to_wstring(p + 1), 2 + p * upper);
    marks->AddPoint(13000, 1000, 0, 0, L"13", 4);
    layer->AddElement(std::make_shared<VKVLPCoordinatesElement>(marks, coords, 0));

    auto objects = StripPictureStrip(page, 120, 90, L"Объекты");
    layer->AddElement(std::make_shared<VKVLPBridgeElement>(
        StripPictureItems({{12050, 40, 0, 0, 0}}), objects, 0x000000FF));
    // With sx as the length, this covers 12,030 to 12,110 and so reaches 20 m past the bridge
    // (12,050 to 12,090) on both sides. The remaining kinds stand clear of the pair and of each
    // other.
    layer->AddElement(std::make_shared<VKVLPBridgeAreaElement>(
        StripPictureItems({{12030, 80, 0, 0, 0}}), objects, 0x808080FF));
    layer->AddElement(std::make_shared<VKVLPTunnelElement>(
        StripPictureItems({{12150, 60, 0, 0, 0}}), objects, 0x000000FF));
    layer->AddElement(std::make_shared<VKVLPCrossingElement>(
        StripPictureItems({{12260, 10, 0, 0, 0}}), objects, 0x000000FF));
    layer->AddElement(std::make_shared<VKVLPChamferedJointElement>(
        StripPictureItems({{12320, 12, 0, 0, 0}}), objects, 0x0000FFFF));

    // Four elements share these axes. Each switch lies inside a section with the same low flag
    // value: 12,070 within 12,040 to 12,085 (1), and 12,230 within 12,200 to 12,260 (4).
    auto points = StripPictureStrip(page, 220, 110, L"Стр");
    auto sections = std::make_shared<VDequeData>();
    sections->AddPoint(12040, 45, 0, 0, L"12", 1);
    sections->AddPoint(12200, 60, 0, 0, L"14", 4);
    layer->AddElement(std::make_shared<VKVLPSwitchSectionsElement>(sections, points, 0x404040FF,
                                                                   0, 0.2, 15));
    layer->AddElement(std::make_shared<VKVLPSwitchesElement>(
        StripPictureItems({{12070, 0, 0, 0, 1}, {12230, 0, 0, 0, 4 + upper}}), points, 0x000000FF,
        0, 0.3, 15));
    layer->AddElement(std::make_shared<VKVLPInsulatedJointsElement>(
        StripPictureItems({{12120, 0, 0, 0, 0}, {12330, 0, 0, 0, 0}}), points, 0xCC0000FF, 0, 0.2, 15));
    layer->AddElement(std::make_shared<VKVLPRFIDElement>(
        StripPictureItems({{12160, 0, 0, 0, 0}, {12380, 0, 0, 0, 0}}), points, 0x008000FF, 0, 0.2, 15));

    // The sy values run from 1 to 5. The value 4 comes twice with the same length, once with flags
    // 0 and once with 1, so that the picture shows what the flag alone changes.
    auto oversteps = StripPictureStrip(page, 340, 90, L"Ст");
    layer->AddElement(std::make_shared<VKVLPOverstepElement>(
        StripPictureItems({{12020, 15, 0, 1, 0}, {12080, 20, 0, 2, 0}, {12140, 25, 0, 3, 0},
                           {12200, 30, 0, 4, 0}, {12270, 30, 0, 4, 1}, {12330, 10, 0, 5, 0}}),
        oversteps, 0x000000FF, 0xFF8080FF, 0.2, 15));

    auto status = StripPictureStrip(page, 440, 90, L"Сост");
    layer->AddElement(std::make_shared<VKVLPPassportStatusElement>(
        StripPictureItems({{12030, 0, 0, 0, 1}, {12060, 0, 0, 0, 0}, {12090, 0, 0, 0, 1}}), status,
        15));
    auto sleepers = std::make_shared<VDequeData>();
    auto threads = std::make_shared<VDequeData>();
    // Sleepers stand every 12 m and threads 6 m after each of them, so the two rows interleave.
    // The last ones, at 12,378 and 12,384, are still inside the strip.
    for (int i = 0; i < 20; ++i)
    {
        // The remainder runs through the flags 0 to 4 four times in the 20 points.
        sleepers->AddPoint(12150 + i * 12, 0, 0, 0, L"", i % 5);
        // The conditional has type unsigned int, so the first case reaches the 64-bit flags as
        // 0x00000000FFFFFFFF, with the upper half zero. The three values repeat in the order
        // 0xFFFFFFFF, 1, 0.
        threads->AddPoint(12150 + i * 12 + 6, 0, 0, 0, L"", i % 3 == 0 ? 0xFFFFFFFFu : i % 3 == 1 ? 1 : 0);
    }
    layer->AddElement(std::make_shared<VKVLPSpalaStatusElement>(sleepers, status, 15));
    layer->AddElement(std::make_shared<VKVLPThreadStatusElement>(threads, status, 15));

    // Four kinds stand 80 m apart; only the first has a length.
    auto bottom = StripPictureStrip(page, 540, 90, L"Ан");
    layer->AddElement(std::make_shared<VKVLPAnpElement>(StripPictureItems({{12040, 20, 0, 0, 0}}), bottom));
    layer->AddElement(std::make_shared<VKVLPPsiElement>(StripPictureItems({{12120, 0, 0, 0, 0}}), bottom));
    layer->AddElement(std::make_shared<VKVLPTapElement>(StripPictureItems({{12200, 0, 0, 0, 0}}), bottom));
    layer->AddElement(
        std::make_shared<VKVLPOtvodWidthElement>(StripPictureItems({{12280, 0, 0, 0, 0}}), bottom));

    // Here y carries a signed value. At 1 per cm, 0.3 is about 35 units, which fits in the 45
    // units between the middle line and either edge. The second element spans 12,000 to 12,400 and
    // so runs under both items of the first.
    auto levels = StripPictureStrip(page, 640, 90, L"ЗП");
    layer->AddElement(std::make_shared<VKVLPSubgradeElement>(
        StripPictureItems({{12020, 150, 0.2, 0, 0}, {12200, 100, -0.15, 0, 0}}), levels));
    layer->AddElement(std::make_shared<VKVLPWobElement>(
        StripPictureItems({{12000, 400, -0.3, 0, 0}}), levels, 1));

    // The stage name and the summary depend on no track position, so they take a bare area and a
    // text provider and need no axes.
    auto stageArea = std::make_shared<VArea>();
    stageArea->SetPosition(30, 740);
    stageArea->SetSize(1000, 90);
    auto stage = std::make_shared<VUserTextProvider>();
    stage->AddText(L"Петушки - Костерёво");
    layer->AddElement(std::make_shared<VKVLPPeregonElement>(stageArea, page.GetDevice(), stage));
    layer->AddElement(std::make_shared<VAreaFrameElement>(stageArea, page.GetDevice(), 0.2, 15));

    // This area ends at 840 + 150 = 990, just inside the page height of 1000; another strip needs
    // a taller page and a new reference.
    auto summaryArea = std::make_shared<VArea>();
    summaryArea->SetPosition(30, 840);
    summaryArea->SetSize(1000, 150);
    auto summary = std::make_shared<VUserTextProvider>();
    summary->AddText(L"Оценка: 5");
    summary->AddText(L"Огр. нет");
    layer->AddElement(std::make_shared<VKVLPSummaryElement>(summaryArea, page.GetDevice(), summary));

    StripPictureCompare(page, "strip_objects");
}

TEST(StripPicture, SwitchKinds)
{
    VDrawing page;
    StripPicturePage(page, 1200, 160);
    auto axes = StripPictureStrip(page, 20, 120, L"Стр");
    const uint64_t upper = uint64_t(1) << 32;
    auto switches = std::make_shared<VDequeData>();
    // Each kind from 0 to 4 is drawn twice, 30 m apart, without and with bit 32 of the flags.
    // Kinds follow every 70 m, so the last pair is at 12,310 and 12,340.
    for (int k = 0; k <= 4; ++k)
    {
        switches->AddPoint(12030 + k * 70, 0, 0, 0, L"", static_cast<uint64_t>(k));
        switches->AddPoint(12060 + k * 70, 0, 0, 0, L"", k + upper);
    }
    page.GetLayer(L"Strips")->AddElement(
        std::make_shared<VKVLPSwitchesElement>(switches, axes, 0x000000FF, 0, 0.3, 15));
    StripPictureCompare(page, "strip_switches");
}

TEST(StripPicture, EventStripForwardAndReversed)
{
    // The options are shared by the whole process. Setting the defaults here keeps values left by
    // an earlier test out of the picture.
    auto& options = VSingleton<VDetectOptions>::Instance();
    options.SetDefaults();
    options.SetInitialized(true);
    VDrawing page;
    StripPicturePage(page, 1200, 1200);
    auto layer = page.GetLayer(L"Strips");
    // The same events are drawn on both strips, which differ only in the direction of X and in
    // their place: 20 to 590 and 610 to 1180 on a page 1200 high.
    for (const bool reversed : {false, true})
    {
        auto axes = StripPictureStrip(page, reversed ? 610 : 20, 570, L"", reversed);
        layer->AddElement(
            std::make_shared<VKVLPEventAreaName>(axes->GetArea(), page.GetDevice(), 0.2));
        auto events = std::make_shared<VRTEventInfoData>();
        const auto add = [&](double x, const wchar_t* metre, const wchar_t* name, uint64_t kind,
                             bool service, bool highlighted, bool muted) {
            VRTEventInfo& e = events->AddEvent(x, metre, name, kind);
            // Service events get none of these texts and keep what AddEvent gave them. For the
            // others only the restriction depends on an argument: "60/60 " when highlighted, a
            // single space when not.
            if (!service)
            {
                e.degree_text = L"3";
                e.value_text = L"28";
                e.length_text = L"12";
                e.amount_text = L"1";
                e.restriction_text = highlighted ? L"60/60 " : L" ";
            }
            e.service = service;
            e.highlighted = highlighted;
            e.muted = muted;
        };
        add(11990, L"990", L"Рихт.лв", 1, false, false, false); // left of the strip
        // Three events one metre apart are only about 2.4 units from each other, far less than a
        // line of text. They also mix a service, a highlighted and a muted event in one cluster.
        add(12040, L"40", L"Сбой ур", 2, true, false, false);
        add(12041, L"41", L"Пр.пр", 1, false, true, false);
        add(12042, L"42", L"Ш", 1, false, false, true);
        add(12120, L"120", L"Сбой ур", 0, true, false, false);
        add(12200, L"200", L"Кривая", 3, true, false, false);
        add(12250, L"250", L"У", 1, false, false, true);
        for (int i = 0; i < 40; ++i) // crowded: the last ones do not fit
            add(12300 + i, std::to_wstring(300 + i).c_str(), L"П", 1, false, false, false);
        events->Sort();
        layer->AddElement(std::make_shared<VKVLPEventElement>(events, axes));
    }
    StripPictureCompare(page, "strip_events");
}
