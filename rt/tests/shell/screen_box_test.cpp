/*
 * Checks a box of labelled input rows by building it inside a real frame and reading back its
 * controls. Most boxes are made in steps: construct, add the values, finish the layout, and only
 * then use the rows by index. Tests that need live windows also show the frame and pump events,
 * and one of them types through simulated keys. Between them the tests cover the layout, which
 * changes raise events, enabling and clearing by kind of control, and the exceptions for a wrong
 * row or kind.
 */
#include "rt/shell/screen_box.h"

#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <stdexcept>

namespace
{
// A shown frame that holds the box under test and goes with the test.
struct VFormFrame
{
    VFormFrame() : frame(new wxFrame(nullptr, wxID_ANY, L"form", wxPoint(0, 0), wxSize(400, 300)))
    {
    }
    ~VFormFrame()
    {
        // Destroy only schedules a top-level window for deletion; pumping the events lets that
        // happen before the next test starts. The box is a child of the frame and goes with it.
        frame->Destroy();
        uitest::Pump();
    }
    // The box must have been created with this frame as its parent. Tests that look only at
    // structure skip this call.
    void Show(VScreenBox* box)
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(box, 0, wxALL, 5);
        frame->SetSizer(sizer);
        frame->Layout();
        frame->Show();
        uitest::Pump();
    }
    wxFrame* frame;
};

// Returns the first static text among the row's direct children, or null for a row built without a
// label.
wxStaticText* LabelOf(const VScreenBox::Value& row)
{
    for (wxWindow* child : row.GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child))
            return label;
    return nullptr;
}
} // namespace

TEST(ScreenBox, FrameAndLabelsOnlyWhenGiven)
{
    VFormFrame f;
    auto* plain = new VScreenBox(f.frame, wxEmptyString, 1);
    plain->AddValue(wxEmptyString, 60, wxID_ANY, true);
    plain->FinishLayout();
    // Without a title the grid itself is the box's sizer; with one, as below, a static box sizer
    // takes that place.
    EXPECT_EQ(plain->GetSizer(), plain->GetGrid());
    // The control alone, without a label or its gap.
    EXPECT_EQ(plain->GetRow(0).GetSizer()->GetItemCount(), 1u);
    EXPECT_EQ(LabelOf(plain->GetRow(0)), nullptr);

    // This constructor makes one row per label, all 70 wide, with no AddValue or FinishLayout call
    // by the test.
    auto* titled = new VScreenBox(f.frame, L"Рамка", L"один", L"два", 70);
    auto* frame = dynamic_cast<wxStaticBoxSizer*>(titled->GetSizer());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetStaticBox()->GetLabel(), L"Рамка");
    ASSERT_EQ(titled->GetCount(), 2u);
    ASSERT_NE(LabelOf(titled->GetRow(1)), nullptr);
    EXPECT_EQ(LabelOf(titled->GetRow(1))->GetLabel(), L"два");
    EXPECT_EQ(titled->GetRow(0).text->GetSize().GetWidth(), 70);
    EXPECT_TRUE(titled->GetRow(0).text->HasFlag(wxTE_RIGHT));
}

TEST(ScreenBox, ProgramTextsRaiseNoEventTypingDoes)
{
    VFormFrame f;
    auto* box = new VScreenBox(f.frame, L"Ввод", 1);
    box->AddValue(L"показ", 80, wxID_ANY, true);
    box->AddValue(L"ввод", 80, 501, true);
    box->FinishLayout();
    int events = 0;
    // Text events travel up from the fields to their parents, so one handler on the box counts
    // those of both rows.
    box->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { ++events; });
    f.Show(box);

    // The display row is read-only for the operator, not for the program.
    EXPECT_FALSE(box->GetRow(0).text->IsEditable());
    EXPECT_TRUE(box->GetRow(1).text->IsEditable());
    box->SetText(0, L"12.5");
    box->SetText(1, L"7");
    EXPECT_EQ(box->GetText(0), L"12.5");
    EXPECT_EQ(box->GetText(1), L"7");
    box->ClearValues();
    EXPECT_EQ(box->GetText(0), L"");
    // Covers both SetText calls and ClearValues. The count must still be zero here for the exact
    // count after typing to hold.
    EXPECT_EQ(events, 0);

    // Typing through the X server: one event per key.
    wxTextCtrl* input = box->GetRow(1).text;
    // Keys go to the window under the pointer (no window manager).
    wxUIActionSimulator sim;
    // The pointer is aimed at screen coordinates, which are meaningful only once the field is
    // really on screen.
    ASSERT_TRUE(uitest::PumpUntil([&] { return input->IsShownOnScreen(); }));
    sim.MouseMove(input->GetScreenRect().GetPosition() + wxPoint(5, 5));
    sim.MouseClick();
    input->SetFocus();
    uitest::Pump();
    sim.Text("345");
    // Simulated keys arrive through the X server some time after Text returns, so the test waits
    // for the final text before it counts.
    ASSERT_TRUE(uitest::PumpUntil([&] { return box->GetText(1) == L"345"; }));
    EXPECT_EQ(events, 3);
}

TEST(ScreenBox, EnablingClearingAndAlignment)
{
    VFormFrame f;
    // A box without rows must accept the calls that go over all rows.
    auto* empty = new VScreenBox(f.frame, L"Пусто", 1);
    empty->FinishLayout();
    EXPECT_NO_THROW(empty->EnableAll(false));
    EXPECT_NO_THROW(empty->ClearValues());

    auto* box = new VScreenBox(f.frame, L"Разное", 2);
    box->AddValue(L"текст", 60, wxID_ANY, false);
    box->AddValue(L"список", 60, 502, false, VScreenBox::KIND_COMBO);
    box->AddValue(L"флажок", 60, 503, false, VScreenBox::KIND_CHECK);
    // Kind 7 still yields a row, so the indexes stay in step, but its Enable answers false as
    // there is no control to switch.
    box->AddValue(L"ничего", 60, wxID_ANY, false, 7);
    box->FinishLayout();
    f.Show(box);

    // Disabling greys the control, never the label.
    box->EnableAll(false);
    EXPECT_FALSE(box->GetRow(0).text->IsEnabled());
    EXPECT_FALSE(box->GetRow(1).combo->IsEnabled());
    EXPECT_FALSE(box->GetRow(2).check->IsEnabled());
    EXPECT_TRUE(LabelOf(box->GetRow(0))->IsEnabled());
    EXPECT_FALSE(box->GetRow(3).Enable(true));
    box->EnableValue(1, true);
    EXPECT_TRUE(box->GetRow(1).combo->IsEnabled());
    EXPECT_FALSE(box->GetRow(0).text->IsEnabled());

    // Selects "б", the second choice. ClearValues then drops the selection but keeps both choices
    // in the list.
    box->GetRow(1).SetChoices({L"а", L"б"}, 1);
    EXPECT_EQ(box->GetRow(1).combo->GetSelection(), 1);
    box->GetRow(2).SetCheck(true);
    box->ClearValues();
    EXPECT_EQ(box->GetRow(1).combo->GetCount(), 2u);
    EXPECT_EQ(box->GetRow(1).combo->GetSelection(), wxNOT_FOUND);
    EXPECT_FALSE(box->GetRow(2).check->GetValue());

    const struct
    {
        int mode;
        long set;
    } alignments[] = {{3, wxTE_RIGHT}, {0, wxTE_CENTRE}, {-1, 0}, {1, wxTE_RIGHT}};
    // The modes run one after another on the same field, so each must also remove the flag set
    // before: after 3 sets right, 0 has to leave centre alone, and -1 neither.
    for (const auto& a : alignments)
    {
        box->SetAlignment(0, a.mode);
        EXPECT_EQ(box->GetRow(0).text->GetWindowStyleFlag() & (wxTE_RIGHT | wxTE_CENTRE), a.set)
            << a.mode;
    }
    // A row without a text field keeps its style.
    const long comboStyle = box->GetRow(1).combo->GetWindowStyleFlag();
    box->SetAlignment(1, 1);
    EXPECT_EQ(box->GetRow(1).combo->GetWindowStyleFlag(), comboStyle);
}

TEST(ScreenBox, WrongRowOrKindThrows)
{
    VFormFrame f;
    auto* box = new VScreenBox(f.frame, wxEmptyString, 1);
    box->AddValue(L"один", 60, wxID_ANY, true);
    box->FinishLayout();
    // A marker value: the checks at the end show that the failed calls changed neither the text
    // nor the enabled state.
    box->SetText(0, L"kept");
    // The box has one row, so index 1 is the first one out of range.
    EXPECT_THROW(box->GetText(1), std::out_of_range);
    EXPECT_THROW(box->SetText(1, L"x"), std::out_of_range);
    EXPECT_THROW(box->EnableValue(1, false), std::out_of_range);
    EXPECT_THROW(box->SetAlignment(1, 0), std::out_of_range);
    const struct
    {
        std::function<void()> call;
        const wchar_t* needed;
    } kinds[] = {{[&] { box->GetRow(0).SetChoices({L"a"}, 0); }, L"wxComboBox"},
                 {[&] { box->GetRow(0).SetCheck(true); }, L"wxCheckBox"}};
    for (const auto& k : kinds)
    {
        // Caught by hand rather than with EXPECT_THROW, because the message must name the control
        // type that the call needed.
        try
        {
            k.call();
            ADD_FAILURE() << "no exception";
        }
        catch (const VScreenBox::DataTypeException& e)
        {
            EXPECT_EQ(e.GetMessage(), std::wstring(L"VScreenBox: ожидается тип данных ") + k.needed);
            EXPECT_EQ(e.GetDetails(), L"Выбранное поле имеет другой тип данных");
        }
    }
    EXPECT_EQ(box->GetText(0), L"kept");
    EXPECT_TRUE(box->GetRow(0).text->IsEnabled());

    auto* check = new VScreenBox(f.frame, wxEmptyString, 1);
    check->AddValue(L"флажок", 60, 504, false, VScreenBox::KIND_CHECK);
    check->FinishLayout();
    // Row 0 exists here, so the error is about the kind of control, not the index.
    EXPECT_THROW(check->GetText(0), VScreenBox::DataTypeException);
}
