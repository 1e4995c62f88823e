// What showing a track picture costs.
//
// Fetch to display: a 2 MB JPEG answered by an image server on 127.0.0.1,
// fetched by the frame-bound image source, decoded, put on the captioned
// canvas and painted by the single viewer, against decoding the same bytes
// from memory in the same run (target: at most 1.5 times, under 200 ms).
//
// Panel paint: a 2048 x 2048 picture in an 800 x 600 panel at zoom 1, 2, 4
// and 8, against cairo painting the same picture scaled into a surface of
// the panel's size alone (each ratio reported; a paint under 25 ms).
//
// The windows are real: without a display the program runs itself again
// under its own X server (xvfb-run).
#include "baselib/singleton.h"
#include "calclib/dataset/data_set.h"
#include "calclib/live/image_source_ppr.h"
#include "calclib/options/calc_options.h"
#include "uilib/images/image_viewers.h"

#include "gui_display.h"
#include "ms_reporter.h"

#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <cairo.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Last: its macros (None, Status) would spoil the headers above.
#include <X11/Xlib.h>

namespace
{
std::string theJpeg;

// A camera-like picture: smooth shading with fine noise, so that JPEG keeps
// it near 2 MB.
wxImage MakeTrackPicture(int w, int h)
{
    wxImage picture(w, h);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-40, 40);
    unsigned char* p = picture.GetData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                *p++ = static_cast<unsigned char>(
                    std::clamp(((x * (c + 1) + y * 2) >> 3) % 200 + 28 + noise(random), 0, 255));
    return picture;
}

std::string EncodeJpeg(const wxImage& picture, int quality)
{
    wxImage copy = picture;
    copy.SetOption(wxIMAGE_OPTION_QUALITY, quality);
    wxMemoryOutputStream out;
    copy.SaveFile(out, wxBITMAP_TYPE_JPEG);
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// An image server on 127.0.0.1 answering every 8-byte request with the
// JPEG, each connection on a thread of its own (a source of an earlier run
// may still hold its connection), until the program ends.
class VLoopbackImageServer
{
public:
    VLoopbackImageServer()
        : acceptor(io,
                   boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0))
    {
        port = acceptor.local_endpoint().port();
        std::thread([this] { Accept(); }).detach();
    }
    unsigned short port = 0;

private:
    void Accept()
    {
        for (;;)
        {
            auto peer = std::make_shared<boost::asio::ip::tcp::socket>(io);
            boost::system::error_code ec;
            acceptor.accept(*peer, ec);
            if (ec)
                return;
            std::thread([peer] { Serve(*peer); }).detach();
        }
    }
    static void Serve(boost::asio::ip::tcp::socket& peer)
    {
        boost::system::error_code ec;
        uint8_t request[8];
        while (boost::asio::read(peer, boost::asio::buffer(request), ec) == 8 && !ec)
        {
            const uint32_t n = static_cast<uint32_t>(theJpeg.size());
            const uint8_t count[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16),
                                      uint8_t(n >> 24)};
            boost::asio::write(peer, boost::asio::buffer(count), ec);
            boost::asio::write(peer, boost::asio::buffer(theJpeg), ec);
            if (ec)
                break;
        }
    }
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor;
};

// Decodes the JPEG from memory as the viewer does; the time it took.
double DecodeJpegMs()
{
    const auto start = std::chrono::steady_clock::now();
    wxMemoryInputStream in(theJpeg.data(), theJpeg.size());
    wxImage picture;
    if (!picture.LoadFile(in, wxBITMAP_TYPE_JPEG))
        return -1;
    benchmark::DoNotOptimize(picture.GetData());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void BM_FetchToDisplay(benchmark::State& state)
{
    static VLoopbackImageServer server;
    VCalcOptions& options = VSingleton<VCalcOptions>::Instance();
    options.SetDefaults();
    options.SetValue(L"PPR_SERVER_ADDRESS", L"127.0.0.1");
    options.SetValue(L"PPR_SERVER_PORT", std::to_wstring(server.port));
    auto ds = std::make_shared<VDataSet>();
    for (int i = 0; i < 2; ++i)
    {
        ds->absCoord.GetValues().push_back(1000.0 + i);
        for (int code : {10, 167, 168, 169})
            ds->GetUlongParameter(code).GetValues().push_back(i);
    }
    ds->MarkChanged(4);
    auto source = std::make_shared<VImageSourcePPR>(ds, 0, 0);
    auto* dialog = new VImageViewDialog(nullptr, source, true, false, L"bench");
    dialog->Show();
    wxTheApp->ProcessPendingEvents();
    bool forward = true;
    double decodeMs = 0;
    for (auto _ : state)
    {
        // Request, decode, canvas, paint: what the operator's step costs.
        if (forward)
            source->Next();
        else
            source->Previous();
        forward = !forward;
        dialog->ShowFrame();
        if (source->GetSize() != theJpeg.size() || !dialog->GetPanel()->GetImage().IsOk())
            state.SkipWithError("the picture did not arrive");
        // The reference, decoding alone, measured between the steps: the
        // machine's load then weighs on both alike.
        state.PauseTiming();
        const double ms = DecodeJpegMs();
        if (ms < 0)
            state.SkipWithError("the JPEG does not decode");
        decodeMs += ms;
        state.ResumeTiming();
    }
    state.counters["decode_ms"] = decodeMs / double(std::max<int64_t>(1, state.iterations()));
    dialog->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_FetchToDisplay)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

struct VPaintWindow
{
    wxFrame* frame = nullptr;
    VImagePanel2* panel = nullptr;
};
VPaintWindow thePaint;
const wxSize PAINT_PANEL(800, 600);
wxImage thePaintPicture;

void BM_PanelPaint(benchmark::State& state)
{
    const int zoom = static_cast<int>(state.range(0));
    thePaint.panel->SetZoom(zoom);
    thePaint.panel->SetOffset(wxPoint(-300, -300));
    thePaint.panel->Fit();
    for (auto _ : state)
    {
        // What the paint handler does, onto the window on the X server; the
        // context's end flushes the drawing.
        {
            wxClientDC dc(thePaint.panel);
            thePaint.panel->Draw(dc);
        }
        // Until the X server has drawn it too.
        const wxDisplayInfo display = wxGetDisplayInfo();
        if (display.type == wxDisplayX11)
            XSync(static_cast<Display*>(display.dpy), False);
    }
}
BENCHMARK(BM_PanelPaint)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CairoScaledPaint(benchmark::State& state)
{
    const int zoom = static_cast<int>(state.range(0));
    const int w = thePaintPicture.GetWidth(), h = thePaintPicture.GetHeight();
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_flush(picture);
    unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    const unsigned char* rgb = thePaintPicture.GetData();
    for (int y = 0; y < h; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x, rgb += 3)
            row[x] = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }
    cairo_surface_mark_dirty(picture);
    cairo_surface_t* target =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, PAINT_PANEL.x, PAINT_PANEL.y);
    const wxPoint offset =
        VImagePanel2::ClampOffset(wxPoint(-300, -300), PAINT_PANEL, wxSize(w, h), zoom);
    for (auto _ : state)
    {
        cairo_t* cr = cairo_create(target);
        cairo_scale(cr, zoom, zoom);
        cairo_set_source_surface(cr, picture, offset.x, offset.y);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(target);
    }
    cairo_surface_destroy(target);
    cairo_surface_destroy(picture);
}
BENCHMARK(BM_CairoScaledPaint)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    NeedDisplay(argv);
    benchmark::Initialize(&argc, argv);
    VBenchGui gui(argc, argv);
    if (!gui.ok)
    {
        std::fprintf(stderr, "cannot start the toolkit\n");
        return 2;
    }
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxPNGHandler);
    const wxImage camera = MakeTrackPicture(2048, 1536);
    theJpeg = EncodeJpeg(camera, 92);
    thePaintPicture = MakeTrackPicture(2048, 2048);

    thePaint.frame = new wxFrame(nullptr, wxID_ANY, "paint");
    thePaint.panel = new VImagePanel2(thePaint.frame, wxID_ANY, wxDefaultPosition, PAINT_PANEL);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(thePaint.panel, 0, 0, 0);
    thePaint.frame->SetSizerAndFit(sizer);
    thePaint.frame->Show();
    thePaint.panel->SetImage(thePaintPicture);
    wxTheApp->ProcessPendingEvents();

    VMsPerRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::map<std::string, double>& msPerRun = reporter.ms;
    const double decode = msPerRun["BM_FetchToDisplay:decode_ms"];
    const double fetch = msPerRun["BM_FetchToDisplay"];
    std::printf("JPEG %zu bytes (%i x %i)\n", theJpeg.size(), camera.GetWidth(),
                camera.GetHeight());
    if (decode > 0 && fetch > 0)
        std::printf("fetch to display %.1f ms, decoding alone %.1f ms: ratio %.2f "
                    "(target <= 1.5, under 200 ms)\n",
                    fetch, decode, fetch / decode);
    for (int zoom : {1, 2, 4, 8})
    {
        const double panel = msPerRun["BM_PanelPaint/" + std::to_string(zoom)];
        const double cairo = msPerRun["BM_CairoScaledPaint/" + std::to_string(zoom)];
        if (panel > 0 && cairo > 0)
            std::printf("zoom %i: panel paint %.2f ms, cairo alone %.2f ms, ratio %.2f "
                        "(target: a paint under 25 ms)\n",
                        zoom, panel, cairo, panel / cairo);
    }
    thePaint.frame->Destroy();
    benchmark::Shutdown();
    return 0;
}
