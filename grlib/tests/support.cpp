/*
 * Gives the drawing tests their temporary folders, child processes, picture comparison, a small
 * chart canvas and a recorder of drawn texts. A rendered page goes from raw bytes through
 * RawDataSurface into a cairo surface, which ExpectLikeReference compares with a stored PNG. The
 * canvas draws single elements straight onto a surface of its own instead. Both ways read pixels
 * through PixelAt, so colours are compared as 0xRRGGBB without the top byte.
 */
#include "grlib/tests/support.h"

#include "grlib/output.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>

VTempFolder::VTempFolder()
{
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which then
    // holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "grlib-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

VTempFolder::~VTempFolder()
{
    // GRLIB_KEEP_TEST_FILES=1 keeps the files to look at (the path is printed).
    if (const char* keep = std::getenv("GRLIB_KEEP_TEST_FILES"); keep && *keep == '1')
    {
        std::fprintf(stderr, "kept %s\n", path.c_str());
        return;
    }
    // The overloads with an error code do not throw, as a destructor must not. Owner rights are
    // added first because a test may have taken them from the folder, and its entries could then
    // not be removed.
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

// The answer travels through a pipe, as memory changed in the child is not seen by the parent.
// Options or other global state changed by the two functions therefore never reach later tests.
std::string RunInChild(const std::function<void()>& setup, const std::function<void()>& action)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
    {
        close(fds[0]);
        std::string answer = "OK";
        try
        {
            setup();
            action();
        }
        catch (const std::exception& e)
        {
            answer = e.what();
        }
        // _exit leaves without running exit handlers or flushing stdio buffers copied from the
        // parent, which would print their contents twice.
        if (write(fds[1], answer.data(), answer.size()) < 0)
            _exit(2);
        _exit(0);
    }
    // The parent has to close its write end, or read would never report the end of the data.
    close(fds[1]);
    std::string answer;
    std::array<char, 256> buffer;
    ssize_t n;
    while ((n = read(fds[0], buffer.data(), buffer.size())) > 0)
        answer.append(buffer.data(), static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading to the end; a child blocked on a full pipe would otherwise never
    // finish.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        answer += " (child ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    return answer;
}

// The command runs through the shell, and standard error is not captured. The result is -1 both
// when the pipe cannot be opened and when the shell is ended by a signal; in the first case `out`
// is left untouched.
int RunCommand(const std::string& command, std::string* out)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        text.append(buffer.data(), n);
    const int status = pclose(pipe);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The input is three bytes per pixel, red first, with no padding between rows; cairo rows can be
// longer than w * 4, hence the stride.
cairo_surface_t* RawDataSurface(const VRawData& data)
{
    const int w = static_cast<int>(data.GetWidth()), h = static_cast<int>(data.GetHeight());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    unsigned char* out = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const uint8_t* in = data.GetData();
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col, in += 3)
        {
            // RGB24 keeps a pixel in a 32-bit word of native byte order: the bytes 12 34 56 (hex)
            // become 0xFF123456.
            uint32_t word = 0xFF000000u | (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
            std::memcpy(out + static_cast<ptrdiff_t>(row) * stride + col * 4, &word, 4);
        }
    // Cairo must be told of pixels written behind its back.
    cairo_surface_mark_dirty(surface);
    return surface;
}

void ExpectLikeReference(cairo_surface_t* actual, const std::string& name)
{
    const std::string reference = std::string(TEST_DATA_DIR) + "/" + name + ".png";
    if (const char* update = std::getenv("GRLIB_UPDATE_REFERENCE"); update && *update == '1')
    {
        ASSERT_EQ(cairo_surface_write_to_png(actual, reference.c_str()), CAIRO_STATUS_SUCCESS);
        GTEST_SKIP() << "reference written: " << reference;
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
    const int w = cairo_image_surface_get_width(actual), h = cairo_image_surface_get_height(actual);
    // A file that cannot be read gives a surface in an error state, not a null pointer, so it is
    // checked by status and destroyed like a good one.
    if (cairo_surface_status(expected) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_width(expected) != w || cairo_image_surface_get_height(expected) != h)
    {
        cairo_surface_destroy(expected);
        FAIL() << "no reference of " << w << " x " << h << ": " << reference;
    }
    int differing = 0;
    // A pixel differs as soon as one channel is off by one; the looseness lies only in the share
    // allowed. Of 1200 x 160 pixels, 960 may differ and 961 fail.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            differing += PixelAt(actual, x, y) != PixelAt(expected, x, y);
    cairo_surface_destroy(expected);
    const double share = 100.0 * differing / (static_cast<double>(w) * h);
    if (share > 0.5)
        cairo_surface_write_to_png(actual, (name + ".actual.png").c_str());
    EXPECT_LE(share, 0.5) << differing << " pixels differ from " << reference;
}

// There is no range check, so x and y must lie inside the image. The mask drops the alpha of
// ARGB32 and the unused byte of RGB24.
uint32_t PixelAt(cairo_surface_t* image, int x, int y)
{
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    uint32_t word;
    std::memcpy(&word, data + static_cast<ptrdiff_t>(y) * stride + x * 4, 4);
    return word & 0xFFFFFFu;
}

VChartCanvas::VChartCanvas(double width, double height, double unitsPerCm)
    : device(std::make_shared<VDrawingDevice>(unitsPerCm, unitsPerCm)),
      area(std::make_shared<VArea>())
{
    area->SetPosition(MARGIN, MARGIN);
    area->SetSize(width, height);
    axes = std::make_shared<VAxes>(area, device);
    axes->SetScaleX(10.0);
    axes->SetScaleY(1.0);
    axes->SetMargin(100.0);
    // The margin is added on both sides: the default 200 x 100 area gets a 240 x 140 image, where
    // ink drawn outside the area can be seen.
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width + 2 * MARGIN),
                                         static_cast<int>(height + 2 * MARGIN));
    cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    PrepareContext(cr);
}

VChartCanvas::~VChartCanvas()
{
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void VChartCanvas::Paint(VElement& element)
{
    element.BeginPaint(cr);
    element.Paint(cr);
    element.EndPaint(cr);
    // A cairo error sticks to the context and silences later drawing, so it is checked after each
    // element.
    V_CHECK_CAIRO(cairo_status(cr));
}

uint32_t VChartCanvas::At(double x, double y) const
{
    // The margin is added before the cast cuts off the fraction: (5.9, 0) reads pixel (25, 20).
    // Coordinates down to -20 reach the margin.
    return PixelAt(surface, static_cast<int>(x + MARGIN), static_cast<int>(y + MARGIN));
}

// The margin is counted too, so ink that escaped the area raises the result.
int VChartCanvas::CountInk() const
{
    int count = 0;
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (PixelAt(surface, x, y) != 0xFFFFFFu)
                ++count;
    return count;
}

void VChartCanvas::Unrotate(double& x, double& y)
{
    // The old x is saved because the next line overwrites it: (3, 4) becomes (4, -3).
    const double ux = x;
    x = y;
    y = -ux;
}

VTextRecording::VTextRecording() : recorder(std::make_shared<VTextRecorder>())
{
    SetTextSeam(recorder);
}

VTextRecording::~VTextRecording()
{
    // The seam is cleared, not set back to an earlier one, so two recordings must not overlap.
    SetTextSeam(nullptr);
}

std::vector<VTextRecorder::Call> VTextRecording::Shown() const
{
    std::vector<VTextRecorder::Call> shown;
    for (auto& call : recorder->GetCalls())
        if (!call.measured)
            shown.push_back(call);
    return shown;
}
