/*
 * Checks the font functions against cairo itself: the files that named faces resolve to, the width
 * of the narrow face, the fallback for an unknown family, and the calls that a text recorder sees.
 * Faces come from CreateCairoFont, are selected with SetFont and belong to the test, which
 * destroys them. The text seam and the two base sizes are set through free functions and outlast a
 * test, so whoever changes them must put them back.
 */
#include "grlib/cairo_draw.h"
#include "grlib/drawing.h"
#include "grlib/fonts.h"
#include "grlib/tests/support.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The family and style of the font file that the face opens.
std::string FaceFamily(cairo_font_face_t* face, std::string* style)
{
    cairo_matrix_t matrix, ctm;
    cairo_matrix_init_scale(&matrix, 12, 12);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &matrix, &ctm, options);
    std::string family;
    // The lock gives null when the scaled font cannot be loaded; family then stays empty and
    // *style keeps the caller's value. A successful lock needs its unlock before the scaled font
    // is destroyed.
    if (FT_Face ft = cairo_ft_scaled_font_lock_face(scaled))
    {
        // FreeType may leave either name null, which std::string cannot be built from. The text is
        // copied here because the names belong to the locked face.
        family = ft->family_name ? ft->family_name : "";
        *style = ft->style_name ? ft->style_name : "";
        cairo_ft_scaled_font_unlock_face(scaled);
    }
    cairo_scaled_font_destroy(scaled);
    cairo_font_options_destroy(options);
    return family;
}

double TextWidth(cairo_font_face_t* face, const std::wstring& text)
{
    // The surface only carries a context for measuring; its 10 x 10 size does not limit the
    // extents of a longer text.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
    cairo_t* cr = cairo_create(surface);
    SetFont(cr, face, 30);
    cairo_text_extents_t extents;
    GetTextExtents(cr, text, &extents);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return extents.width;
}
} // namespace

TEST(Fonts, TheFourFacesResolveToLiberation)
{
    // The tests run with the library's own font configuration.
    ASSERT_NE(std::getenv("FONTCONFIG_FILE"), nullptr);
    struct Case
    {
        const wchar_t* family;
        cairo_font_weight_t weight;
        const char* resolved;
        const char* style;
    };
    const Case cases[] = {
        {L"Arial", CAIRO_FONT_WEIGHT_NORMAL, "Liberation Sans", "Regular"},
        {L"Arial", CAIRO_FONT_WEIGHT_BOLD, "Liberation Sans", "Bold"},
        {L"Arial Narrow", CAIRO_FONT_WEIGHT_NORMAL, "Liberation Sans Narrow", "Regular"},
        {L"Arial Narrow", CAIRO_FONT_WEIGHT_BOLD, "Liberation Sans Narrow", "Bold"},
    };
    for (const Case& c : cases)
    {
        cairo_font_face_t* face = CreateCairoFont(c.family, CAIRO_FONT_SLANT_NORMAL, c.weight);
        // The type and the names below mean something only for a face without an error, so a
        // failure here ends the test.
        ASSERT_EQ(cairo_font_face_status(face), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_font_face_get_type(face), CAIRO_FONT_TYPE_FT);
        std::string style;
        EXPECT_EQ(FaceFamily(face, &style), c.resolved);
        EXPECT_EQ(style, c.style);
        cairo_font_face_destroy(face);
    }
}

TEST(Fonts, NarrowIsNarrowerAndUnknownFallsBack)
{
    cairo_font_face_t* arial = CreateCairoFont(L"Arial", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_font_face_t* narrow =
        CreateCairoFont(L"Arial Narrow", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    const double wide = TextWidth(arial, L"Шаблон");
    EXPECT_GT(wide, 0);
    // Both widths are measured at size 30, so their ratio depends on the faces alone. If Arial
    // measures 100, the narrow face must stay below 90.
    EXPECT_LT(TextWidth(narrow, L"Шаблон"), wide * 0.9);

    cairo_font_face_t* unknown =
        CreateCairoFont(L"Нет такого шрифта", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    // The family and weight getters below work on toy faces, hence the type check first. The
    // family changes to Arial, but the requested bold weight is kept.
    EXPECT_EQ(cairo_font_face_get_type(unknown), CAIRO_FONT_TYPE_TOY);
    EXPECT_STREQ(cairo_toy_font_face_get_family(unknown), "Arial");
    EXPECT_EQ(cairo_toy_font_face_get_weight(unknown), CAIRO_FONT_WEIGHT_BOLD);
    for (auto* f : {arial, narrow, unknown})
        cairo_font_face_destroy(f);
}

TEST(Fonts, TextGoesThroughTheSeam)
{
    auto recorder = std::make_shared<VTextRecorder>();
    // The recorder must be in place before the first measurement, which counts as calls[0]. The
    // test keeps its own pointer and can read the calls after the seam is removed.
    SetTextSeam(recorder);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 50);
    cairo_t* cr = cairo_create(surface);
    cairo_font_face_t* face = CreateCairoFont(L"Arial", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    SetFont(cr, face, 12.5);
    cairo_text_extents_t extents;
    GetTextExtents(cr, L"Км", &extents);
    cairo_move_to(cr, 10, 30);
    ShowText(cr, L"Км 12");
    // No move_to comes before this call: it starts where cairo left the current point after the
    // previous text, so its x must exceed 10.
    ShowText(cr, static_cast<const wchar_t*>(L"x"));
    SetTextSeam(nullptr);
    ShowText(cr, L"not recorded");

    const auto calls = recorder->GetCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].text, L"Км");
    EXPECT_TRUE(calls[0].measured);
    EXPECT_GT(extents.width, 0); // the recorder measured through cairo
    EXPECT_EQ(calls[1].text, L"Км 12");
    EXPECT_FALSE(calls[1].measured);
    EXPECT_EQ(calls[1].x, 10);
    EXPECT_EQ(calls[1].y, 30);
    EXPECT_EQ(calls[1].face, face);
    EXPECT_EQ(calls[1].size, 12.5);
    EXPECT_GT(calls[2].x, 10); // after the shown text
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_font_face_destroy(face);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST(Fonts, BaseSizes)
{
    EXPECT_EQ(GetBaseFontSize(), 0.25);
    EXPECT_EQ(GetBaseGlyphSize(), 0.25);
    VDrawingDevice device(118.0, 100.0);
    // The size is the base size times the second constructor argument: 0.25 * 100 = 25. The same
    // device gives 50 after the base becomes 0.5, so the base is read at each call and not stored
    // at construction.
    EXPECT_EQ(device.GetFontSize(), 25.0);
    SetBaseFontSize(0.5);
    EXPECT_EQ(device.GetFontSize(), 50.0);
    SetBaseFontSize(0.25);
    SetBaseGlyphSize(0.3);
    EXPECT_EQ(GetBaseGlyphSize(), 0.3);
    SetBaseGlyphSize(0.25);
}
