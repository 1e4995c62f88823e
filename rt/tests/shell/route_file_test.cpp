// Route files over a way list built in code: the bytes written against
// fixtures made by the iconv program, and loading back real files.
#include "rt/shell/route_file.h"

#include "baselib/text.h"
#include "rt/tests/shell/route_ways.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace
{

// The UTF-8 text in code page 1251, converted by the iconv program.
std::string IconvCp1251(const std::string& utf8)
{
    // mkstemp writes the unique name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char name[] = "/tmp/route_fileXXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, utf8.data(), utf8.size()), static_cast<ssize_t>(utf8.size()));
    close(fd);
    std::string out;
    FILE* pipe = popen((std::string("iconv -f UTF-8 -t CP1251 ") + name).c_str(), "r");
    // EXPECT does not stop a helper that returns a value, so a failed step is recorded here and
    // the code goes on.
    EXPECT_NE(pipe, nullptr);
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // The status is that of iconv, which ends with an error on a character the code page lacks. A
    // wrong fixture text thus fails here and not as a puzzling byte difference.
    EXPECT_EQ(pclose(pipe), 0);
    unlink(name);
    return out;
}

std::string Crlf(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines)
        out += line + "\r\n";
    return out;
}

// Sections are compared by codes and point texts, not by pointers, since a loaded user point need
// not be the same object as the saved one.
std::vector<std::wstring> RouteTexts(const std::vector<VRtRouteSection>& route)
{
    std::vector<std::wstring> out;
    for (const auto& s : route)
        out.push_back(s.way->directionCode + L"-" + s.way->wayCode + L" " + s.start->GetText(false) +
                      L" / " + s.end->GetText(false));
    return out;
}

class RouteFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folders; TearDown removes the whole folder.
        dir = std::filesystem::temp_directory_path() /
              ("route_file_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::wstring PathOf(const std::string& name) const { return ToWide((dir / name).string()); }

    std::filesystem::path dir;
    // gtest makes a new fixture object for each test, so RouteWays runs anew for each and a test
    // may alter points of its list.
    VRtWayList ways = routetest::RouteWays();
};

TEST_F(RouteFileTest, SavedBytesMatchTheCodePageFixture)
{
    auto user = std::make_shared<VWayPoint>(*ways[0].userPoint);
    // The metres are cut off, not rounded: 345.8 is expected as 345 in the file.
    user->coord = VWayCoord(107, 345.8f);
    user->binding = 1;
    std::vector<VRtRouteSection> route;
    route.emplace_back(ways[0].way, ways[0].wayStart, ways[0].wayEnd);
    route.emplace_back(ways[1].way, ways[1].stations[0]->axis, user);

    const std::wstring path = PathOf("a.MCH");
    EXPECT_EQ(SaveRouteFile(path, route), L"");
    std::ifstream file(dir / "a.MCH", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The header and the number of sections come first, then one line of twelve fields per
    // section. The user point is the end of the second section, so its binding of 1 stands in the
    // eleventh field, just before its key.
    EXPECT_EQ(bytes, IconvCp1251(Crlf({"MARCHROUTE", "2", "12345;1;0;0;100;0;110;0;0;<Нач.напр.>;0;<Конец напр.>",
                                       "12345;2;0;0;104;500;107;345;0;<Южная/ось>;1;<Произвольная точка>"})));
}

TEST_F(RouteFileTest, SaveFailuresWriteNothing)
{
    std::vector<VRtRouteSection> route;
    route.emplace_back(ways[0].way, ways[0].wayStart, ways[0].wayEnd);
    // The folder is not created for the caller; a path into a missing one is an error.
    EXPECT_EQ(SaveRouteFile(PathOf("missing/a.MCH"), route), L"Не открыть для записи выбранный файл");

    // A key the code page cannot hold would not be found again.
    ways[0].wayStart->kind = POINT_STATION_START;
    ways[0].wayStart->name = L"站";
    // The operator sees the same message as for a path that cannot be opened, but here the path is
    // fine and no file may be left behind.
    EXPECT_EQ(SaveRouteFile(PathOf("b.MCH"), route), L"Не открыть для записи выбранный файл");
    EXPECT_FALSE(std::filesystem::exists(dir / "b.MCH"));
}

TEST_F(RouteFileTest, LoadingLinesTable)
{
    const std::string header = "MARCHROUTE\r\n";
    const std::wstring unknown = L"\n\nНеизвестные направление-путь.";
    const std::wstring outside = L"\n\nУчасток маршрута не укладывается в пределы участка пути.";
    struct Case
    {
        const char* name;
        std::string utf8;
        std::vector<std::wstring> route;
        std::vector<std::wstring> messages;
    };
    const std::wstring whole1 =
        L"12345-1 " + ways[0].wayStart->GetText(false) + L" / " + ways[0].wayEnd->GetText(false);
    // Two sorts of error are told apart. A line with an unknown way, a bad range, a missing key or
    // a bad number costs only its own section, and loading goes on. A wrong header, a field count
    // other than twelve or too few lines ends the loading with one message, yet sections read
    // before that stay in the route. The trailing semicolon in the third case counts as an empty
    // thirteenth field.
    const std::vector<Case> cases = {
        {"switch and station keys, LF only",
         "MARCHROUTE\n1\n12345;2;0;0;102;100;105;0;0;<Стрелка/3>;0;<Южная/конец>\n",
         {L"12345-2 " + ways[1].switches[0]->GetText(false) + L" / " +
          ways[1].stations[0]->end->GetText(false)},
         {}},
        {"eleven fields keep the sections before",
         header + "2\r\n12345;1;0;0;100;0;110;0;0;<Нач.напр.>;0;<Конец напр.>\r\n1;2;3;4;5;6;7;8;9;10;11\r\n",
         {whole1},
         {L"Выбранный файл не является файлом маршрута"}},
        {"thirteen fields",
         header + "1\r\n12345;1;0;0;100;0;110;0;0;<Нач.напр.>;0;<Конец напр.>;\r\n",
         {},
         {L"Выбранный файл не является файлом маршрута"}},
        {"unknown codes, then a section range leaving the way, then a missing key",
         header + "4\r\n9;1;0;0;100;0;110;0;0;<Нач.напр.>;0;<Конец напр.>\r\n"
                  "12345;1;0;0;99;999;110;0;0;<Нач.напр.>;0;<Конец напр.>\r\n"
                  "12345;1;0;0;100;0;110;0;0;<Стрелка/9>;0;<Конец напр.>\r\n"
                  "12345;1;0;0;100;0;110;0;0;<Нач.напр.>;0;<Конец напр.>\r\n",
         {whole1},
         {L"Участок #1 (9-1; 100.0 - 110.0) не добавлен в маршрут." + unknown,
          L"Участок #2 (12345-1; 99.999 - 110.0) не добавлен в маршрут." + outside,
          L"Участок #3 (12345-1; 100.0 - 110.0) не добавлен в маршрут." + outside}},
        {"a non-numeric user-point coordinate is reported and loading goes on",
         header + "2\r\n12345;1;0;0;100;0;abc;0;0;<Нач.напр.>;0;<Произвольная точка>\r\n"
                  "12345;1;0;0;100;0;110;0;0;<Нач.напр.>;0;<Конец напр.>\r\n",
         {whole1},
         {L"Участок #1 (12345-1; 100.0 - abc.0) не добавлен в маршрут.\n\ninvalid stoi argument"}},
        {"wrong header", "MARCHROUTE2\r\n0\r\n", {}, {L"Выбранный файл не является файлом маршрута"}},
        {"a count beyond the lines", header + "2\r\n12345;1;0;0;100;0;110;0;0;<Нач.напр.>;0;<Конец напр.>\r\n",
         {whole1},
         {L"Выбранный файл не является файлом маршрута"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<VRtRouteSection> route;
        std::vector<std::wstring> messages;
        // The table is written in UTF-8 for reading, while the parser expects the bytes of code
        // page 1251.
        ParseRouteFile(IconvCp1251(c.utf8), ways, route, messages);
        EXPECT_EQ(RouteTexts(route), c.route);
        EXPECT_EQ(messages, c.messages);
    }
}

TEST_F(RouteFileTest, UnreadableAndUtf8FilesGiveMessages)
{
    std::vector<VRtRouteSection> route;
    std::vector<std::wstring> messages;
    LoadRouteFile(PathOf("none.MCH"), ways, route, messages);
    EXPECT_EQ(messages, std::vector<std::wstring>{L"Не удалось прочитать выбранный файл"});

    // A file saved as UTF-8: its Cyrillic keys are not found (or hold bytes
    // the code page leaves undefined); the operator gets messages, no crash.
    messages.clear();
    // Passed without conversion on purpose; the header and the digits are ASCII, so the parser
    // gets as far as the keys.
    ParseRouteFile("MARCHROUTE\r\n2\r\n12345;1;0;0;100;0;110;0;0;<Нач.напр.>;0;<Конец напр.>\r\n"
                   "12345;1;0;0;100;0;110;0;0;<Южная/ось>;0;<Конец напр.>\r\n",
                   ways, route, messages);
    EXPECT_TRUE(route.empty());
    // How many messages come and what they say is left open, because it depends on how the stray
    // bytes are read.
    ASSERT_FALSE(messages.empty());
}

TEST_F(RouteFileTest, SaveThenLoadKeepsTwoUserPointsOfOneWay)
{
    // Both points are copies of the way's single user point and so share its name; only the
    // coordinates tell them apart in the file. If loading wrote them into the way's own object,
    // both sections would end up at 106.700, the last one read.
    auto first = std::make_shared<VWayPoint>(*ways[0].userPoint);
    first->coord = VWayCoord(101, 200);
    auto second = std::make_shared<VWayPoint>(*ways[0].userPoint);
    second->coord = VWayCoord(106, 700);
    std::vector<VRtRouteSection> route;
    route.emplace_back(ways[0].way, ways[0].wayStart, first);
    route.emplace_back(ways[0].way, ways[0].switches[0], second);
    route.emplace_back(ways[1].way, ways[1].stations[0]->start, ways[1].wayEnd);

    const std::wstring path = PathOf("round.MCH");
    ASSERT_EQ(SaveRouteFile(path, route), L"");
    std::vector<VRtRouteSection> loaded;
    std::vector<std::wstring> messages;
    LoadRouteFile(path, ways, loaded, messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(RouteTexts(loaded), RouteTexts(route));
    // The way's own user point is not moved by loading.
    EXPECT_EQ(ways[0].userPoint->coord, VWayCoord(0, 0));
}

} // namespace
