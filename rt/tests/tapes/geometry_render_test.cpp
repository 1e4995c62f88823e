// A km of 4,000 frames with oversteps, switches and events drawn on the
// geometry tape by the tape processor: its km PDF is turned into a PNG and
// compared loosely with the reference, and its text is read back.
#include "rt/tests/tapes/tape_test_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace
{
namespace fs = std::filesystem;

// The reference raster of the km PDF at 8 dots per inch.
const std::string geoRenderReference =
    std::string(SOURCE_ROOT) + "/rt/tests/tapes/data/geometry_km4.png";

// Km 4 of the synthetic way with 4,000 frames (every 0.25 m) of smooth
// measured values, a faulty stretch and a few oversteps.
VRTKmDataPtr GeoRenderKm()
{
    std::vector<VRtParameterPtr> frames;
    for (int i = 0; i < 4000; ++i)
    {
        const double x = i * 0.25;
        VRtParameterPtr f = rtkit::Frame(x);
        f->speed = 60;
        rtkit::Valid(f->pitLeft, static_cast<float>(6 * std::sin(x / 7)));
        rtkit::Valid(f->pitRight, static_cast<float>(5 * std::cos(x / 9)));
        rtkit::Valid(f->width, static_cast<float>(1522 + 8 * std::sin(x / 50)));
        rtkit::Valid(f->richLeft, static_cast<float>(20 * std::sin(x / 40)));
        rtkit::Valid(f->richRight, static_cast<float>(-18 * std::sin(x / 40)));
        rtkit::Valid(f->level, static_cast<float>(25 * std::sin(x / 100)));
        if (x >= 600 && x < 650)
            f->level.handCorrupt = true;
        frames.push_back(f);
    }
    std::vector<VBasicOverstepPtr> oversteps;
    for (const kmkit::Ov& o : {kmkit::Ov(5).Degree(3).At(210).Value(18, 6),
                               kmkit::Ov(1).Degree(2).At(455).Value(1540, 20),
                               kmkit::Ov(9).Degree(2).At(820).Value(30, 15)})
        oversteps.push_back(kmkit::Make(o));
    return kmkit::Process(frames, oversteps).at(0);
}

// Mean absolute difference of two RGB24 rasters of one size, per channel.
double GeoRasterDistance(cairo_surface_t* a, cairo_surface_t* b)
{
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    const int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x)
            if (x % 4 != 3)
                sum += std::abs(pa[y * sa + x] - pb[y * sb + x]);
    return sum / (w * h * 3.0);
}

TEST(GeometryRenderTest, KmPdfLooksLikeTheReferenceAndCarriesItsTexts)
{
    kmkit::Ground({{L"INSTRUCTION", L"ЦП-617"}, {L"SAVE_POLICY_GEOMETRY", L"все"}});
    rttest::TempDir dir;
    const VRTKmDataPtr km = GeoRenderKm();
    ASSERT_EQ(km->GetFrameCount(), 4000u);
    {
        VRTGraphProcessor processor(dir.Wide("report"), dir.Wide("ride"), L"R1", nullptr,
                                    L"Проверка", L"01.05.2026", L"Раб.", L"ВПС-1", L"Вендор",
                                    L"Модель");
        ASSERT_NE(processor.GetPage(VRTPageKind::GEOMETRY), nullptr);
        processor.ProcessKm(km, CheckedSituation());
    }
    std::string pdf;
    for (const auto& entry : fs::directory_iterator(dir.File("report/Графики")))
        pdf = entry.path().string();
    ASSERT_FALSE(pdf.empty());
    ASSERT_EQ(tapekit::PdfInfo(pdf, "Pages"), "1");

    const std::string text = tapekit::Run("pdftotext -layout '" + pdf + "' - 2>/dev/null");
    for (const char* expected : {"Шаблон", "Рихтовка л.", "Уровень", "Км: 4", "Стр. 1 1/11",
                                 "Стр. 3 1/18п", "Уст."})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;

    const std::string png = dir.File("km");
    tapekit::Run("pdftoppm -r 8 -png -singlefile '" + pdf + "' '" + png + "'");
    if (std::getenv("LAVESTA_UPDATE_REFERENCE"))
        fs::copy_file(png + ".png", geoRenderReference, fs::copy_options::overwrite_existing);
    cairo_surface_t* made = cairo_image_surface_create_from_png((png + ".png").c_str());
    cairo_surface_t* reference = cairo_image_surface_create_from_png(geoRenderReference.c_str());
    ASSERT_EQ(cairo_surface_status(made), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_surface_status(reference), CAIRO_STATUS_SUCCESS) << geoRenderReference;
    ASSERT_EQ(cairo_image_surface_get_width(made), cairo_image_surface_get_width(reference));
    ASSERT_EQ(cairo_image_surface_get_height(made), cairo_image_surface_get_height(reference));
    // Loose: fonts and anti-aliasing may differ a little from machine to
    // machine; a page without its graphs lies much further off.
    cairo_surface_t* blank = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(made), cairo_image_surface_get_height(made));
    cairo_t* cr = cairo_create(blank);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(blank);
    const double distance = GeoRasterDistance(made, reference);
    const double blankDistance = GeoRasterDistance(blank, reference);
    EXPECT_LT(distance, blankDistance / 4) << distance << " " << blankDistance;
    cairo_surface_destroy(blank);
    cairo_surface_destroy(made);
    cairo_surface_destroy(reference);
}
} // namespace
