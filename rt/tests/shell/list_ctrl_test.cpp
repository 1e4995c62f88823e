#include "rt/shell/list_ctrl.h"
#include "rt/shell/ovrs_dialog.h"

#include "baselib/singleton.h"
#include "baselib/tests/temp_folder.h"
#include "baselib/text.h"
#include "calclib/options/config_importer.h"
#include "calclib/options/detect_options.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <wx/fileconf.h>
#include <wx/frame.h>

#include <fstream>
#include <memory>

namespace
{
// A frame that holds the list under test and goes with the test.
struct VListFrame
{
    VListFrame() : frame(new wxFrame(nullptr, wxID_ANY, L"lists")) {}
    ~VListFrame() { frame->Destroy(); }
    wxFrame* frame;
};

std::vector<std::wstring> Headings(const wxListCtrl& list)
{
    std::vector<std::wstring> out;
    for (int i = 0; i < list.GetColumnCount(); ++i)
    {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        const_cast<wxListCtrl&>(list).GetColumn(i, item);
        out.push_back(item.GetText().ToStdWstring());
    }
    return out;
}

std::vector<int> Widths(const wxListCtrl& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.GetColumnCount(); ++i)
        out.push_back(list.GetColumnWidth(i));
    return out;
}

long AddListRow(VRtListCtrl& list, long datum)
{
    return list.AddRow({std::to_wstring(datum)}, datum);
}

// Checks the widths of the columns against the widths they were given: a
// column keeps its width where its heading fits, and is widened where the
// heading would otherwise end in an ellipsis ("баллы", "# огр", "оценка"
// did), to no more than the heading takes. The header draws its label 5
// pixels inside either edge of the column and cuts a longer one short.
// Columns before `from` are left to the caller.
void ExpectColumnWidths(const VRtListCtrl& list, const std::vector<int>& given, size_t from = 0)
{
    const std::vector<std::wstring> headings = Headings(list);
    const std::vector<int> widths = Widths(list);
    ASSERT_EQ(widths.size(), given.size());
    for (size_t i = from; i < given.size(); ++i)
    {
        SCOPED_TRACE(ToUtf8(headings[i]));
        const int text = list.GetTextExtent(headings[i]).GetWidth();
        EXPECT_GE(widths[i], given[i]);
        EXPECT_GE(widths[i], text + 2 * 5) << "the heading would be cut short";
        // Room for the label's margins and the column's frame, no more.
        EXPECT_LE(widths[i], std::max(given[i], text + 24));
    }
}

void ListLayoutFile(const TempFolder& dir, const std::string& text)
{
    std::ofstream(dir.File(".rtgeometry"), std::ios::binary) << text;
}
} // namespace

TEST(RtLists, ColumnsAndMinimumSizes)
{
    VListFrame f;
    VRtOvrList ovr(f.frame, 127);
    EXPECT_EQ(Headings(ovr), (std::vector<std::wstring>{L"км", L"м", L"тип", L"разм", L"длина",
                                                         L"ст", L"баллы", L"приказ", L"огр",
                                                         L"примечания"}));
    ExpectColumnWidths(ovr, {50, 50, 80, 50, 65, 35, 50, 105, 105, 150});
    EXPECT_EQ(ovr.GetMinSize().GetWidth(), 790);
    EXPECT_EQ(ovr.GetSelectedIndex(), -1);
    EXPECT_TRUE(ovr.HasFlag(wxLC_REPORT));

    VRtCtrlAreaList areas(f.frame, 133);
    EXPECT_EQ(Headings(areas), (std::vector<std::wstring>{L"км", L"м", L"тип", L"разм", L"норма",
                                                           L"дельта", L"статус"}));
    ExpectColumnWidths(areas, {50, 50, 200, 90, 90, 90, 200});
    EXPECT_EQ(areas.GetMinSize().GetWidth(), 800);

    VRtZazorList gaps(f.frame, 132);
    EXPECT_EQ(Headings(gaps), (std::vector<std::wstring>{L"км", L"м", L"левый (мм)",
                                                          L"правый (мм)", L"шаг (м)", L"ДПП"}));
    ExpectColumnWidths(gaps, {50, 50, 100, 120, 100, 100});
    EXPECT_EQ(gaps.GetMinSize(), wxDefaultSize);

    // The score column follows the instruction in force when the list is made.
    VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
    VRtKmList km436(f.frame, 131);
    EXPECT_EQ(Headings(km436)[5], L"баллы (грк/крв/доп)");
    ExpectColumnWidths(km436, {100, 50, 50, 50, 50, 250, 200, 50, 100, 200});
    EXPECT_EQ(km436.GetMinSize().GetWidth(), 1000);
    options.SetValue(L"INSTRUCTION", L"ЦП-617");
    VRtKmList km617(f.frame, wxID_ANY);
    options.SetValue(L"INSTRUCTION", L"ЦДИ-436/р");
    EXPECT_EQ(Headings(km617)[5], L"баллы");
    EXPECT_EQ(km617.GetColumnWidth(5), 100);
    EXPECT_EQ(Headings(km617)[9], L"дист/пчу (длина)");
}

TEST(RtLists, BandsAndSeparator)
{
    VListFrame f;
    VRtOvrList list(f.frame, 127);
    const wxColour band = list.GetPalette().GetColour(VRtListCtrl::ROLE_BAND);
    const wxColour other = list.GetPalette().GetColour(VRtListCtrl::ROLE_BAND_ALTERNATE);
    ASSERT_NE(band, other);
    for (long km : {5, 5, 6, 7, 7})
        AddListRow(list, km);
    list.AddSeparator();
    AddListRow(list, 7);
    AddListRow(list, 7);
    const std::vector<wxColour> expected{band, band, other, band, band, wxNullColour, band, band};
    ASSERT_EQ(list.GetItemCount(), 8);
    for (long row = 0; row < 8; ++row)
    {
        SCOPED_TRACE(row);
        if (row == 5)
            continue;
        EXPECT_EQ(list.GetItemBackgroundColour(row), expected[row]);
        EXPECT_EQ(list.GetItemTextColour(row), list.GetPalette().GetColour(VRtListCtrl::ROLE_TEXT));
    }
    EXPECT_EQ(list.GetRowDatum(5), 0);
    for (int column = 0; column < list.GetColumnCount(); ++column)
        EXPECT_EQ(list.GetItemText(5, column), L"-----");
    EXPECT_NE(list.GetItemBackgroundColour(5), band);
}

TEST(RtLists, ColumnWidthsFromTheLayout)
{
    TempFolder dir;
    VListFrame f;
    VRtOvrList ovr(f.frame, 127);
    VRtKmList km(f.frame, 131);
    // Column 1 is missing: restoring stops there, column 2 keeps its width.
    ListLayoutFile(dir, "OvrMain_0=70\r\nOvrMain_2=300\r\nKmList_0=abc\r\nKmList_1=60\r\n"
                        "KmList_2=33\r\nKmList_3=10\r\nKmList_4=x\r\n");
    VConfigImporter layout(dir.WFile(".rtgeometry"));
    ovr.LoadColumnWidths(layout.GetTree(), L"OvrMain");
    ExpectColumnWidths(ovr, {70, 50, 80, 50, 65, 35, 50, 105, 105, 150});
    km.LoadColumnWidths(layout.GetTree(), L"KmList");
    // Stored widths are the operator's, even below the heading.
    const std::vector<int> kmWidths = Widths(km);
    EXPECT_EQ(std::vector<int>(kmWidths.begin(), kmWidths.begin() + 5),
              (std::vector<int>{25, 60, 33, 25, 25}));
    ExpectColumnWidths(km, {25, 60, 33, 25, 25, 250, 200, 50, 100, 200}, 5);

    // Saving writes every column and keeps the keys of columns that are gone.
    ListLayoutFile(dir, "OvrMain_12=44\r\nOther=1\r\n");
    {
        wxFileConfig config(wxEmptyString, wxEmptyString, dir.WFile(".rtgeometry"),
                            wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        ovr.SaveColumnWidths(config, L"OvrMain");
    }
    VConfigImporter saved(dir.WFile(".rtgeometry"));
    EXPECT_EQ(saved.GetTree().GetString(L"OvrMain_0"), L"70");
    EXPECT_EQ(saved.GetTree().GetString(L"OvrMain_9"), L"150");
    EXPECT_EQ(saved.GetTree().GetString(L"OvrMain_12"), L"44");
    EXPECT_EQ(saved.GetTree().GetString(L"Other"), L"1");
}

// Before, a layout file could set a column millions of pixels wide (read
// as int, no upper bound), or wrap a number past the int range.
TEST(RtLists, ColumnWidthsOutOfRangeAreHeldToTheBounds)
{
    TempFolder dir;
    VListFrame f;
    VRtOvrList ovr(f.frame, 127);
    const std::vector<std::pair<const char*, int>> cases{
        {"99999999", VRtListCtrl::MAX_COLUMN_WIDTH},
        {"99999999999999999999999", VRtListCtrl::MAX_COLUMN_WIDTH},
        {"2147483648", VRtListCtrl::MAX_COLUMN_WIDTH},
        {"-2147483649", VRtListCtrl::MIN_COLUMN_WIDTH},
        {"-99999999999999999999999", VRtListCtrl::MIN_COLUMN_WIDTH},
        {"4096", 4096},
        {"4097", 4096},
        {"-5", VRtListCtrl::MIN_COLUMN_WIDTH},
        {"1e9", VRtListCtrl::MIN_COLUMN_WIDTH},
        {"300", 300},
    };
    ASSERT_EQ(cases.size(), static_cast<size_t>(ovr.GetColumnCount()));
    std::string text;
    for (size_t i = 0; i < cases.size(); ++i)
        text += "OvrMain_" + std::to_string(i) + "=" + cases[i].first + "\r\n";
    ListLayoutFile(dir, text);
    VConfigImporter layout(dir.WFile(".rtgeometry"));
    ovr.LoadColumnWidths(layout.GetTree(), L"OvrMain");
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ovr.GetColumnWidth(static_cast<int>(i)), cases[i].second) << cases[i].first;
}

TEST(RtOvrsDialog, TwoListsSideBySide)
{
    auto* dialog = new VRtOvrsDialog(nullptr, L"Отступления");
    EXPECT_EQ(dialog->GetTitle(), L"Отступления");
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_TRUE(dialog->HasFlag(wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX));
    ASSERT_NE(dialog->GetLeftList(), nullptr);
    ASSERT_NE(dialog->GetRightList(), nullptr);
    EXPECT_EQ(dialog->GetLeftList()->GetColumnCount(), 10);
    dialog->Show();
    uitest::Pump();
    EXPECT_LT(dialog->GetLeftList()->GetPosition().x, dialog->GetRightList()->GetPosition().x);
    EXPECT_GE(dialog->GetSize().GetWidth(), 2 * 790);
    dialog->Destroy();
    uitest::Pump();
}
