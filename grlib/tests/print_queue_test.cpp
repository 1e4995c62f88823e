/*
 * Checks the way of a page from the print queue to the printer. The queue reads the greyscale
 * option once, when it is built, converts each page if asked and hands it to a sink; a refusal
 * becomes a log line and does not stop later pages. The first tests use a sink that records its
 * pages, and the document test renders the PDF made for a page and probes its pixels. The last two
 * tests go through a real CUPS scheduler on a private socket and are skipped where none can be
 * started. All of them share one options singleton, so a test has to load the options before it
 * builds a queue.
 */
#include "grlib/print_queue.h"

#include "baselib/singleton.h"
#include "baselib/tests/log_capture.h"
#include "baselib/text.h"
#include "calclib/options/detect_options.h"
#include "grlib/cups_print_sink.h"
#include "grlib/tests/support.h"

#include <cups/cups.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using testing::ElementsAre;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace
{
const std::wstring kTitle = L"Путеизмерительная лента";

// Keeps every page it is given; answers as told.
class VRecordingPrintSink : public VPrintSink
{
public:
    struct Job
    {
        std::wstring title;
        VRawData page;
    };
    bool Print(const std::wstring& title, const VRawData& page, std::wstring& reason) override
    {
        // The page is recorded before the answer is given, so a refused page counts in jobs as
        // well. An empty failure text means success.
        jobs.push_back({title, page});
        reason = failure;
        return failure.empty();
    }
    std::vector<Job> jobs;
    std::wstring failure;
};

// The options are a singleton shared by all tests here, so they are reset to defaults first.
// Without SetInitialized(true) the constructor of the queue throws.
VDetectOptions& LoadedOptions(const std::wstring& greyscale)
{
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    options.SetDefaults();
    options.SetValue(L"FORCE_GREYSCALE_PRINTING", greyscale);
    options.SetInitialized(true);
    return options;
}

// Pixels are three bytes, red, green and blue, with no padding between rows; the document test
// relies on this layout when it computes offsets.
VRawData FilledPage(uint64_t w, uint64_t h, uint8_t r, uint8_t g, uint8_t b)
{
    VRawData page(w, h);
    for (uint64_t i = 0; i < page.GetSize(); i += 3)
    {
        page.GetData()[i] = r;
        page.GetData()[i + 1] = g;
        page.GetData()[i + 2] = b;
    }
    return page;
}

// A page without pixels passes, so the size of a page has to be checked separately.
bool AllPixels(const VRawData& page, uint8_t r, uint8_t g, uint8_t b)
{
    for (uint64_t i = 0; i < page.GetSize(); i += 3)
        if (page.GetData()[i] != r || page.GetData()[i + 1] != g || page.GetData()[i + 2] != b)
            return false;
    return true;
}

// Owns the cairo surface and frees it at the end of the scope; a copy would free it twice. Cairo
// answers an error surface, not null, for an unreadable file, so callers check the status before
// they look at pixels.
struct PrintPng
{
    cairo_surface_t* surface;
    explicit PrintPng(const std::string& file) : surface(cairo_image_surface_create_from_png(file.c_str())) {}
    ~PrintPng() { cairo_surface_destroy(surface); }
    int Width() const { return cairo_image_surface_get_width(surface); }
    int Height() const { return cairo_image_surface_get_height(surface); }
};

// A private scheduler for this test program: the one that scripts/test
// started (LAVESTA_CUPS_DIR), else one of its own, stopped at exit.
class VPrivateScheduler
{
public:
    // Answers the socket path, or empty when no scheduler can run here.
    static std::string Shared()
    {
        // Created at the first call and destroyed at program exit, so the tests that use it share
        // one scheduler.
        static VPrivateScheduler scheduler;
        return scheduler.socket;
    }

    explicit VPrivateScheduler(bool empty = false)
    {
        // A scheduler without printers cannot be borrowed from the shared one, which may have
        // some, so empty forces an own instance even when the variable is set.
        if (const char* shared = std::getenv("LAVESTA_CUPS_DIR"); shared && *shared && !empty)
        {
            socket = std::string(shared) + "/cups.sock";
            return;
        }
        own = std::make_unique<VTempFolder>();
        // The scheduler ends with this process however it ends.
        const std::string command = "SERVER_OWNER=" + std::to_string(getpid()) + " " SOURCE_ROOT
                                    "/scripts/cups-server start " + own->Path() +
                                    (empty ? " empty" : "") + " 2>&1";
        std::string out;
        // An empty socket is the sign that the start failed, and the output of the script is kept
        // to explain why.
        if (RunCommand(command, &out) == 0)
            socket = own->Path() + "/cups.sock";
        else
            failure = out;
    }
    // Stops only a scheduler that this object started. The body runs before the members are
    // destroyed, so the folder still exists when the script needs it.
    ~VPrivateScheduler()
    {
        if (own)
            RunCommand(std::string(SOURCE_ROOT) + "/scripts/cups-server stop " + own->Path());
    }
    std::string socket;
    std::string failure;

private:
    std::unique_ptr<VTempFolder> own;
};

// GTEST_SKIP returns from the function it stands in, so the macro belongs in the test body itself.
// It ends in an open stream, which lets a caller append a reason with <<.
#define REQUIRE_SCHEDULER(socket)                                                                          \
    if ((socket).empty())                                                                                  \
    GTEST_SKIP() << "no private print scheduler can run here (root, cups and printer-driver-cups-pdf needed)"

// The folder where the PDF backend writes the files of this process's user,
// as the system's configuration names it.
std::string CupsPdfFolder()
{
    std::ifstream conf("/etc/cups/cups-pdf.conf");
    // The default holds when the file cannot be read or has no "Out" line; if there are several
    // such lines, the last one counts.
    std::string line, out = "${HOME}/PDF";
    while (std::getline(conf, line))
        if (line.rfind("Out ", 0) == 0)
            out = line.substr(4);
    // The effective user decides whose home is meant; an account without a password entry falls
    // back to /root.
    const passwd* user = getpwuid(geteuid());
    const std::string home = user ? user->pw_dir : "/root";
    const size_t at = out.find("${HOME}");
    if (at != std::string::npos)
        out.replace(at, 7, home);
    return out;
}

// The completed jobs of the scheduler (id → title), asked through libcups.
std::map<int, std::string> CompletedJobs(const std::string& socket)
{
    std::map<int, std::string> result;
    // A blocking connection that gives up after 5000 ms. If it fails, the result is an empty map,
    // which a polling caller treats like "nothing finished yet".
    http_t* http = httpConnect2(socket.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (!http)
        return result;
    cups_job_t* jobs = nullptr;
    // No printer name and 0 for "my jobs" ask for the jobs of all queues and users. CUPS counts
    // cancelled and aborted jobs as completed in this query, hence the check of the state in the
    // loop. On an error count is -1 and the loop does not run.
    const int count = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_COMPLETED);
    for (int i = 0; i < count; ++i)
        if (jobs[i].state == IPP_JSTATE_COMPLETED)
            result[jobs[i].id] = jobs[i].title;
    cupsFreeJobs(count, jobs);
    httpClose(http);
    return result;
}
} // namespace

TEST(PrintQueue, PagesReachTheSinkInColourOrGrey)
{
    struct Case
    {
        std::wstring option;
        uint8_t r, g, b;
    };
    // The option holds only "Да" or "Нет" (any other text reads as its
    // default); every value but "Да" prints in colour.
    for (const Case& c : {Case{L"Да", 76, 76, 76}, Case{L"Нет", 255, 0, 0}})
    {
        SCOPED_TRACE(ToUtf8(c.option));
        VDetectOptions& options = LoadedOptions(c.option);
        auto sink = std::make_shared<VRecordingPrintSink>();
        // The option is flipped right after this, so a queue that read it again in Put would give
        // the opposite colour.
        VPrintQueue queue(kTitle, sink);
        // The choice is fixed at construction.
        options.SetValue(L"FORCE_GREYSCALE_PRINTING", c.option == L"Да" ? L"Нет" : L"Да");
        const VRawData red = FilledPage(40, 30, 255, 0, 0);
        queue.Put(red);
        queue.Put(red);
        ASSERT_EQ(sink->jobs.size(), 2u);
        for (const auto& job : sink->jobs)
        {
            EXPECT_EQ(job.title, kTitle);
            EXPECT_EQ(job.page.GetWidth(), 40u);
            EXPECT_EQ(job.page.GetHeight(), 30u);
            // Pure red turns into (299 * 255 + 500) / 1000 = 76 in all three channels.
            EXPECT_TRUE(AllPixels(job.page, c.r, c.g, c.b));
        }
        EXPECT_TRUE(AllPixels(red, 255, 0, 0)); // the caller's page stays as it was
    }
    // The weights, rounded: green 150, blue 29, white stays white.
    const VRawData grey = VPrintQueue::ToGrey(FilledPage(2, 1, 0, 255, 0));
    EXPECT_TRUE(AllPixels(grey, 150, 150, 150));
    EXPECT_TRUE(AllPixels(VPrintQueue::ToGrey(FilledPage(2, 1, 0, 0, 255)), 29, 29, 29));
    EXPECT_TRUE(AllPixels(VPrintQueue::ToGrey(FilledPage(2, 1, 255, 255, 255)), 255, 255, 255));
}

// Every sum the weights can make, rows of an odd width (a tail after the
// vector steps): each pixel is the rounded weighted sum, to the bit.
TEST(PrintQueue, GreyIsTheRoundedWeightedSumOfEveryPixel)
{
    const uint64_t width = 257, height = 256 * 4;
    VRawData page(width, height);
    uint8_t* p = page.GetData();
    for (uint64_t row = 0; row < height; ++row)
        for (uint64_t col = 0; col < width; ++col, p += 3)
        {
            // Column 256 wraps to 0, so each row holds every red value and one pixel more. Green
            // runs through its 256 values once in each of the four blocks of rows.
            p[0] = static_cast<uint8_t>(col);
            p[1] = static_cast<uint8_t>(row);
            // Each block of 256 rows shifts blue by 85 and the column adds 0 to 85. Row 512,
            // column 5 gives 170 + 5 = 175; in the last block 255 + 5 = 260 wraps to 4.
            p[2] = static_cast<uint8_t>(row / 256 * 85 + col % 86);
        }
    // The largest and the smallest sums, and one just above a half.
    const uint8_t corners[][3] = {{255, 255, 255}, {0, 0, 0}, {255, 255, 254}, {1, 0, 4}};
    // Overwrites the first four pixels of the first row, whose results are checked one by one at
    // the end.
    for (uint64_t i = 0; i < std::size(corners); ++i)
        std::copy(corners[i], corners[i] + 3, page.GetData() + 3 * i);
    const VRawData grey = VPrintQueue::ToGrey(page);
    ASSERT_EQ(grey.GetWidth(), width);
    ASSERT_EQ(grey.GetHeight(), height);
    uint64_t wrong = 0;
    const uint8_t* in = page.GetData();
    const uint8_t* out = grey.GetData();
    for (uint64_t i = 0; i < page.GetSize(); i += 3)
    {
        // Adding 500 before the integer division rounds to the nearest value. The sum is at most
        // 255500, far within 32 bits.
        const uint32_t y = (299u * in[i] + 587u * in[i + 1] + 114u * in[i + 2] + 500u) / 1000u;
        // Mismatches are counted rather than reported singly, since the page has 257 * 1024 =
        // 263168 pixels.
        if (out[i] != y || out[i + 1] != y || out[i + 2] != y)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[9], 1); // 299 + 456 + 500 = 1255
}

TEST(PrintQueue, FailuresAreLoggedAndTheChainGoesOn)
{
    LoadedOptions(L"Нет");
    auto sink = std::make_shared<VRecordingPrintSink>();
    VPrintQueue queue(kTitle, sink);
    VLogCapture log;
    // A page without width, height or both must not reach the sink, and its log line carries no
    // reason. A refusal by the sink adds the sink's own text after a colon.
    queue.Put(VRawData());
    queue.Put(VRawData(0, 10));
    queue.Put(VRawData(10, 0));
    EXPECT_TRUE(sink->jobs.empty());
    sink->failure = L"Printer is out of paper.";
    queue.Put(FilledPage(4, 4, 0, 0, 0));
    sink->failure.clear();
    queue.Put(FilledPage(4, 4, 0, 0, 0));
    // Both filled pages arrived: the refused one was recorded too, and the queue went on to the
    // next.
    EXPECT_EQ(sink->jobs.size(), 2u);
    EXPECT_THAT(log.At(1), ElementsAre(L"Ошибка печати", L"Ошибка печати", L"Ошибка печати",
                                       L"Ошибка печати: Printer is out of paper."));
}

TEST(PrintQueue, OptionsNotLoaded)
{
    VSingleton<VDetectOptions>::Instance().SetInitialized(false);
    EXPECT_THAT([] { VPrintQueue queue(kTitle, std::make_shared<VRecordingPrintSink>()); },
                testing::ThrowsMessage<std::exception>(HasSubstr("Object class VDetectOptions is not initialaized.")));
    // Puts the shared options back into a loaded state for the tests that follow.
    LoadedOptions(L"Нет");
}

TEST(PrintQueue, DocumentFillsThePrintableArea)
{
    // Left half red, right half blue: a square raster.
    VRawData page = FilledPage(400, 400, 255, 0, 0);
    for (int y = 0; y < 400; ++y)
        for (int x = 200; x < 400; ++x)
        {
            // Row times width plus column, three bytes each. Green is already 0 from the fill, so
            // only red and blue are exchanged.
            uint8_t* p = page.GetData() + (y * 400 + x) * 3;
            p[0] = 0;
            p[2] = 255;
        }
    VPrintMedia media;
    // Media sizes are in hundredths of a millimetre: 21000 by 29700 is A4 upright, and the margins
    // are 5 mm.
    media.width = 21000;
    media.length = 29700;
    media.left = media.right = media.top = media.bottom = 500;
    VTempFolder folder;
    const std::string pdf = folder.File("page.pdf");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // pdfinfo opens it.
    std::ofstream(pdf, std::ios::binary) << VCupsPrintSink::MakeDocument(page, media);
    std::string info;
    ASSERT_EQ(RunCommand("pdfinfo " + pdf, &info), 0);
    EXPECT_THAT(info, testing::ContainsRegex("Pages: +1\n"));
    // The page comes out lying on its side, 297 mm or 841.89 pt wide, although the media is given
    // upright.
    EXPECT_THAT(info, testing::ContainsRegex("Page size: +841.89 x 595.2(8|76) pts"));
    // At 72 dots per inch one pixel is one point, so the probes below can be read as page
    // coordinates.
    ASSERT_EQ(RunCommand("pdftoppm -r 72 -png -singlefile " + pdf + " " + folder.File("page")), 0);
    PrintPng png(folder.File("page.png"));
    ASSERT_EQ(cairo_surface_status(png.surface), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(png.Width(), 842);
    ASSERT_EQ(png.Height(), 596); // poppler rounds the fraction of a point up
    // 5 mm is 14.17 pt: the printable rectangle runs from 14.17 to 827.72
    // across and to 581.11 down; its middle is at 420.94.
    struct Probe
    {
        int x, y;
        uint32_t rgb;
    };
    // The probes stand in pairs on either side of an edge: 12 and 16 around 14.17, 418 and 423
    // around the middle, 826 and 830 around 827.72, 579 and 583 around 581.11. Together they show
    // that the square raster is stretched to the whole rectangle without keeping its proportions.
    for (const Probe& p : {Probe{12, 300, 0xFFFFFF}, Probe{16, 300, 0xFF0000}, Probe{300, 12, 0xFFFFFF},
                           Probe{300, 16, 0xFF0000}, Probe{418, 300, 0xFF0000}, Probe{423, 300, 0x0000FF},
                           Probe{826, 300, 0x0000FF}, Probe{830, 300, 0xFFFFFF}, Probe{600, 579, 0x0000FF},
                           Probe{600, 583, 0xFFFFFF}, Probe{16, 16, 0xFF0000}, Probe{826, 579, 0x0000FF}})
        EXPECT_EQ(PixelAt(png.surface, p.x, p.y), p.rgb) << p.x << "," << p.y;

    EXPECT_THROW(VCupsPrintSink::MakeDocument(VRawData(), media), std::exception);
    // The two side margins now take up the full width of 21000, which leaves nothing to print on.
    media.left = media.right = 10500;
    EXPECT_THROW(VCupsPrintSink::MakeDocument(page, media), std::exception);
}

TEST(PrintQueue, JobsThroughThePrivateScheduler)
{
    const std::string socket = VPrivateScheduler::Shared();
    REQUIRE_SCHEDULER(socket);
    const std::string pdfFolder = CupsPdfFolder();
    // Files older than this are ignored later, because the folder may hold a PDF with the same job
    // number from an earlier scheduler. The two seconds allow for coarse file times.
    const auto submitted = fs::file_time_type::clock::now() - std::chrono::seconds(2);

    LoadedOptions(L"Нет");
    // The queue of the ride finds the scheduler through the environment.
    setenv("CUPS_SERVER", socket.c_str(), 1);
    // Drops the server name that libcups may have remembered, so that the variable just set is
    // read.
    cupsSetServer(nullptr);
    // Built while the option says colour; the second queue is built after it was switched. Both
    // then print side by side, each with its own choice.
    VPrintQueue colour(kTitle);
    LoadedOptions(L"Да");
    // A title with quotes, ";" and Cyrillic is one job name, unchanged.
    const std::wstring oddTitle = L"Лента \"серая\"; $(id) №2";
    VPrintQueue grey(oddTitle, std::make_shared<VCupsPrintSink>(std::chrono::seconds(30), socket));
    LoadedOptions(L"Нет");

    // A shared scheduler may already have finished jobs, so the new ones are found by leaving
    // these out.
    const std::map<int, std::string> before = CompletedJobs(socket);
    VLogCapture log;
    // A small raster keeps the conversion in the scheduler short; it is stretched anyway.
    const VRawData red = FilledPage(351, 248, 255, 0, 0);
    colour.Put(red);
    colour.Put(red);
    grey.Put(red);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.At(1).empty()) << ToUtf8(log.At(1).front());

    // Wait (bounded) for the three jobs to complete.
    std::map<int, std::string> jobs;
    // At most 300 rounds with pauses of 100 ms, about 30 seconds plus the time of the queries.
    for (int i = 0; i < 300; ++i)
    {
        jobs.clear();
        for (const auto& [id, title] : CompletedJobs(socket))
            if (!before.count(id))
                jobs[id] = title;
        if (jobs.size() >= 3)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(jobs.size(), 3u);
    std::string lpstat;
    EXPECT_EQ(RunCommand("CUPS_SERVER='" + socket + "' lpstat -W completed -o", &lpstat), 0);
    std::vector<std::string> titles;
    for (const auto& [id, title] : jobs)
    {
        titles.push_back(title);
        // The blank after the number keeps job 1 from matching job 12.
        EXPECT_THAT(lpstat, HasSubstr("PDF-" + std::to_string(id) + " "));
    }
    // The map is ordered by job number, and the numbers rise in the order of submission, so the
    // titles come in the order of the three Put calls.
    EXPECT_THAT(titles, ElementsAre(ToUtf8(kTitle), ToUtf8(kTitle), ToUtf8(oddTitle)));

    // Each job's PDF, found by its number: one A4 page, red or grey.
    int index = 0;
    for (const auto& [id, title] : jobs)
    {
        SCOPED_TRACE(id);
        std::string file;
        for (int i = 0; i < 100 && file.empty(); ++i)
        {
            // With an error code, a folder that does not exist yet gives an empty listing instead
            // of an exception, and the loop tries again.
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(pdfFolder, error))
            {
                const std::string name = entry.path().filename().string();
                const std::string suffix = "job_" + std::to_string(id) + ".pdf";
                // Matching the end including "job_" keeps number 1 from finding job_11.pdf. The
                // name must be longer than the suffix, so a bare job_1.pdf is not accepted.
                if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                    entry.last_write_time() >= submitted)
                    file = entry.path().string();
            }
            if (file.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_FALSE(file.empty()) << "no PDF of the job in " << pdfFolder;
        VTempFolder folder;
        const std::string copy = folder.File("job.pdf");
        // The PDF is taken out of the user's real folder so that the test leaves nothing there.
        fs::copy_file(file, copy);
        fs::remove(file);
        std::string info;
        ASSERT_EQ(RunCommand("pdfinfo " + copy, &info), 0);
        EXPECT_THAT(info, testing::ContainsRegex("Pages: +1\n"));
        EXPECT_THAT(info, testing::ContainsRegex("Page size: +595(\\.[0-9]+)? x 842(\\.[0-9]+)? pts|"
                                                 "Page size: +842(\\.[0-9]+)? x 595(\\.[0-9]+)? pts"));
        // 20 dots per inch give an image of roughly 165 by 234 pixels, enough to judge the share
        // of a colour.
        ASSERT_EQ(RunCommand("pdftoppm -r 20 -png -singlefile " + copy + " " + folder.File("job")), 0);
        PrintPng png(folder.File("job.png"));
        ASSERT_EQ(cairo_surface_status(png.surface), CAIRO_STATUS_SUCCESS);
        int reddish = 0, greyish = 0, all = 0;
        for (int y = 0; y < png.Height(); ++y)
            for (int x = 0; x < png.Width(); ++x, ++all)
            {
                const uint32_t p = PixelAt(png.surface, x, y);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // Each condition adds 0 or 1. The grey of red is 76, inside the range of 50 to
                // 110, and the small differences allowed between channels absorb conversion
                // losses.
                reddish += r > 200 && g < 60 && b < 60;
                greyish += std::abs(r - g) < 12 && std::abs(g - b) < 12 && r > 50 && r < 110;
            }
        // The first two jobs came from the colour queue, the third from the grey one. Asking for
        // 80 percent leaves room for the white margins.
        if (index++ < 2)
            EXPECT_GT(reddish, all * 8 / 10);
        else
            EXPECT_GT(greyish, all * 8 / 10);
    }
}

TEST(PrintQueue, SchedulerFailuresAreLogged)
{
    LoadedOptions(L"Нет");
    const VRawData page = FilledPage(60, 40, 255, 0, 0);
    // Prints one page through a fresh queue and answers the last log line, or an empty text if
    // nothing was logged, with the seconds that Put took.
    const auto put = [&page](const std::string& server, std::chrono::milliseconds timeout)
    {
        VPrintQueue queue(kTitle, std::make_shared<VCupsPrintSink>(timeout, server));
        VLogCapture log;
        const auto start = std::chrono::steady_clock::now();
        queue.Put(page);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto lines = log.At(1);
        return std::make_pair(lines.empty() ? std::string() : ToUtf8(lines.back()), seconds);
    };

    // Not running: nothing listens on the socket.
    VTempFolder folder;
    auto [missing, missingTime] = put(folder.File("cups.sock"), std::chrono::seconds(5));
    EXPECT_THAT(missing, testing::StartsWith("Ошибка печати: "));

    // Accepts the connection and never answers: the bounded wait.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0, so the system picks a free one, and getsockname reads back which.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    auto [silent, silentTime] =
        put("127.0.0.1:" + std::to_string(ntohs(address.sin_port)), std::chrono::seconds(2));
    close(listener);
    EXPECT_THAT(silent, testing::StartsWith("Ошибка печати: "));
    // The lower bound shows that the sink really waited for its 2 seconds, the upper one that it
    // did not wait much longer.
    EXPECT_GE(silentTime, 1.5);
    EXPECT_LT(silentTime, 10.0);

    // A scheduler without printers, then with a default queue that rejects jobs.
    VPrivateScheduler empty(true);
    // A skip here comes after the two cases above, which need no scheduler and have already been
    // checked.
    REQUIRE_SCHEDULER(empty.socket) << empty.failure;
    auto [none, noneTime] = put(empty.socket, std::chrono::seconds(30));
    EXPECT_THAT(none, testing::StartsWith("Ошибка печати: "));
    const std::string admin = "CUPS_SERVER='" + empty.socket + "' ";
    // Creates the queue, makes it the default and then closes it to new jobs. The order matters
    // because -E in the first command opens it for jobs.
    ASSERT_EQ(RunCommand(admin + "lpadmin -p Refusing -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd && " +
                         admin + "lpadmin -d Refusing && " + admin + "cupsreject -r 'Out of order' Refusing"),
              0);
    auto [rejected, rejectedTime] = put(empty.socket, std::chrono::seconds(30));
    EXPECT_THAT(rejected, testing::StartsWith("Ошибка печати: "));
    // The message has to name the queue, which tells this refusal apart from the case without
    // printers.
    EXPECT_THAT(rejected, HasSubstr("Refusing"));
    std::string lpstat;
    RunCommand(admin + "lpstat -o Refusing", &lpstat);
    // A rejected page must not leave a job waiting in the queue.
    EXPECT_EQ(lpstat, "");
}
