// The main window's live panels refreshed by the 25 ms display timer: the
// measured-value panel and the ride information panel updated with a record
// whose every value changed since the last one, and with the same record
// again; against formatting the same values into texts alone, in the same
// run. Targets: changed at most 10 times the formatting and under 2 ms a
// call; unchanged at most 2 times the formatting. A bare toolkit program
// setting as many plain text fields gives the floor of the changed case.
// The windows are real:
// without a display the program runs itself again under xvfb-run.
#include "rt/net/sleeper_type.h"
#include "rt/ride/status.h"
#include "rt/shell/info_panels.h"

#include "gui_display.h"
#include "ms_reporter.h"

#include <benchmark/benchmark.h>

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Two records that differ in every value the panels show.
VRtCurrentValues Record(int n)
{
    // With n of 0 and 1 the numbers below move by a fixed step, so a field added to the panels
    // needs a term in n here, or the changed case will update it with an equal value.
    VRtCurrentValues v;
    // 1.5 for record 0 and 2.5 for record 1.
    const float f = 1.5f + static_cast<float>(n);
    v.wayCoord = VWayCoord(100 + n, 10.0f * f);
    v.speed = 50 + f;
    v.speeds = VSpeeds(120 + n, 80 + n);
    v.tempSpeeds = VSpeeds(60 + n, 40 + n);
    v.testrunSpeeds = VSpeeds(25 + n, 25 + n);
    v.widthNorm = 1520 + f;
    v.levelNorm = f;
    v.sleeperType = n % 3;
    v.dpp = 1000 + n;
    v.wayPassed = 12345.0 + f;
    // False for record 0 and true for record 1, so the star that FormatOnly appends to the
    // position comes and goes between the two.
    v.corrected = n % 2 != 0;
    v.zvSysCoord = 777 + n;
    // Pointers to the members, so that the loop below writes into v itself. The place in the list
    // sets the value: pitLeft, the first, gets 2.5 in record 0 and 3.5 in record 1.
    float* floats[] = {&v.pitLeft, &v.pitRight, &v.richLeft, &v.richRight, &v.tempLeft,
                       &v.tempRight, &v.wearLeft, &v.wearRight, &v.zazorLeft, &v.zazorRight,
                       &v.magZazorLeft, &v.magZazorRight, &v.uskVert, &v.usrHor, &v.uskLinear,
                       &v.widthFront, &v.width, &v.widthBack, &v.level, &v.gradient, &v.curv,
                       &v.kurs, &v.kren, &v.tangage, &v.pprWidth, &v.pprWearLeft,
                       &v.pprWearRight, &v.pprWearIntLeft, &v.pprWearIntRight,
                       &v.pprWearExtLeft, &v.pprWearExtRight, &v.pprWearVertLeft,
                       &v.pprWearVertRight, &v.pprPodLeft, &v.pprPodRight, &v.pprNakLeft,
                       &v.pprNakRight, &v.shnLeft02, &v.shnRight02, &v.shnLeft07, &v.shnRight07,
                       &v.shnLeft15, &v.shnRight15, &v.railLenLeft, &v.railLenRight,
                       &v.uskBuksXLeft, &v.uskBuksYLeft, &v.uskBuksZLeft, &v.uskBuksXRight,
                       &v.uskBuksYRight, &v.uskBuksZRight};
    int i = 0;
    for (float* value : floats)
        *value = f + static_cast<float>(++i);
    v.gpsLat = 55 + f / 10;
    v.gpsLong = 37 + f / 10;
    v.gpsAlt = 140 + f;
    v.gyroLat = 55 + f / 10;
    v.gyroLong = 37 + f / 10;
    return v;
}

// Each call builds a stream of its own, and that cost is part of the formatting time both ratio
// targets are measured against. Making this cheaper therefore tightens the limits on the panels.
// The decimals are digits after the point: 2.5 with 1 decimal gives "2.5".
std::wstring Fixed(double value, int decimals)
{
    std::wostringstream out;
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(decimals);
    out << value;
    return out.str();
}

// The texts of both panels without any window: the least the refresh does.
std::vector<std::wstring> FormatOnly(const VRtCurrentValues& v)
{
    std::vector<std::wstring> t;
    // 68 texts are pushed below, so the vector does not grow while being timed. BM_BareTextFields
    // also takes its number of fields from this result, so a text added here changes both
    // references.
    t.reserve(96);
    t.push_back(std::to_wstring(static_cast<uint32_t>(v.dpp)));
    t.push_back(Fixed(v.wayPassed, 0));
    t.push_back(std::to_wstring(static_cast<uint32_t>(v.zvSysCoord)));
    const float ones[] = {v.pitLeft, v.pitRight, v.richLeft, v.richRight, v.wearLeft,
                          v.wearRight, v.tempLeft, v.tempRight, v.level, v.gradient, v.curv,
                          v.kurs, v.uskVert, v.usrHor, v.uskLinear, v.widthFront, v.width,
                          v.widthBack, v.pprWidth, v.pprWearLeft, v.pprWearRight,
                          v.pprWearExtLeft, v.pprWearExtRight, v.pprWearIntLeft,
                          v.pprWearIntRight, v.pprWearVertLeft, v.pprWearVertRight, v.pprPodLeft,
                          v.pprPodRight, v.pprNakLeft, v.pprNakRight, v.shnLeft02, v.shnRight02,
                          v.shnLeft07, v.shnRight07, v.shnLeft15, v.shnRight15, v.railLenLeft,
                          v.railLenRight};
    for (float value : ones)
        t.push_back(Fixed(value, 1));
    for (float value : {v.zazorLeft, v.zazorRight, v.magZazorLeft, v.magZazorRight})
        t.push_back(Fixed(value, 0));
    // A braced list in a range loop has one element type, so members of different types cannot
    // share a list.
    for (double value : {v.gyroLat, v.gyroLong, v.gpsLat, v.gpsLong})
        t.push_back(Fixed(value, 4));
    t.push_back(Fixed(v.gpsAlt, 1));
    t.push_back(Fixed(v.kren, 3));
    t.push_back(Fixed(v.tangage, 3));
    for (float value : {v.uskBuksXLeft, v.uskBuksYLeft, v.uskBuksZLeft, v.uskBuksXRight,
                        v.uskBuksYRight, v.uskBuksZRight})
        t.push_back(Fixed(value, 2));
    // An uncorrected position carries a star on both the kilometre and the metre text.
    const std::wstring mark = v.corrected ? L"" : L"*";
    t.push_back(std::to_wstring(v.wayCoord.km) + mark);
    t.push_back(Fixed(v.wayCoord.m, 0) + mark);
    t.push_back(Fixed(v.speed, 1));
    t.push_back(v.speeds.ToString());
    t.push_back(v.tempSpeeds.ToString());
    t.push_back(v.testrunSpeeds.ToString());
    t.push_back(Fixed(v.widthNorm, 0));
    t.push_back(Fixed(v.levelNorm, 0));
    t.push_back(SleeperTypeToString(v.sleeperType));
    return t;
}

// Both panels in one shown frame, the ride panel above and the measured values taking the
// remaining height. The benchmarks build it before their loops, so creating the windows is not
// timed.
struct VPanels
{
    VPanels() : frame(new wxFrame(nullptr, wxID_ANY, L"panels", wxPoint(0, 0), wxSize(1900, 700)))
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        ride = new VRtRideInfoPanel(frame, 1);
        param = new VRtParamInfoPanel(frame);
        sizer->Add(ride, 0, wxEXPAND);
        sizer->Add(param, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        frame->Show();
        // Handles the events queued by building and showing the frame now, so that they do not
        // wait into the timed loop.
        wxTheApp->ProcessPendingEvents();
    }
    // Only the frame is destroyed here; the panels were created with it as parent and go with it.
    ~VPanels() { frame->Destroy(); }
    // One timed call covers both panels, as FormatOnly covers the texts of both.
    void Update(const VRtCurrentValues& v)
    {
        ride->Update(v);
        param->Update(v);
    }
    wxFrame* frame;
    VRtRideInfoPanel* ride;
    VRtParamInfoPanel* param;
};

// Built before main runs and so before the toolkit starts; Record must not come to need a window
// or the running application.
const VRtCurrentValues records[] = {Record(0), Record(1)};

// The index alternates 1, 0, 1, 0, so each update brings the record that the panels are not
// showing.
void BM_PanelsChanged(benchmark::State& state)
{
    VPanels panels;
    size_t n = 0;
    for (auto _ : state)
        panels.Update(records[++n % 2]);
}
BENCHMARK(BM_PanelsChanged)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

void BM_PanelsUnchanged(benchmark::State& state)
{
    VPanels panels;
    // An untimed first update, so that the first timed one already repeats the record shown.
    panels.Update(records[0]);
    for (auto _ : state)
        panels.Update(records[0]);
}
BENCHMARK(BM_PanelsUnchanged)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

// The least the toolkit needs for it: as many plain read-only text fields
// as the panels have cells, each given a different ready text per call.
void BM_BareTextFields(benchmark::State& state)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"bare", wxPoint(0, 0), wxSize(1900, 700));
    auto* sizer = new wxGridSizer(12, 1, 5);
    std::vector<wxTextCtrl*> fields;
    // 68 texts and 3 more make 71 fields.
    const size_t cells = FormatOnly(records[0]).size() + 3; // + the position rows
    for (size_t i = 0; i < cells; ++i)
    {
        fields.push_back(new wxTextCtrl(frame, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                        wxSize(60, -1), wxTE_RIGHT | wxTE_READONLY));
        sizer->Add(fields.back());
    }
    frame->SetSizer(sizer);
    frame->Layout();
    frame->Show();
    wxTheApp->ProcessPendingEvents();
    // Converted to wxString ahead of the loop, so that only setting the fields is timed.
    std::vector<wxString> texts[2];
    for (int n = 0; n < 2; ++n)
        for (const std::wstring& text : FormatOnly(records[n]))
            texts[n].push_back(text);
    // Fills the 3 extra cells with "a" in one set and "b" in the other, so that they change on
    // each call too.
    for (int n = 0; n < 2; ++n)
        while (texts[n].size() < cells)
            texts[n].push_back(n ? L"b" : L"a");
    size_t n = 0;
    for (auto _ : state)
    {
        const std::vector<wxString>& now = texts[++n % 2];
        // ChangeValue, unlike SetValue, sends no text event, which keeps event handling out of the
        // floor.
        for (size_t i = 0; i < cells; ++i)
            fields[i]->ChangeValue(now[i]);
    }
    state.counters["cells"] = static_cast<double>(cells);
    frame->Destroy();
}
BENCHMARK(BM_BareTextFields)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

// Alternates the records as BM_PanelsChanged does; DoNotOptimize keeps the unused result from
// being dropped along with the work.
void BM_FormatOnly(benchmark::State& state)
{
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatOnly(records[++n % 2]));
}
BENCHMARK(BM_FormatOnly)->MinTime(1.0)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Comes before Initialize, which removes the flags it knows from argv; a rerun under xvfb-run
    // needs them still there.
    NeedDisplay(argv);
    benchmark::Initialize(&argc, argv);
    // Stays 0 when a filter leaves out a benchmark that the verdict needs.
    int status = 0;
    {
        // The block ends the toolkit's lifetime before the benchmark library is shut down.
        VBenchGui gui(argc, argv);
        if (!gui.ok)
        {
            std::fprintf(stderr, "cannot start the toolkit\n");
            return 2;
        }
        VMsPerRunReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // The map gives 0 for a benchmark that did not run, which the check below uses to skip the
        // verdict.
        const double format = reporter.ms["BM_FormatOnly"];
        const double changed = reporter.ms["BM_PanelsChanged"];
        const double same = reporter.ms["BM_PanelsUnchanged"];
        const double bare = reporter.ms["BM_BareTextFields"];
        if (format > 0 && changed > 0 && same > 0)
        {
            // With formatting at 0.1 ms the limits are 1 ms changed and 0.2 ms unchanged; at 0.3
            // ms the fixed 2 ms limit applies before the tenfold one of 3 ms.
            const bool met = changed <= 10 * format && changed < 2.0 && same <= 2 * format;
            std::printf("per call: changed %.4f ms, unchanged %.4f ms, formatting alone %.4f ms; "
                        "changed %.1fx (at most 10x, under 2 ms), unchanged %.1fx (at most 2x): "
                        "%s\n",
                        changed, same, format, changed / format, same / format,
                        met ? "met" : "MISSED");
            // For information only: the floor does not enter the verdict, and without its run the
            // ratio prints as 0.
            std::printf("the toolkit alone setting as many plain fields: %.4f ms (changed is "
                        "%.2fx of it)\n",
                        bare, bare > 0 ? changed / bare : 0.0);
            status = met ? 0 : 1;
        }
    }
    benchmark::Shutdown();
    return status;
}
