// Start-up of the live program's main window: from the frame's construction
// to the main loop's first idle event, on an empty home folder, without a
// database and with the start-up broadcast sent to loopback; against a bare
// toolkit program building the same notebooks and list windows (the
// arrangement that the program chooses on this screen) and as many text
// fields, check boxes, combo boxes and framed boxes as the program's window
// holds (counted in an untimed first start), shown and run to its first
// idle event in the same way, in the same run. Target: at most 3 times the
// bare program plus the 400 ms that the broadcast waits, both taken at
// their floor (the quickest of the runs): the machine is shared, and a
// loaded moment slows the program's own work more than the bare toolkit's,
// while the floor is what the code costs. Nearly all of the program's own
// time is the toolkit building and sizing those windows.
// The windows are real: without a display the program runs itself again
// under xvfb-run.
#include "rt/shell/main_frame.h"

#include "baselib/folders.h"
#include "rt/shell/main_layout.h"

#include "broadcast_sink.h"
#include "gui_display.h"
#include "ms_reporter.h"
#include "temp_home.h"

#include <benchmark/benchmark.h>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Milliseconds of every run, by benchmark.
std::map<std::string, std::vector<double>>& StartRunTimes()
{
    static std::map<std::string, std::vector<double>> times;
    return times;
}

double StartFloorMs(const std::string& name)
{
    const std::vector<double>& runs = StartRunTimes()[name];
    return runs.empty() ? 0 : *std::min_element(runs.begin(), runs.end());
}

// Every file the previous start left in the profile removed: each start is
// a first one.
void EmptyHome()
{
    const VFolders& folders = VFolders::Instance();
    for (const VFileName* folder :
         {&folders.GetConfigFolder(), &folders.GetLogFolder(), &folders.GetLogBackupFolder()})
    {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder->GetFullPath(), ignored))
            fs::remove_all(entry.path(), ignored);
    }
}

// Runs a main loop until its first idle event.
void RunToFirstIdle()
{
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    auto onIdle = [&](wxIdleEvent& event)
    {
        event.Skip();
        loop.Exit();
    };
    wxTheApp->Bind(wxEVT_IDLE, onIdle);
    loop.Run();
    wxTheApp->Unbind(wxEVT_IDLE, onIdle);
}

using Columns = std::vector<std::tuple<const wchar_t*, wxListColumnFormat, int>>;

const Columns kOvrColumns = {
    {L"км", wxLIST_FORMAT_RIGHT, 50},    {L"м", wxLIST_FORMAT_RIGHT, 50},
    {L"тип", wxLIST_FORMAT_LEFT, 80},    {L"разм", wxLIST_FORMAT_RIGHT, 50},
    {L"длина", wxLIST_FORMAT_RIGHT, 65}, {L"ст", wxLIST_FORMAT_RIGHT, 35},
    {L"баллы", wxLIST_FORMAT_RIGHT, 50}, {L"приказ", wxLIST_FORMAT_RIGHT, 105},
    {L"огр", wxLIST_FORMAT_RIGHT, 105},  {L"примечания", wxLIST_FORMAT_LEFT, 150}};
const Columns kKmColumns = {
    {L"км", wxLIST_FORMAT_RIGHT, 100},        {L"2 ст", wxLIST_FORMAT_RIGHT, 50},
    {L"3 ст", wxLIST_FORMAT_RIGHT, 50},       {L"4 ст", wxLIST_FORMAT_RIGHT, 50},
    {L"# огр", wxLIST_FORMAT_RIGHT, 50},      {L"баллы", wxLIST_FORMAT_RIGHT, 100},
    {L"огр", wxLIST_FORMAT_RIGHT, 200},       {L"оценка", wxLIST_FORMAT_RIGHT, 50},
    {L"примечания", wxLIST_FORMAT_LEFT, 100}, {L"дист/пчу (длина)", wxLIST_FORMAT_LEFT, 200}};
const Columns kAreaColumns = {
    {L"км", wxLIST_FORMAT_RIGHT, 50},    {L"м", wxLIST_FORMAT_RIGHT, 50},
    {L"тип", wxLIST_FORMAT_LEFT, 200},   {L"разм", wxLIST_FORMAT_RIGHT, 90},
    {L"норма", wxLIST_FORMAT_RIGHT, 90}, {L"дельта", wxLIST_FORMAT_RIGHT, 90},
    {L"статус", wxLIST_FORMAT_LEFT, 200}};
const Columns kZazorColumns = {
    {L"км", wxLIST_FORMAT_RIGHT, 50},          {L"м", wxLIST_FORMAT_RIGHT, 50},
    {L"левый (мм)", wxLIST_FORMAT_RIGHT, 100}, {L"правый (мм)", wxLIST_FORMAT_RIGHT, 120},
    {L"шаг (м)", wxLIST_FORMAT_RIGHT, 100},    {L"ДПП", wxLIST_FORMAT_RIGHT, 100}};
const Columns kLogColumns = {{L"Время", wxLIST_FORMAT_LEFT, 200},
                             {L"Уровень", wxLIST_FORMAT_LEFT, 100},
                             {L"Сообщение", wxLIST_FORMAT_LEFT, 600}};

wxListCtrl* BareList(wxWindow* parent, const Columns& columns, int minWidth)
{
    auto* list = new wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    for (const auto& [heading, align, width] : columns)
        list->AppendColumn(heading, align, width);
    if (minWidth > 0)
        list->SetMinSize(wxSize(minWidth, -1));
    return list;
}

wxPanel* BarePanel(wxWindow* parent, const wchar_t* title)
{
    auto* panel = new wxPanel(parent);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(panel, wxID_ANY, title), 0, wxALL, 5);
    panel->SetSizer(sizer);
    return panel;
}

// The input and display controls of the program's window, by kind: the
// bare program builds as many of each, so that the floor it gives is what
// the toolkit takes for the same window.
struct BareFieldCounts
{
    int texts = 0;
    int checks = 0;
    int combos = 0;
    int boxes = 0;
};

BareFieldCounts& BareFields()
{
    static BareFieldCounts counts;
    return counts;
}

void CountFields(wxWindow* window, BareFieldCounts& counts)
{
    if (dynamic_cast<wxTextCtrl*>(window))
        ++counts.texts;
    else if (dynamic_cast<wxCheckBox*>(window))
        ++counts.checks;
    else if (dynamic_cast<wxComboBox*>(window))
        ++counts.combos;
    else if (dynamic_cast<wxStaticBox*>(window))
        ++counts.boxes;
    for (wxWindow* child : window->GetChildren())
        CountFields(child, counts);
}

// The fields as the program lays them out: framed boxes of labelled rows,
// each row a panel holding its label and its control, in a grid that
// scrolls when squeezed.
wxWindow* BareFieldsPanel(wxWindow* parent, const BareFieldCounts& counts)
{
    auto* panel = new wxScrolledWindow(parent);
    auto* grid = new wxFlexGridSizer(9, 1, 1);
    const int boxes = std::max(1, counts.boxes);
    std::vector<wxStaticBoxSizer*> frames;
    for (int i = 0; i < boxes; ++i)
    {
        frames.push_back(new wxStaticBoxSizer(wxVERTICAL, panel, L"Поле"));
        grid->Add(frames.back(), 0, wxEXPAND | wxALL, 1);
    }
    auto addRow = [&](int i, auto make)
    {
        wxStaticBoxSizer* frame = frames[static_cast<size_t>(i % boxes)];
        auto* row = new wxPanel(frame->GetStaticBox());
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(new wxStaticText(row, wxID_ANY, L"левый"), 1, wxEXPAND | wxRIGHT, 5);
        sizer->Add(make(row), 0, 0, 0);
        row->SetSizerAndFit(sizer);
        frame->Add(row, 1, wxEXPAND | wxALL, 1);
    };
    int i = 0;
    for (int k = 0; k < counts.texts; ++k, ++i)
        addRow(i,
               [](wxWindow* row)
               {
                   auto* text = new wxTextCtrl(row, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                               wxSize(60, -1), wxTE_RIGHT | wxTE_READONLY);
                   // The program widens a field to its widest value.
                   text->SetMinSize(
                       wxSize(text->GetSizeFromTextSize(row->GetTextExtent(L"-1520.00").GetWidth())
                                  .GetWidth(),
                              -1));
                   return text;
               });
    for (int k = 0; k < counts.checks; ++k, ++i)
        addRow(i, [](wxWindow* row) { return new wxCheckBox(row, wxID_ANY, wxEmptyString); });
    for (int k = 0; k < counts.combos; ++k, ++i)
        addRow(i,
               [](wxWindow* row)
               {
                   return new wxComboBox(row, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                         wxDefaultSize, 0, nullptr, wxCB_READONLY);
               });
    panel->SetSizer(grid);
    panel->SetScrollRate(8, 8);
    panel->SetMinSize(grid->GetMinSize());
    panel->FitInside();
    return panel;
}

wxPanel* BareTwoLists(wxNotebook* book)
{
    auto* page = new wxPanel(book);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(BareList(page, kOvrColumns, 790), 2, wxEXPAND);
    sizer->Add(BareList(page, kOvrColumns, 790), 1, wxEXPAND);
    page->SetSizer(sizer);
    return page;
}

// The standard arrangement: four notebooks, seven lists, three panels, a
// menu bar and a status bar, with the toolkit's own classes only.
wxFrame* BuildBareFrame()
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, L"Лавеста []");
    auto* menu = new wxMenu;
    menu->Append(101, L"Выход");
    auto* bar = new wxMenuBar;
    bar->Append(menu, L"Управление поездкой");
    frame->SetMenuBar(bar);
    frame->CreateStatusBar(6, wxSTB_DEFAULT_STYLE, 0);

    auto* a = new wxNotebook(frame, wxID_ANY);
    auto* b = new wxNotebook(frame, wxID_ANY);
    auto* c = new wxNotebook(frame, wxID_ANY);
    auto* d = new wxNotebook(frame, wxID_ANY);
    a->AddPage(BarePanel(a, L"Информация о поездке"), L"Информация о поездке");
    b->AddPage(BarePanel(b, L"События"), L"События");
    b->AddPage(BareFieldsPanel(b, BareFields()), L"Измеренные параметры");
    b->AddPage(BareList(b, kAreaColumns, 800), L"Контрольные участки");
    c->AddPage(BareTwoLists(c), L"Отступления");
    c->AddPage(BareTwoLists(c), L"Экспресс-оценка");
    c->AddPage(BareList(c, kZazorColumns, 0), L"Зазоры");
    c->AddPage(BareList(c, kLogColumns, 0), L"Журнал");
    c->SetMinSize(wxSize(790, -1));
    d->AddPage(BareList(d, kKmColumns, 1000), L"Оценка км");
    d->SetMinSize(wxSize(1000, -1));

    auto* upper = new wxBoxSizer(wxHORIZONTAL);
    upper->Add(a, 0, wxEXPAND);
    upper->Add(b, 1, wxEXPAND);
    auto* lower = new wxBoxSizer(wxHORIZONTAL);
    lower->Add(c, 790, wxEXPAND);
    lower->Add(d, 505, wxEXPAND);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(upper, 0, wxEXPAND);
    sizer->Add(lower, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Fit();
    sizer->SetSizeHints(frame);
    const wxSize display = wxGetDisplaySize();
    frame->SetSize(display.GetWidth(), display.GetHeight() - 50);
    frame->Centre(wxBOTH);
    return frame;
}

void BM_BareToolkitStart(benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto start = Clock::now();
        wxFrame* frame = BuildBareFrame();
        frame->Show();
        RunToFirstIdle();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        StartRunTimes()["bare"].push_back(seconds * 1e3);
        DestroyAndWait(frame);
    }
}
BENCHMARK(BM_BareToolkitStart)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LavestaStart(benchmark::State& state)
{
    const VRtFrameSetup setup = LoopbackFrameSetup();
    for (auto _ : state)
    {
        EmptyHome();
        const auto start = Clock::now();
        auto* frame = new VRtMainFrame(nullptr, wxID_ANY, L"Лавеста", wxDefaultPosition,
                                       wxDefaultSize, wxDEFAULT_FRAME_STYLE, setup);
        frame->Show();
        RunToFirstIdle();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        StartRunTimes()["program"].push_back(seconds * 1e3);
        if (frame->GetLayout() != ChooseLayout(false, false, wxGetDisplaySize().GetWidth()))
            state.SkipWithError("not the arrangement of the bare program");
        DestroyAndWait(frame);
    }
}
BENCHMARK(BM_LavestaStart)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    NeedDisplay(argv);
    // After the display: a run handed to xvfb-run leaves no folder behind.
    const VTempHome home("lavesta-start");
    if (!home.ok)
        return 2;
    benchmark::Initialize(&argc, argv);
    int status = 0;
    {
        VBenchGui gui(argc, argv);
        if (!gui.ok)
        {
            std::fprintf(stderr, "cannot start the toolkit\n");
            return 2;
        }
        {
            // The program's window once, untimed, for the bare program's
            // fields.
            EmptyHome();
            auto* frame =
                new VRtMainFrame(nullptr, wxID_ANY, L"Лавеста", wxDefaultPosition, wxDefaultSize,
                                 wxDEFAULT_FRAME_STYLE, LoopbackFrameSetup());
            CountFields(frame, BareFields());
            DestroyAndWait(frame);
        }
        VMsPerRunReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const double bare = StartFloorMs("bare");
        const double program = StartFloorMs("program");
        if (bare > 0 && program > 0)
        {
            const double limit = 3 * bare + 400;
            const BareFieldCounts& fields = BareFields();
            std::printf("bare program's fields: %d text, %d check, %d combo boxes in %d frames\n",
                        fields.texts, fields.checks, fields.combos, fields.boxes);
            std::printf("start to the first idle event (mean): program %.1f ms, bare toolkit "
                        "%.1f ms\n",
                        reporter.ms["BM_LavestaStart"], reporter.ms["BM_BareToolkitStart"]);
            std::printf("start to the first idle event (floor): program %.1f ms, bare toolkit "
                        "%.1f ms; limit 3 x %.1f + 400 = %.1f ms: %s\n",
                        program, bare, bare, limit, program <= limit ? "met" : "MISSED");
            status = program <= limit ? 0 : 1;
        }
    }
    benchmark::Shutdown();
    return status;
}
