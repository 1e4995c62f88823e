// Reading the HTML pages and texts a ride writes, for the tests that compare
// them: the page's body rows as text, and text split into its parts.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace ridepage
{
// The file's bytes; empty when it cannot be read.
inline std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The body rows of a ride page, each as its cells' texts joined by "|". A
// row runs to its "</tr>" or to the next "<tr" (the statement's second head
// row is left open); the head rows have no "<td".
inline std::vector<std::string> PageRows(const std::filesystem::path& path)
{
    const std::string page = ReadWhole(path);
    std::vector<std::string> rows;
    const std::regex cell("<t[hd][^>]*>([\\s\\S]*?)</t[hd]>");
    for (size_t at = page.find("<tr"); at != std::string::npos;)
    {
        const size_t next = page.find("<tr", at + 3);
        std::string row =
            page.substr(at, next == std::string::npos ? std::string::npos : next - at);
        row = row.substr(0, row.find("</tr>"));
        at = next;
        if (row.find("<td") == std::string::npos)
            continue;
        std::string joined;
        for (std::sregex_iterator c(row.begin(), row.end(), cell), end; c != end; ++c)
            joined += std::string((*c)[1]) + "|";
        rows.push_back(joined);
    }
    return rows;
}

// The parts of the text between the separators (a separator at the end
// gives no empty last part).
inline std::vector<std::string> Split(const std::string& text, char by)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, by);)
        parts.push_back(part);
    return parts;
}
} // namespace ridepage
