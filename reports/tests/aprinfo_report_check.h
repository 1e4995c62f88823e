// Reading an a-priori report back with python3's html.parser and xmllint,
// and the rows each section should hold, counted from the container by each
// section's own row test.
#pragma once

#include "calclib/aprinfo/aprinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace aprcheck
{

inline std::string RunCommand(const std::string& command, int& status)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    status = pclose(pipe);
    return out;
}

// What python3's html.parser finds in the page: the body rows of each
// anchored section, the contents links and the anchors.
struct VParsedReport
{
    std::map<std::string, size_t> rows;
    std::vector<std::string> links;
    std::vector<std::string> anchors;
};

inline VParsedReport ParseWithPython(const std::filesystem::path& page)
{
    int status = 0;
    const std::string out = RunCommand("python3 " + std::string(TEST_DATA_DIR) +
                                           "/aprinfo_html_check.py " + page.string(),
                                       status);
    EXPECT_EQ(status, 0) << out;
    VParsedReport parsed;
    std::istringstream lines(out);
    std::string kind, name;
    while (lines >> kind >> name)
    {
        if (kind == "rows")
        {
            size_t n = 0;
            lines >> n;
            parsed.rows[name] = n;
        }
        else if (kind == "link")
            parsed.links.push_back(name);
        else if (kind == "anchor")
            parsed.anchors.push_back(name);
    }
    return parsed;
}

inline void ExpectXmllintPasses(const std::filesystem::path& page)
{
    int status = 0;
    const std::string out =
        RunCommand("xmllint --html --noout " + page.string() + " 2>&1", status);
    EXPECT_EQ(status, 0) << out;
}

// The report's rows counted from the fixture, section by section, by each
// section's own row test.
inline std::map<std::string, size_t> ExpectedRows(const VAprinfo& a)
{
    auto countIf = [](const auto& list, auto&& test) {
        size_t n = 0;
        for (const auto& r : list)
            n += test(r) ? 1 : 0;
        return n;
    };
    auto all = [](const auto&) { return true; };
    auto present = [](const auto& r) { return r.isThere; };
    auto nonZero = [](const auto& r) { return r.value != 0; };
    std::map<std::string, size_t> rows = {
        {"nstkm", countIf(a.kmList, [](const VAprinfoKmRecord& k) { return !k.IsStandard(); })},
        {"normaw", a.nwidthStraightList.GetCount()},
        {"normal", a.nlevelStraightList.GetCount()},
        {"stations", countIf(a.pntList, present)},
        {"pch", a.pchList.GetCount()},
        {"division", countIf(a.divisionList, present)},
        {"spdprk", a.speedList.GetCount()},
        {"spdtmp", countIf(a.speedTmpList, [](const auto& r) { return r.spd.HasMainSpeed(); })},
        {"waycat", a.wayCatList.GetCount()},
        {"wayclass", a.wayClassList.GetCount()},
        {"lineclass", a.lineClassList.GetCount()},
        {"bridges", countIf(a.bridgeList, nonZero)},
        {"tonnels", countIf(a.tonnelList, nonZero)},
        {"profmarks", a.profList.GetCount()},
        {"crossings", a.crossingList.GetCount()},
        {"switches", countIf(a.switchList, present)},
        {"rich", a.threadStraightList.GetCount()},
        {"wobl", countIf(a.wobLeftList, present)},
        {"wobr", countIf(a.wobRightList, present)},
        {"holes", a.holeList.GetCount()},
        {"spala", a.spalaList.GetCount()},
        {"repair", countIf(a.repairList, present)},
        {"testrun", countIf(a.testrunList, present)},
        {"chamj", countIf(a.chamJointList, nonZero)},
        {"insjoint", countIf(a.insJointList, all)},
        {"chroute", a.chrouteList.GetCount() - 1},
        {"traffic", a.trafficList.GetCount()},
        {"rfid", a.rfidList.GetCount()},
        {"subgrade", countIf(a.subgradeList, present)},
        {"gnss", a.gnssList.GetCount()},
        {"crvpnorm", a.crvPassport.widthList.GetCount()},
    };
    size_t planRows = 0;
    for (const auto& c : a.crvPassport.curvePlanList)
        planRows += c.isThere ? c.label.size() : 0;
    rows["crvpplan"] = planRows;
    // A level curve's first mark repeats the last one written before it.
    size_t levelRows = 0;
    const VAprinfoCrvLabel* last = nullptr;
    for (const auto& c : a.crvPassport.curveLevelList)
        for (size_t j = 0; j < c.label.size(); ++j)
        {
            if (!(j == 0 && last && last->coord == c.label[0].coord &&
                  last->value == c.label[0].value))
                ++levelRows;
            last = &c.label[j];
        }
    rows["crvplevel"] = levelRows;
    const std::pair<int, const char*> areas[] = {
        {1, "ctrlareaswidth"}, {0, "ctrlareaslevel"}, {2, "ctrlareascl"}, {3, "ctrlareascr"},
        {4, "ctrlareasrwl"},   {5, "ctrlareasrwr"},   {6, "ctrlareaswxl"}, {7, "ctrlareaswxr"},
        {8, "ctrlareasbal"},   {9, "ctrlareasbar"},   {10, "ctrlareasbd"}};
    for (const auto& [type, anchor] : areas)
        rows[anchor] = countIf(a.checkSections.at(type), present);
    return rows;
}

// The page read back: every contents link has its anchor, and each section
// has the fixture's rows that pass its row test. whole: every section of the
// fixture is there; otherwise those with rows must be, and any other that is
// there has none.
inline void ExpectReadBack(const std::filesystem::path& page, const VAprinfo& a, bool whole)
{
    const VParsedReport parsed = ParseWithPython(page);
    ASSERT_FALSE(parsed.links.empty());
    for (const std::string& link : parsed.links)
        EXPECT_NE(std::find(parsed.anchors.begin(), parsed.anchors.end(), link),
                  parsed.anchors.end())
            << "no anchor for the link #" << link;
    const std::map<std::string, size_t> expected = ExpectedRows(a);
    if (whole)
        EXPECT_EQ(parsed.rows, expected);
    for (const auto& [anchor, count] : expected)
    {
        const auto found = parsed.rows.find(anchor);
        if (count > 0)
        {
            EXPECT_NE(found, parsed.rows.end()) << "no section " << anchor;
            if (found != parsed.rows.end())
                EXPECT_EQ(found->second, count) << anchor;
        }
        else if (found != parsed.rows.end())
            EXPECT_EQ(found->second, 0u) << anchor;
    }
    ExpectXmllintPasses(page);
}

} // namespace aprcheck
