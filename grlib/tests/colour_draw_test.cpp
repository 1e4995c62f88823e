/*
 * Checks colour parsing and packing, the thin helpers over cairo and the saving of a page as PNG.
 * The helpers are tested by setting a value and reading the context's state back, with nothing
 * painted, while the saved page is loaded again from disk to see its size.
 */
#include "grlib/cairo_draw.h"
#include "grlib/colour.h"
#include "grlib/drawing.h"
#include "grlib/tests/support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using testing::ElementsAre;

TEST(Colour, Parse)
{
    struct Case
    {
        const char* text;
        VColour colour;
    };
    // Parsing stops at the first character that is not a hex digit, so "12zz" gives 0x12 and "xyz"
    // gives 0. Nine digits overflow 32 bits and saturate to 0xFFFFFFFF.
    const Case cases[] = {
        {"0x008000ff", 0x008000FF}, {"008000ff", 0x008000FF}, {"0X008000FF", 0x008000FF},
        {"xyz", 0},                 {"", 0},                  {"abc", 0xABC},
        {" ff", 0xFF},              {"12zz", 0x12},           {"123456789", 0xFFFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseColour(std::string(c.text)), c.colour) << c.text;
    EXPECT_EQ(ParseColour(std::wstring(L"0x3333ffff")), 0x3333FFFFu);

    EXPECT_THAT(ParseColourList(std::string("0x3333ffff;;0x008000ff;")),
                ElementsAre(0x3333FFFFu, 0x008000FFu));
    // An unreadable item stays in the list as 0, whereas an empty one is dropped.
    EXPECT_THAT(ParseColourList(std::string("0x3333ffff;zz")), ElementsAre(0x3333FFFFu, 0u));
    EXPECT_THAT(ParseColourList(std::string("0x3333ffff;abc")), ElementsAre(0x3333FFFFu, 0xABCu));
    EXPECT_TRUE(ParseColourList(std::string(";;")).empty());

    const VColourList defaults = VDrawing::GetDefaultColours();
    ASSERT_EQ(defaults.size(), 10u);
    EXPECT_EQ(defaults[0], 0x3333FFFFu);
    EXPECT_EQ(defaults[3], 0xFFCC33FFu);
    EXPECT_EQ(defaults[9], 0x000000FFu);

    EXPECT_EQ(MakeColourRGB(1, 2, 3), 0x010203FFu);
    // Channels are clamped, not masked: 300 and 256 both become FF, where masking would give 2C
    // and 00.
    EXPECT_EQ(MakeColourRGBA(300, 0, 256, 16), 0xFF00FF10u);
    EXPECT_EQ(GetRed(0x11223344), 0x11);
    EXPECT_EQ(GetGreen(0x11223344), 0x22);
    EXPECT_EQ(GetBlue(0x11223344), 0x33);
    EXPECT_EQ(GetAlpha(0x11223344), 0x44);
}

TEST(DrawingFunctions, ReadBackFromCairo)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
    cairo_t* cr = cairo_create(surface);

    // Widths below 1 are raised to 1; larger ones pass unchanged.
    SetLineWidth(cr, 0.3);
    EXPECT_EQ(cairo_get_line_width(cr), 1.0);
    SetLineWidth(cr, 2.5);
    EXPECT_EQ(cairo_get_line_width(cr), 2.5);

    SetDash(cr, 0.5, 3);
    // Asserted first because cairo_get_dash writes as many values as this count into the array of
    // two.
    ASSERT_EQ(cairo_get_dash_count(cr), 2);
    double dashes[2], offset = -1;
    cairo_get_dash(cr, dashes, &offset);
    EXPECT_EQ(dashes[0], 1.0);
    EXPECT_EQ(dashes[1], 3.0);
    EXPECT_EQ(offset, 0.0);
    // Two zeros turn dashing off; cairo itself treats an all-zero dash array as an error.
    SetDash(cr, 0, 0);
    EXPECT_EQ(cairo_get_dash_count(cr), 0);
    SetDash(cr, 0, 2);
    EXPECT_EQ(cairo_get_dash_count(cr), 2);

    SetColour(cr, 0x3399CC80);
    double r, g, b, a;
    ASSERT_EQ(cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a), CAIRO_STATUS_SUCCESS);
    EXPECT_DOUBLE_EQ(r, 0x33 / 255.0);
    EXPECT_DOUBLE_EQ(g, 0x99 / 255.0);
    EXPECT_DOUBLE_EQ(b, 0xCC / 255.0);
    EXPECT_DOUBLE_EQ(a, 0x80 / 255.0);

    PrepareContext(cr);
    EXPECT_EQ(cairo_get_antialias(cr), CAIRO_ANTIALIAS_NONE);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_get_font_options(cr, options);
    EXPECT_EQ(cairo_font_options_get_antialias(options), CAIRO_ANTIALIAS_NONE);
    cairo_font_options_destroy(options);

    // A cairo context keeps its first error, so this one check covers the calls above.
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST(DrawingFunctions, SavePngRoundsTheSize)
{
    VTempFolder folder;
    VDrawing drawing;
    // The sizes tell rounding to nearest from the alternatives: truncating would give 50 for the
    // height, rounding up 101 for the width.
    drawing.SetSize(100.4, 50.6);
    drawing.Save(folder.File("p.png"), 3);
    cairo_surface_t* png = cairo_image_surface_create_from_png(folder.File("p.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 100);
    EXPECT_EQ(cairo_image_surface_get_height(png), 51);
    cairo_surface_destroy(png);
}

TEST(DrawingFunctions, CheckCairoStatus)
{
    EXPECT_NO_THROW(V_CHECK_CAIRO(CAIRO_STATUS_SUCCESS));
    // The status is passed as a plain value, no allocation fails. The message joins cairo's own
    // text with the file and line where the macro is used.
    EXPECT_THAT([] { V_CHECK_CAIRO(CAIRO_STATUS_NO_MEMORY); },
                testing::ThrowsMessage<std::runtime_error>(
                    testing::MatchesRegex("out of memory colour_draw_test\\.cpp:[0-9]+")));
}
