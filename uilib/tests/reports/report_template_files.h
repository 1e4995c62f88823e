// Report template files written by the tests of the template tree, the
// parameter grid and the report selection dialog.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace uireporttest
{
// One "parameter" element: attributes as they go into the tag.
inline std::string Parameter(const std::string& attributes)
{
    return "  <parameter " + attributes + "/>\n";
}

// A template whose report element carries the attributes (UTF-8) and holds
// the parameter elements.
inline void WriteTemplate(const std::filesystem::path& file, const std::string& attributes,
                          const std::string& parameters = std::string())
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<report " << attributes << ">\n"
        << parameters << "</report>\n";
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}
} // namespace uireporttest
