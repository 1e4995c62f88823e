// The base text and glyph sizes are written by the thread that builds the
// tape pages while the user-interface thread paints pages that read them.
// Run under ThreadSanitizer (grlib_tsan_tests): a plain double there was a
// reported data race.
#include "grlib/cairo_draw.h"
#include "grlib/drawing.h"
#include "grlib/element.h"
#include "grlib/fonts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// Sets text in the base size of its page's device and a glyph square in the
// base glyph size, as the labels and markers of a chart do.
class VBaseSizeTextElement : public VElement
{
public:
    VBaseSizeTextElement(std::shared_ptr<VDrawingDevice> device, cairo_font_face_t* face)
        : device(std::move(device)), face(face)
    {
    }
    void Paint(cairo_t* cr) override
    {
        const double size = device->GetFontSize();
        const double glyph = device->CmToDrawingY(GetBaseGlyphSize());
        seen.push_back(size);
        SetFont(cr, face, size);
        cairo_move_to(cr, 10, 10 + size);
        ShowText(cr, L"Шаблон");
        cairo_rectangle(cr, 10, 40, glyph, glyph);
        cairo_fill(cr);
    }
    std::vector<double> seen;

private:
    std::shared_ptr<VDrawingDevice> device;
    cairo_font_face_t* face;
};
} // namespace

TEST(GrlibConcurrency, BaseSizesSetWhilePainting)
{
    VDrawing page;
    page.SetResolution(96, 96);
    page.SetSize(200, 100);
    page.AddLayer(L"Text");
    cairo_font_face_t* face = CreateCairoFont(L"Arial", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    auto element = std::make_shared<VBaseSizeTextElement>(page.GetDevice(), face);
    page.GetLayer(L"Text")->AddElement(element);
    const double unitsPerCm = page.GetDevice()->GetUnitsPerCmY();

    std::atomic<bool> stop(false);
    std::thread writer([&stop] {
        // The two values a tape page sets, alternated with a second pair.
        for (int i = 0; !stop.load(); ++i)
        {
            SetBaseFontSize(i % 2 ? 0.25 : 0.5);
            SetBaseGlyphSize(i % 2 ? 0.25 : 0.5);
        }
    });
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 100);
    cairo_t* cr = cairo_create(surface);
    for (int i = 0; i < 200; ++i)
        page.Paint(cr);
    stop = true;
    writer.join();
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_font_face_destroy(face);

    // Every size read is one of the values written, never a torn one.
    ASSERT_EQ(element->seen.size(), 200u);
    for (double size : element->seen)
        EXPECT_TRUE(size == 0.25 * unitsPerCm || size == 0.5 * unitsPerCm) << size;
    SetBaseFontSize(0.25);
    SetBaseGlyphSize(0.25);
}
