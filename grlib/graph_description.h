// Graph descriptions: what a page of parameter graphs shows (its margins,
// its areas with their relative sizes, one axes per area with its scale
// settings, the graphs and tools on each axes), and their XML files.
//
// The records are plain values; their constructors carry the defaults, for
// the parameter drawing and the graph setup dialog alike.
//
// File format: a root element (any name on reading, "graphics" on writing)
// holding "area" elements, each with one "axes" holding "static_graph"
// elements and then "tool" elements. Element names match without regard to
// case, attribute names exactly; unknown elements and attributes are
// skipped. The writer writes every attribute of every element, in the
// order of the record's fields. Value texts:
//   texts           as they are (UTF-8 in the file);
//   margins, width  "%.17g" (15, 12.5, 0.20000000000000001, nan, -inf) and
//                   read back as decimal numbers;
//   integers        decimal, an optional sign, digits only;
//   bools           "0" or "1"; read also with a leading "+", leading zeros,
//                   and "-" before a zero;
//   clip            "1" for the mask 15, else "0"; read as a bool: true
//                   gives 15, false 12.
#pragma once

#include "grlib/colour.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A value of a description file that does not convert; names the attribute
// and the value.
class VGraphDescriptionValueError : public std::runtime_error
{
public:
    VGraphDescriptionValueError(const std::string& attribute, const std::string& value);
};

struct VToolDescription
{
    std::wstring name;
    std::wstring color = L"0x0000ffff";
    std::wstring fill_color = L"0x000000ff";
    double width = 0.2; // millimetres
    std::wstring data_type = L"OP_MARKS()";
    int32_t clip = 12; // clip mask of VArea::BeginPaint

    bool operator==(const VToolDescription&) const = default;
};

struct VStaticGraphDescription
{
    VStaticGraphDescription();
    // The line that graph editing adds: the defaults under the given name.
    explicit VStaticGraphDescription(const std::wstring& name);

    std::wstring name;
    std::wstring legend = L"$n [$f] $c";
    // A colour list text and its parsed list; SetColor keeps them together.
    std::wstring color;
    VColourList colors;
    std::wstring fill_color;
    VColourList fill_colors;
    double width = 0.2; // millimetres
    std::wstring type = L"LINE";
    std::wstring data_type = L"PARAMETER(WIDTH)";
    int32_t clip = 12; // clip mask of VArea::BeginPaint: left and right
    bool show_labels = false;
    bool show_legend = true;
    bool track_mouse = true;

    void SetColor(const std::wstring& text);
    void SetFillColor(const std::wstring& text);

    bool operator==(const VStaticGraphDescription&) const = default;
};

struct VAxesDescription
{
    std::vector<VStaticGraphDescription> graphs;
    std::vector<VToolDescription> tools;
    std::wstring name;
    bool show_x_lines = true;
    bool show_x_coord = true;
    bool show_y_lines = true;
    bool show_y_coord = true;
    bool show_x_scale = false;
    bool show_y_scale = false;
    bool show_y_legend = false;
    bool show_locator = true;
    std::wstring legend_y;
    std::wstring scale_method = L"Предельные значения";
    std::wstring max_y = L"auto";
    std::wstring min_y = L"auto";
    std::wstring scale_y = L"1";
    std::wstring avail_scale_y = L"0.1/100/0.1";
    bool relative = false;

    bool operator==(const VAxesDescription&) const = default;
};

struct VAreaDescription
{
    VAxesDescription axes;
    std::wstring name;
    int32_t rel_size = 100;
    int32_t rel_pos = 0;
    bool show_frame = true;
    bool show_name = false;

    void SetName(const std::wstring& value) { name = value; }

    bool operator==(const VAreaDescription&) const = default;
};

struct VGraphDescription
{
    std::vector<VAreaDescription> areas;
    std::wstring name;
    std::wstring group;
    std::wstring filter = L"main";
    // Millimetres.
    double left_margin = 15;
    double top_margin = 10;
    double right_margin = 0;
    double bottom_margin = 0;
    int32_t aprinfo_source = 0;
    std::wstring scale_x = L"100";
    int32_t abscoord_margins = 0;
    int32_t actual_date = 1;

    void SetName(const std::wstring& value) { name = value; }
    void SetGroup(const std::wstring& value) { group = value; }
    void SetFilter(const std::wstring& value) { filter = value; }
    void SetScaleX(const std::wstring& value) { scale_x = value; }
    // Appends a copy.
    void AddArea(const VAreaDescription& area) { areas.push_back(area); }

    bool operator==(const VGraphDescription&) const = default;
};

// Reads the file into the record: root attributes replace their fields, the
// areas are appended after those the record holds. A missing, empty or
// malformed file leaves the record unchanged without an error. A value that
// does not convert raises VGraphDescriptionValueError: what was applied
// before it stays, the area being read is dropped. Descriptions live in
// folders users write to: no DTD is loaded, no entity is substituted and
// nothing is fetched from the network.
void ReadGraphDescription(VGraphDescription& description, const std::wstring& file);

// Writes the record as UTF-8 XML (indented by level) through a temporary
// file beside the target that replaces it only when complete. A failure
// (a missing folder, a read-only file, a full disk) raises
// std::runtime_error with the path and leaves an existing file as it was.
void WriteGraphDescription(const VGraphDescription& description, const std::wstring& file);
