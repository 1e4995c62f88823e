// Every tape lane draws and writes its pages while the window sets its
// text, as in a ride: the window's text (pango over cairo, as the toolkit
// sets a window's labels) comes out as it does alone, and no cairo face or
// scaled font of the lanes' text is the window's or another lane's. Built
// into rt_tsan_tests only: under ThreadSanitizer, whose suppressions no
// longer hide libcairo as a whole, a cairo object that two of these threads
// used at once would show. A scaled font the lanes shared with the window
// was what once ended a long ride on cairo's check of its font cache.
#include "rt/tests/tapes/tape_test_kit.h"

#include "rt/tapes/tape_worker.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Notes the face and scaled font of every text the lanes show or measure,
// with the thread that set it, and then shows or measures it as usual.
class VFontNotingSeam : public VTextSeam
{
public:
    struct Use
    {
        std::thread::id thread;
        cairo_font_face_t* face;
        cairo_scaled_font_t* font;
        bool operator<(const Use& o) const
        {
            return std::tie(thread, face, font) < std::tie(o.thread, o.face, o.font);
        }
    };

    void ShowText(cairo_t* cr, const std::wstring& text, const std::string& utf8) override
    {
        Note(cr);
        VTextSeam::ShowText(cr, text, utf8);
    }
    void TextExtents(cairo_t* cr, const std::wstring& text, const std::string& utf8,
                     cairo_text_extents_t* extents) override
    {
        Note(cr);
        VTextSeam::TextExtents(cr, text, utf8, extents);
    }
    std::set<Use> Uses() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return uses;
    }

private:
    void Note(cairo_t* cr)
    {
        cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
        const Use use{std::this_thread::get_id(), cairo_get_font_face(cr), font};
        std::lock_guard<std::mutex> lock(mutex);
        uses.insert(use);
    }

    mutable std::mutex mutex;
    std::set<Use> uses;
};

// The window's text as the toolkit sets it, and the faces and scaled fonts
// that set it.
struct VWindowText
{
    std::vector<uint8_t> pixels;
    std::set<cairo_font_face_t*> faces;
    std::set<cairo_scaled_font_t*> fonts;
};

VWindowText DrawWindowText()
{
    constexpr int W = 480, H = 160;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    VWindowText drawn;
    static const char* const lines[] = {"Liberation Sans 11", "Liberation Sans Bold 14",
                                        "Liberation Sans Narrow 10", "Sans 9"};
    int y = 4;
    for (const char* font : lines)
    {
        PangoFontDescription* description = pango_font_description_from_string(font);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        pango_layout_set_text(layout, "Км 12 ПЧ-3 · Скорость 60 км/ч · Отступления: 4", -1);
        cairo_move_to(cr, 4, y);
        pango_cairo_show_layout(cr, layout);
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        do
        {
            PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
            if (!run)
                continue;
            cairo_scaled_font_t* scaled =
                pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run->item->analysis.font));
            if (scaled)
            {
                drawn.fonts.insert(scaled);
                drawn.faces.insert(cairo_scaled_font_get_font_face(scaled));
            }
        } while (pango_layout_iter_next_run(iter));
        pango_layout_iter_free(iter);
        y += 36;
    }
    g_object_unref(layout);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    drawn.pixels.assign(data, data + static_cast<size_t>(cairo_image_surface_get_stride(surface)) * H);
    cairo_surface_destroy(surface);
    return drawn;
}
} // namespace

TEST(TapeLanesWindowText, LanesDrawManyKmsWhileTheWindowSetsTextAndShareNoFontWithIt)
{
    rtkit::Settings settings;
    kmkit::Ground(settings);
    rttest::TempDir dir;
    fs::create_directories(dir.path / "report");
    // fontconfig set up here first, as the program's toolkit has it before
    // the rides: pango would otherwise load it on a thread of its own,
    // handed over through glib's locks, which ThreadSanitizer does not see.
    ASSERT_TRUE(FcInit());
    const VWindowText alone = DrawWindowText();
    ASSERT_FALSE(alone.fonts.empty());

    auto seam = std::make_shared<VFontNotingSeam>();
    const std::shared_ptr<VTextSeam> before = SetTextSeam(seam);
    // The synthetic way's kms, ridden over three times.
    const auto way = tapekit::Kms(0, 12000);
    ASSERT_GE(way.size(), 4u);
    std::vector<VRTKmDataPtr> kms;
    for (int round = 0; round < 3; ++round)
        kms.insert(kms.end(), way.begin(), way.end());
    int windowDraws = 0, windowMismatches = 0;
    std::set<cairo_font_face_t*> windowFaces;
    std::set<cairo_scaled_font_t*> windowFonts;
    auto windowDraw = [&] {
        const VWindowText drawn = DrawWindowText();
        ++windowDraws;
        if (drawn.pixels != alone.pixels)
            ++windowMismatches;
        windowFaces.insert(drawn.faces.begin(), drawn.faces.end());
        windowFonts.insert(drawn.fonts.begin(), drawn.fonts.end());
    };
    {
        // The program's three pages, each on its lane; the window draws
        // between every two kms handed over, while the lanes draw.
        VRTTapeWorker real(std::make_unique<VRTGraphProcessor>(
                               dir.Wide("report"), dir.Wide("ride"), L"R1", nullptr, L"ГРК тест",
                               L"01.05.2026", L"Раб.", L"ВПС-1", L"Вендор", L"Модель"),
                           VRTTapeWorker::DEFAULT_CAPACITY, std::chrono::microseconds(0));
        real.SetPrintingGeometry(true);
        real.SetPrintingExtra(true);
        real.SetPrintingExtra2230(true);
        for (const auto& km : kms)
        {
            real.Put(km);
            windowDraw();
            real.Pump();
            while (real.Ready())
                real.Pop();
        }
        // The ride's PDFs are written on the lanes as well.
        std::thread stop([&real] { real.Stop(); });
        for (int i = 0; i < 3; ++i)
            windowDraw();
        stop.join();
    }
    SetTextSeam(before);

    EXPECT_EQ(windowMismatches, 0) << "of " << windowDraws;
    const std::set<VFontNotingSeam::Use> uses = seam->Uses();
    std::set<std::thread::id> lanes;
    for (const auto& use : uses)
    {
        if (use.thread != std::this_thread::get_id())
            lanes.insert(use.thread);
        EXPECT_EQ(windowFaces.count(use.face), 0u) << "a lane set text in a face of the window";
        EXPECT_EQ(windowFonts.count(use.font), 0u) << "a lane set text in a font of the window";
        for (const auto& other : uses)
            if (other.thread != use.thread)
            {
                EXPECT_NE(other.face, use.face) << "two lanes set text in one face";
                EXPECT_NE(other.font, use.font) << "two lanes set text in one scaled font";
            }
    }
    EXPECT_GE(lanes.size(), 3u) << "every page kind sets its text on a lane of its own";
    for (const char* pdf : {"report/R1_ГРК.pdf", "report/R1_ДОП_436р.pdf", "report/R1_ДОП_2230.pdf"})
        EXPECT_TRUE(fs::exists(dir.File(pdf))) << pdf;
}
