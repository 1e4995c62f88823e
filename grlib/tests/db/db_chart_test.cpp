// The database chart over a real database: the page it builds, its output
// (checked with xmllint, rsvg-convert and a reference picture), its errors
// and the grid flags.
//
// When a change of the drawing is meant, regenerate the reference through
// ctest, whose environment the comparison runs in (text edges came out
// differently from a bare run of the program), and look at it before
// committing:
//   cd build && GRLIB_UPDATE_REFERENCE=1 ctest -R DBChartTest.FiveGraphTypes
// (it writes grlib/tests/data/db_chart.png).
#include "grlib/axes.h"
#include "grlib/db_chart.h"
#include "grlib/output.h"
#include "grlib/query_data.h"
#include "grlib/tests/db/chart_db_kit.h"
#include "grlib/tests/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace
{
class DBChartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.Script(L"create table stats (km integer, val double precision, name varchar(20));");
        db.Script(L"insert into stats values (1, 12, 'первый');"
                  L"insert into stats values (2, 30, 'второй');"
                  L"insert into stats values (3, 22, 'третий');"
                  L"insert into stats values (4, 41, 'четвёртый');"
                  L"insert into stats values (5, 8, 'пятый');"
                  L"insert into stats values (6, 27, 'шестой');");
    }

    VChartDatabase db;
};

// Counts the pixels near a colour (0xRRGGBB; antialiased edges and text
// take mixed shades) inside a rectangle.
int DBChartCount(cairo_surface_t* image, uint32_t rgb, int x0, int y0, int x1, int y1)
{
    const auto near = [](uint32_t a, uint32_t b, int shift) {
        return std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) <= 60;
    };
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const uint32_t p = PixelAt(image, x, y);
            n += near(p, rgb, 16) && near(p, rgb, 8) && near(p, rgb, 0);
        }
    return n;
}

// The chart written by WritePNG, decoded.
cairo_surface_t* DBChartPng(VDBChart& chart, const std::string& file)
{
    std::ostringstream stream;
    chart.WritePNG(stream);
    std::ofstream(file, std::ios::binary) << stream.str();
    return cairo_image_surface_create_from_png(file.c_str());
}

const wchar_t* const dbChartBars =
    L"select km - 0.4 as x, 0.4 as size_x, val as y, name as label from stats order by km";
} // namespace

TEST_F(DBChartTest, FiveGraphTypes)
{
    VDBChart chart(db.database, db.transaction);
    chart.SetShowXLines(true);
    chart.SetShowXCoord(true);
    chart.SetShowYLines(true);
    chart.SetShowYCoord(true);
    chart.AddGraph({dbChartBars, L"BARCHART", L"Столбцы", 0x000000FF, 0xFFCC66FF});
    chart.AddGraph({L"select km + 0.1 as x, 0.3 as size_x, val / 2 as y, 3 as size_y from stats "
                    L"order by km",
                    L"Square", L"Квадраты", 0x000080FF, 0x66CCFFFF});
    chart.AddGraph({L"select km as x, val * 0.7 as y from stats order by km", L"line", L"Линия",
                    0xFF0000FF, 0xFF0000FF});
    chart.AddGraph({L"select km + 0.45 as x, val / 3 as y, name as label from stats order by km",
                    L"STICK", L"", 0x008000FF, 0x008000FF});
    chart.AddGraph({L"select km as x, 45 as y, km as label from stats order by km", L"XTEXT",
                    L"Номера", 0x800080FF, 0});
    ASSERT_EQ(chart.GetGraphCount(), 5u);
    EXPECT_EQ(chart.GetGraph(2).type, L"line");
    EXPECT_THROW(chart.GetGraph(5), std::out_of_range);
    chart.Build(L"Отступления по километрам", 800, 600);

    EXPECT_EQ(chart.GetWidth(), 800);
    EXPECT_EQ(chart.GetHeight(), 600);
    const auto& header = chart.GetHeaderArea();
    EXPECT_EQ((std::vector<double>{header->GetX(), header->GetY(), header->GetWidth(),
                                   header->GetHeight()}),
              (std::vector<double>{0, 0, 800, 50}));
    const auto& area = chart.GetGraphArea();
    EXPECT_EQ((std::vector<double>{area->GetX(), area->GetY(), area->GetWidth(), area->GetHeight()}),
              (std::vector<double>{50, 50, 750, 500}));
    EXPECT_EQ(chart.GetLayerCount(), 5u);
    EXPECT_EQ(chart.GetLayer(L"Graph")->GetElementCount(), 5u);
    EXPECT_EQ(chart.GetLayer(L"GridLines")->GetElementCount(), 2u);
    ASSERT_EQ(chart.GetProviders().size(), 5u);
    EXPECT_EQ(chart.GetProviders()[0]->GetName(), L"Столбцы");
    EXPECT_EQ(chart.GetProviders()[3]->GetName(), L"") << "no legend, no name";
    // Fitted to every provider, the unnamed one too: all X from 0.6 to 6.45
    // and all Y up to 45 lie inside the area.
    const auto& axes = chart.GetAxes();
    EXPECT_GE(axes->ToDrawingX(0.6), 0);
    EXPECT_LE(axes->ToDrawingX(6.45), 750);
    EXPECT_GE(axes->ToDrawingY(45), 0);
    EXPECT_LE(axes->ToDrawingY(0), 500);

    VTempFolder folder;
    cairo_surface_t* actual = DBChartPng(chart, folder.File("chart.png"));
    ASSERT_EQ(cairo_surface_status(actual), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(actual), 800);
    ASSERT_EQ(cairo_image_surface_get_height(actual), 600);
    // Every kind is drawn inside the graph area: bar and square fills, the
    // line ("line" in lower case) and the sticks.
    EXPECT_GT(DBChartCount(actual, 0xFFCC66, 50, 50, 800, 550), 2000);
    EXPECT_GT(DBChartCount(actual, 0x66CCFF, 50, 50, 800, 550), 200);
    EXPECT_GT(DBChartCount(actual, 0xFF0000, 50, 50, 800, 550), 100);
    // The sticks are thin: antialiasing lightens them, green stays the
    // strongest channel.
    int greenish = 0;
    for (int y = 50; y < 550; ++y)
        for (int x = 50; x < 800; ++x)
        {
            const uint32_t p = PixelAt(actual, x, y);
            const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
            greenish += g > r + 30 && g > b + 30;
        }
    EXPECT_GT(greenish, 40);
    // The title: black text inside the header area.
    EXPECT_GT(DBChartCount(actual, 0x000000, 0, 0, 800, 50), 50);

    ExpectLikeReference(actual, "db_chart");
    cairo_surface_destroy(actual);

    const std::string svg = folder.File("chart.svg");
    {
        std::ostringstream stream;
        chart.WriteSVG(stream);
        std::ofstream(svg, std::ios::binary) << stream.str();
    }
    EXPECT_EQ(RunCommand("xmllint --noout '" + svg + "'"), 0);
    EXPECT_EQ(RunCommand("rsvg-convert -o '" + folder.File("svg.png") + "' '" + svg + "'"), 0);
}

TEST_F(DBChartTest, UnsupportedTypeStopsTheBuildKeepingTheGraphsBefore)
{
    VDBChart chart(db.database, db.transaction);
    chart.AddGraph({dbChartBars, L"barchart", L"Столбцы", 0x000000FF, 0xFFCC66FF});
    chart.AddGraph({L"select km as x, val as y from stats order by km", L"LINE", L"Линия",
                    0xFF0000FF, 0xFF0000FF});
    chart.AddGraph({L"select km as x, val as y from stats", L"PIE", L"Круг", 0, 0});
    chart.AddGraph({L"select km as x, val as y from stats", L"LINE", L"После", 0, 0});
    try
    {
        chart.Build(L"Заголовок", 800, 600);
        FAIL() << "no error for PIE";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()).rfind("Тип графика PIE не поддерживается db_chart.cpp:", 0),
                  0u)
            << e.what();
    }
    EXPECT_EQ(chart.GetLayer(L"Graph")->GetElementCount(), 2u);
    EXPECT_EQ(chart.GetProviders().size(), 2u);

    // A query error stops it the same way.
    VDBChart broken(db.database, db.transaction);
    broken.AddGraph({dbChartBars, L"BARCHART", L"", 0, 0});
    broken.AddGraph({L"select km from stats", L"LINE", L"", 0, 0});
    EXPECT_THROW(broken.Build(L"", 800, 600), std::runtime_error);
    EXPECT_EQ(broken.GetLayer(L"Graph")->GetElementCount(), 1u);
}

TEST_F(DBChartTest, GridFlagsAndAChartWithoutGraphs)
{
    struct GridCase
    {
        bool xLines, xCoord, yLines, yCoord;
        size_t elements;
    };
    // Unset flags are false; x coordinates without x lines change nothing.
    for (const GridCase& c : {GridCase{false, false, false, false, 0},
                              GridCase{false, true, false, false, 0},
                              GridCase{true, false, false, false, 1},
                              GridCase{false, false, true, true, 1},
                              GridCase{true, true, true, false, 2}})
    {
        VDBChart chart(db.database, db.transaction);
        if (c.xLines)
            chart.SetShowXLines(true);
        if (c.xCoord)
            chart.SetShowXCoord(true);
        if (c.yLines)
            chart.SetShowYLines(true);
        if (c.yCoord)
            chart.SetShowYCoord(true);
        chart.Build(L"Пусто", 400, 300);
        EXPECT_EQ(chart.GetLayer(L"GridLines")->GetElementCount(), c.elements)
            << c.xLines << c.xCoord << c.yLines << c.yCoord;
        EXPECT_EQ(chart.GetLayer(L"Legend")->GetElementCount(), 1u);
        EXPECT_EQ(chart.GetLayer(L"Graph")->GetElementCount(), 0u);
        VRawData image;
        chart.RenderImage(image);
        EXPECT_EQ(image.GetWidth(), 400u);
    }
}

TEST_F(DBChartTest, OnlyALegendTextMakesALegendEntry)
{
    // Text graphs leave their colour unused, so the colour shows only in the
    // legend.
    VTempFolder folder;
    int counts[2];
    for (int named = 0; named < 2; ++named)
    {
        VDBChart chart(db.database, db.transaction);
        chart.AddGraph({L"select km as x, val as y, name as label from stats order by km", L"xtext",
                        named ? L"Названия" : L"", 0x00C000FF, 0});
        chart.Build(L"", 600, 400);
        cairo_surface_t* image = DBChartPng(chart, folder.File("legend.png"));
        counts[named] = DBChartCount(image, 0x00C000, 0, 0, 600, 400);
        cairo_surface_destroy(image);
    }
    EXPECT_EQ(counts[0], 0);
    EXPECT_GT(counts[1], 20);
}
