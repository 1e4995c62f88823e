/*
 * Drives the live-view list controls and the popups they open, and reads back what an operator
 * would see: cell texts, row colours, scrolling, dialog titles and pictures. Oversteps, gaps and
 * kms go in through the lists' own Add calls; the expected values come from the same overstep
 * objects, from literals or, for the section hash, from a separate Python run. Popups are answered
 * by a dialog script that has to exist before the popup is opened, while a log capture collects
 * the errors and fake servers on local ports stand in for the cameras and the rail-profile source.
 * Options live in process-wide singletons, so tests that depend on an instruction or a server
 * address set it themselves first.
 */
#include "rt/shell/list_ctrl.h"
#include "rt/shell/ovrs_dialog.h"

#include "baselib/singleton.h"
#include "baselib/tests/log_capture.h"
#include "baselib/way_texts.h"
#include "calclib/live/km_record.h"
#include "calclib/situation/situation.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/overstep_types.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/calc_options.h"
#include "rt/rt_config.h"
#include "calclib/tests/live/fake_ppr_server.h"
#include "uilib/images/image_viewers.h"
#include "uilib/tests/gui_kit.h"
#include "overstep_kit.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <boost/make_shared.hpp>

#include <cstdio>
#include <memory>

using shelltest::MakeOverstep;
using shelltest::VRowOverstep;

namespace
{
// A frame that holds the lists under test and goes with the test.
struct VRowsFrame
{
    // The overstep and km texts read the detection options, which the
    // program loads at start; their defaults do here.
    VRowsFrame() : frame(new wxFrame(nullptr, wxID_ANY, L"rows"))
    {
        // Both singletons outlive the frame and the destructor below resets neither, so an option
        // that a test stores here is still there for the next test.
        VSingleton<VDetectOptions>::Instance().SetInitialized(true);
        VSingleton<VSituation>::Instance().SetInitialized();
    }
    // A list declared on the stack after this struct is destroyed before it and detaches itself
    // from the frame. A list made with new is a child window, and the frame deletes it.
    ~VRowsFrame() { frame->Destroy(); }
    wxFrame* frame;
};

// Sets the indication level for one test and puts the default back.
struct VIndicateOvrs
{
    // The destructor writes 0 and not the level it found, so two of these nested would lose the
    // outer one's level.
    explicit VIndicateOvrs(int level) { VSingleton<VRtConfig>::Instance().IndicateOvrs = level; }
    ~VIndicateOvrs() { VSingleton<VRtConfig>::Instance().IndicateOvrs = 0; }
};

// Asks the list's own palette, so the tests compare roles and hold no colour values of their own.
wxColour Role(const VRtListCtrl& list, int role) { return list.GetPalette().GetColour(role); }
} // namespace

// Runs 14 cases against the settings 0 to 4, 70 additions in all, and checks for each whether a
// row appears and, if it does, its nine cells and its colours.
TEST(RtListRows, OverstepsFilteredByLevelAndColoured)
{
    struct Case
    {
        uint32_t type;
        uint64_t degree;
        bool restricts;
        bool close;
        // With 2 here, settings 0 and 1 must give no row and 2, 3 and 4 must give one. 5 lies
        // above the highest setting tried, which makes it mean never.
        int shownFrom; // lowest setting that lists it; 5 = never
        int textRole;
    };
    // For types 1, 2 and 9 the level follows the degree and the close flag: degree 4 shows from 0,
    // 3 from 1 if close and else from 2, 2 from 3 if close and else from 4, and a plain degree 1
    // not at all. A restriction shows from 0 whatever the degree, and its colour wins over the
    // degree's, as the last case has it with degree 3. Without a restriction, degrees 3 and 4 take
    // the degree colour and lower ones the plain text colour.
    const Case cases[] = {
        {1, 1, false, false, 5, VRtListCtrl::ROLE_TEXT},
        {1, 1, true, false, 0, VRtListCtrl::ROLE_RESTRICTION},
        {2, 4, false, false, 0, VRtListCtrl::ROLE_DEGREE},
        {9, 3, false, true, 1, VRtListCtrl::ROLE_DEGREE},
        {1, 3, false, false, 2, VRtListCtrl::ROLE_DEGREE},
        {2, 2, false, true, 3, VRtListCtrl::ROLE_TEXT},
        {9, 2, false, false, 4, VRtListCtrl::ROLE_TEXT},
        {21, 1, false, false, 1, VRtListCtrl::ROLE_TEXT},
        {22, 2, false, false, 1, VRtListCtrl::ROLE_TEXT},
        {29, 1, false, false, 0, VRtListCtrl::ROLE_TEXT},
        {30, 2, false, false, 0, VRtListCtrl::ROLE_TEXT},
        {44, 1, false, false, 0, VRtListCtrl::ROLE_TEXT},
        {45, 3, false, false, 0, VRtListCtrl::ROLE_DEGREE},
        {21, 3, true, false, 0, VRtListCtrl::ROLE_RESTRICTION},
    };
    VRowsFrame f;
    VRtOvrList list(f.frame, 127);
    for (const Case& c : cases)
        for (int setting = 0; setting <= 4; ++setting)
        {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " degree " << c.degree
                                            << " restricts " << c.restricts << " close "
                                            << c.close << " setting " << setting);
            // Has to be in force before AddOverstep, since the row count is checked right after
            // it. The guard ends with each turn of the loop, so the next setting starts from 0.
            VIndicateOvrs level(setting);
            // One list serves all the combinations, so the row of the turn before must go or the
            // count below would include it.
            list.Clear();
            const auto overstep = MakeOverstep(c.type, c.degree, c.close, c.restricts);
            list.AddOverstep(overstep);
            // A fatal check, because the cell checks further down read row 0 and need it to be
            // there.
            ASSERT_EQ(list.GetItemCount(), setting >= c.shownFrom ? 1 : 0);
            if (list.GetItemCount() == 0)
                continue;
            EXPECT_EQ(list.GetItemTextColour(0), Role(list, c.textRole));
            // The row is the first after Clear, so it gets the first band whatever was listed in
            // earlier turns.
            EXPECT_EQ(list.GetItemBackgroundColour(0), Role(list, VRtListCtrl::ROLE_BAND));
            // The datum of an overstep row is its km, the same 12 that the first cell shows; the
            // km list further down uses a hash instead.
            EXPECT_EQ(list.GetRowDatum(0), 12);
            EXPECT_EQ(list.GetItemText(0, 0), L"12");
            EXPECT_EQ(list.GetItemText(0, 1), L"345");
            EXPECT_EQ(list.GetItemText(0, 2), overstep->GetShortName());
            EXPECT_EQ(list.GetItemText(0, 3), overstep->GetValueText());
            const std::wstring length = overstep->GetLengthText();
            // For types 1, 2 and 9 the length cell also carries the amount in brackets; for the
            // other types it is the length text alone.
            EXPECT_EQ(list.GetItemText(0, 4),
                      c.type == 1 || c.type == 2 || c.type == 9
                          ? length + L" (" + overstep->GetAmountText() + L")"
                          : length);
            EXPECT_EQ(list.GetItemText(0, 5), overstep->GetDegreeText());
            EXPECT_EQ(list.GetItemText(0, 6), overstep->GetPenaltyText());
            EXPECT_EQ(list.GetItemText(0, 7), VSpeeds(120, 80).ToString());
            EXPECT_EQ(list.GetItemText(0, 8), overstep->GetRestrictionText());
            // The line above would also pass if both texts were wrongly empty. This one ties the
            // text to the flag: it is empty exactly when the overstep does not restrict.
            EXPECT_EQ(list.GetItemText(0, 8).empty(), !c.restricts);
        }
}

TEST(RtListRows, PenaltyDashUnder617AndExcludedRestrictionEmpty)
{
    VRowsFrame f;
    VRtOvrList list(f.frame, 127);
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    // The instruction is changed between the two additions and the cells are read after the
    // change. Row 0 still has to show the dash, so its penalty text must be settled when the row
    // is added and not when it is read.
    options.SetValue(L"INSTRUCTION", L"ЦП-617");
    list.AddOverstep(MakeOverstep(1, 4, false, true));
    // Also leaves this instruction set in the shared options once the test ends.
    options.SetValue(L"INSTRUCTION", L"ЦДИ-436/р");
    const auto excluded = MakeOverstep(1, 4, false, true);
    // Done before the overstep is added, so that the row is built from the excluded state. The
    // restriction flag itself is still the one passed above, yet cell 8 must come out empty.
    excluded->Exclude(L"мост");
    list.AddOverstep(excluded);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(0, 6), L"-");
    EXPECT_FALSE(list.GetItemText(0, 8).empty());
    EXPECT_EQ(list.GetItemText(1, 6), excluded->GetPenaltyText());
    EXPECT_EQ(list.GetItemText(1, 8), L"");
    EXPECT_EQ(list.GetItemText(1, 9), excluded->GetCommentText());
}

// Separators take a row but no record, so row numbers and record numbers drift apart. The rows
// here are first, separator, second, third, and their records are 0, none, 1, 2.
TEST(RtListRows, RowsKeepTheirOverstepsAcrossSeparators)
{
    VRowsFrame f;
    VRtOvrList list(f.frame, 127);
    // The first two share km 5 and the third is on km 6, which the band checks below depend on.
    const auto first = MakeOverstep(1, 4, false, false, 5);
    const auto second = MakeOverstep(2, 4, false, false, 5);
    const auto third = MakeOverstep(9, 4, false, false, 6);
    list.AddOverstep(first);
    list.AddSeparator();
    list.AddOverstep(second);
    list.AddOverstep(MakeOverstep(1, 1)); // filtered out: no row, no record
    list.AddOverstep(third);
    // Three listed oversteps and one separator; the degree 1 overstep must not add a fifth row.
    ASSERT_EQ(list.GetItemCount(), 4);
    // The rows' oversteps are told apart by their descriptions below: they
    // must differ for that to show a row addressing another's record.
    ASSERT_NE(first->GetDescription(), second->GetDescription());
    ASSERT_NE(second->GetDescription(), third->GetDescription());
    ASSERT_NE(first->GetDescription(), third->GetDescription());
    // After the separator the band starts over, and one km shares a band.
    EXPECT_EQ(list.GetItemBackgroundColour(2), Role(list, VRtListCtrl::ROLE_BAND));
    // Row 3 goes from km 5 to km 6, so the band changes there, while row 2 started over with the
    // first band.
    EXPECT_EQ(list.GetItemBackgroundColour(3), Role(list, VRtListCtrl::ROLE_BAND_ALTERNATE));

    struct Pick
    {
        long row;
        bool names;
        int index;
        VBasicOverstep* overstep;
    };
    // Row 2 maps to index 1, as the separator in row 1 has no record to count. Rows 4 and -1 lie
    // just outside the list at either end and must be refused like the separator.
    const Pick picks[] = {{0, true, 0, first.get()},  {1, false, -1, nullptr},
                          {2, true, 1, second.get()}, {3, true, 2, third.get()},
                          {4, false, -1, nullptr},    {-1, false, -1, nullptr}};
    for (const Pick& p : picks)
    {
        SCOPED_TRACE(p.row);
        // Puts the selection on record 1 before each pick, so that a refused row has something to
        // clear. If SelectOverstep left the index alone on failure, the check for -1 would catch
        // it.
        list.SelectOverstep(2);
        EXPECT_EQ(list.SelectOverstep(p.row), p.names);
        EXPECT_EQ(list.GetSelectedIndex(), p.index);
        const auto kept = list.GetOverstep(p.row);
        // Compares only whether each side is null, which lets the description be read below
        // without a null on either side.
        ASSERT_EQ(kept != nullptr, p.overstep != nullptr);
        if (kept)
            EXPECT_EQ(kept->GetDescription(), p.overstep->GetDescription());
    }
    // Gives Clear a selection to drop; otherwise the -1 below could be left over from the last
    // pick, which was refused.
    list.SelectOverstep(0);
    list.Clear();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    EXPECT_EQ(list.GetOverstep(0), nullptr);
    // Row 0 must now lead to this overstep and not to the record that held row 0 before Clear.
    list.AddOverstep(third);
    ASSERT_NE(list.GetOverstep(0), nullptr);
    EXPECT_EQ(list.GetOverstep(0)->GetDescription(), third->GetDescription());
}

// The toolkit's DeleteAllItems passes the list by: before, the rows it kept
// came back with the next row added.
TEST(RtListRows, DeleteAllItemsDropsTheKeptRows)
{
    VRowsFrame f;
    VRtOvrList list(f.frame, 127);
    list.AddOverstep(MakeOverstep(1, 4, false, false, 5));
    list.AddSeparator();
    list.AddOverstep(MakeOverstep(1, 4, false, false, 6));
    // Selects the second overstep, past the separator, so that the -1 after the deletion shows the
    // selection was reset.
    list.SelectOverstep(2);
    list.DeleteAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    // Differs from the deleted oversteps in type and km, so an old record or an old cell text
    // turning up in row 0 would be noticed.
    const auto next = MakeOverstep(2, 4, false, false, 9);
    list.AddOverstep(next);
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(0, 0), L"9");
    // Record numbers start over as well: if the two earlier oversteps were still counted, this row
    // would be record 2.
    EXPECT_EQ(list.RecordOfRow(0), 0);
    // A band carried over from km 6 would show here as the alternate colour.
    EXPECT_EQ(list.GetItemBackgroundColour(0), Role(list, VRtListCtrl::ROLE_BAND));
    ASSERT_NE(list.GetOverstep(0), nullptr);
    EXPECT_EQ(list.GetOverstep(0)->GetDescription(), next->GetDescription());
}

// In this list the text colour follows the status level and not the degree: two oversteps of one
// type, degree and km differ only in the restriction and the comment.
TEST(RtListRows, ControlAreaRows)
{
    VRowsFrame f;
    VRtCtrlAreaList list(f.frame, 133);
    const auto plain = MakeOverstep(29, 1, false, false, 7);
    plain->AddComment(L"норма");
    const auto urgent = MakeOverstep(29, 1, false, true, 7);
    list.AddOverstep(plain);
    list.AddOverstep(urgent);
    ASSERT_EQ(list.GetItemCount(), 2);
    // Checks the premise of the colour checks below, that only the restricting overstep has level
    // 4. If the fixture changed, the test would stop here and not at a puzzling colour.
    ASSERT_EQ(urgent->GetStatusLevel(), 4);
    ASSERT_NE(plain->GetStatusLevel(), 4);
    EXPECT_EQ(list.GetItemTextColour(0), Role(list, VRtListCtrl::ROLE_TEXT));
    EXPECT_EQ(list.GetItemTextColour(1), Role(list, VRtListCtrl::ROLE_RESTRICTION));
    // Both rows are on km 7, so they share a band although their text colours differ.
    EXPECT_EQ(list.GetItemBackgroundColour(1), list.GetItemBackgroundColour(0));
    EXPECT_EQ(list.GetItemText(0, 0), L"7");
    EXPECT_EQ(list.GetItemText(0, 1), L"345");
    EXPECT_EQ(list.GetItemText(0, 2), GetOverstepShortName(29));
    // The numbers are printed with two decimals, and 2.50 is what separates 12.50 from 10.00.
    EXPECT_EQ(list.GetItemText(0, 3), L"12.50");
    EXPECT_EQ(list.GetItemText(0, 4), L"10.00");
    EXPECT_EQ(list.GetItemText(0, 5), L"2.50");
    EXPECT_EQ(list.GetItemText(0, 6), plain->GetCommentText());
}

namespace
{
// Direction 1 and orientation -1 differ, which counts as a reversed ride. The popup tests for gaps
// rely on that to have the cameras swapped, or set both fields to 0 to get the messages about
// missing ones.
VRtGapMessage Gap(int32_t side, float mm, double absCoord, uint32_t dpp = 100)
{
    VRtGapMessage m;
    m.side = side;
    m.gap = mm;
    m.absCoord = absCoord;
    m.dpp = dpp;
    // Splits metres into km and the rest: 5100.8 gives km 5, and 5100.8 - 5000 leaves 100.8 m.
    m.coord = VWayCoord{static_cast<int32_t>(absCoord / 1000), static_cast<float>(absCoord - 1000 * static_cast<int32_t>(absCoord / 1000))};
    m.movDirection = 1;
    m.carOrientation = -1;
    return m;
}

// Copies the whole table, empty cells included, so a row expected by a test must name a text for
// each column. One comparison then catches surplus rows as well as wrong cells.
std::vector<std::vector<std::wstring>> Cells(const wxListCtrl& list)
{
    std::vector<std::vector<std::wstring>> out;
    for (long row = 0; row < list.GetItemCount(); ++row)
    {
        out.emplace_back();
        for (int column = 0; column < list.GetColumnCount(); ++column)
            out.back().push_back(list.GetItemText(row, column).ToStdWstring());
    }
    return out;
}
} // namespace

// Gaps arrive one at a time and the list holds one back until it knows whether the other rail has
// a match close by. A match completes the row at once; otherwise the next gap on either rail
// pushes the waiting one out.
TEST(RtListRows, GapsPairedAcrossTheRails)
{
    using Rows = std::vector<std::vector<std::wstring>>;
    struct Case
    {
        const char* name;
        // The last gap often serves only to push out the one before it and stays waiting itself,
        // so it has no row in the expected table.
        std::vector<VRtGapMessage> gaps;
        Rows rows;
    };
    // The cells are km, metre, left gap, right gap, step from the row before, and dpp. A paired
    // row keeps the coordinate and dpp of the gap that came first: 5100.0 and 5100.8 give metre
    // 100 and dpp 7. The step comes out in whole metres: 1.2 m reads 1 and 0.5 m reads 0. In the
    // case with odd sides, 5300.0 and 5300.5 pair up and show with no later gap.
    const Case cases[] = {
        {"opposite rails 0.8 m apart make one row",
         {Gap(-1, 12, 5100.0, 7), Gap(1, 8, 5100.8, 8), Gap(-1, 3, 5200.0)},
         {{L"5", L"100", L"12", L"8", L"", L"7"}}},
        {"1.2 m apart make two rows, the first once the second arrives",
         {Gap(-1, 12, 5100.0, 7), Gap(1, 8, 5101.2, 8), Gap(1, 5, 5300.0)},
         {{L"5", L"100", L"12", L"", L"", L"7"}, {L"5", L"101", L"", L"8", L"1", L"8"}}},
        {"the same rail twice makes two rows",
         {Gap(1, 12, 5100.0, 7), Gap(1, 9, 5100.5, 8), Gap(-1, 5, 5300.0)},
         {{L"5", L"100", L"", L"12", L"", L"7"}, {L"5", L"100", L"", L"9", L"0", L"8"}}},
        {"sides other than -1 and 1 are ignored",
         {Gap(0, 12, 5100.0), Gap(2, 9, 5100.5), Gap(-1, 5, 5300.0), Gap(1, 4, 5300.5)},
         {{L"5", L"300", L"5", L"4", L"", L"100"}}},
        {"a pending gap is not shown", {Gap(-1, 12, 5100.0)}, {}},
    };
    VRowsFrame f;
    VRtZazorList list(f.frame, wxID_ANY);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Needed for more than the rows: most cases end with a gap still waiting, which would
        // otherwise surface in the next case's table.
        list.Clear();
        for (const VRtGapMessage& gap : c.gaps)
            list.AddGap(gap);
        EXPECT_EQ(Cells(list), c.rows);
    }
}

TEST(RtListRows, GapStepAcrossSeparatorAndClearDropsThePendingGap)
{
    VRowsFrame f;
    VRtZazorList list(f.frame, wxID_ANY);
    // The coordinates lie 40 m apart, too far to pair, so each new gap publishes the one before
    // it.
    list.AddGap(Gap(-1, 12, 5100.0));
    list.AddGap(Gap(-1, 11, 5140.0)); // publishes the first
    list.AddSeparator();
    list.AddGap(Gap(1, 7.9f, 5180.0)); // publishes the second, after the separator
    // Two published gaps with the separator between them; the gap at 5180 has no row yet.
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(0, 4), L"");
    EXPECT_EQ(list.GetItemText(1, 4), L"-----");
    // 5140 - 5100: the step is measured from the last gap, and the separator between the two rows
    // does not reset it.
    EXPECT_EQ(list.GetItemText(2, 4), L"40");
    EXPECT_EQ(list.GetItemText(2, 2), L"11");
    // GetRecord takes a row number and not a record number: row 2 gives the second gap. The
    // separator's row and the rows outside the list give null.
    ASSERT_NE(list.GetRecord(2), nullptr);
    EXPECT_FLOAT_EQ(list.GetRecord(2)->leftGap, 11.0f);
    EXPECT_EQ(list.GetRecord(2)->movDirection, 1);
    EXPECT_EQ(list.GetRecord(2)->carOrientation, -1);
    EXPECT_EQ(list.GetRecord(1), nullptr);
    EXPECT_EQ(list.GetRecord(3), nullptr);
    EXPECT_EQ(list.GetRecord(-1), nullptr);
    // Rows of one km share a band, the separator breaks it.
    EXPECT_EQ(list.GetItemBackgroundColour(0), Role(list, VRtListCtrl::ROLE_BAND));
    EXPECT_EQ(list.GetItemBackgroundColour(2), Role(list, VRtListCtrl::ROLE_BAND));

    // The gap at 5180 still waits; after Clear it never shows, and the next
    // ride's first gap has no step.
    list.Clear();
    EXPECT_EQ(list.GetItemCount(), 0);
    // Lies 0.5 m from the dropped gap and on the same rail. Had that one survived Clear, it would
    // be published now as a row of its own, and this gap would then show a step.
    list.AddGap(Gap(1, 6, 5180.5));
    list.AddGap(Gap(1, 6, 9000.0));
    // Only the gap at 5180.5 is listed; the one at 9000 was needed to push it out and is itself
    // waiting.
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(0, 2), L"");
    EXPECT_EQ(list.GetItemText(0, 3), L"6");
    EXPECT_EQ(list.GetItemText(0, 4), L"");
}

namespace
{
// The FNV-1a of a text's UTF-16LE code units, computed by python3 so that
// the list's hash is checked against a separate implementation.
uint64_t PythonFnv1a(const std::string& utf8)
{
    // Each step takes a whole 16-bit code unit, low byte first, and not single bytes, so the
    // result differs from a bytewise FNV-1a. The remainder after each product keeps Python's
    // unbounded integers to 64 bits. The text is passed in single quotes and must not contain one.
    const std::string command =
        "python3 -c \"import sys\nh=0xcbf29ce484222325\nb=sys.argv[1].encode('utf-16le')\n"
        "for i in range(0,len(b),2):\n h^=b[i]|(b[i+1]<<8); h=(h*0x100000001b3)%(1<<64)\n"
        "print(h)\" '" + utf8 + "'";
    // If Python cannot be run, the function returns 0 and the comparison in the caller fails on
    // the mismatch instead of the test being skipped.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    // A 64-bit number has at most 20 decimal digits, so it fits with its line end.
    char buffer[64] = {};
    const bool read = fgets(buffer, sizeof buffer, pipe) != nullptr;
    pclose(pipe);
    return read ? std::stoull(buffer) : 0;
}

// Builds a km whose coordinate is its number times 1000 and adds one overstep per type, in the
// order given. The degree is 0 because only the types matter to the notes.
boost::shared_ptr<VRTKmData> MakeKm(int32_t number, const std::wstring& pch,
                                    const std::wstring& pchu, std::vector<uint32_t> types)
{
    auto km = boost::make_shared<VRTKmData>(number, number * 1000.0,
                                            VSingleton<VSituation>::Instance());
    km->pchNum = pch;
    km->pchuNum = pchu;
    for (const uint32_t type : types)
        km->AddOverstep(MakeOverstep(type, 0, false, false, number));
    return km;
}
} // namespace

// The band here follows the section, made of both numbers, and not the km: kms 12 and 13 belong to
// one section and share a band, and km 14 starts the other.
TEST(RtListRows, KmRowsBandedBySectionWithNotes)
{
    VRowsFrame f;
    VSingleton<VDetectOptions>::Instance().SetValue(L"INSTRUCTION", L"ЦДИ-436/р");
    VRtKmList list(f.frame, 131);
    list.AddKm(MakeKm(12, L"ПЧ-12", L"ПЧУ-3", {}));
    list.AddKm(MakeKm(13, L"ПЧ-12", L"ПЧУ-3", {53, 54}));
    // The types come in the reverse of the order used for km 13, with one more. The notes must
    // still put the same two texts in the same order, so their order does not depend on how the
    // oversteps arrived.
    list.AddKm(MakeKm(14, L"ПЧ-14", L"ПЧУ-1", {55, 54, 53}));
    ASSERT_EQ(list.GetItemCount(), 3);
    // The datum is the hash of both section numbers joined by a hyphen. The cast compares it as
    // the unsigned number that Python prints.
    EXPECT_EQ(static_cast<uint64_t>(list.GetRowDatum(0)), PythonFnv1a("ПЧ-12-ПЧУ-3"));
    EXPECT_EQ(static_cast<uint64_t>(list.GetRowDatum(2)), PythonFnv1a("ПЧ-14-ПЧУ-1"));
    EXPECT_EQ(list.GetItemBackgroundColour(1), list.GetItemBackgroundColour(0));
    EXPECT_EQ(list.GetItemBackgroundColour(2), Role(list, VRtListCtrl::ROLE_BAND_ALTERNATE));
    EXPECT_EQ(list.GetItemText(0, 0), L"12");
    EXPECT_EQ(list.GetItemText(0, 8), L"");
    EXPECT_EQ(list.GetItemText(1, 8), L"Ш10 К100");
    EXPECT_EQ(list.GetItemText(2, 8), L"Ш10 К60 К100");
    // Twelve characters cover the section and the space after it; the rest of the cell is left
    // unchecked.
    EXPECT_EQ(list.GetItemText(0, 9).substr(0, 12), L"ПЧ-12/ПЧУ-3 ");
}

// A new row scrolls the overstep list to its end unless the operator is holding a row, which here
// means that a row is selected and the list has the focus. The test sets both up and then takes
// away only the focus.
TEST(RtListRows, AutoScrollUnlessTheOperatorHoldsASelection)
{
    VRowsFrame f;
    auto* overs = new VRtOvrList(f.frame, 127);
    auto* areas = new VRtCtrlAreaList(f.frame, 133);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(overs, 1, wxEXPAND);
    sizer->Add(areas, 1, wxEXPAND);
    f.frame->SetSizer(sizer);
    // Low enough, when shared by two lists, that 60 rows cannot fit and staying at the top differs
    // from having scrolled.
    f.frame->SetSize(900, 300);
    f.frame->Show();
    uitest::Pump();
    for (int i = 0; i < 5; ++i)
        overs->AddOverstep(MakeOverstep(1, 4, false, false, i));
    // Selected through the toolkit's own call, as a click would do it, and not through
    // SelectOverstep.
    overs->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    overs->SetFocus();
    uitest::Pump();
    // Without the focus the list would be free to scroll and the check below would blame the wrong
    // thing, so the test stops here if the window system withheld it.
    ASSERT_TRUE(overs->HasFocus());
    for (int i = 5; i < 60; ++i)
        overs->AddOverstep(MakeOverstep(1, 4, false, false, i));
    uitest::Pump();
    // 55 rows were added below the selected one and the view must not have moved.
    EXPECT_EQ(overs->GetTopItem(), 0);

    // Once the focus leaves, the next row scrolls into view.
    areas->SetFocus();
    // Lets the change of focus take effect before the next row is added. Row 0 is not deselected,
    // so the scroll that follows is due to the focus alone.
    uitest::Pump();
    overs->AddOverstep(MakeOverstep(1, 4, false, false, 60));
    uitest::Pump();
    EXPECT_GT(overs->GetTopItem(), 0);

    // The control-area list never scrolls by itself.
    for (int i = 0; i < 60; ++i)
        areas->AddOverstep(MakeOverstep(29, 1, false, false, i));
    uitest::Pump();
    // The test selects no row in this list, so an operator's hold cannot be what kept it at the
    // top.
    EXPECT_EQ(areas->GetTopItem(), 0);
}

// The colours reach the screen: the toolkit draws each row on the band the
// list answers for it, and a separator on the list's own background (which
// the palette's first band shares).
TEST(RtListRows, BandsDrawnOnScreen)
{
    VRowsFrame f;
    auto* list = new VRtOvrList(f.frame, 127);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list, 1, wxEXPAND);
    f.frame->SetSizer(sizer);
    f.frame->SetSize(1200, 400);
    f.frame->Show();
    // Pixels can be read only once the window is really on screen, so the test waits for that
    // instead of pumping just once.
    ASSERT_TRUE(uitest::PumpUntil([&] { return f.frame->IsShownOnScreen(); }));
    // Three rows go to each km, so the bands near the end are easy to tell apart. The separator
    // comes before n = 295 and lands in row 295. After it come two rows of km 98 and three of km
    // 99, which brings both bands and the separator into the last screenful.
    for (int n = 0; n < 300; ++n)
    {
        if (n == 295)
            list->AddSeparator();
        list->AddOverstep(MakeOverstep(1, 4, false, false, n / 3));
    }
    const wxImage shot = uitest::CaptureDrawn(list);
    uitest::KeepPicture(shot, "overstep_list_bands");
    ASSERT_TRUE(shot.IsOk());
    const long top = list->GetTopItem();
    // The list of 301 rows must have scrolled by itself, or the loop below would never reach the
    // separator.
    EXPECT_GT(top, 250) << "scrolled to the last row";
    // The picture starts at the window's outer corner while cells are given in client coordinates.
    // Both are brought to screen coordinates and subtracted, which takes borders and the header
    // into account.
    const wxPoint origin = list->GetScreenRect().GetPosition();
    const wxColour band = Role(*list, VRtListCtrl::ROLE_BAND);
    const wxColour other = Role(*list, VRtListCtrl::ROLE_BAND_ALTERNATE);
    int seen[3] = {}; // rows on either band, separators
    for (long row = top; row < list->GetItemCount(); ++row)
    {
        SCOPED_TRACE(row);
        wxRect cell;
        ASSERT_TRUE(list->GetSubItemRect(row, 9, cell));
        // Stops at the first row that touches the lower edge, where the sampled point might fall
        // outside the drawn area.
        if (cell.GetBottom() >= list->GetClientSize().GetHeight())
            break;
        // Right of the left-aligned comment, where only the background is.
        const wxPoint at = list->ClientToScreen(wxPoint(cell.GetRight() - 6, cell.y + cell.height / 2)) - origin;
        const wxColour drawn(shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y),
                             shot.GetBlue(at.x, at.y));
        const wxColour expected = list->GetRowBackgroundColour(row);
        // A separator answers with an invalid colour, meaning that it has no band, and is compared
        // with the list's own background.
        if (!expected.IsOk())
        {
            EXPECT_EQ(drawn, list->GetBackgroundColour());
            ++seen[2];
            continue;
        }
        // Rules out a third colour, since the count below files whatever is not the first band
        // under the alternate one.
        ASSERT_TRUE(expected == band || expected == other);
        EXPECT_EQ(drawn, expected);
        // The toolkit's query and the list's own answer must agree, as the other tests read
        // colours through the toolkit.
        EXPECT_EQ(list->GetItemBackgroundColour(row), expected);
        ++seen[expected == band ? 0 : 1];
    }
    // The checks in the loop prove nothing if no row was visited. These counts make sure that both
    // bands and exactly one separator were sampled.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_EQ(seen[2], 1);
}

TEST(RtListRows, DialogListsTakeRowsAndClear)
{
    auto* dialog = new VRtOvrsDialog(nullptr, L"Экспресс-оценка");
    // Uses the indication level in force, 0, at which degree 4 is listed and a plain degree 1 is
    // not.
    dialog->GetLeftList()->AddOverstep(MakeOverstep(1, 4));
    dialog->GetRightList()->AddOverstep(MakeOverstep(2, 4));
    dialog->GetRightList()->AddOverstep(MakeOverstep(2, 1)); // below the level
    EXPECT_EQ(dialog->GetLeftList()->GetItemCount(), 1);
    EXPECT_EQ(dialog->GetRightList()->GetItemCount(), 1);
    // Clears one side only; the right list must keep its row, which shows that the two do not
    // share their records.
    dialog->GetLeftList()->Clear();
    EXPECT_EQ(dialog->GetLeftList()->GetItemCount(), 0);
    EXPECT_EQ(dialog->GetRightList()->GetItemCount(), 1);
    // The toolkit puts off deleting a top-level window until its event loop runs, so the pump
    // after this lets the dialog go before the test ends.
    dialog->Destroy();
    uitest::Pump();
}

TEST(RtListRows, GapRecordText)
{
    struct Case
    {
        // -1 marks a rail without a gap and 0 is a real gap: the last case must still print a left
        // gap of 0.
        float left, right;
        const wchar_t* tail;
    };
    // Fractions are cut off and not rounded, so 7.9 prints as 7 and 12.5 as 12. With both rails
    // present the left one comes first, after it a semicolon.
    const Case cases[] = {{-1, 12, L"правый 12 мм"},
                          {7.9f, -1, L"левый 7 мм"},
                          {7.9f, 12.5f, L"левый 7 мм; правый 12 мм"},
                          {0, -1, L"левый 0 мм"}};
    for (const Case& c : cases)
    {
        VRtZazorRecord record;
        record.leftGap = c.left;
        record.rightGap = c.right;
        record.coord = VWayCoord{12, 346.0f};
        EXPECT_EQ(record.ToString(), WayCoordToString(record.coord) + L": " + c.tail);
    }
}

// Both ways of having no gap to show, nothing selected and a separator selected, must end in the
// same message and not in a viewer.
TEST(RtListRows, GapPopupRefusesARowWithoutAGap)
{
    VRowsFrame f;
    VRtZazorList list(f.frame, wxID_ANY);
    list.AddGap(Gap(-1, 12, 5100.0));
    list.AddSeparator();
    list.AddGap(Gap(-1, 11, 5140.0)); // publishes the first, after the separator
    // Set up before the calls because a modal dialog would otherwise wait for an answer that never
    // comes. There is one answer for each refusal.
    uitest::VDialogScript script({wxID_OK, wxID_OK});
    list.ShowGapDetails(); // nothing selected
    list.SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Confirms the layout: the separator was added while the gap was still waiting, so it holds
    // row 0 and the gap went to row 1.
    ASSERT_EQ(list.GetItemText(0, 0), L"-----");
    list.ShowGapDetails(); // a separator
    ASSERT_EQ(script.shown.size(), 2u);
    for (const uitest::VShownDialog& shown : script.shown)
    {
        EXPECT_EQ(shown.message, L"Неверный индекс зазора");
        EXPECT_EQ(shown.caption, L"Отступление");
    }
}

// A failed picture must not stop the popup: the viewer opens all the same and each problem is
// logged once, in the order of the checks at the end.
TEST(RtListRows, GapPopupOpensEmptySidesWhenTheCamerasAreDown)
{
    VRowsFrame f;
    VCalcOptions& options = VSingleton<VCalcOptions>::Instance();
    options.SetInitialized(true);
    for (const wchar_t* prefix : {L"LEFT_", L"RIGHT_"})
    {
        options.SetValue(std::wstring(prefix) + L"CAMERA_SERVER_ADDRESS", L"127.0.0.1");
        options.SetValue(std::wstring(prefix) + L"CAMERA_SERVER_PORT", L"1"); // nothing listens
    }
    auto* panel = new wxPanel(f.frame);
    VRtZazorList* list = new VRtZazorList(panel, wxID_ANY);
    VRtGapMessage right = Gap(1, 12, 5100.0);
    // Zero in these two fields means not known, and each must give a message of its own.
    right.movDirection = 0;
    right.carOrientation = 0;
    list->AddGap(right);
    // Only publishes the gap before it, which becomes row 0.
    list->AddGap(Gap(1, 5, 5300.0));
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    uitest::VDialogScript script({wxID_OK});
    // Started before the popup so that it collects what is logged while the pictures are fetched.
    VLogCapture log;
    list->ShowGapDetails();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].caption,
              L"Зазор: " + WayCoordToString(VWayCoord{5, 100.0f}) + L": правый 12 мм");
    const std::vector<std::wstring> lines = log.At(1);
    // The size is checked first because the lines are then read by index: direction, orientation,
    // left rail, right rail.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], L"Для зазора в точке 5100 не указано направление движения");
    EXPECT_EQ(lines[1], L"Для зазора в точке 5100 не указана ориентация вагона");
    // A search from position 0 that must return 0 means that the line starts with this text. What
    // follows depends on the connection error and is left open.
    EXPECT_EQ(lines[2].rfind(L"Ошибка при получении изображения подвагонной камеры (левая нить). ", 0), 0u);
    EXPECT_EQ(lines[3].rfind(L"Ошибка при получении изображения подвагонной камеры (правая нить). ", 0), 0u);
}

TEST(RtListRows, OverstepPopupWithCamerasDown)
{
    VRowsFrame f;
    VCalcOptions& options = VSingleton<VCalcOptions>::Instance();
    options.SetInitialized(true);
    for (const wchar_t* prefix : {L"LEFT_", L"RIGHT_"})
    {
        options.SetValue(std::wstring(prefix) + L"CAMERA_SERVER_ADDRESS", L"127.0.0.1");
        options.SetValue(std::wstring(prefix) + L"CAMERA_SERVER_PORT", L"1"); // nothing listens
    }
    options.SetValue(L"PPR_SERVER_ADDRESS", L"");
    VRtOvrList list(f.frame, 127);
    list.AddSeparator();
    // Made without a call to Ride, which is why both messages about the ride are expected below.
    const auto overstep = MakeOverstep(1, 4); // no direction, no orientation
    list.AddOverstep(overstep);
    // Three answers: one for the refused separator and one for each of the two viewers.
    uitest::VDialogScript script({wxID_OK, wxID_OK, wxID_OK});
    VLogCapture log;
    EXPECT_FALSE(list.ShowOverstepDetails(0, 0));
    // The refusal shows a message but logs nothing and leaves both rows in place.
    EXPECT_TRUE(list.GetItemCount() == 2 && log.At(1).empty());
    EXPECT_TRUE(list.ShowOverstepDetails(1, 0));
    const std::wstring description = overstep->GetDescription();
    // Copied before the second viewer is opened, so that whatever it logs is not counted among
    // these four lines.
    const std::vector<std::wstring> lines = log.At(1);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], L"Для отступления " + description + L" не указано направление движения");
    EXPECT_EQ(lines[1], L"Для отступления " + description + L" не указана ориентация вагона");
    for (size_t i : {2u, 3u})
        EXPECT_EQ(lines[i].rfind(L"Ошибка при получении изображения подвагонной камеры. ", 0), 0u);
    // The second argument chooses the kind of picture: 0 asks the cameras and 1 the rail-profile
    // server. Both viewers carry the same title.
    EXPECT_TRUE(list.ShowOverstepDetails(1, 1));
    ASSERT_EQ(script.shown.size(), 3u);
    EXPECT_EQ(script.shown[0].message, L"Неверный индекс отступления");
    EXPECT_EQ(script.shown[0].caption, L"Отступление");
    EXPECT_EQ(script.shown[1].caption, L"Отступление: " + description);
    EXPECT_EQ(script.shown[2].caption, L"Отступление: " + description);
}

// The grade depends on the penalty and on the km's own limits, and the row's text colour follows
// the grade.
TEST(RtListRows, KmGradeColours)
{
    VRowsFrame f;
    VSingleton<VDetectOptions>::Instance().SetValue(L"INSTRUCTION", L"ЦДИ-436/р");
    // The synthetic way: km 4 is set for 120 km/h and rated strictly (grade
    // limits 5/25/100), km 7 for 60 km/h and rated mildly (10/40/200).
    VSituation way(sitfix::MakeAprinfo());
    // A situation of the test's own, not the singleton, so that the limits come from the synthetic
    // way.
    way.SetInitialized();
    struct Case
    {
        int32_t km;
        int32_t penalty;
        bool restricts;
        const wchar_t* gradeText;
        int textRole;
    };
    // A penalty of 30 is over 25 but within 100 on km 4, which gives the third grade; on km 7 it
    // is over 10 but within 40, which gives the second. A restriction gives the worst grade even
    // with a penalty of 0.
    const Case cases[] = {
        {4, 0, false, L"Отл.", VRtListCtrl::ROLE_TEXT},
        {7, 30, false, L"Хор.", VRtListCtrl::ROLE_ACCENT},
        {4, 30, false, L"Уд.", VRtListCtrl::ROLE_DEGREE},
        {7, 0, true, L"Неуд.", VRtListCtrl::ROLE_RESTRICTION},
    };
    VRtKmList list(f.frame, 131);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "km " << c.km << " penalty " << c.penalty);
        auto km = boost::make_shared<VRTKmData>(c.km, way.GetKm(c.km).base + 10, way);
        auto overstep =
            std::make_shared<VRowOverstep>(1, c.km, 345.0f, c.restricts ? 4 : 3, false, c.restricts);
        // Sets the penalty directly, so that the grade is tested apart from how penalties are
        // worked out.
        overstep->penalty = c.penalty;
        km->AddOverstep(overstep);
        list.AddKm(km);
        // The list is not cleared between cases, so the row just added is the last one.
        const long row = list.GetItemCount() - 1;
        EXPECT_EQ(list.GetItemText(row, 7), c.gradeText);
        EXPECT_EQ(list.GetItemTextColour(row), Role(list, c.textRole));
    }
}

namespace
{
// A one-colour PNG that a fake camera server answers with, wide enough for
// the whole caption lines drawn above it.
constexpr int POPUP_PICTURE_WIDTH = 900;
constexpr int POPUP_PICTURE_HEIGHT = 32;

// Each server gets a picture of its own colour, so the colour in a viewer tells which server it
// came from. The image handlers are registered first, since saving a PNG needs one. The check on
// saving is not fatal because a fatal one cannot be used in a function that returns a value.
std::string WritePicture(optest::TempDir& dir, const std::string& name, const wxColour& colour)
{
    RegisterViewerImageHandlers();
    wxImage picture(POPUP_PICTURE_WIDTH, POPUP_PICTURE_HEIGHT);
    picture.SetRGB(wxRect(0, 0, POPUP_PICTURE_WIDTH, POPUP_PICTURE_HEIGHT), colour.Red(),
                   colour.Green(), colour.Blue());
    const std::string path = dir.File(name);
    EXPECT_TRUE(picture.SaveFile(path, wxBITMAP_TYPE_PNG));
    return path;
}

// The path goes into the JSON as it is, so it must hold no quotes or backslashes.
std::string PictureAnswer(const std::string& path)
{
    return "{\"default\": {\"file\": \"" + path + "\"}}";
}

// Both cameras' options pointed at the servers (null: a port nobody
// listens on), each side with shifts of its own.
void UseCameras(const pprfake::Server* left, const pprfake::Server* right)
{
    // The four shifts all differ, so the value a server is asked for shows both which camera's
    // option was used and for which orientation.
    rtkit::Calc({{L"LEFT_CAMERA_SERVER_ADDRESS", L"127.0.0.1"},
                 {L"LEFT_CAMERA_SERVER_PORT", left ? ToWide(left->Port()) : L"1"},
                 {L"LEFT_CAMERA_SHIFT_POSITIVE", L"2"},
                 {L"LEFT_CAMERA_SHIFT_NEGATIVE", L"-3"},
                 {L"RIGHT_CAMERA_SERVER_ADDRESS", L"127.0.0.1"},
                 {L"RIGHT_CAMERA_SERVER_PORT", right ? ToWide(right->Port()) : L"1"},
                 {L"RIGHT_CAMERA_SHIFT_POSITIVE", L"4"},
                 {L"RIGHT_CAMERA_SHIFT_NEGATIVE", L"-7"}});
}

// What a dual viewer showed while it was open.
struct VSeenViewer
{
    // Stays false if no dialog was read or a single viewer was. In the arrays 0 is the left side
    // and 1 the right; a single viewer fills only picture 0.
    bool dual = false;
    std::wstring title;
    std::wstring caption[2];
    wxImage picture[2];
};

// Answers the next dialog of the script after reading back the viewer.
void ReadViewer(uitest::VDialogScript& script, VSeenViewer& seen)
{
    // The action runs later, while the dialog is open, and holds a reference to the result, which
    // must therefore live until the popup has returned.
    script.Act([&seen](wxDialog* dialog) {
        seen.title = dialog->GetTitle().ToStdWstring();
        if (auto* viewer = dynamic_cast<VDualImageViewDialog*>(dialog))
        {
            seen.dual = true;
            for (int side : {-1, 1})
            {
                // The comparison turns side -1 into index 0 and side 1 into index 1.
                seen.caption[side > 0] = viewer->GetCaptionField(side)->GetValue().ToStdWstring();
                seen.picture[side > 0] = viewer->GetPanel(side)->GetImage();
            }
        }
        else if (auto* single = dynamic_cast<VImageViewDialog*>(dialog))
            seen.picture[0] = single->GetPanel()->GetImage();
        // Returned as the dialog's answer, which ends the popup so that the call that opened it
        // can go on.
        return wxID_CANCEL;
    });
}

// The served picture under the caption lines, as the viewer must draw it.
bool ShowsPicture(const wxImage& shown, const std::string& path,
                  const std::vector<std::wstring>& lines)
{
    // Draws the captions with the program's own function, so this checks which picture and lines
    // were used and not how they are laid out. An empty side fails before the comparison, which
    // demands equality to the last pixel.
    const wxImage expected = MakeCaptionedCanvas(wxImage(path, wxBITMAP_TYPE_PNG), lines);
    return shown.IsOk() && uitest::PictureDistance(shown, expected) == 0.0;
}

// Lists the values in the order they were asked for. Servers that serve several cases keep their
// earlier requests, so callers look at the last one.
std::vector<int32_t> CameraValues(const pprfake::Server& server)
{
    std::vector<int32_t> values;
    for (const auto& request : server.CameraRequests())
        values.push_back(request.value);
    return values;
}
} // namespace

TEST(RtListPopups, OverstepCamerasFollowHowTheCarRan)
{
    VRowsFrame f;
    optest::TempDir dir;
    const std::string red = WritePicture(dir, "left.png", *wxRED);
    const std::string blue = WritePicture(dir, "right.png", *wxBLUE);
    pprfake::Server leftCamera(PictureAnswer(red), true);
    pprfake::Server rightCamera(PictureAnswer(blue), true);
    UseCameras(&leftCamera, &rightCamera);
    struct Case
    {
        int32_t direction, orientation;
        bool swapped;
        // Counted from the ride's 5000: the positive shifts give 5002 and 5004, and orientation -1
        // gives 5000 - 3 = 4997 and 5000 - 7 = 4993. Swapping changes only the side on which a
        // camera's picture appears; each server is still asked with its own shift.
        int32_t leftValue, rightValue; // asked of each camera server
    };
    // Reversed (direction and orientation differ) the left rail is seen by
    // the right camera; orientation -1 takes the negative shifts.
    const Case cases[] = {{1, 1, false, 5002, 5004},
                          {1, -1, true, 4997, 4993},
                          {-1, 1, true, 5002, 5004}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.direction << " " << c.orientation);
        VRtOvrList list(f.frame, 127);
        auto overstep = std::make_shared<VRowOverstep>(1, 12, 345.0f, 4, false, true);
        // Must come before the overstep is added, as the list keeps its own record of what the
        // popup needs. The third value also appears in both captions.
        overstep->Ride(c.direction, c.orientation, 5000);
        list.AddOverstep(overstep);
        uitest::VDialogScript script;
        VSeenViewer seen;
        ReadViewer(script, seen);
        VLogCapture log;
        EXPECT_TRUE(list.ShowOverstepDetails(0, 0));
        // With direction and orientation known and both servers answering, nothing may be logged.
        EXPECT_TRUE(log.At(1).empty());
        ASSERT_TRUE(seen.dual);
        EXPECT_EQ(seen.title, L"Отступление: " + overstep->GetDescription());
        EXPECT_EQ(seen.caption[0], L"Левая сторона :: ДПП 5000");
        EXPECT_EQ(seen.caption[1], L"Правая сторона :: ДПП 5000");
        const std::vector<std::wstring> lines = {
            L"Дата: " + overstep->GetTimeText() + L" Направление:  Путь:  12 км 345 м",
            overstep->GetShortName() + L" 12.5 мм  Уст: 120/80 Огр: 60/60"};
        // With the rails swapped the left side must show the right camera's blue picture, and the
        // other way round.
        EXPECT_TRUE(ShowsPicture(seen.picture[0], c.swapped ? blue : red, lines));
        EXPECT_TRUE(ShowsPicture(seen.picture[1], c.swapped ? red : blue, lines));
        EXPECT_EQ(CameraValues(leftCamera).back(), c.leftValue);
        EXPECT_EQ(CameraValues(rightCamera).back(), c.rightValue);
    }
}

TEST(RtListPopups, OverstepSideOfAFailingServerOpensEmpty)
{
    VRowsFrame f;
    optest::TempDir dir;
    const std::string blue = WritePicture(dir, "right.png", *wxBLUE);
    // Works in all three cases, so what the left server does must not spoil the right side.
    pprfake::Server rightCamera(PictureAnswer(blue), true);
    struct Case
    {
        const char* name;
        const char* script; // null: nothing listens
        // Only the start of the reason is compared; where a system message follows, its wording is
        // left open.
        const wchar_t* reason;
    };
    const Case cases[] = {
        {"unreachable", nullptr, L"connect: "},
        {"a bad length", "{\"default\": {\"announce\": 4294967295}}",
         L"read: the server announced 4294967295 bytes"},
        {"silent", "{\"default\": {\"silent\": true}}", L"read: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<pprfake::Server> leftCamera;
        // Without a script the pointer stays null, and UseCameras then picks the port on which
        // nobody listens.
        if (c.script)
            leftCamera = std::make_unique<pprfake::Server>(c.script, true);
        UseCameras(leftCamera.get(), &rightCamera);
        VRtOvrList list(f.frame, 127);
        auto overstep = std::make_shared<VRowOverstep>(1, 12, 345.0f, 4, false, false);
        // Direction and orientation agree, so the cameras are not swapped and the failing left
        // server belongs to the left side.
        overstep->Ride(1, 1, 5000);
        list.AddOverstep(overstep);
        uitest::VDialogScript script;
        VSeenViewer seen;
        ReadViewer(script, seen);
        VLogCapture log;
        EXPECT_TRUE(list.ShowOverstepDetails(0, 0));
        const std::vector<std::wstring> lines = log.At(1);
        // One line for the one failing side; a second would mean that the working camera was
        // reported too.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(std::wstring(L"Ошибка при получении изображения подвагонной "
                                              L"камеры. ") + c.reason, 0), 0u) << lines[0];
        ASSERT_TRUE(seen.dual);
        EXPECT_EQ(seen.caption[0], L"Левая сторона :: Изображение отсутствует");
        EXPECT_FALSE(seen.picture[0].IsOk());
        EXPECT_EQ(seen.caption[1], L"Правая сторона :: ДПП 5000");
        EXPECT_TRUE(seen.picture[1].IsOk());
    }
}

TEST(RtListPopups, RailProfilePicture)
{
    VRowsFrame f;
    optest::TempDir dir;
    const std::string red = WritePicture(dir, "profile.png", *wxRED);
    VRtOvrList list(f.frame, 127);
    auto overstep = std::make_shared<VRowOverstep>(1, 12, 345.0f, 4, false, false);
    overstep->Ride(1, 1, 5000);
    overstep->pprCode1 = 77;      // the frame
    overstep->pprCode2 = 1234567; // the file code
    // Taken now because the overstep is released below, before the titles are compared.
    const std::wstring description = overstep->GetDescription();
    list.AddOverstep(overstep);
    // The list keeps what the popup reads, not the overstep.
    const std::weak_ptr<VBasicOverstep> listed = overstep;
    overstep.reset();
    EXPECT_TRUE(listed.expired());
    {
        // No rail-profile server configured: logged, the viewer opens empty.
        rtkit::Calc();
        VSingleton<VCalcOptions>::Instance().SetValue(L"PPR_SERVER_ADDRESS", L"");
        uitest::VDialogScript script;
        VSeenViewer seen;
        ReadViewer(script, seen);
        VLogCapture log;
        EXPECT_TRUE(list.ShowOverstepDetails(0, 1));
        EXPECT_EQ(log.At(1), std::vector<std::wstring>{
                                 L"Необходимо указать в настройках адрес сервера изображений ППР"});
        EXPECT_FALSE(seen.dual);
        EXPECT_EQ(seen.title, L"Отступление: " + description);
        EXPECT_FALSE(seen.picture[0].IsOk());
    }
    // The same row is opened a second time, now with a server to ask. The overstep is already
    // gone, so the codes in the request must come from the list's record.
    pprfake::Server profile(PictureAnswer(red));
    profile.Use();
    uitest::VDialogScript script;
    VSeenViewer seen;
    ReadViewer(script, seen);
    VLogCapture log;
    EXPECT_TRUE(list.ShowOverstepDetails(0, 1));
    EXPECT_TRUE(log.At(1).empty());
    // Exactly one request: the earlier attempt must not have reached a server, and the popup asks
    // once.
    ASSERT_EQ(profile.Requests().size(), 1u);
    EXPECT_EQ(profile.Requests()[0].kind, 0u);
    EXPECT_EQ(profile.Requests()[0].fileCode, 1234567u);
    EXPECT_EQ(profile.Requests()[0].frame, 77u);
    // The picture under the two lines of the single viewer.
    ASSERT_TRUE(seen.picture[0].IsOk());
    // The height is 32 for the picture, 5 for a gap and 25 for each of two text lines, 87 in all;
    // the width stays 900.
    EXPECT_EQ(seen.picture[0].GetSize(),
              wxSize(POPUP_PICTURE_WIDTH, POPUP_PICTURE_HEIGHT + 5 + 2 * 25));
}

TEST(RtListPopups, GapCaptionsAndTitle)
{
    VRowsFrame f;
    optest::TempDir dir;
    const std::string red = WritePicture(dir, "left.png", *wxRED);
    const std::string blue = WritePicture(dir, "right.png", *wxBLUE);
    pprfake::Server leftCamera(PictureAnswer(red), true);
    pprfake::Server rightCamera(PictureAnswer(blue), true);
    UseCameras(&leftCamera, &rightCamera);
    struct Case
    {
        const char* name;
        std::vector<VRtGapMessage> gaps; // the last one only publishes the rest
        const wchar_t* title;
        // The caption prints the stored number, so a rail without a gap reads -1 there, while the
        // title leaves that rail out.
        const wchar_t* leftGap;
        const wchar_t* rightGap;
    };
    // Both cases start at 5100.0, and a paired row keeps the first coordinate, so one text serves
    // both.
    const std::wstring where = WayCoordToString(VWayCoord{5, 100.0f});
    const Case cases[] = {
        {"right only", {Gap(1, 12, 5100.0), Gap(1, 5, 5300.0)}, L"правый 12 мм", L"-1", L"12"},
        {"both rails, fractions",
         {Gap(-1, 7.9f, 5100.0), Gap(1, 12.5f, 5100.4), Gap(1, 5, 5300.0)},
         L"левый 7 мм; правый 12 мм", L"7.9", L"12.5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new panel for each case, since the list is its child and goes with it at the end of
        // the loop.
        auto* panel = new wxPanel(f.frame);
        auto* list = new VRtZazorList(panel, wxID_ANY);
        for (const VRtGapMessage& gap : c.gaps)
            list->AddGap(gap);
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        uitest::VDialogScript script;
        VSeenViewer seen;
        ReadViewer(script, seen);
        VLogCapture log;
        list->ShowGapDetails();
        EXPECT_TRUE(log.At(1).empty());
        ASSERT_TRUE(seen.dual);
        EXPECT_EQ(seen.title, L"Зазор: " + where + L": " + c.title);
        // The gaps were found with direction 1 and orientation -1: each rail
        // is seen by the other side's camera.
        EXPECT_TRUE(ShowsPicture(seen.picture[0], blue,
                                 {L"Зазор: " + std::wstring(c.leftGap) + L" мм",
                                  L"Левая нить. " + where}));
        EXPECT_TRUE(ShowsPicture(seen.picture[1], red,
                                 {L"Зазор: " + std::wstring(c.rightGap) + L" мм",
                                  L"Правая нить. " + where}));
        // The caption keeps the fraction that the title truncates.
        EXPECT_FALSE(ShowsPicture(seen.picture[0], blue, {L"Зазор: 7 мм", L"Левая нить. " + where}));
        uitest::KeepPicture(seen.picture[0], std::string("gap_left_") + c.name);
        // The dpp is the helper's default 100, and orientation -1 takes the right camera's
        // negative shift of -7, so 93 is asked for.
        EXPECT_EQ(CameraValues(rightCamera).back(), 100 - 7);
        panel->Destroy();
    }
}

TEST(RtListPopups, DoubleClickOpensAGapButNotAnOverstep)
{
    VRowsFrame f;
    optest::TempDir dir;
    const std::string red = WritePicture(dir, "left.png", *wxRED);
    // One server per camera: a server answers one connection at a time.
    pprfake::Server leftCamera(PictureAnswer(red), true);
    pprfake::Server rightCamera(PictureAnswer(red), true);
    UseCameras(&leftCamera, &rightCamera);
    auto* panel = new wxPanel(f.frame);
    auto* gaps = new VRtZazorList(panel, wxID_ANY);
    auto* overs = new VRtOvrList(panel, 127);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(gaps, 1, wxEXPAND);
    sizer->Add(overs, 1, wxEXPAND);
    panel->SetSizer(sizer);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxEXPAND);
    f.frame->SetSizer(frameSizer);
    f.frame->SetSize(900, 400);
    f.frame->Show();
    // The second gap only publishes the first, which is then the row to click on.
    gaps->AddGap(Gap(1, 12, 5100.0));
    gaps->AddGap(Gap(1, 5, 5300.0));
    overs->AddOverstep(MakeOverstep(1, 4));
    // The simulated mouse works on real screen positions, so the lists have to be visible and laid
    // out before their rows are measured.
    ASSERT_TRUE(uitest::PumpUntil([&] { return f.frame->IsShownOnScreen(); }));
    uitest::Pump();

    // A real double click through the X server on each list's first row.
    auto doubleClick = [](VRtListCtrl* list) {
        // The row's rectangle is in client coordinates and has to be turned into screen ones. The
        // point lies 20 pixels from the left edge and at half height, well inside the row.
        wxRect row;
        list->GetItemRect(0, row);
        wxUIActionSimulator sim;
        sim.MouseMove(list->ClientToScreen(row.GetPosition() + wxPoint(20, row.GetHeight() / 2)));
        // Lets the move arrive first, so that the click lands at the new position.
        uitest::Pump();
        sim.MouseDblClick();
    };
    uitest::VDialogScript script;
    VSeenViewer seen;
    ReadViewer(script, seen);
    VLogCapture log;
    doubleClick(gaps);
    // The click goes through the window system and arrives some time later, so the test waits
    // until the viewer has been read instead of checking at once.
    ASSERT_TRUE(uitest::PumpUntil([&] { return seen.dual; }));
    EXPECT_TRUE(log.At(1).empty());
    EXPECT_EQ(seen.title, L"Зазор: " + WayCoordToString(VWayCoord{5, 100.0f}) + L": правый 12 мм");

    // On an overstep row nothing opens: a dialog beyond the script fails.
    doubleClick(overs);
    // The condition never holds, so this simply runs the event loop for half a second and gives an
    // unwanted dialog time to appear.
    uitest::PumpUntil([] { return false; }, std::chrono::milliseconds(500));
    // Shows that the click reached the row. Without this check a click that missed would pass as
    // one that opens nothing.
    EXPECT_EQ(overs->GetItemState(0, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
    EXPECT_EQ(script.shown.size(), 1u);
}
