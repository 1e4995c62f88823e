// Graph descriptions: defaults, the reading rules on small fixtures, the
// value forms, writing (checked with xmllint and a second XML reader) and
// the hostile or broken inputs.
#include "grlib/graph_description.h"
#include "grlib/tests/support.h"

#include "baselib/text.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::wstring DescriptionFixture(const char* name)
{
    return Utf8ToWide(std::string(TEST_DATA_DIR) + "/" + name);
}

void DescriptionWriteText(const std::string& path, const std::string& text)
{
    // Binary mode keeps the bytes as given. The stream closes on return, so the text is on disk
    // before a reader opens the path.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string DescriptionReadText(const std::string& path)
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A record that differs from the defaults everywhere it can.
VGraphDescription DescriptionSample()
{
    VGraphDescription d;
    // The name holds every kind of character that a double-quoted attribute must escape, beside
    // Cyrillic letters that must survive UTF-8.
    d.SetName(L"Ширина <&> \"кавычки\"");
    d.SetGroup(L"Геометрия");
    d.SetFilter(L"aux");
    d.SetScaleX(L"250");
    d.left_margin = 15;
    d.top_margin = 12.5;
    d.right_margin = -1;
    // Neither 0.1 nor the graph's 0.2 has an exact binary form, so they come back equal only if
    // the writer keeps enough digits.
    d.bottom_margin = 0.1;
    d.aprinfo_source = 2;
    d.abscoord_margins = 1;
    d.actual_date = 0;
    VAreaDescription area;
    area.SetName(L"Уровень");
    area.rel_size = 40;
    area.rel_pos = -3;
    area.show_frame = false;
    area.show_name = true;
    area.axes.name = L"оси";
    area.axes.show_x_lines = false;
    area.axes.show_y_scale = true;
    area.axes.scale_method = L"Масштаб";
    area.axes.relative = true;
    VStaticGraphDescription graph;
    graph.name = L"Левый";
    graph.SetColor(L"0xff0000ff;0x00ff00ff");
    graph.width = 0.2;
    graph.type = L"BAR";
    // Clip masks are written as a bool, and 15 is a mask that survives this. With 13 here the
    // record would come back with 12 and the comparison after reading would fail.
    graph.clip = 15;
    graph.show_labels = true;
    graph.track_mouse = false;
    area.axes.graphs.push_back(graph);
    // A default graph after a filled one, like the default area after the filled area below, shows
    // whether values of one element leak into the next when read back.
    area.axes.graphs.push_back(VStaticGraphDescription());
    VToolDescription tool;
    tool.name = L"Метки";
    tool.width = 1.25;
    tool.clip = 15;
    area.axes.tools.push_back(tool);
    d.AddArea(area);
    d.AddArea(VAreaDescription());
    return d;
}
} // namespace

TEST(GraphDescription, DefaultsOfEveryRecord)
{
    const VGraphDescription d;
    EXPECT_TRUE(d.areas.empty());
    EXPECT_EQ(d.filter, L"main");
    EXPECT_EQ(d.left_margin, 15);
    EXPECT_EQ(d.top_margin, 10);
    EXPECT_EQ(d.scale_x, L"100");
    EXPECT_EQ(d.actual_date, 1);
    const VAreaDescription area;
    EXPECT_EQ(area.rel_size, 100);
    EXPECT_TRUE(area.show_frame);
    EXPECT_FALSE(area.show_name);
    EXPECT_TRUE(area.axes.show_locator);
    EXPECT_FALSE(area.axes.show_y_legend);
    EXPECT_EQ(area.axes.scale_method, L"Предельные значения");
    EXPECT_EQ(area.axes.avail_scale_y, L"0.1/100/0.1");
    const VToolDescription tool;
    EXPECT_EQ(tool.color, L"0x0000ffff");
    EXPECT_EQ(tool.data_type, L"OP_MARKS()");
    // 12 is also the mask that a clip written as "0" is read back to.
    EXPECT_EQ(tool.clip, 12);
}

TEST(GraphDescription, ReadsTheFormsOfTheFixture)
{
    VGraphDescription d;
    // The reader fills the record it is given and does not return a new one, so attributes absent
    // from the file keep the values already there.
    ReadGraphDescription(d, DescriptionFixture("description_forms.xml"));
    // Another root name; an attribute with a capital initial is ignored.
    EXPECT_EQ(d.name, L"Ширина и уровень");
    EXPECT_EQ(d.group, L"Геометрия");
    EXPECT_EQ(d.filter, L"aux");
    // Margins are decimal numbers, as the writer writes them.
    EXPECT_EQ(d.left_margin, 20);
    EXPECT_EQ(d.top_margin, 12.5);
    EXPECT_EQ(d.right_margin, -1);
    EXPECT_EQ(d.bottom_margin, 5);
    EXPECT_EQ(d.aprinfo_source, -2);
    EXPECT_EQ(d.scale_x, L"500");
    EXPECT_EQ(d.abscoord_margins, 1);
    EXPECT_EQ(d.actual_date, 0);

    // The areas are indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(d.areas.size(), 2u) << "\"AREA\" in capitals is an area";
    const VAreaDescription& area = d.areas[0];
    EXPECT_EQ(area.name, L"Ширина");
    EXPECT_EQ(area.rel_size, 70);
    EXPECT_EQ(area.rel_pos, 1);
    EXPECT_TRUE(area.show_frame) << "001";
    EXPECT_FALSE(area.show_name) << "-0";
    // The second axes replaces the first with its graphs and tools.
    const VAxesDescription& axes = area.axes;
    EXPECT_EQ(axes.name, L"second");
    EXPECT_TRUE(axes.show_x_lines);
    EXPECT_FALSE(axes.show_locator);
    EXPECT_TRUE(axes.relative);
    ASSERT_EQ(axes.graphs.size(), 3u);
    ASSERT_EQ(axes.tools.size(), 1u);

    // A bare static_graph has every default.
    EXPECT_EQ(axes.graphs[0], VStaticGraphDescription());
    const VStaticGraphDescription& bare = axes.graphs[0];
    EXPECT_EQ(bare.type, L"LINE");
    EXPECT_EQ(bare.data_type, L"PARAMETER(WIDTH)");
    EXPECT_EQ(bare.legend, L"$n [$f] $c");
    EXPECT_EQ(bare.width, 0.2);
    EXPECT_EQ(bare.clip, 12);
    EXPECT_FALSE(bare.show_labels);
    EXPECT_TRUE(bare.show_legend);
    EXPECT_TRUE(bare.track_mouse);
    EXPECT_EQ(bare.colors,
              (VColourList{0x3333ffff, 0x008000ff, 0x993366ff, 0xffcc33ff, 0x999900ff, 0x3399ccff,
                           0xff00ffff, 0x339933ff, 0x33ffffff, 0x000000ff}));
    // Parentheses make ten copies of one colour. Braces with the same two values would make a list
    // of the two colours 10 and 0xff0000ff; the braces further down hold a list of one.
    EXPECT_EQ(bare.fill_colors, VColourList(10, 0xff0000ff));

    const VStaticGraphDescription& red = axes.graphs[1];
    EXPECT_EQ(red.clip, 15);
    EXPECT_EQ(red.color, L"0xff0000ff;0x00ff00ff");
    EXPECT_EQ(red.colors, (VColourList{0xff0000ff, 0x00ff00ff}));
    EXPECT_EQ(red.width, 0.5);
    EXPECT_TRUE(red.show_labels);
    EXPECT_EQ(red.type, L"LINE") << "\"Type\" is not \"type\"";
    EXPECT_EQ(axes.graphs[2].clip, 12);
    EXPECT_EQ(axes.graphs[2].fill_colors, VColourList{0x0000ffff});
    EXPECT_EQ(axes.tools[0].name, L"marks");
    EXPECT_EQ(axes.tools[0].clip, 15);
    EXPECT_EQ(axes.tools[0].width, 1.5);

    EXPECT_EQ(d.areas[1].name, L"") << "\"Name\" is not \"name\"";

    // Reading again appends the areas once more.
    ReadGraphDescription(d, DescriptionFixture("description_forms.xml"));
    // Two areas from the first reading and two from the second make four. Plain attributes are
    // overwritten, but the list is not cleared, so a caller who wants only the new areas must pass
    // a fresh record.
    ASSERT_EQ(d.areas.size(), 4u);
    EXPECT_EQ(d.areas[2], d.areas[0]);
}

TEST(GraphDescription, NoAreaElementGivesNoAreas)
{
    VGraphDescription d;
    ReadGraphDescription(d, DescriptionFixture("description_no_areas.xml"));
    // The name proves that the file was found and parsed, so the empty list below is not just the
    // result of a reading that failed.
    EXPECT_EQ(d.name, L"Пусто");
    EXPECT_TRUE(d.areas.empty());
}

TEST(GraphDescription, BadValuesRaiseAndKeepWhatWasRead)
{
    VGraphDescription d;
    try
    {
        ReadGraphDescription(d, DescriptionFixture("description_bad_value.xml"));
        // FAIL returns from the test, so the checks after the catch run only when the exception
        // was raised.
        FAIL() << "no error for show_frame=\"yes\"";
    }
    catch (const VGraphDescriptionValueError& e)
    {
        // The message has to carry both the attribute name and the refused value in quotes, so
        // that a user can find the spot in the file.
        const std::string text = e.what();
        EXPECT_NE(text.find("show_frame"), std::string::npos) << text;
        EXPECT_NE(text.find("\"yes\""), std::string::npos) << text;
    }
    // Values are stored as they are met and are not rolled back when a later one is refused: the
    // name and the margin come from the root element, ahead of the bad area.
    EXPECT_EQ(d.name, L"Ошибка");
    EXPECT_EQ(d.left_margin, 7);
    ASSERT_EQ(d.areas.size(), 2u) << "the areas before the bad one stay, the bad one is lost";
    EXPECT_EQ(d.areas[1].name, L"two");

    // The value forms of each kind: accepted or refused.
    struct FormCase
    {
        const char* attribute;
        const char* value;
        bool accepted;
    };
    // A bool takes an optional sign and digits, and the number must be 0 or 1: "-0" passes, "-1"
    // and "2" do not. A whole number takes a sign too but no fraction, and 9999999999 is refused
    // because it exceeds 2147483647. Empty text and a leading space are errors, not zeros.
    const FormCase cases[] = {
        {"show_frame", "+1", true},   {"show_frame", "001", true},  {"show_frame", "-0", true},
        {"show_frame", "+0", true},   {"show_frame", "-1", false},  {"show_frame", "yes", false},
        {"show_frame", "2", false},   {"show_frame", "", false},    {"show_frame", " 1", false},
        {"rel_size", "-15", true},    {"rel_size", "+7", true},     {"rel_size", "1.5", false},
        {"rel_size", "9999999999", false}, {"rel_size", "x", false},
    };
    VTempFolder folder;
    for (const FormCase& c : cases)
    {
        // Each case overwrites the same file, and the record is new each time, so no case sees the
        // areas of another.
        const std::string path = folder.File("form.xml");
        DescriptionWriteText(path, std::string("<graphics><area ") + c.attribute + "=\"" + c.value +
                                       "\"/></graphics>");
        VGraphDescription form;
        // Both outcomes are legal in this loop, so the throw is noted in a flag and compared with
        // the table.
        bool raised = false;
        try
        {
            ReadGraphDescription(form, Utf8ToWide(path));
        }
        catch (const VGraphDescriptionValueError&)
        {
            raised = true;
        }
        EXPECT_EQ(raised, !c.accepted) << c.attribute << "=\"" << c.value << "\"";
        // An accepted value gives exactly one area. A refused one gives none, as the area is added
        // only once its attributes have been read.
        EXPECT_EQ(form.areas.size(), c.accepted ? 1u : 0u) << c.value;
    }
    // The whole text must be a number: "12.5x" is not cut to 12.5, and "1,5" is neither 1 nor 1.5.
    for (const char* margin : {"12.5x", "", "1,5"})
    {
        const std::string path = folder.File("margin.xml");
        DescriptionWriteText(path, std::string("<graphics top_margin=\"") + margin + "\"/>");
        VGraphDescription form;
        EXPECT_THROW(ReadGraphDescription(form, Utf8ToWide(path)), VGraphDescriptionValueError)
            << margin;
        // The margin still has its default of 10, so the field is assigned only after the text has
        // been accepted.
        EXPECT_EQ(form.top_margin, 10);
    }
}

TEST(GraphDescription, MissingEmptyOrMalformedFilesLeaveTheRecord)
{
    VTempFolder folder;
    DescriptionWriteText(folder.File("empty.xml"), "");
    // The area is never closed. The name "x" stands before that point, yet it must not reach the
    // record either, so nothing may be stored until the whole document has parsed.
    DescriptionWriteText(folder.File("broken.xml"), "<graphics name=\"x\"><area></graphics>");
    // The record starts out filled, so a reader that clears it before opening the file would be
    // noticed.
    VGraphDescription d = DescriptionSample();
    const VGraphDescription before = d;
    for (const char* name : {"missing.xml", "empty.xml", "broken.xml"})
    {
        // Unlike a bad value, an unreadable file raises nothing; an exception here would fail the
        // test.
        ReadGraphDescription(d, Utf8ToWide(folder.File(name)));
        EXPECT_EQ(d, before) << name;
    }
    ReadGraphDescription(d, Utf8ToWide(folder.Path())); // a folder
    EXPECT_EQ(d, before);
}

TEST(GraphDescription, WritesEveryAttributeInOrderAndReadsBackEqual)
{
    VTempFolder folder;
    // The Cyrillic file name checks that the wide path is turned into the same UTF-8 bytes that
    // the commands and the reading helper use.
    const std::string path = folder.File("описание.xml");
    const VGraphDescription d = DescriptionSample();
    WriteGraphDescription(d, Utf8ToWide(path));

    // The quotes keep the shell from splitting the path. An exit status of 0 means that xmllint
    // found the document well formed.
    EXPECT_EQ(RunCommand("xmllint --noout '" + path + "'"), 0);
    const std::string text = DescriptionReadText(path);
    EXPECT_NE(text.find("encoding=\"utf-8\""), std::string::npos) << text;
    // Seventeen significant digits are enough for any double to be read back exactly. Values with
    // a short exact form stay short: 12.5 and 15.
    EXPECT_NE(text.find("width=\"0.20000000000000001\""), std::string::npos);
    EXPECT_NE(text.find("top_margin=\"12.5\""), std::string::npos);
    EXPECT_NE(text.find("left_margin=\"15\""), std::string::npos);
    EXPECT_NE(text.find("\n  <area"), std::string::npos) << "indented by level";

    // A second reader sees every attribute of every element in this order.
    std::string listing;
    // The script prints one line for each element, the tag followed by its attribute names.
    // ElementTree walks parents before children and keeps attributes in file order, so the listing
    // shows the order of writing.
    ASSERT_EQ(RunCommand("python3 -c 'import sys, xml.etree.ElementTree as E\n"
                         "for e in E.parse(sys.argv[1]).iter(): print(e.tag, *e.attrib)' '" +
                             path + "'",
                         &listing),
              0);
    // The expected lines are fixed text, so an attribute that is added, dropped or moved in the
    // writer needs the same change here.
    const std::string root =
        "graphics name group filter left_margin top_margin right_margin bottom_margin "
        "aprinfo_source scale_x abscoord_margins actual_date\n";
    const std::string area = "area name rel_size rel_pos show_frame show_name\n";
    const std::string axes =
        "axes name show_x_lines show_x_coord show_y_lines show_y_coord show_x_scale show_y_scale "
        "show_y_legend show_locator legend_y scale_method max_y min_y scale_y avail_scale_y "
        "relative\n";
    const std::string graph = "static_graph name legend color fill_color width type data_type "
                              "clip show_labels show_legend track_mouse\n";
    const std::string tool = "tool name color fill_color width data_type clip\n";
    // The first area of the sample has two graphs and one tool. The second is all defaults, yet
    // its axes element is still written, with every attribute and no children.
    EXPECT_EQ(listing, root + area + axes + graph + graph + tool + area + axes);

    // Reading appends areas, so the comparison needs a record that starts empty.
    VGraphDescription back;
    ReadGraphDescription(back, Utf8ToWide(path));
    EXPECT_EQ(back, d);
}

TEST(GraphDescription, ClipIsWrittenAsABool)
{
    VTempFolder folder;
    const std::string path = folder.File("clip.xml");
    VGraphDescription d;
    VAreaDescription area;
    // The masks are written as "1", "0" and "0". Reading turns "1" into 15 and "0" into 12, so 15
    // and 12 survive and 13 comes back as 12.
    for (int32_t clip : {15, 12, 13})
    {
        VStaticGraphDescription graph;
        graph.clip = clip;
        area.axes.graphs.push_back(graph);
    }
    d.AddArea(area);
    WriteGraphDescription(d, Utf8ToWide(path));
    VGraphDescription back;
    ReadGraphDescription(back, Utf8ToWide(path));
    ASSERT_EQ(back.areas.size(), 1u);
    std::vector<int32_t> clips;
    for (const auto& graph : back.areas[0].axes.graphs)
        clips.push_back(graph.clip);
    EXPECT_EQ(clips, (std::vector<int32_t>{15, 12, 12})) << "mask 13 is written \"0\"";
}

TEST(GraphDescription, FailedWritesNameThePathAndKeepTheOldFile)
{
    VTempFolder folder;
    const VGraphDescription d = DescriptionSample();
    // The parent folder does not exist, and the writer must report this and not create it.
    const std::string missing = folder.File("no such folder/description.xml");
    try
    {
        WriteGraphDescription(d, Utf8ToWide(missing));
        FAIL() << "no error for a missing folder";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }

    const std::string locked = folder.File("locked.xml");
    DescriptionWriteText(locked, "old contents");
    // Only the file is made read-only. Its folder stays writable, so replacing the file by a
    // rename would be allowed by the system; the writer has to respect the mode of the file
    // itself.
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    try
    {
        WriteGraphDescription(d, Utf8ToWide(locked));
        FAIL() << "no error for a read-only file";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find(locked), std::string::npos) << e.what();
    }
    EXPECT_EQ(DescriptionReadText(locked), "old contents");
    // The folder should hold locked.xml and nothing else. Both failed writes come before the
    // count, so a leftover from either would raise it to two.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary file is left";
}

// External entities name a local file and a listening loopback socket:
// neither is read, the references stay unexpanded.
TEST(GraphDescription, ExternalEntitiesAreNotFetched)
{
    VTempFolder folder;
    const std::string secret = folder.File("secret.xml");
    // The text is a valid area element, so expanding the entity would add a second area, which the
    // count below would show.
    DescriptionWriteText(secret, "<area name=\"leaked\"/>");

    // With SOCK_NONBLOCK the accept at the end returns at once when nobody has connected; a
    // blocking socket would hang the test when the reader behaves as expected.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The system completes connections to a listening socket before accept is called, so an
    // attempt made during the reading is still waiting in the queue afterwards.
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    // The port was left at 0, so bind picked a free one. It must be read back here before the
    // address can be written into the document.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/d";

    const std::string path = folder.File("hostile.xml");
    // Four references lead outside the document: the external DTD, a general entity for the file,
    // another for the socket, and a parameter entity that is used inside the DTD itself.
    DescriptionWriteText(path, "<?xml version=\"1.0\"?>\n"
                               "<!DOCTYPE graphics SYSTEM \"" + url + "/dtd\" [\n"
                               "  <!ENTITY local SYSTEM \"file://" + secret + "\">\n"
                               "  <!ENTITY remote SYSTEM \"" + url + "/entity\">\n"
                               "  <!ENTITY % remoteSet SYSTEM \"" + url + "/set\">\n"
                               "  %remoteSet;\n"
                               "]>\n"
                               "<graphics name=\"kept\">&local;&remote;<area name=\"own\"/></graphics>\n");
    VGraphDescription d;
    ReadGraphDescription(d, Utf8ToWide(path));
    // The document is still read: the root's name and its own area arrive although the references
    // are left alone.
    EXPECT_EQ(d.name, L"kept");
    ASSERT_EQ(d.areas.size(), 1u) << "the local file was expanded into the document";
    EXPECT_EQ(d.areas[0].name, L"own");
    // A negative result means that no connection is waiting. This check has to come after the
    // reading.
    EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "a network address was fetched";
    close(listener);
}
