// The vocabulary of graph editing: the element kinds, the default graph line
// through the description writer and reader, and the catalogue of sources.
#include "uilib/graphs/graph_element_kinds.h"
#include "uilib/graphs/graph_sources.h"

#include "baselib/tests/temp_folder.h"
#include "grlib/graph_description.h"

#include <gtest/gtest.h>
#include <wx/string.h>

#include <cstdlib>
#include <set>

// The tests pin the contents of two shared tables, the element kinds and the graph sources, and
// the lookups that run over them in both directions. Each getter must hand out the same object on
// a repeated call, and a lookup answers an exact match or else an empty string. Between the table
// tests a default graph line is nested in a description, written to a temporary file and read
// back, so a default that the writer or reader drops shows up as a difference.
TEST(GraphElementKinds, TableOrderAndLookupsBothWays)
{
    const VGraphElementKinds& kinds = GetGraphElementKinds();
    // Both sizes are asserted, not just expected, because the loop below uses one index for both
    // vectors and would run past the end of a shorter one.
    ASSERT_EQ(kinds.keys.size(), 23u);
    ASSERT_EQ(kinds.names.size(), 23u);
    EXPECT_EQ(kinds.keys.front(), L"CONSTANT");
    EXPECT_EQ(kinds.keys.back(), L"LONG_RAILS");
    EXPECT_EQ(kinds.names[2], L"Линия");
    // A set drops duplicates, so 23 elements mean that the keys are all different. With the loop
    // below this also proves the names different: a name used twice could not lead back to two
    // distinct keys.
    EXPECT_EQ(std::set<std::wstring>(kinds.keys.begin(), kinds.keys.end()).size(), 23u);
    for (size_t i = 0; i < kinds.keys.size(); ++i)
    {
        EXPECT_EQ(kinds.NameOfKey(kinds.keys[i]), kinds.names[i]);
        EXPECT_EQ(kinds.KeyOfName(kinds.names[i]), kinds.keys[i]);
    }
    EXPECT_EQ(kinds.NameOfKey(L"POINT_STICK"), L"Вертикальные линии с точками");
    EXPECT_EQ(kinds.KeyOfName(L"Плети бесстыкового пути"), L"LONG_RAILS");
    // Near misses: other case, a plural form, the empty string and a trailing blank. Each goes
    // through both lookups, so neither may trim, fold case or match a prefix.
    for (const wchar_t* missing : {L"line", L"Линии", L"", L"LINE "})
    {
        EXPECT_TRUE(kinds.NameOfKey(missing).empty()) << wxString(missing);
        EXPECT_TRUE(kinds.KeyOfName(missing).empty()) << wxString(missing);
    }
    // A second call must return the same object, so references taken from the getter at different
    // times refer to one table.
    EXPECT_EQ(&GetGraphElementKinds(), &kinds);
}

TEST(GraphElementKinds, DefaultLineSurvivesTheDescriptionFile)
{
    const VStaticGraphDescription line(L"График");
    EXPECT_EQ(line.name, L"График");
    EXPECT_EQ(line.legend, L"$n [$f] $c");
    EXPECT_EQ(line.type, L"LINE");
    EXPECT_EQ(line.data_type, L"PARAMETER(WIDTH)");
    EXPECT_EQ(line.clip, 12);
    EXPECT_DOUBLE_EQ(line.width, 0.2);
    EXPECT_FALSE(line.show_labels);
    EXPECT_TRUE(line.show_legend);
    EXPECT_TRUE(line.track_mouse);
    ASSERT_EQ(line.colors.size(), 10u);
    EXPECT_EQ(line.colors.front(), 0x3333ffffu);
    EXPECT_EQ(line.colors.back(), 0x000000ffu);
    ASSERT_EQ(line.fill_colors.size(), 10u);
    for (const auto colour : line.fill_colors)
        EXPECT_EQ(colour, 0xff0000ffu);

    // The line has to sit inside an area's axes, since the writer and reader handle whole
    // descriptions and not single graphs.
    VGraphDescription description;
    description.name = L"Проверка";
    description.areas.emplace_back();
    description.areas[0].axes.graphs.push_back(line);
    TempFolder folder;
    const std::wstring path = folder.WFile("graph.xml");
    WriteGraphDescription(description, path);
    // The file must be well-formed XML by the judgement of an outside parser, not only readable by
    // the project's own reader. The command needs xmllint on the path, as the shell's failure to
    // find it is also a non-zero result. The single quotes keep a folder name with blanks in one
    // argument.
    EXPECT_EQ(std::system(("xmllint --noout '" + folder.File("graph.xml") + "'").c_str()), 0);
    VGraphDescription read;
    ReadGraphDescription(read, path);
    // The sizes are asserted level by level because the comparisons below index into both vectors.
    ASSERT_EQ(read.areas.size(), 1u);
    ASSERT_EQ(read.areas[0].axes.graphs.size(), 1u);
    EXPECT_EQ(read.areas[0].axes.graphs[0], line);
    // Checked apart from the equality above, so a lost clip is reported by its own value.
    EXPECT_EQ(read.areas[0].axes.graphs[0].clip, 12);
}

TEST(GraphSources, CatalogueRowsInOrder)
{
    const VGraphSourceList& list = GetGraphSourceList();
    // Guards the fixed indexes below, which reach up to rows[151].
    ASSERT_EQ(list.size(), 152u);
    const auto& rows = list.Rows();
    EXPECT_EQ(rows[0].expression, L"PARAMETER(WIDTH)");
    EXPECT_EQ(rows[0].title, L"ШК (стандарт) [мм]");
    // Spot rows of each form, by their number in the catalogue (1-based).
    const struct
    {
        size_t row;
        const wchar_t* expression;
        const wchar_t* title;
    } spots[] = {
        {18, L"PARAMETER(TEMP_LEFT)", L"Темпеpатуpа левого pельса [°C]"},
        {47, L"PARAMETER(USK_VERT)", L"Вертикальное ускорение [м/c2]"},
        {52, L"ANP_REAL(0)", L"Анп Пасс."},
        {65, L"PSI_REAL(9)", L"Пси Невский экспресс"},
        {83, L"SPALA_MARKER", L"RFID метки"},
        {88, L"MARK(0x0F03)", L"Отметки стрелок"},
        {101, L"TRAIL_QUERY(Co_KM)", L"Co по километрам"},
        {107, L"APRINFO_LEVEL", L"Паспортные линии (уровень)"},
        {128, L"QUERY(LONG_RAILS_RIGHT)", L"Плети бесстыкового пути (правые) из БД"},
        {144, L"PARAMETER(STEP_HORIZONTAL_RIGHT)", L"Ступеньки горизонтальные правые [мм]"},
        {145, L"PARAMETER(USK_BUKS_X_LEFT)", L"Ускорения на буксе по оси X (левая нить) [м/c2]"},
        {150, L"PARAMETER(USK_BUKS_Z_RIGHT)", L"Ускорения на буксе по оси Z (правая нить) [м/c2]"},
        {151, L"CAMERA_UNDERCARRIAGE_LEFT", L"Подвагонная камера (левая)"},
        {152, L"CAMERA_UNDERCARRIAGE_RIGHT", L"Подвагонная камера (правая)"},
    };
    for (const auto& spot : spots)
    {
        // Adds the catalogue number to a failure message, since the two expectations look the same
        // for each spot.
        SCOPED_TRACE(spot.row);
        // The spot numbers start at 1 and the vector at 0: spot 18 is read from rows[17], spot 152
        // from rows[151].
        EXPECT_EQ(rows[spot.row - 1].expression, spot.expression);
        EXPECT_EQ(rows[spot.row - 1].title, spot.title);
    }
    // The Latin letters the stored titles carry.
    EXPECT_EQ(rows[17].title[5], L'p');
    EXPECT_EQ(rows[100].title.substr(0, 2), L"Co");
    // Enumeration and copy give the same rows.
    size_t n = 0;
    // The counter moves on after its row is read, so the range loop and the indexed access stay in
    // step.
    for (const VGraphSourceRow& row : list)
        EXPECT_EQ(row.title, rows[n++].title);
    const VGraphSourceList copy = list;
    ASSERT_EQ(copy.size(), 152u);
    EXPECT_EQ(copy.Rows().back().expression, L"CAMERA_UNDERCARRIAGE_RIGHT");
    EXPECT_EQ(&GetGraphSourceList(), &list);
}

TEST(GraphSources, LookupsTakeTheFirstExactMatch)
{
    const VGraphSourceList& list = GetGraphSourceList();
    // Rows 28 and 80 share the expression: the first row's title answers.
    EXPECT_EQ(list.FindName(L"PARAMETER(PPR_ZAZOR_LEFT)"), L"Зазоp левого рельса (ППР) [мм]");
    EXPECT_EQ(list.FindName(L"PARAMETER(PPR_ZAZOR_RIGHT)"), L"Зазоp правого рельса (ППР) [мм]");
    // The other title of that shared expression still leads to it. Going from title to expression
    // and back can therefore end at a different title.
    EXPECT_EQ(list.FindExpression(L"ППР: Зазор левый [мм]"), L"PARAMETER(PPR_ZAZOR_LEFT)");
    EXPECT_EQ(list.FindName(L"APRINFO_LEVEL"), L"Паспортные линии (уровень)");
    EXPECT_EQ(list.FindExpression(L"Темпеpатуpа левого pельса [°C]"), L"PARAMETER(TEMP_LEFT)");
    // Other case, a trailing blank, added parentheses, an unknown parameter and the empty string
    // must all miss, so an expression is compared as a whole and as it stands.
    for (const wchar_t* missing : {L"PARAMETER(width)", L"PARAMETER(WIDTH) ", L"APRINFO_LEVEL()",
                                   L"PARAMETER(NOT_THERE)", L""})
        EXPECT_TRUE(list.FindName(missing).empty()) << wxString(missing);
    // The same title typed with Cyrillic "р" throughout, with a trailing
    // blank, in other case.
    for (const wchar_t* missing : {L"Температура левого рельса [°C]", L"ШК (стандарт) [мм] ",
                                   L"шк (стандарт) [мм]", L"co по километрам"})
        EXPECT_TRUE(list.FindExpression(missing).empty()) << wxString(missing);
}
