// The parameter drawing: its document span, paging and scrolling, the
// whole-document saves (checked with pdfinfo, pdftotext and xmllint), the
// items offered by the active axes, and the drawings that cannot be paged.
#include "grlib/tests/drawing_document_kit.h"
#include "grlib/tests/support.h"

#include "baselib/text.h"
#include "calclib/aprinfo/aprinfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace
{
// The path goes to the shell inside single quotes, so blanks and Cyrillic letters pass as one
// word, but a path containing an apostrophe would break the command. The "-" sends the text to
// standard output, where RunCommand collects it.
std::string DrawingPdfText(const std::string& pdf)
{
    std::string text;
    RunCommand("pdftotext '" + pdf + "' -", &text);
    return text;
}

// Reads the bytes unchanged through the stream buffer. A file that cannot be opened gives an empty
// string, not an error.
std::string DrawingFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Adds nothing to its base: the test that uses it compares items by pointer, so distinct objects
// are enough.
class VDrawingTestItem : public VDrawingItem
{
};
} // namespace

TEST(ParameterDrawing, NameGroupAndFilter)
{
    // Before Load the drawing must already answer with its defaults; the second half of the test
    // shows the file's values replacing them.
    VParameterDrawing d;
    EXPECT_EQ(d.GetGroup(), L"Прочие");
    EXPECT_EQ(d.GetFilter(), L"main");
    EXPECT_EQ(d.description.left_margin, 15);
    EXPECT_EQ(d.description.actual_date, 1);
    const std::wstring file = Utf8ToWide(std::string(TEST_DATA_DIR) + "/description_forms.xml");
    d.Load(file);
    EXPECT_EQ(d.GetFileName(), file);
    EXPECT_EQ(d.GetName(), L"Ширина и уровень");
    EXPECT_EQ(d.GetGroup(), L"Геометрия");
    EXPECT_EQ(d.GetFilter(), L"aux");
    EXPECT_EQ(d.description.areas.size(), 2u);
}

TEST(ParameterDrawing, SpanPagesAndPositions)
{
    VParameterDrawing d;
    DrawingBuild(d);
    // The span reaches 100 m beyond the data at both ends. The set from 500 added further down
    // confirms it by moving the minimum to 400.
    EXPECT_EQ(d.GetMinPosition(), 900);
    EXPECT_EQ(d.GetMaxPosition(), 5100);
    EXPECT_EQ(d.GetPageLength(), 1000);
    EXPECT_EQ(d.GetPageCount(), 5u) << "4200 m in pages of 1000 m";

    // SetPage takes an index from zero and answers the page number from one. Index 4 starts at 900
    // + 4 * 1000 = 4900, although only 200 m of the document are left there.
    EXPECT_EQ(d.SetPage(4), 5);
    EXPECT_EQ(d.axes[0]->GetOriginX(), 4900);
    EXPECT_EQ(d.GetPosition(), 4900);
    EXPECT_EQ(*d.page_number, 5u);

    d.SetPosition(5100);
    EXPECT_EQ(d.GetPosition(), 5100) << "the maximum is taken";
    EXPECT_TRUE(d.IsChanged());
    // A position outside the span is refused, not clamped to the nearest end, and IsChanged is
    // false after the refusal. Both ends are tried: 5100.5 lies just above the maximum, 899 just
    // below the minimum of 900.
    d.SetPosition(5100.5);
    EXPECT_EQ(d.GetPosition(), 5100) << "beyond it nothing moves";
    EXPECT_FALSE(d.IsChanged());
    d.SetPosition(899);
    EXPECT_EQ(d.GetPosition(), 5100);

    // A second data set widens the span; an empty one is left out.
    d.data_sets.push_back(DrawingDataSet(500, 2000));
    d.data_sets.push_back(std::make_shared<VDataSet>());
    EXPECT_EQ(d.GetMinPosition(), 400);
    EXPECT_EQ(d.GetMaxPosition(), 5100);

    // abscoord_margins 1 follows the a-priori section instead.
    d.aprinfo = std::make_shared<VAprinfo>();
    d.aprinfo->absCoordBase = 200;
    d.aprinfo->absCoordEnd = 9000;
    d.description.abscoord_margins = 1;
    // The same 100 m are added around the section: 200 - 100 and 9000 + 100. The 9000 m between
    // them divide evenly, so there are 9 pages and no empty tenth.
    EXPECT_EQ(d.GetMinPosition(), 100);
    EXPECT_EQ(d.GetMaxPosition(), 9100);
    EXPECT_EQ(d.GetPageCount(), 9u);
    // So does a drawing without data sets.
    d.description.abscoord_margins = 0;
    d.data_sets.clear();
    EXPECT_EQ(d.GetMinPosition(), 100);
    EXPECT_EQ(d.GetMaxPosition(), 9100);
}

TEST(ParameterDrawing, LayoutPlacesHeaderAndFooterInsideTheMargins)
{
    VParameterDrawing d;
    // 254 dots per inch are 10 units per millimetre, so the margins below become 150, 100, 50 and
    // 125 units.
    d.SetResolution(254, 254);
    d.description.left_margin = 15;
    d.description.top_margin = 10;
    d.description.right_margin = 5;
    d.description.bottom_margin = 12.5;
    d.header_area = std::make_shared<VArea>();
    d.footer_area = std::make_shared<VArea>();
    auto area = std::make_shared<VArea>();
    d.sizers.push_back(std::make_shared<VAreaSizer>(area, 0, 0, 100, 50));
    d.SetSize(1000, 500);
    const auto box = [](const std::shared_ptr<VArea>& a) {
        return std::vector<double>{a->GetX(), a->GetY(), a->GetWidth(), a->GetHeight()};
    };
    // The header is as high as the top margin and the footer as high as the bottom one. Both are
    // 1000 - 150 - 50 = 800 wide, and the footer starts at 500 - 125 = 375.
    EXPECT_EQ(box(d.header_area), (std::vector<double>{150, 0, 800, 100}));
    EXPECT_EQ(box(d.footer_area), (std::vector<double>{150, 375, 800, 125}));
    // The sizer's numbers are percentages of the space between header and footer. That space is
    // 375 - 100 = 275 high, and half of it, 137.5, is cut to 137.
    EXPECT_EQ(box(area), (std::vector<double>{150, 100, 800, 137}));
}

TEST(ParameterDrawing, PdfDocumentPageByPage)
{
    VTempFolder folder;
    VParameterDrawing d;
    DrawingBuild(d);
    // A position that is no page start (those are 900, 1900, 2900 and so on), so a save that
    // forgot to put the origins back would be noticed below.
    d.SetPosition(2500);
    // Switched on beforehand to show that the save leaves this layer hidden whatever its state
    // was, while "Dynamic" comes back visible.
    d.GetLayer(L"PageNumbers")->SetVisible(true);
    const std::string pdf = folder.File("документ.pdf");
    d.SaveDocument(pdf, 2);

    std::string info;
    ASSERT_EQ(RunCommand("pdfinfo '" + pdf + "'", &info), 0) << info;
    // The line breaks in the pattern tie the match to the whole line, so 50 pages would not pass
    // for 5.
    EXPECT_TRUE(std::regex_search(info, std::regex("\nPages: +5\n"))) << info;
    const std::string text = DrawingPdfText(pdf);
    for (int page = 1; page <= 5; ++page)
        EXPECT_NE(text.find("Л: " + std::to_string(page)), std::string::npos) << page << text;
    EXPECT_EQ(text.find(ToUtf8(DRAWING_DYNAMIC_MARK)), std::string::npos) << "Dynamic is hidden";

    EXPECT_EQ(d.GetPosition(), 2500) << "the origins are put back";
    EXPECT_TRUE(d.GetLayer(L"Dynamic")->IsVisible());
    EXPECT_FALSE(d.GetLayer(L"PageNumbers")->IsVisible());

    // The current page alone, also without "Dynamic".
    const std::string page = folder.File("page.pdf");
    d.Save(page, 2);
    EXPECT_EQ(DrawingPdfText(page).find(ToUtf8(DRAWING_DYNAMIC_MARK)), std::string::npos);
    EXPECT_TRUE(d.GetLayer(L"Dynamic")->IsVisible());
    // Other types write nothing.
    d.SaveDocument(folder.File("nothing.png"), 3);
    EXPECT_FALSE(std::filesystem::exists(folder.File("nothing.png")));
}

TEST(ParameterDrawing, SvgDocumentAsWideAsTheDocument)
{
    VTempFolder folder;
    VParameterDrawing d;
    DrawingBuild(d);
    d.SetPosition(1200);
    const std::string svg = folder.File("document.svg");
    d.SaveDocument(svg, 1);

    // xmllint prints nothing with --noout and answers 0 for well-formed XML.
    EXPECT_EQ(RunCommand("xmllint --noout '" + svg + "'"), 0);
    const std::string text = DrawingFileText(svg);
    // 1000 units per 1000 m, 4200 m of document.
    EXPECT_NE(text.find("width=\"4200pt\""), std::string::npos) << text.substr(0, 300);
    EXPECT_EQ(text.find("Указатель"), std::string::npos);
    // The document was written 4200 wide, so both the drawing's own size and the areas inside it
    // have to return to the width of one page.
    EXPECT_EQ(d.GetWidth(), 1000);
    EXPECT_EQ(d.sizers[0]->GetArea()->GetWidth(), 1000) << "laid out again";
    EXPECT_EQ(d.GetPosition(), 1200);
    EXPECT_TRUE(d.GetLayer(L"Dynamic")->IsVisible());
}

TEST(ParameterDrawing, DrawingsThatCannotBePaged)
{
    VTempFolder folder;
    VParameterDrawing empty; // no axes
    empty.description.name = L"Без осей";
    // Both layers are present so that the error met below is the one about paging and not the one
    // about a missing layer. The data set likewise gives the drawing a span, leaving the missing
    // axes as the sole obstacle.
    empty.AddLayer(L"Dynamic");
    empty.AddLayer(L"PageNumbers");
    empty.data_sets.push_back(DrawingDataSet(1000, 5000));
    EXPECT_EQ(empty.GetPageLength(), 0);
    EXPECT_EQ(empty.GetPageCount(), 0u);
    EXPECT_EQ(empty.SetPage(2), 0);
    EXPECT_EQ(empty.GetPosition(), 0);

    VParameterDrawing flat; // a first area of width 0
    DrawingBuild(flat);
    flat.description.name = L"Плоский";
    // The area object is kept and just its sizer is exchanged, so the axes built on that area see
    // the zero width once Layout has run.
    flat.sizers[0] = std::make_shared<VAreaSizer>(flat.sizers[0]->GetArea(), 0, 0, 0, 100);
    flat.Layout(0, 0);
    flat.SetPosition(1500);
    EXPECT_EQ(flat.GetPageCount(), 0u);
    EXPECT_EQ(flat.SetPage(3), 0);
    EXPECT_EQ(flat.GetPosition(), 1500) << "SetPage moves nothing";

    // Both document types, SVG (1) and PDF (2), must refuse both drawings with an error that names
    // the drawing, leave no file behind and keep "Dynamic" visible.
    for (VParameterDrawing* d : {&empty, &flat})
        for (int type : {1, 2})
        {
            const std::string file = folder.File("doc" + std::to_string(type));
            try
            {
                d->SaveDocument(file, type);
                ADD_FAILURE() << "no error, type " << type;
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_NE(std::string(e.what()).find(ToUtf8(d->GetName())), std::string::npos)
                    << e.what();
            }
            EXPECT_FALSE(std::filesystem::exists(file)) << type;
            EXPECT_TRUE(d->GetLayer(L"Dynamic")->IsVisible());
        }
    EXPECT_EQ(flat.GetPosition(), 1500);
}

TEST(ParameterDrawing, MissingLayersWriteNothing)
{
    VTempFolder folder;
    VParameterDrawing noNumbers;
    // The two flags choose the layers to create: first "Dynamic", then "PageNumbers".
    DrawingBuild(noNumbers, true, false);
    VParameterDrawing noDynamic;
    DrawingBuild(noDynamic, false, true);
    struct LayerCase
    {
        VParameterDrawing* drawing;
        int type;
        bool document;
    };
    // The PDF document needs both layers. The SVG document and the save of a single page are tried
    // without "Dynamic", which has to be hidden for them as well.
    for (const LayerCase& c : {LayerCase{&noNumbers, 2, true}, LayerCase{&noDynamic, 2, true},
                               LayerCase{&noDynamic, 1, true}, LayerCase{&noDynamic, 3, false}})
    {
        const std::string file = folder.File("out");
        try
        {
            if (c.document)
                c.drawing->SaveDocument(file, c.type);
            else
                c.drawing->Save(file, c.type);
            ADD_FAILURE() << "no error";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find("Слой не найден"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(file)) << c.type;
    }
    // No position was ever set here, so 0 shows that the failed save did not leave the axes at the
    // start of some page.
    EXPECT_EQ(noNumbers.GetPosition(), 0);
    EXPECT_TRUE(noNumbers.GetLayer(L"Dynamic")->IsVisible());
}

TEST(ParameterDrawing, ItemsFollowTheActiveAxes)
{
    VParameterDrawing d;
    DrawingBuild(d);
    // Each of the added axes gets an area of its own, because the active state is set on the area.
    auto second = std::make_shared<VAxes>(std::make_shared<VArea>(), d.GetDevice());
    auto third = std::make_shared<VAxes>(std::make_shared<VArea>(), d.GetDevice());
    d.axes.push_back(second);
    d.axes.push_back(third);
    const auto own = std::make_shared<VDrawingTestItem>();
    const auto first1 = std::make_shared<VDrawingTestItem>();
    const auto second1 = std::make_shared<VDrawingTestItem>();
    const auto second2 = std::make_shared<VDrawingTestItem>();
    d.GetItems().push_back(own);
    d.axes_items[d.axes[0]] = {first1};
    d.axes_items[second] = {second1, second2};
    // Reads the list through GetItemCount and GetItem, the way a caller sees it. It is a lambda
    // because the list has to be read afresh after each UpdateItems.
    const auto items = [&] {
        std::vector<std::shared_ptr<VDrawingItem>> list;
        for (size_t i = 0; i < d.GetItemCount(); ++i)
            list.push_back(d.GetItem(i));
        return list;
    };

    // With no active axes the drawing offers its own items alone.
    d.UpdateItems();
    EXPECT_EQ(items(), (std::vector<std::shared_ptr<VDrawingItem>>{own}));
    second->GetArea()->Set(true);
    third->GetArea()->Set(true); // active, but without items
    d.UpdateItems();
    EXPECT_EQ(items(), (std::vector<std::shared_ptr<VDrawingItem>>{own, second1, second2}));
    // The list is rebuilt, not extended: the items of the second axes disappear when their area is
    // switched off, and the drawing's own item still comes first and once.
    d.axes[0]->GetArea()->Set(true);
    second->GetArea()->Set(false);
    d.UpdateItems();
    EXPECT_EQ(items(), (std::vector<std::shared_ptr<VDrawingItem>>{own, first1}));
}
