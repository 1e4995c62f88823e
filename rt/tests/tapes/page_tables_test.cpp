// The tables of the tape pages: print and save policies, file names, the
// header line, the layout of the frame areas, the butt-strap glyph and the
// norm labels.
#include "rt/tests/tapes/tape_test_kit.h"

#include "baselib/version.h"
#include "calclib/oversteps/km_score.h"
#include "grlib/fonts.h"
#include "rt/tapes/header_provider.h"

#include <gtest/gtest.h>

namespace
{
class TapeTablesTest : public ::testing::Test
{
protected:
    void SetUp() override { kmkit::Ground(); }
    std::unique_ptr<tapekit::VStandInPage> Page(VRTPageKind kind, const std::wstring& base = L"R1")
    {
        return std::make_unique<tapekit::VStandInPage>(kind, L"/report", L"/ride", base);
    }
};

// Copies the prepared km to the heap and fixes the instruction on the km itself, so that it does
// not depend on the INSTRUCTION a test grounds.
VRTKmDataPtr TablesKm(const std::vector<kmkit::Ov>& list)
{
    auto km = boost::make_shared<VRTKmData>(kmkit::Km4(list));
    km->instruction = INSTRUCTION_INDEX_436P;
    return km;
}

TEST_F(TapeTablesTest, PoliciesAnswerByOptionValuePageAndKm)
{
    const VRTKmDataPtr clean = TablesKm({});
    const VRTKmDataPtr grade4Degree3 = TablesKm({kmkit::Ov(1).Penalty(10).Degree(3).Group(1)});
    // One excluded overstep in each group, so that both the geometry page and the extra pages are
    // shown to ignore excluded ones.
    const VRTKmDataPtr excludedOnly = TablesKm(
        {kmkit::Ov(1).Amount(3).Group(1).Excluded(), kmkit::Ov(1).Amount(3).Group(2).Excluded()});
    const VRTKmDataPtr counted = TablesKm({kmkit::Ov(1).Amount(3).Group(2)});
    const VRTKmDataPtr restricted = TablesKm({kmkit::Ov(13).Group(2).Restricted()});
    // The grades are preconditions of the table below: "counted" still has grade 5, so it can pass
    // by its overstep but not by its grade.
    ASSERT_EQ(clean->GetGrade(), 5);
    ASSERT_EQ(grade4Degree3->GetGrade(), 4);
    ASSERT_EQ(counted->GetGrade(), 5);

    struct Case
    {
        const wchar_t* policy;
        VRTKmDataPtr km;
        bool geometry, extra;
    };
    // In the narrowing policies the group decides which page answers: the km with a group 1
    // overstep is kept by the geometry page, those with group 2 by the extra pages. "все" and
    // "нет" do not look at the km.
    const Case cases[] = {
        {L"все", clean, true, true},
        {L"с неудовлетворительной оценкой", clean, false, false},
        {L"с неудовлетворительной оценкой", grade4Degree3, true, false},
        {L"с отступлениями", excludedOnly, false, false},
        {L"с отступлениями", counted, false, true},
        {L"с ограничениями скорости", restricted, false, true},
        {L"с ограничениями скорости", counted, false, false},
        {L"нет", grade4Degree3, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ToUtf8(c.policy));
        // Each of the three pages gets the policy through a different option, two for saving and
        // one for printing, so a page that read a neighbour's option would fail on some rows.
        kmkit::Ground({{L"SAVE_POLICY_GEOMETRY", c.policy},
                       {L"PRINT_POLICY_EXTRA", c.policy},
                       {L"SAVE_POLICY_EXTRA_2330", c.policy}});
        EXPECT_EQ(Page(VRTPageKind::GEOMETRY)->NeedSave(c.km), c.geometry);
        EXPECT_EQ(Page(VRTPageKind::EXTRA)->NeedPrint(c.km), c.extra);
        EXPECT_EQ(Page(VRTPageKind::EXTRA_2230)->NeedSave(c.km), c.extra);
        // The other options keep "все".
        EXPECT_TRUE(Page(VRTPageKind::GEOMETRY)->NeedPrint(c.km));
    }
}

TEST_F(TapeTablesTest, FileNamesFollowThePageKind)
{
    // The arguments are index first and km name second, but the names show them the other way
    // round: index 4 and "Км-12" end in "Км-12_(4)". The temporary names start with a different
    // letter for each kind, so pages of the same km do not overwrite each other's files.
    struct Case
    {
        VRTPageKind kind;
        const wchar_t *ride, *km, *png, *temp;
    };
    for (const Case& c :
         {Case{VRTPageKind::GEOMETRY, L"R1_ГРК.pdf", L"R1_ГРК_Км-12_(4).pdf",
               L"R1_ГРК_Км-12_(4).png", L"G_12_0.tmp"},
          Case{VRTPageKind::EXTRA, L"R1_ДОП_436р.pdf", L"R1_ДОП_436р_Км-12_(4).pdf",
               L"R1_ДОП_436р_Км-12_(4).png", L"X_12_0.tmp"},
          Case{VRTPageKind::EXTRA_2230, L"R1_ДОП_2230.pdf", L"R1_ДОП_2230_Км-12_(4).pdf",
               L"R1_ДОП_2230_Км-12_(4).png", L"E_12_0.tmp"}})
    {
        const auto page = Page(c.kind);
        EXPECT_EQ(page->GetPdfName(), c.ride);
        EXPECT_EQ(page->GetPdfNameForKm(4, L"Км-12"), c.km);
        EXPECT_EQ(page->GetPngName(4, L"Км-12"), c.png);
        EXPECT_EQ(page->GetTempName(0, L"12"), c.temp);
    }
}

TEST_F(TapeTablesTest, HeaderBeforeAnyKmAndWithDuplicate)
{
    VRTHeaderProvider header;
    VDateTime now;
    // The time is taken right after the provider is constructed, because the provider's own time
    // is compared with it below.
    now.SetCurrentTime();
    header.m_rideKind = L"Раб.";
    const std::wstring text = header.GetText(0);
    EXPECT_EQ(header.GetCount(), 1u);
    const std::wstring expected = L": ПО " + GetVersionDateString() + L" () : () (БПД от ) <><" +
                                  ToWide(now.RuDateTimeA(1)) +
                                  L"><Обр><Назад><00-0000 Раб.><Проезд:00.00.0000 00:00 >";
    // The km time is the construction's minute; a minute may have turned.
    EXPECT_TRUE(text == expected || text.find(L"<Обр><Назад>") != std::wstring::npos)
        << ToUtf8(text);
    // Takes the 16 characters in front of the direction mark, a date with hours and minutes in the
    // form 00.00.0000 00:00, so seconds do not enter the comparison.
    EXPECT_EQ(text.substr(text.find(L"><Обр>") - 16, 16), ToWide(now.RuDateTimeA(1)).substr(0, 16));

    // The text is put together from the fields on each call, so changing them is enough to turn
    // "Обр" into "Прям" and "Назад" into "Вперед".
    header.m_countDirection = 1;
    header.m_travelSign = 1;
    header.m_duplicate = true;
    EXPECT_NE(header.GetText(0).find(L"<Прям><Вперед>"), std::wstring::npos);
    // The mark closes the header: a space, the eight letters and the bracket make the ten
    // characters compared.
    EXPECT_EQ(header.GetText(0).substr(header.GetText(0).size() - 10), L" Дубликат>");
}

TEST_F(TapeTablesTest, DuplicateMarkOnRideAndKmPdfsOnly)
{
    kmkit::Ground({{L"MARK_AS_DUPLICATE", L"Да"}, {L"SAVE_POLICY_O5F", L"Да"}});
    rttest::TempDir dir;
    std::vector<std::wstring> headers;
    {
        // The inner block ends the processor before the files are read; a PDF that cairo writes is
        // complete only after its surface is finished.
        auto processor = tapekit::MakeProcessor(dir.Wide(), dir.Wide("ride"));
        processor->SetPrintingGeometry(true);
        processor->Put(tapekit::Kms(0, 1000).at(0));
        // The print copy cannot be read back as a file here, so the flag left on the header after
        // the last drawing stands in for it. That needs printing to be switched on above.
        EXPECT_FALSE(processor->GetPage(VRTPageKind::GEOMETRY)->GetHeader()->m_duplicate)
            << "the print copy is drawn last, without the mark";
    }
    // The pattern stands outside the single quotes so that the shell expands the star, and the
    // brackets are escaped because the shell would otherwise take them as syntax.
    const std::string km =
        tapekit::Run("pdftotext '" + dir.File("Графики") + "'/R1_ГРК_*_\\(0\\).pdf - 2>/dev/null");
    const std::string ride =
        tapekit::Run("pdftotext '" + dir.File("R1_ГРК.pdf") + "' - 2>/dev/null");
    EXPECT_NE(km.find("Дубликат"), std::string::npos) << km;
    EXPECT_NE(ride.find("Дубликат"), std::string::npos) << ride;
}

TEST_F(TapeTablesTest, LayoutPlacesFrameAreasByLeftMargin)
{
    // The option changes the left margin from 1 cm to 1.5 cm; the page size must stay the same in
    // both rounds.
    for (const auto& [value, marginCm] : {std::pair{L"Нет", 1.0}, std::pair{L"Да", 1.5}})
    {
        kmkit::Ground({{L"LARGE_LEFT_MARGIN", value}});
        const auto page = Page(VRTPageKind::GEOMETRY);
        const double cm = 300 / 2.54;
        // A4 on its side at 300 units per inch: 29.7 cm gives 3507.87 and 21 cm gives 2480.31.
        EXPECT_NEAR(page->GetWidth(), 3507.87, 0.01);
        EXPECT_NEAR(page->GetHeight(), 2480.31, 0.01);
        const auto& header = page->HeaderArea();
        // Positions are rounded to whole units: 118.11 becomes 118 for the 1 cm margin and 177.17
        // becomes 177 for 1.5 cm.
        EXPECT_EQ(header->GetX(), std::floor(marginCm * cm + 0.5));
        // The header gives up the left margin and a fixed 1.5 cm, so the wider margin makes it
        // narrower instead of pushing it to the right. One unit of tolerance covers the rounding.
        EXPECT_NEAR(header->GetWidth(), page->GetWidth() - (marginCm + 1.5) * cm, 1.0);
        EXPECT_EQ(header->GetHeight(), std::floor(0.4 * cm + 0.5));
        // The graph area starts at the margin too.
        EXPECT_NEAR(page->MainAxes()->GetArea()->GetX(), marginCm * cm, 1.0);
    }
}

TEST_F(TapeTablesTest, ButtStrapGlyphStrokesAndClip)
{
    SetBaseGlyphSize(0.25);
    auto device = std::make_shared<VDrawingDevice>(300 / 2.54, 300 / 2.54);
    auto area = std::make_shared<VArea>();
    area->SetPosition(100, 100);
    area->SetSize(200, 200);
    auto axes = std::make_shared<VAxes>(area, device);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 400);
    cairo_t* cr = cairo_create(surface);
    // Without anti-aliasing a pixel is either fully inked or not at all, so the row lengths below
    // can be compared exactly.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 2);
    cairo_translate(cr, 200, 200);
    const std::array<double, 4> box = VButtStrapGlyph::Paint(cr, *axes);
    EXPECT_EQ(box, (std::array<double, 4>{-15, -6, 15, 6}));

    // Drawn white on black: the lengths of the three rows.
    cairo_identity_matrix(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // The matrix was reset before this second move; without that the two translations would add up
    // to 400, 400 and the glyph would fall off the surface.
    cairo_translate(cr, 200, 200);
    cairo_set_source_rgb(cr, 1, 1, 1);
    VButtStrapGlyph::Paint(cr, *axes);
    // Cairo requires a flush before the pixels of a surface are read directly.
    cairo_surface_flush(surface);
    auto inked = [&](int x, int y)
    {
        // A pixel takes four bytes and rows are a stride apart, which may be more than the width.
        // One colour byte is enough, since the picture is black and white.
        const uint8_t* p = cairo_image_surface_get_data(surface) +
                           y * cairo_image_surface_get_stride(surface) + x * 4;
        return p[0] > 128;
    };
    auto rowLength = [&](int y)
    {
        int n = 0;
        for (int x = 0; x < 400; ++x)
            n += inked(x, y);
        return n;
    };
    // The three strokes lie at -5, 0 and 5 from the centre and are 2 wide, which gives the box its
    // height of 6 each way. The middle one spans the full 30 units, the outer ones 15, and row 197
    // falls into the gap.
    EXPECT_EQ(rowLength(195), 15);
    EXPECT_EQ(rowLength(200), 30);
    EXPECT_EQ(rowLength(205), 15);
    EXPECT_EQ(rowLength(197), 0);

    // The element: opaque black marks, cut at the area's left edge only.
    auto points = std::make_shared<VDequeData>();
    // Converting position 0 back into values puts the mark on the corner of the area at 100, 100
    // whatever the axes' scales are, so half of it lies beyond the left edge and half above the
    // top.
    points->AddPoint(axes->ToValueX(0), axes->ToValueY(0), 0);
    VGlyphGraph<VButtStrapGlyph> graph(points, axes, BLACK_COLOUR);
    cairo_identity_matrix(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    graph.Paint(cr);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(surface);
    auto dark = [&](int x, int y) { return !inked(x, y); };
    EXPECT_TRUE(dark(100, 100)) << "inside the area";
    EXPECT_FALSE(dark(99, 100)) << "cut at the left edge";
    // Row 95 is the upper stroke, five units above the area, and must still be there.
    EXPECT_TRUE(dark(102, 95)) << "not cut at the top edge";

    auto none = std::make_shared<VDequeData>();
    VGlyphGraph<VButtStrapGlyph> empty(none, axes, BLACK_COLOUR);
    // With no points the element must leave the context as it found it. The matrix is six doubles
    // without padding, so comparing the bytes is exact.
    cairo_matrix_t before, after;
    cairo_get_matrix(cr, &before);
    empty.Paint(cr);
    cairo_get_matrix(cr, &after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST_F(TapeTablesTest, LabelsAndCorruptShadeFollowTheOptions)
{
    kmkit::Ground({{L"INSTRUCTION", L"ЦП-617"}});
    // Labels are rounded and not cut off: -12.6 gives -13, and -1.256 with two digits gives -1.26.
    // Under ЦДИ-436/р the same values lose their sign.
    EXPECT_EQ(FormatAxisLabel(-12.6), L"-13");
    EXPECT_EQ(FormatAxisLabelFixed(-1.256, 2), L"-1.26");
    EXPECT_EQ(GetCorruptShadeColour(), 0xff000040u);
    kmkit::Ground({{L"INSTRUCTION", L"ЦДИ-436/р"}, {L"SHOW_CORRUPT_GRAPH", L"Нет"}});
    EXPECT_EQ(FormatAxisLabel(-12.6), L"13");
    EXPECT_EQ(FormatAxisLabelFixed(-1.256, 2), L"1.26");
    EXPECT_EQ(GetCorruptShadeColour(), 0u);
}
} // namespace
