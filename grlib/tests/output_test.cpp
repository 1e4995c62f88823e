/*
 * Exercises the ways a page leaves the drawing code: PNG, PDF and SVG files, streams, an in-memory
 * RGB raster, and the holders for recording, PDF and PNG surfaces. TestPage builds one known page
 * and supplies probe points with their colours. Written files are read back through cairo or
 * command-line tools such as pdfinfo, pdftoppm and rsvg-convert, which must be installed, and
 * pixels are compared with computed expectations, not stored images. The failure tests aim the
 * outputs at a missing folder, a read-only file, a tiny size limit and a bad stream, and expect
 * exceptions.
 */
#include "grlib/output.h"

#include "baselib/text.h"
#include "grlib/drawing.h"
#include "grlib/tests/support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;

namespace
{
const double kUnitsPerCm = 300 / 2.54;
// Taken from cairo instead of typed out, so the expected messages follow the installed library. It
// goes into regular expressions unescaped, so it must hold no special characters.
const std::string kWriteError = cairo_status_to_string(CAIRO_STATUS_WRITE_ERROR);

// An A4 landscape page at 300 dpi: a white ground, a red and a blue area in
// the layer "Background", a green bar across the red area in "Graphs".
struct TestPage
{
    VDrawing page;
    std::shared_ptr<VArea> whole = std::make_shared<VArea>();
    std::shared_ptr<VArea> red = std::make_shared<VArea>();
    std::shared_ptr<VArea> blue = std::make_shared<VArea>();

    TestPage()
    {
        // Resolution and size come first, because the sizers below read the page's width and
        // height and take its device.
        page.SetResolution(300, 300);
        page.SetSize(29.7 * kUnitsPerCm, 21 * kUnitsPerCm);
        const auto device = page.GetDevice();
        // The areas have to be sized before the elements are added: the green segment's end points
        // are computed from red's width and height at the moment it is built.
        VAreaSizer(whole, 0, 0, 100, 100).Apply(0, 0, 0, 0, page.GetWidth(), page.GetHeight(), device);
        VAreaSizer(red, 0, 0, 50, 50).Apply(0.4, 1.0, 0.1, 1.5, page.GetWidth(), page.GetHeight(), device);
        VAreaSizer(blue, 50, 50, 50, 50).Apply(0.4, 1.0, 0.1, 1.5, page.GetWidth(), page.GetHeight(), device);
        page.AddLayer(L"Background");
        page.AddLayer(L"Graphs");
        auto background = page.GetLayer(L"Background");
        // Added first lies on top: the white ground goes last.
        background->AddElement(std::make_shared<VFillElement>(red, 0xFF0000FF));
        background->AddElement(std::make_shared<VFillElement>(blue, 0x0000FFFF));
        background->AddElement(std::make_shared<VFillElement>(whole, 0xFFFFFFFF));
        // The probe at red's centre expects green, so a layer added later must be painted over an
        // earlier one. That is the reverse of the order inside a layer.
        page.GetLayer(L"Graphs")->AddElement(std::make_shared<VSegmentElement>(
            red, 0, red->GetHeight() / 2, red->GetWidth(), red->GetHeight() / 2, 0x00FF00FF, 40));
    }

    // Device points and the colours expected there.
    struct Probe
    {
        int x, y;
        // Written as 0xRRGGBB without alpha, the form PixelAt is compared in, while the elements
        // above take 0xRRGGBBAA.
        uint32_t rgb;
    };
    std::vector<Probe> Probes() const
    {
        // Takes the middle of the area's width and the fraction fy of its height, cut to whole
        // pixels. For red, 0.5 hits the green bar, which reaches 20 units above and below the
        // middle, and 0.25 stays clear of it.
        const auto centre = [](const VArea& a, double fy)
        { return std::make_pair(int(a.GetX() + a.GetWidth() / 2), int(a.GetY() + a.GetHeight() * fy)); };
        const auto [rx, ry] = centre(*red, 0.25);
        const auto [gx, gy] = centre(*red, 0.5);
        const auto [bx, by] = centre(*blue, 0.5);
        // Besides the centres, most points lie 3 to 5 units inside or outside an area's edge, so a
        // drawing shifted or scaled by a few pixels changes a probed colour. The last point is in
        // the upper right quarter, where neither coloured area reaches.
        return {{rx, ry, 0xFF0000},
                {gx, gy, 0x00FF00},
                {bx, by, 0x0000FF},
                {int(red->GetX()) - 5, int(red->GetY()) + 5, 0xFFFFFF},
                {int(red->GetX()) + 5, int(red->GetY()) + 5, 0xFF0000},
                {int(blue->GetX() + blue->GetWidth()) - 3, int(blue->GetY() + blue->GetHeight()) - 3, 0x0000FF},
                {int(blue->GetX() + blue->GetWidth()) + 3, int(blue->GetY()) + 3, 0xFFFFFF},
                {3000, 300, 0xFFFFFF}};
    }
};

struct Png
{
    // Owned by this struct and released in the destructor, so a Png must not be copied. A failed
    // load gives a surface in an error state instead of a null pointer, which is why the tests
    // check its status before reading pixels.
    cairo_surface_t* surface;
    explicit Png(const std::string& file) : surface(cairo_image_surface_create_from_png(file.c_str())) {}
    ~Png() { cairo_surface_destroy(surface); }
    int Width() const { return cairo_image_surface_get_width(surface); }
    int Height() const { return cairo_image_surface_get_height(surface); }
};

// Share of pixels whose channels differ by more than a quarter.
double DifferingShare(cairo_surface_t* a, cairo_surface_t* b)
{
    // Only the part common to both images is compared, since the renderers may round the page size
    // differently: 2480 rows from the PNG against 2481 from the PDF.
    const int w = std::min(cairo_image_surface_get_width(a), cairo_image_surface_get_width(b));
    const int h = std::min(cairo_image_surface_get_height(a), cairo_image_surface_get_height(b));
    uint64_t differing = 0;
    // Every second column of every second row is sampled, which means a quarter of the pixels.
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2)
        {
            const uint32_t p = PixelAt(a, x, y), q = PixelAt(b, x, y);
            // The three colour bytes are compared and the top byte is ignored. The break counts a
            // pixel once even when several channels differ.
            for (int shift : {0, 8, 16})
                if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 64)
                {
                    ++differing;
                    break;
                }
        }
    // Matches the number of samples when both sizes are even: 3508 x 2480 gives 1754 * 1240 =
    // 2174960. A side shorter than two pixels would make the divisor zero.
    return double(differing) / (double(w / 2) * double(h / 2));
}
} // namespace

TEST(Output, A4PageAsPngPdfAndSvg)
{
    VTempFolder folder;
    TestPage t;
    EXPECT_NEAR(t.page.GetWidth(), 3507.87, 0.005);
    EXPECT_NEAR(t.page.GetHeight(), 2480.31, 0.005);

    // PNG: the rounded size, the shapes at the computed device points.
    t.page.SavePNG(folder.File("page.png"));
    Png png(folder.File("page.png"));
    ASSERT_EQ(cairo_surface_status(png.surface), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(png.Width(), 3508);
    EXPECT_EQ(png.Height(), 2480);
    for (const auto& p : t.Probes())
        EXPECT_EQ(PixelAt(png.surface, p.x, p.y), p.rgb) << p.x << "," << p.y;

    // PDF: one point per device unit; poppler draws the same shapes.
    t.page.SavePDF(folder.File("page.pdf"));
    std::string info;
    ASSERT_EQ(RunCommand("pdfinfo " + folder.File("page.pdf"), &info), 0);
    EXPECT_THAT(info, ContainsRegex("Page size: +3507.87 x 2480.31 pts"));
    // At 72 dots per inch one point becomes one pixel, so the probes computed in device units
    // apply unchanged. The tool appends ".png" to the given name itself.
    ASSERT_EQ(RunCommand("pdftoppm -r 72 -png -singlefile " + folder.File("page.pdf") + " " +
                         folder.File("from-pdf")),
              0);
    Png fromPdf(folder.File("from-pdf.png"));
    ASSERT_EQ(cairo_surface_status(fromPdf.surface), CAIRO_STATUS_SUCCESS);
    // poppler rounds the page's fraction of a point up.
    ASSERT_EQ(fromPdf.Width(), 3508);
    ASSERT_EQ(fromPdf.Height(), 2481);
    // Leaves room for edges that the two renderers shade differently: under 1 percent means fewer
    // than about 21750 of the 2174960 samples.
    EXPECT_LT(DifferingShare(png.surface, fromPdf.surface), 0.01);
    for (const auto& p : t.Probes())
        EXPECT_EQ(PixelAt(fromPdf.surface, p.x, p.y), p.rgb) << p.x << "," << p.y;

    // SVG: well-formed, and rsvg draws the same shapes (sizes are in points:
    // 72 dots per inch make one pixel of each).
    t.page.SaveSVG(folder.File("page.svg"));
    EXPECT_EQ(RunCommand("xmllint --noout " + folder.File("page.svg") + " 2>&1"), 0);
    ASSERT_EQ(RunCommand("rsvg-convert --dpi-x 72 --dpi-y 72 -o " + folder.File("from-svg.png") + " " + folder.File("page.svg")), 0);
    Png fromSvg(folder.File("from-svg.png"));
    ASSERT_EQ(cairo_surface_status(fromSvg.surface), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(fromSvg.Width(), 3508);
    for (const auto& p : t.Probes())
        EXPECT_EQ(PixelAt(fromSvg.surface, p.x, p.y), p.rgb) << p.x << "," << p.y;

    // The same page into streams.
    std::ostringstream pngStream, svgStream;
    t.page.WritePNG(pngStream);
    // The PNG signature starts with the byte 0x89, so its letters begin at index 1.
    EXPECT_EQ(pngStream.str().substr(1, 3), "PNG");
    t.page.WriteSVG(svgStream);
    EXPECT_THAT(svgStream.str(), HasSubstr("<svg"));
    EXPECT_THAT(svgStream.str(), HasSubstr("</svg>"));
}

TEST(Output, RenderImageOfARedPage)
{
    VDrawing page;
    // The width of 30.4 must round to 30 pixels. The 30-unit area then fills the whole raster, and
    // no blank column spoils the count below.
    page.SetSize(30.4, 20);
    auto area = std::make_shared<VArea>();
    area->SetSize(30, 20);
    page.AddLayer(L"Background");
    page.GetLayer(L"Background")->AddElement(std::make_shared<VFillElement>(area, 0xFF0000FF));
    // Adding the element leaves the page marked as changed, and rendering has to clear that mark.
    ASSERT_TRUE(page.IsChanged());
    VRawData data;
    page.RenderImage(data);
    EXPECT_FALSE(page.IsChanged());
    ASSERT_TRUE(data.HasData());
    EXPECT_EQ(data.GetWidth(), 30u);
    EXPECT_EQ(data.GetHeight(), 20u);
    size_t wrong = 0;
    // The raster holds three bytes per pixel in the order red, green, blue, so i steps from pixel
    // to pixel. Counting the bad ones reports a single number instead of a failure for each pixel.
    for (uint64_t i = 0; i < data.GetSize(); i += 3)
        wrong += data.GetData()[i] != 0xFF || data.GetData()[i + 1] != 0 || data.GetData()[i + 2] != 0;
    EXPECT_EQ(wrong, 0u);

    // A copy owns its own pixels.
    VRawData copy = data;
    copy.GetData()[0] = 1;
    EXPECT_EQ(data.GetData()[0], 0xFF);
    EXPECT_FALSE(VRawData().HasData());
}

TEST(Output, RenderImageTakesNoAntialiasing)
{
    // A diagonal line: antialiased output would hold grey pixels.
    VDrawing page;
    page.SetSize(50, 50);
    auto area = std::make_shared<VArea>();
    area->SetSize(50, 50);
    page.AddLayer(L"L");
    page.GetLayer(L"L")->AddElement(std::make_shared<VSegmentElement>(area, 0, 3, 50, 40, 0xFFFFFFFF, 2.5));
    VRawData data;
    page.RenderImage(data);
    size_t white = 0;
    for (uint64_t i = 0; i < data.GetSize(); ++i)
    {
        EXPECT_TRUE(data.GetData()[i] == 0 || data.GetData()[i] == 0xFF);
        white += data.GetData()[i] == 0xFF;
    }
    // Keeps a blank raster from passing, as it also holds nothing but 0 and 0xFF. The line is
    // about 62 units long and 2.5 wide, so it covers some 155 pixels, or roughly 460 white bytes.
    EXPECT_GT(white, 100u);
}

// Renders reuse their image surface and the caller's raster: nothing of an
// earlier page may show through, whatever its size.
TEST(Output, RenderImageStartsEveryPageBlank)
{
    // The page is returned as a temporary and dies at the end of the statement that renders it, so
    // the raster read afterwards must stand on its own.
    const auto redPage = [](double w, double h)
    {
        auto page = std::make_unique<VDrawing>();
        page->SetSize(w, h);
        auto area = std::make_shared<VArea>();
        area->SetSize(w, h);
        page->AddLayer(L"L");
        page->GetLayer(L"L")->AddElement(std::make_shared<VFillElement>(area, 0xFF0000FF));
        return page;
    };
    // Counts zero bytes as the measure of what was painted: a blank raster is all zeros, and a red
    // one has two zeros in each pixel, 20 * 30 * 2 = 1200 for the first page.
    const auto zeros = [](const VRawData& data)
    { return std::count(data.GetData(), data.GetData() + data.GetSize(), 0); };

    VRawData data;
    redPage(30, 20)->RenderImage(data);
    ASSERT_EQ(zeros(data), 20 * 30 * 2);
    struct Case
    {
        double w, h;
    };
    // The first case repeats the earlier size, the second is wider but holds fewer pixels (400
    // after 600), and the third repeats the second. This covers both reuse at the same size and a
    // change of shape.
    for (const Case c : {Case{30, 20}, Case{40, 10}, Case{40, 10}})
    {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        // Has no layers at all, so any byte that is not zero must be left over from the red page
        // rendered before it.
        VDrawing empty;
        empty.SetSize(c.w, c.h);
        empty.RenderImage(data);
        ASSERT_EQ(data.GetWidth(), static_cast<uint64_t>(c.w));
        ASSERT_EQ(data.GetHeight(), static_cast<uint64_t>(c.h));
        EXPECT_EQ(static_cast<uint64_t>(zeros(data)), data.GetSize());
        // And the red page again over the empty one: red everywhere.
        redPage(c.w, c.h)->RenderImage(data);
        EXPECT_EQ(static_cast<uint64_t>(zeros(data)), data.GetSize() / 3 * 2);
    }
}

TEST(Output, SurfaceHolders)
{
    VTempFolder folder;
    const double w = 3507.87, h = 2480.31;
    VRecordingSurface recording(w, h);
    cairo_set_source_rgb(recording.GetContext(), 0, 0, 1);
    cairo_rectangle(recording.GetContext(), 100, 100, 500, 300);
    cairo_fill(recording.GetContext());

    const std::string pdfName = folder.File("Отчёт.pdf");
    {
        VPdfSurface pdf(Utf8ToWide(pdfName), w, h);
        pdf.SetMetadata(VPdfSurface::TITLE, L"ГД");
        pdf.SetMetadata(VPdfSurface::SUBJECT, L"Проверка пути, км 12");
        pdf.SetMetadata(VPdfSurface::KEYWORDS, L"рельс; шпала");
        // The count is taken before the first page and compared before Finish, so AddPage itself
        // has to let go of the recording. Checking after Finish would also pass if the pages were
        // held until the end.
        const unsigned holders = cairo_surface_get_reference_count(recording.GetSurface());
        pdf.AddPage(recording.GetSurface());
        pdf.AddPage(recording.GetSurface());
        // A written page is not held on to: a ride's document keeps none of
        // its pages alive, the last one included.
        EXPECT_EQ(cairo_surface_get_reference_count(recording.GetSurface()), holders);
        pdf.Finish();
    }
    std::string info;
    // The encoding option makes the tool print the Cyrillic metadata as UTF-8, which the patterns
    // below are written in.
    ASSERT_EQ(RunCommand("pdfinfo -enc UTF-8 '" + pdfName + "'", &info), 0);
    EXPECT_THAT(info, ContainsRegex("Pages: +2"));
    EXPECT_THAT(info, ContainsRegex("Title: +ГД"));
    EXPECT_THAT(info, ContainsRegex("Subject: +Проверка пути, км 12"));
    EXPECT_THAT(info, ContainsRegex("Keywords: +рельс; шпала"));
    EXPECT_THAT(info, ContainsRegex("Page size: +3507.87 x 2480.31 pts"));

    // A holder destroyed without Finish still completes its document.
    {
        VPdfSurface pdf(Utf8ToWide(folder.File("b.pdf")), 100, 100);
        pdf.AddPage(recording.GetSurface());
    }
    ASSERT_EQ(RunCommand("pdfinfo " + folder.File("b.pdf"), &info), 0);
    EXPECT_THAT(info, ContainsRegex("Pages: +1"));

    const std::string pngName = folder.File("Кадр.png");
    // Both sizes round to the nearest pixel: 100.4 gives 100 and 50.6 gives 51.
    VPngSurface png(Utf8ToWide(pngName), 100.4, 50.6);
    // Shifts the recording by 80 units up and left. Pixel (50, 40) then shows point (130, 120),
    // inside the blue rectangle that starts at (100, 100), while pixel (5, 5) shows (85, 85),
    // outside it.
    cairo_set_source_surface(png.GetContext(), recording.GetSurface(), -80, -80);
    cairo_paint(png.GetContext());
    png.Write();
    Png read(pngName);
    ASSERT_EQ(cairo_surface_status(read.surface), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(read.Width(), 100);
    EXPECT_EQ(read.Height(), 51);
    EXPECT_EQ(PixelAt(read.surface, 50, 40), 0x0000FFu);
    EXPECT_EQ(PixelAt(read.surface, 5, 5), 0x000000u);
}

// The pages of a written document turned round in place: a reader finds
// the same pages, the last one first, and one page or a file that is no
// such document is refused or left as it was.
TEST(Output, ReversePdfPages)
{
    VTempFolder folder;
    auto write = [&](const std::string& name, int count)
    {
        VPdfSurface pdf(Utf8ToWide(name), 300, 200);
        for (int i = 1; i <= count; ++i)
        {
            // Lives for one iteration only, so each page's recording is gone before the next is
            // added and before Finish.
            VRecordingSurface page(300, 200);
            cairo_move_to(page.GetContext(), 20, 100);
            cairo_set_font_size(page.GetContext(), 20);
            cairo_show_text(page.GetContext(), ("page-" + std::to_string(i)).c_str());
            pdf.AddPage(page.GetSurface());
        }
        pdf.Finish();
    };
    auto pageText = [](const std::string& name, int page)
    {
        std::string text;
        RunCommand("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                       name + "' -",
                   &text);
        // Keeps the first line of the page. The form feed is a stop as well, because pdftotext
        // ends a page with one; without either character the whole text is returned.
        return text.substr(0, text.find_first_of("\n\f"));
    };
    const std::string pdf = folder.File("Лента.pdf");
    write(pdf, 12);
    const auto size = std::filesystem::file_size(pdf);
    ReversePdfPages(Utf8ToWide(pdf));
    // Reversing may reorder the pages but must not make the file longer or shorter.
    EXPECT_EQ(std::filesystem::file_size(pdf), size);
    std::string info;
    // The error stream is merged into info, so complaints about a damaged structure are seen by
    // the check for "Error" even when the tool exits with 0.
    ASSERT_EQ(RunCommand("pdfinfo '" + pdf + "' 2>&1", &info), 0) << info;
    EXPECT_THAT(info, ContainsRegex("Pages: +12"));
    EXPECT_THAT(info, Not(HasSubstr("Error")));
    // Page p must now hold the text of page 13 - p, so page 1 reads "page-12" and page 11 reads
    // "page-2". A second reversal then has to restore the first order.
    for (int page : {1, 2, 11, 12})
        EXPECT_EQ(pageText(pdf, page), "page-" + std::to_string(13 - page)) << page;
    ReversePdfPages(Utf8ToWide(pdf));
    EXPECT_EQ(pageText(pdf, 1), "page-1");

    const std::string one = folder.File("one.pdf");
    write(one, 1);
    ReversePdfPages(Utf8ToWide(one));
    EXPECT_EQ(pageText(one, 1), "page-1");

    const std::string text = folder.File("text.pdf");
    std::ofstream(text) << "no document";
    EXPECT_THROW(ReversePdfPages(Utf8ToWide(text)), std::runtime_error);
    EXPECT_THROW(ReversePdfPages(Utf8ToWide(folder.File("missing.pdf"))), std::runtime_error);
}

// Before, SaveSVG, SavePDF and VPngSurface::Write checked nothing: a full
// disk or an unwritable folder lost the files while reporting success.
TEST(Output, FailedWritesRaise)
{
    VTempFolder folder;
    // Group and others may pass through the folder but not list or write it. A child that has
    // given up root can thus still reach the read-only file by name, and is refused by that file's
    // own permissions.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_exec);
    TestPage t;
    using Save = std::function<void(const std::string&)>;
    // Each entry writes one complete document to the given name, so the same failures can be tried
    // on every output in the loop below.
    const std::vector<std::pair<const char*, Save>> outputs = {
        {"SavePDF", [&](const std::string& f) { t.page.SavePDF(f); }},
        {"SaveSVG", [&](const std::string& f) { t.page.SaveSVG(f); }},
        {"SavePNG", [&](const std::string& f) { t.page.SavePNG(f); }},
        {"VPdfSurface",
         [&](const std::string& f)
         {
             VRecordingSurface page(200, 200);
             cairo_paint(page.GetContext());
             VPdfSurface pdf(Utf8ToWide(f), 200, 200);
             pdf.AddPage(page.GetSurface());
             pdf.Finish();
         }},
        {"VPngSurface::Write",
         [&](const std::string& f)
         {
             VPngSurface png(Utf8ToWide(f), 300, 200);
             cairo_set_source_rgb(png.GetContext(), 0.5, 0.2, 0.1);
             cairo_paint(png.GetContext());
             png.Write();
         }},
    };
    // The content has to be written before the permissions are narrowed, and it serves at the end
    // to show that the refused writes did not truncate the file.
    const std::string readOnly = folder.File("read-only");
    std::ofstream(readOnly) << "old";
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
    // The group is changed before the user, since a process that is no longer root may not change
    // its group. Without root nothing is done, as the file's permissions already apply.
    const auto dropRoot = []
    {
        // Root writes to read-only files; a nobody does not.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            throw std::runtime_error("cannot drop root");
    };
    // By default SIGXFSZ kills a process that writes past its file size limit. With the signal
    // ignored the write fails with an error instead, which the output then has to report.
    const auto limitSize = []
    {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    // The whole message must match: cairo's text, a space, then the source file and any line
    // number.
    const std::string expected = kWriteError + " output\\.cpp:[0-9]+";
    for (const auto& output : outputs)
    {
        const char* name = output.first;
        const Save& save = output.second;
        SCOPED_TRACE(name);
        EXPECT_THAT([&] { save(folder.File("missing/x")); },
                    testing::ThrowsMessage<std::runtime_error>(MatchesRegex(expected)));
        EXPECT_THAT(RunInChild(dropRoot, [&] { save(readOnly); }), MatchesRegex(expected));
        EXPECT_THAT(RunInChild(limitSize, [&] { save(folder.File("big")); }), MatchesRegex(expected));
        // And the same output succeeds where it can write.
        EXPECT_EQ(RunInChild([] {}, [&] { save(folder.File("fine")); }), "OK");
        // Shows that the 64-byte limit above really cut the output short: a smaller document would
        // have fitted and never failed.
        EXPECT_GT(std::filesystem::file_size(folder.File("fine")), 64u);
    }
    std::ifstream in(readOnly);
    std::string old;
    in >> old;
    EXPECT_EQ(old, "old");
}

TEST(Output, WritePngIntoAFailingStream)
{
    VDrawing page;
    page.SetSize(10, 10);
    std::ostringstream stream;
    // Set before anything is written, so the stream refuses the very first byte.
    stream.setstate(std::ios::badbit);
    EXPECT_THAT([&] { page.WritePNG(stream); },
                testing::ThrowsMessage<std::runtime_error>(MatchesRegex(kWriteError + " output\\.cpp:[0-9]+")));
    EXPECT_THROW(page.WriteSVG(stream), std::runtime_error);
}
