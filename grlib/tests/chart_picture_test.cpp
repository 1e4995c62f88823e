// One page holding every element kind, rendered as the printer gets it and
// compared loosely with a reference picture.
//
// When a change of the drawing is meant, regenerate the reference and look
// at it before committing:
//   GRLIB_UPDATE_REFERENCE=1 FONTCONFIG_FILE=grlib/fonts.conf \
//     build/grlib/grlib_tests --gtest_filter=ChartPicture.*
// (it writes grlib/tests/data/chart_elements.png). A failing comparison
// leaves the rendered page beside the build as chart_elements.actual.png.
#include "grlib/graph_elements.h"
#include "grlib/output.h"
#include "grlib/page_elements.h"
#include "grlib/point_providers.h"
#include "grlib/text_providers.h"
#include "grlib/tests/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Position and size are in page units, on the 800 by 530 page set below.
std::shared_ptr<VArea> PictureArea(double x, double y, double w, double h)
{
    auto area = std::make_shared<VArea>();
    area->SetPosition(x, y);
    area->SetSize(w, h);
    return area;
}

// The whole page: a chart area with grids, norms, a legend and the line,
// bar, square, stick and text graphs; a strip with way sections, x-lines and
// x-marks; header, corner text and sheet number.
void PictureBuild(VDrawing& page)
{
    page.SetResolution(96, 96);
    page.SetSize(800, 530);
    for (const wchar_t* name : {L"Background", L"Frames", L"Graphs"})
        page.AddLayer(name);
    // The elements and both pairs of axes share the page's own device, so their lengths are
    // measured by one resolution.
    const auto device = page.GetDevice();
    auto frames = page.GetLayer(L"Frames"), graphs = page.GetLayer(L"Graphs");
    page.GetLayer(L"Background")->AddElement(std::make_shared<VBackgroundElement>(0xFFFFFFFF));

    auto headerArea = PictureArea(0, 0, 800, 60);
    auto header = std::make_shared<VHeaderElement>(headerArea, device);
    header->AddLine(L"Участок 12 км - 13 км");
    header->AddLine(L"Проверка элементов");
    frames->AddElement(header);

    // At 100 per cm the 660 units of width show about 12000 to 13746, and at 5 per cm the 300
    // units of height show about -19.8 to 19.8. Data added below has to stay within these limits
    // to be seen whole.
    auto chart = PictureArea(70, 70, 660, 300);
    auto axes = std::make_shared<VAxes>(chart, device);
    axes->SetScaleX(100);
    axes->SetScaleY(5);
    axes->SetOriginX(12000);
    axes->SetLegend(L"Уровень");
    frames->AddElement(std::make_shared<VAreaFrameElement>(chart, device, 0.2, 15));
    frames->AddElement(std::make_shared<VGridLinesXElement>(axes, true));
    frames->AddElement(std::make_shared<VGridLinesYElement>(axes, true, -1));
    // The two constant lines differ in dash, colour and label placement, so both label modes get
    // onto the picture. Their values, 15 and -10, lie inside the visible range.
    frames->AddElement(std::make_shared<VConstantLineYElement>(
        std::make_shared<VYConstantData>(axes, 15, L"15"), axes, VDash{2, 1}, 0xCC0000FF,
        0xFFFFFFFF, 0.3, 15, VConstantLineYElement::LABEL_BOXED));
    frames->AddElement(std::make_shared<VConstantLineYElement>(
        std::make_shared<VYConstantData>(axes, -10, L"-10"), axes, VDash{}, 0x0000CCFF, 0xFFFFFFFF,
        0.3, 15, VConstantLineYElement::LABEL_RIGHT));

    auto line = std::make_shared<VVectorData>();
    line->SetName(L"Левый");
    // The flag changes every 80 points, giving stretches of both kinds for the two colours and
    // dashes handed to the line graph. The last point is at 13800, so the line runs on past the
    // right edge of the chart.
    for (int i = 0; i <= 400; ++i)
        line->AddPoint(12000 + i * 4.5, 12 * std::sin(i / 30.0), (i / 80) % 2);
    auto bars = std::make_shared<VDequeData>();
    bars->SetName(L"Пусто");
    auto squares = std::make_shared<VDequeData>();
    squares->SetName(L"Правый");
    // Bars start at 12150 and squares at 12300 with the same spacing of 400, so the two kinds
    // alternate along X without covering each other. The bars rise from 4 to 10 and the squares
    // sit at -12, one kind above zero and the other below.
    for (int i = 0; i < 4; ++i)
    {
        bars->AddPoint(12150 + i * 400, 60, 4 + 2 * i, 0, L"Б" + std::to_wstring(i), 0);
        squares->AddPoint(12300 + i * 400, 80, -12, 5, L"К" + std::to_wstring(i), 0);
    }
    // Even sticks go up to 8 with flag 0 and odd ones down to -6 with flag 1, covering both signs
    // and both colours. The text graph below reads the same data, so moving a stick moves its text
    // too.
    auto sticks = std::make_shared<VDequeData>();
    for (int i = 0; i < 6; ++i)
        sticks->AddPoint(12100 + i * 300, 0, i % 2 ? -6 : 8, 0, L"С" + std::to_wstring(i), i % 2);
    auto legend = std::make_shared<VLegendElement>(axes, true);
    legend->AddGraph(line, 0x0000FFFF);
    // An entry whose data has neither a name nor points: the legend's empty case.
    legend->AddGraph(std::make_shared<VDequeData>(), 0x00FF00FF);
    legend->AddGraph(squares, 0x008000FF);
    frames->AddElement(legend);
    graphs->AddElement(std::make_shared<VLineGraph>(line, axes, 0x0000FFFF, 0xFF0000FF, VDash{},
                                                    VDash{1.5, 1}, 0.3, 15));
    graphs->AddElement(std::make_shared<VBarGraph>(bars, axes, 0x404040FF, 0xFFCC66FF, 0.2, 0, true));
    graphs->AddElement(
        std::make_shared<VSquareGraph>(squares, axes, 0x008000FF, 0xCCFFCCFF, 0.2, 15, true));
    graphs->AddElement(
        std::make_shared<VStickGraph>(sticks, axes, 0x800080FF, 0xFF8000FF, 0.5, 15, true));
    graphs->AddElement(std::make_shared<VTextGraph>(sticks, axes, TEXT_VERTICAL, 7));

    // The strip repeats the chart's X origin, X scale, left edge and width, so a coordinate falls
    // at the same place in both. The Y scale keeps its default, as the strip's items have zero Y.
    auto strip = PictureArea(70, 420, 660, 50);
    auto stripAxes = std::make_shared<VAxes>(strip, device);
    stripAxes->SetScaleX(100);
    stripAxes->SetOriginX(12000);
    // Each section starts where the one before it ends: 11800 + 500 = 12300 and 12300 + 1000 =
    // 13300. The first begins left of the visible range and the last ends at 13900, right of it,
    // so both are cut by the strip's edges.
    auto sections = std::make_shared<VDequeData>();
    sections->AddPoint(11800, 500, 0, 0, L"Станция Петушки", 0);
    sections->AddPoint(12300, 1000, 0, 0, L"Перегон Петушки - Костерёво", 0);
    sections->AddPoint(13300, 600, 0, 0, L"Станция Костерёво", 0);
    // One set of marks feeds both the line graph and the mark graph below, with flags alternating
    // between 0 and 1.
    auto marks = std::make_shared<VDequeData>();
    for (int i = 0; i < 5; ++i)
        marks->AddPoint(12100 + i * 350, 0, 0, 0, L"м" + std::to_wstring(i), i % 2);
    frames->AddElement(std::make_shared<VAreaFrameElement>(strip, device, 0.2, 5));
    graphs->AddElement(std::make_shared<VXLineGraph>(marks, stripAxes, VDash{1, 1}, 0x996600FF,
                                                     0.2, 15));
    graphs->AddElement(std::make_shared<VXMarkGraph>(marks, stripAxes, 0x000000FF, 0xCC0000FF, 0.4,
                                                     3, 4, true));
    graphs->AddElement(std::make_shared<VWaySectionGraph>(sections, stripAxes, 0x000000FF,
                                                          0xEEEEFFFF, 0.2, true, true));

    auto footer = PictureArea(70, 480, 660, 40);
    auto texts = std::make_shared<VUserTextProvider>();
    texts->AddText(L"Вагон 01");
    frames->AddElement(std::make_shared<VTextElement>(footer, device, texts));
    // This area spans the page's full width down to its bottom edge, 480 + 50 = 530, and shares
    // its upper part with the footer.
    auto number = PictureArea(0, 480, 800, 50);
    frames->AddElement(
        std::make_shared<VPageNumberElement>(number, device, std::make_shared<uint64_t>(7)));
}

} // namespace

// The checks after rendering are expectations, not assertions, so a mismatch still lets the pixel
// count run and the surface be destroyed.
TEST(ChartPicture, EveryElementOnOnePage)
{
    VDrawing page;
    PictureBuild(page);
    VRawData data;
    page.RenderImage(data);
    cairo_surface_t* actual = RawDataSurface(data);
    ExpectLikeReference(actual, "chart_elements");
    // Not a blank page compared with a blank reference: the bars are there.
    const int w = cairo_image_surface_get_width(actual), h = cairo_image_surface_get_height(actual);
    // Counts pixels of exactly the fill colour given to the bar graph, 0xFFCC66FF without its
    // alpha byte. Changing that colour in PictureBuild means changing it here as well.
    int barFill = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            barFill += PixelAt(actual, x, y) == 0xFFCC66u;
    // The limit proves only that the bars are present; their shape and place are left to the
    // comparison with the reference.
    EXPECT_GT(barFill, 1000);
    cairo_surface_destroy(actual);
}
