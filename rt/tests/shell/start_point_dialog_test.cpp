/*
 * Checks the confirmation of a ride's start point from two sides. The first test builds the dialog
 * without showing it and drives it by text changes alone, following the OK button and the point
 * after every edit. The second goes through the function handed to the ride control, which runs
 * the dialog modally, so its actions are queued for the modal loop to carry out. Both hold the
 * same rule: only valid input, or a confirmed dialog, changes the resulting point.
 */
#include "rt/shell/start_point_dialog.h"

#include "rt/shell/screen_box.h"

#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace
{
// As the operator types: the control's text changes with its event.
void Type(VRtStartPointConfirmDialog& dialog, size_t row, const wxString& text)
{
    // SetValue sends the text event, which ChangeValue would not, so the dialog has checked the
    // text by the time this returns.
    dialog.startBox->GetRow(row).text->SetValue(text);
}
} // namespace

TEST(RtStartPointConfirmDialog, ShowsThePointAndChecksTheEdits)
{
    // The fractions show the rounding to whole numbers: 1234.6 reads "1235", 98765.4 reads "98765"
    // and 345.6 reads "346".
    VRtStartPointConfirmDialog dialog(nullptr, 1234.6f, 98765.4, VWayCoord(12, 345.6f),
                                      L"Метка 3");
    EXPECT_EQ(dialog.GetTitle(), L"Подтверждение точки старта");
    EXPECT_EQ(dialog.infoBox->GetText(0), L"1235");
    EXPECT_EQ(dialog.infoBox->GetText(1), L"98765");
    EXPECT_EQ(dialog.infoBox->GetText(2), L"Метка 3");
    for (size_t row = 0; row < 3; ++row)
    {
        EXPECT_FALSE(dialog.infoBox->GetRow(row).text->IsEnabled()) << row;
        EXPECT_FALSE(dialog.infoBox->GetRow(row).text->IsEditable()) << row;
    }
    EXPECT_EQ(dialog.startBox->GetText(0), L"12");
    EXPECT_EQ(dialog.startBox->GetText(1), L"346");
    EXPECT_EQ(dialog.startBox->GetRow(0).text->GetId(), 401);
    EXPECT_EQ(dialog.startBox->GetRow(1).text->GetId(), 402);
    EXPECT_TRUE(dialog.okButton->IsEnabled());

    // Each step: the field typed into, its text, then OK and the point.
    const struct
    {
        size_t row;
        const wchar_t* text;
        bool ok;
        // The point expected after the step. A refused text leaves the last accepted value: "5x"
        // after "50.5" keeps 50.5.
        int km;
        float m;
    } steps[] = {
        {0, L"1", true, 1, 345.6f},      {0, L"12", true, 12, 345.6f},
        {0, L"12a", false, 12, 345.6f},  {0, L"12", true, 12, 345.6f},
        {1, L"", false, 12, 345.6f},     {1, L"50.5", true, 12, 50.5f},
        {1, L"5x", false, 12, 50.5f},    {0, L"13", true, 13, 50.5f},
        {0, L"13.5", false, 13, 50.5f},  {0, L"", false, 13, 50.5f},
        {0, L"70000", true, 70000, 50.5f}, {0, L"-3", true, -3, 50.5f},
        {1, L"nan", false, -3, 50.5f},
    };
    // The steps build on each other in one dialog, so their order matters. The metres stay 345.6
    // until their own field is edited, although it shows "346": the point is not read back from
    // the rounded text.
    for (const auto& s : steps)
    {
        SCOPED_TRACE(wxString(s.text));
        Type(dialog, s.row, s.text);
        EXPECT_EQ(dialog.okButton->IsEnabled(), s.ok);
        EXPECT_EQ(dialog.GetStartPoint().km, s.km);
        EXPECT_FLOAT_EQ(dialog.GetStartPoint().m, s.m);
    }
}

TEST(RtStartPointConfirmDialog, AnswersTheRideControllersQuestion)
{
    const VRtRideControl::StartPointDialog ask = MakeStartPointDialog(nullptr);
    // "OK" after the km was raised by one.
    {
        uitest::VDialogScript script;
        script.Act(
            [](wxDialog* d)
            {
                // The cast relies on the question opening no other dialog; the script's count
                // below confirms that one was shown.
                auto* dialog = static_cast<VRtStartPointConfirmDialog*>(d);
                dialog->startBox->GetRow(0).text->SetValue(L"5");
                // The click ends the modal loop that the script lets run.
                dialog->CallAfter([dialog] { uitest::Click(dialog, wxID_OK); });
                return wxID_NONE;
            });
        VWayCoord answer(0, 0);
        EXPECT_TRUE(ask(10, 4100, VWayCoord(4, 100), L"нач.уч.", answer));
        EXPECT_EQ(answer.km, 5);
        // Only the km was typed, so the metres come from the proposed point.
        EXPECT_FLOAT_EQ(answer.m, 100);
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].caption, L"Подтверждение точки старта");
    }
    // "Отмена", Escape and the close box refuse; the answer is untouched.
    const std::function<void(wxDialog*)> refusals[] = {
        [](wxDialog* d) { uitest::Click(d, wxID_CANCEL); },
        [](wxDialog* d)
        {
            // Keys go to the window under the pointer (no window manager).
            wxUIActionSimulator sim;
            // The pointer is moved inside the dialog, and the key waits until the dialog is on the
            // screen; sent earlier it would miss the window.
            sim.MouseMove(d->GetScreenRect().GetPosition() + wxPoint(20, 20));
            uitest::PumpUntil([d] { return d->IsShownOnScreen(); });
            sim.Char(WXK_ESCAPE);
        },
        [](wxDialog* d) { d->Close(); },
    };
    for (size_t i = 0; i < std::size(refusals); ++i)
    {
        SCOPED_TRACE(i);
        uitest::VDialogScript script;
        script.Act(
            [&, i](wxDialog* d)
            {
                // Queued, so that each refusal acts on a running modal loop. The index is copied,
                // while the array outlives the call.
                d->CallAfter([d, &refusals, i] { refusals[i](d); });
                return wxID_NONE;
            });
        // 7 differs from the proposed km 4 and from zero, so an answer overwritten with either
        // would be noticed.
        VWayCoord answer(7, 7);
        EXPECT_FALSE(ask(10, 4100, VWayCoord(4, 100), L"", answer));
        EXPECT_EQ(answer.km, 7);
    }
}
