// Painting on several threads at once. Run under ThreadSanitizer
// (grlib_tsan_tests) as well as in the plain tests.
//
// The base text and glyph sizes are written by the thread that builds the
// tape pages while the user-interface thread paints pages that read them: a
// plain double there was a reported data race.
//
// Text set on two threads at once: cairo's font cache keeps the scaled font
// made last, whichever thread made it, so a thread making a font can release
// another thread's font; when that thread takes the font up again at that
// moment, cairo's check on the release ends the process (now and then, in a
// long ride). Each thread's faces are its own, and each thread holds every
// scaled font its text and its written pages use, so only the thread that
// uses a font can release it.
#include "baselib/text.h"
#include "grlib/cairo_draw.h"
#include "grlib/drawing.h"
#include "grlib/element.h"
#include "grlib/fonts.h"
#include "grlib/output.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

namespace
{
// The faces of the calling thread and the FreeType faces under them.
struct VThreadFaceSet
{
    std::vector<cairo_font_face_t*> faces;
    std::vector<FT_Face> ftFaces;
};

VThreadFaceSet CurrentThreadFaces()
{
    VThreadFaceSet set;
    set.faces = {GetArialFace(), GetArialBoldFace(), GetArialNarrowFace(),
                 GetArialNarrowBoldFace()};
    cairo_matrix_t matrix, ctm;
    cairo_matrix_init_scale(&matrix, 12, 12);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    for (cairo_font_face_t* face : set.faces)
    {
        cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &matrix, &ctm, options);
        set.ftFaces.push_back(cairo_ft_scaled_font_lock_face(scaled));
        cairo_ft_scaled_font_unlock_face(scaled);
        cairo_scaled_font_destroy(scaled);
    }
    cairo_font_options_destroy(options);
    return set;
}

// Text in the four faces and many sizes, upright and turned, as a tape
// page sets its labels.
class VTapeTextElement : public VElement
{
public:
    void Paint(cairo_t* cr) override
    {
        cairo_font_face_t* const faces[] = {GetArialFace(), GetArialBoldFace(),
                                            GetArialNarrowFace(), GetArialNarrowBoldFace()};
        for (int i = 0; i < 48; ++i)
        {
            cairo_save(cr);
            SetFont(cr, faces[i % 4], 6 + i % 24);
            cairo_translate(cr, 10 + (i % 8) * 48, 20 + (i / 8) * 30);
            if (i % 3 == 0)
                cairo_rotate(cr, -M_PI / 2);
            cairo_move_to(cr, 0, 0);
            ShowText(cr, L"км " + std::to_wstring(i) + L" ПЧ-12");
            cairo_restore(cr);
        }
    }
};

cairo_status_t DiscardPdf(void*, const unsigned char*, unsigned int)
{
    return CAIRO_STATUS_SUCCESS;
}

// The page recorded once and replayed into a PDF and into an image, as a
// tape page goes out; the image's pixels.
std::vector<uint8_t> DrawTapeText(VDrawing& page)
{
    const double w = page.GetWidth(), h = page.GetHeight();
    cairo_surface_t* recording =
        cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(recording);
    PrepareContext(cr);
    page.Paint(cr);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);

    cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(DiscardPdf, nullptr, w / 4, h / 4);
    cr = cairo_create(pdf);
    cairo_scale(cr, 0.25, 0.25);
    cairo_set_source_surface(cr, recording, 0, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    EXPECT_EQ(cairo_surface_status(pdf), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(pdf);

    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(w),
                                                        static_cast<int>(h));
    cr = cairo_create(image);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, recording, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    const uint8_t* data = cairo_image_surface_get_data(image);
    std::vector<uint8_t> pixels(
        data, data + static_cast<size_t>(cairo_image_surface_get_stride(image)) *
                         static_cast<size_t>(cairo_image_surface_get_height(image)));
    cairo_surface_destroy(image);
    cairo_surface_destroy(recording);
    return pixels;
}

std::unique_ptr<VDrawing> TapeTextPage()
{
    auto page = std::make_unique<VDrawing>();
    page->SetResolution(96, 96);
    page->SetSize(400, 200);
    page->AddLayer(L"Text");
    page->GetLayer(L"Text")->AddElement(std::make_shared<VTapeTextElement>());
    return page;
}
} // namespace

TEST(GrlibConcurrency, EachThreadSetsTextInFacesOfItsOwn)
{
    const VThreadFaceSet here = CurrentThreadFaces();
    VThreadFaceSet there;
    std::thread([&there] { there = CurrentThreadFaces(); }).join();
    std::set<cairo_font_face_t*> faces(here.faces.begin(), here.faces.end());
    faces.insert(there.faces.begin(), there.faces.end());
    EXPECT_EQ(faces.size(), 8u);
    std::set<FT_Face> ftFaces(here.ftFaces.begin(), here.ftFaces.end());
    ftFaces.insert(there.ftFaces.begin(), there.ftFaces.end());
    ftFaces.erase(nullptr);
    EXPECT_EQ(ftFaces.size(), 8u);
    // A thread keeps its faces.
    EXPECT_EQ(CurrentThreadFaces().faces, here.faces);
    // A face made for a caller is its own as well.
    cairo_font_face_t* made =
        CreateCairoFont(L"Arial", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    EXPECT_EQ(faces.count(made), 0u);
    cairo_font_face_destroy(made);
}

// The race in cairo's cache is too narrow to be met on demand; this shows
// that two threads setting the same text at once each draw what one thread
// alone draws, and lets ThreadSanitizer watch the faces' side of it.
TEST(GrlibConcurrency, TapeTextOnTwoThreadsAtOnce)
{
    const std::vector<uint8_t> expected = DrawTapeText(*TapeTextPage());
    ASSERT_FALSE(expected.empty());
    constexpr int PAGES = 60;
    auto draw = [&expected](int* mismatches)
    {
        const std::unique_ptr<VDrawing> page = TapeTextPage();
        for (int i = 0; i < PAGES; ++i)
            if (DrawTapeText(*page) != expected)
                ++*mismatches;
    };
    int mismatchesA = 0, mismatchesB = 0;
    std::thread a(draw, &mismatchesA), b(draw, &mismatchesB);
    a.join();
    b.join();
    EXPECT_EQ(mismatchesA, 0);
    EXPECT_EQ(mismatchesB, 0);
}

namespace
{
// The references cairo counts on the font of the key, besides the one
// taken to count them and the one of cairo's most recent font slot, which
// is first given to a font of another face.
unsigned OtherReferences(cairo_font_face_t* face, const cairo_matrix_t& matrix,
                         const cairo_matrix_t& ctm, const cairo_font_options_t* options)
{
    cairo_matrix_t other;
    cairo_matrix_init_scale(&other, 3, 3);
    cairo_font_options_t* plain = cairo_font_options_create();
    cairo_scaled_font_destroy(cairo_scaled_font_create(GetArialBoldFace(), &other, &other, plain));
    cairo_font_options_destroy(plain);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &matrix, &ctm, options);
    const unsigned count = cairo_scaled_font_get_reference_count(font);
    cairo_scaled_font_destroy(font);
    return count - 2;
}
} // namespace

// A tape page's text is recorded, then written to a PDF scaled to its
// paper; once the recording and the document are gone, the fonts that
// writing made from the text's font are still held by the thread, so that
// no other thread's font making can release them to nothing.
TEST(GrlibConcurrency, ThreadHoldsTheFontsWritingItsPagesMakes)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("grlib-held-fonts-" + std::to_string(getpid()) + ".pdf");
    cairo_matrix_t matrix, recorded;
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_t* written = cairo_font_options_create();
    cairo_font_face_t* face = nullptr;
    unsigned held[3] = {};
    std::thread([&] {
        face = GetArialNarrowFace();
        cairo_surface_t* recording =
            cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        cairo_t* cr = cairo_create(recording);
        PrepareContext(cr);
        SetFont(cr, face, 17);
        cairo_move_to(cr, 10, 40);
        ShowText(cr, L"км 12 ПЧ-3");
        cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
        cairo_scaled_font_get_font_matrix(font, &matrix);
        cairo_scaled_font_get_ctm(font, &recorded);
        cairo_scaled_font_get_font_options(font, options);
        cairo_destroy(cr);
        {
            VPdfSurface pdf(Utf8ToWide(file.string()), 100, 50);
            cairo_scale(pdf.GetContext(), 0.25, 0.25);
            cairo_surface_get_font_options(cairo_get_target(pdf.GetContext()), written);
            pdf.AddPage(recording);
            pdf.Finish();
        }
        cairo_surface_destroy(recording);
        cairo_font_options_merge(written, options);

        cairo_matrix_t analysed, identity;
        cairo_matrix_init_scale(&analysed, 0.25, 0.25);
        cairo_matrix_multiply(&analysed, &analysed, &recorded);
        cairo_matrix_init_identity(&identity);
        cairo_font_options_t* unscaled = cairo_font_options_create();
        cairo_font_options_set_hint_style(unscaled, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(unscaled, CAIRO_HINT_METRICS_OFF);
        // The text's font as the page writes it; as its analysis sees it
        // through the paper's scale; the face unscaled, as the document's
        // glyph subsets take it.
        held[0] = OtherReferences(face, matrix, recorded, written);
        held[1] = OtherReferences(face, matrix, analysed, options);
        held[2] = OtherReferences(face, identity, identity, unscaled);
        cairo_font_options_destroy(unscaled);
    }).join();
    std::filesystem::remove(file);
    EXPECT_FALSE(cairo_font_options_equal(written, options));
    for (unsigned count : held)
        EXPECT_EQ(count, 1u);
    cairo_font_options_destroy(written);
    cairo_font_options_destroy(options);
}
