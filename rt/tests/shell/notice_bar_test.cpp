// The notice strip keeps every line of its notices in sight, whatever the
// window's width: long paths and causes break at spaces and the strip grows.
#include "rt/shell/notice_bar.h"

#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

#include <chrono>
#include <string>

namespace
{
// An output failure as the ride tells it: a long path with spaces, the
// cause, and the folder where the ride goes on being written.
std::wstring LongNotice(int n)
{
    const std::wstring spooler = L"/tmp/profile_ioelLk/Kolvet3/spooler/2026.12.16 05.10.52 12001-1";
    return L"Не удалось записать PDF поездки ленты ГРК " + spooler + L"/12001_1_tq48q4_" +
           std::to_wstring(n) + L".pdf: на месте папки " + spooler +
           L" находится файл.\nДанные поездки по-прежнему записываются в папку "
           L"/tmp/profile_ioelLk/Kolvet3/temp/lavesta.16593.0.";
}

wxStaticText* LabelOf(VRtNoticeBar* bar)
{
    for (wxWindow* child : bar->GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child))
            return label;
    return nullptr;
}

// Every line the label holds fits its width (the toolkit breaks none of
// its own, which the label's height would not count), the label lies
// inside the strip, and it says what the notices say.
void ExpectEveryLineShown(VRtNoticeBar* bar, int width)
{
    SCOPED_TRACE(width);
    wxStaticText* label = LabelOf(bar);
    ASSERT_NE(label, nullptr);
    const wxString shown = label->GetLabel();
    const wxSize size = label->GetSize();
    int lines = 0;
    for (const wxString& line : wxStringTokenize(shown, L"\n", wxTOKEN_RET_EMPTY_ALL))
    {
        ++lines;
        EXPECT_LE(label->GetTextExtent(line).x, size.x) << line;
    }
    EXPECT_GE(size.y, lines * label->GetCharHeight());
    EXPECT_LE(label->GetPosition().y + size.y, bar->GetClientSize().y);
    EXPECT_LE(bar->GetSize().x, width);
    wxString said = bar->GetText();
    said.Replace(L"\n", L" ");
    wxString read = shown;
    read.Replace(L"\n", L" ");
    EXPECT_EQ(read, said);
}
} // namespace

// Before, the label's height counted the notices' own lines only: on a
// window narrower than a notice the toolkit broke its lines again and the
// newest notices fell below the strip's edge, unseen.
TEST(RtNoticeBar, EveryLineOfLongNoticesStaysInsideTheStripAtAnyWidth)
{
    for (const bool narrowedAfter : {false, true})
        for (const int width : {1600, 900, 520})
        {
            SCOPED_TRACE(narrowedAfter ? "narrowed after the notices" : "notices at this width");
            auto* frame = new wxFrame(nullptr, wxID_ANY, L"Лавеста", wxDefaultPosition,
                                      wxSize(narrowedAfter ? 1800 : width, 900));
            auto* bar = new VRtNoticeBar(frame);
            auto* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(bar, 0, wxEXPAND);
            sizer->Add(new wxPanel(frame), 1, wxEXPAND);
            frame->SetSizer(sizer);
            frame->Show();
            uitest::Pump();
            for (int n = 0; n < 4; ++n)
                bar->Add(VNoticeKind::Error, L"Ошибка", LongNotice(n));
            uitest::Pump();
            if (narrowedAfter)
            {
                frame->SetSize(wxSize(width, 900));
                frame->Layout();
            }
            const int frameWidth = frame->GetClientSize().x;
            // Settled once the label's lines hold steady over a few passes.
            wxString last;
            int steady = 0;
            uitest::PumpUntil(
                [&]
                {
                    const wxString now = LabelOf(bar)->GetLabel();
                    steady = now == last ? steady + 1 : 0;
                    last = now;
                    return steady >= 3;
                },
                std::chrono::seconds(5));
            ExpectEveryLineShown(bar, frameWidth);
            frame->Destroy();
            uitest::Pump();
        }
}
