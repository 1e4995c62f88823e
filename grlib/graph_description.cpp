/*
 * Converts between the graph description records and their XML form, using libxml2 for parsing and
 * output. Reading loads the file into memory, parses it and walks down from the root through areas
 * and axes to graphs and tools; each level builds a record that starts with its defaults and lets
 * present attributes replace them. Writing goes the same way down, builds a document tree, dumps
 * it to memory and hands the bytes over for replacing the target. Small helpers per value kind
 * hold the text rules, so an attribute must use the matching helper in both directions. The
 * constructors and colour setters of the static graph record are here too.
 */
#include "grlib/graph_description.h"

#include "baselib/exception.h"
#include "baselib/platform/file_system.h"
#include "baselib/text.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// This text is stored in each new graph as well as parsed, so it is also what the writer puts out
// for a graph whose colour was never set.
const wchar_t* const defaultGraphColours =
    L"0x3333ffff;0x008000ff;0x993366ff;0xffcc33ff;0x999900ff;0x3399ccff;0xff00ffff;"
    L"0x339933ff;0x33ffffff;0x000000ff";
const wchar_t* const defaultGraphFillColours =
    L"0xff0000ff;0xff0000ff;0xff0000ff;0xff0000ff;0xff0000ff;0xff0000ff;0xff0000ff;"
    L"0xff0000ff;0xff0000ff;0xff0000ff";

// The file holds clip as a single bool, so only these two masks survive a round trip: a mask of 3,
// say, is written as "0" and comes back as 12.
constexpr int32_t DESCRIPTION_CLIP_ALL = 15;
constexpr int32_t DESCRIPTION_CLIP_SIDES = 12;

// Frees the whole tree, so node pointers taken from a document are valid only while its
// DescriptionDoc lives.
struct DescriptionDocFree
{
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using DescriptionDoc = std::unique_ptr<xmlDoc, DescriptionDocFree>;

// Strings that libxml2 allocates must go back through its own xmlFree, not delete.
struct DescriptionXmlFree
{
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using DescriptionXmlText = std::unique_ptr<xmlChar, DescriptionXmlFree>;

// xmlChar is an unsigned char holding UTF-8, so this and its counterpart below only change the
// pointer type; nothing is copied and the lifetime stays that of the argument.
const char* DescriptionChars(const xmlChar* text)
{
    return reinterpret_cast<const char*>(text);
}

const xmlChar* DescriptionXml(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// The type test skips the text and comment nodes that lie between elements, such as the
// indentation the writer produces. The name compared is the local one, without a namespace prefix.
bool DescriptionNameIs(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, DescriptionXml(name)) == 0;
}

// --- Reading values

// The attribute's value when the element has one of exactly that name.
// Walks the attributes themselves, so that no default of a document type
// declaration stands in for a missing attribute.
bool DescriptionAttribute(const xmlNode* node, const char* name, std::string& value)
{
    // An absent attribute returns false and leaves value alone, which is how callers keep their
    // defaults. An attribute that is present but empty returns true with "", so it clears a text
    // field and is an error for a number or bool.
    for (const xmlAttr* a = node->properties; a; a = a->next)
        if (xmlStrEqual(a->name, DescriptionXml(name)))
        {
            // The returned string is a fresh allocation, owned here. It may be null for an empty
            // attribute, and a std::string must not be built from null.
            const DescriptionXmlText text(xmlNodeListGetString(node->doc, a->children, 1));
            value = text ? DescriptionChars(text.get()) : "";
            return true;
        }
    return false;
}

[[noreturn]] void DescriptionBadValue(const char* name, const std::string& value)
{
    throw VGraphDescriptionValueError(name, value);
}

// A decimal integer: an optional sign, then digits only.
int32_t DescriptionInt(const char* name, const std::string& text)
{
    std::string_view digits = text;
    // The sign is taken off by hand because from_chars accepts no minus for an unsigned type and
    // never a plus. Only one is removed, so "+-5" fails the digit check below.
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        DescriptionBadValue(name, text);
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    (void)end;
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not. A
    // text too long even for 64 bits is caught by the error code, since magnitude then stays 0.
    const uint64_t limit = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX);
    if (error != std::errc() || magnitude > limit)
        DescriptionBadValue(name, text);
    // Negated in 64 bits, because 2147483648 has no positive int32_t form.
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                    : static_cast<int32_t>(magnitude);
}

// "0" or "1", with an optional "+" or leading zeros; "-" only before a zero.
bool DescriptionBool(const char* name, const std::string& text)
{
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    // An empty text also has no character other than '0', so it lands in this branch and must be
    // told apart from a real zero. "000" and "-0" give false; "" and "+" throw.
    if (digits.empty() || digits.find_first_not_of('0') == std::string_view::npos)
    {
        if (digits.empty())
            DescriptionBadValue(name, text);
        return false;
    }
    // The first character that is not '0' must be the last one, and it must be '1'. "+01" passes;
    // "10" fails on position, "2" on the digit and "-1" on the sign.
    if (negative || digits.find_first_not_of('0') != digits.size() - 1 || digits.back() != '1')
        DescriptionBadValue(name, text);
    return true;
}

// A decimal number (with or without a point or an exponent), "nan" and
// "inf" with their signs too, as the writer puts them.
double DescriptionReal(const char* name, const std::string& text)
{
    std::string_view digits = text;
    // from_chars takes a leading minus but not a plus.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check rejects trailing text: "12,5" stops at the comma and "1.5mm" at the first
    // letter. from_chars ignores the locale, so the decimal separator is a point on every system.
    // A number out of range, such as "1e999", is an error too.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        DescriptionBadValue(name, text);
    return value;
}

// The field setters by kind: each replaces its field when the attribute is
// present.
void ReadText(const xmlNode* node, const char* name, std::wstring& field)
{
    std::string value;
    if (DescriptionAttribute(node, name, value))
        field = Utf8ToWide(value);
}

// The conversion throws before the assignment, so a bad value leaves the field as it was. The same
// holds for the bool, real and clip setters below.
void ReadInt(const xmlNode* node, const char* name, int32_t& field)
{
    std::string value;
    if (DescriptionAttribute(node, name, value))
        field = DescriptionInt(name, value);
}

void ReadBool(const xmlNode* node, const char* name, bool& field)
{
    std::string value;
    if (DescriptionAttribute(node, name, value))
        field = DescriptionBool(name, value);
}

void ReadReal(const xmlNode* node, const char* name, double& field)
{
    std::string value;
    if (DescriptionAttribute(node, name, value))
        field = DescriptionReal(name, value);
}

void ReadClip(const xmlNode* node, int32_t& field)
{
    std::string value;
    if (DescriptionAttribute(node, "clip", value))
        field = DescriptionBool("clip", value) ? DESCRIPTION_CLIP_ALL : DESCRIPTION_CLIP_SIDES;
}

VStaticGraphDescription ReadStaticGraph(const xmlNode* node)
{
    VStaticGraphDescription graph;
    ReadText(node, "name", graph.name);
    ReadText(node, "legend", graph.legend);
    // Colours go through the setters, not ReadText, since writing the text field alone would leave
    // the parsed list with the default colours.
    if (std::string value; DescriptionAttribute(node, "color", value))
        graph.SetColor(Utf8ToWide(value));
    if (std::string value; DescriptionAttribute(node, "fill_color", value))
        graph.SetFillColor(Utf8ToWide(value));
    ReadReal(node, "width", graph.width);
    ReadText(node, "type", graph.type);
    ReadText(node, "data_type", graph.data_type);
    ReadClip(node, graph.clip);
    ReadBool(node, "show_labels", graph.show_labels);
    ReadBool(node, "show_legend", graph.show_legend);
    ReadBool(node, "track_mouse", graph.track_mouse);
    return graph;
}

VToolDescription ReadTool(const xmlNode* node)
{
    VToolDescription tool;
    ReadText(node, "name", tool.name);
    // A tool keeps its colours as text only, with no parsed list to update, so plain ReadText is
    // enough here.
    ReadText(node, "color", tool.color);
    ReadText(node, "fill_color", tool.fill_color);
    ReadReal(node, "width", tool.width);
    ReadText(node, "data_type", tool.data_type);
    ReadClip(node, tool.clip);
    return tool;
}

VAxesDescription ReadAxes(const xmlNode* node)
{
    VAxesDescription axes;
    ReadText(node, "name", axes.name);
    ReadBool(node, "show_x_lines", axes.show_x_lines);
    ReadBool(node, "show_x_coord", axes.show_x_coord);
    ReadBool(node, "show_y_lines", axes.show_y_lines);
    ReadBool(node, "show_y_coord", axes.show_y_coord);
    ReadBool(node, "show_x_scale", axes.show_x_scale);
    ReadBool(node, "show_y_scale", axes.show_y_scale);
    ReadBool(node, "show_y_legend", axes.show_y_legend);
    ReadBool(node, "show_locator", axes.show_locator);
    ReadText(node, "legend_y", axes.legend_y);
    ReadText(node, "scale_method", axes.scale_method);
    ReadText(node, "max_y", axes.max_y);
    ReadText(node, "min_y", axes.min_y);
    ReadText(node, "scale_y", axes.scale_y);
    ReadText(node, "avail_scale_y", axes.avail_scale_y);
    ReadBool(node, "relative", axes.relative);
    // Graphs and tools go to separate lists. Each list keeps file order, but how the two kinds
    // were interleaved is lost: tool A, graph B, tool C is written back as B, A, C.
    for (const xmlNode* child = node->children; child; child = child->next)
    {
        if (DescriptionNameIs(child, "static_graph"))
            axes.graphs.push_back(ReadStaticGraph(child));
        else if (DescriptionNameIs(child, "tool"))
            axes.tools.push_back(ReadTool(child));
    }
    return axes;
}

VAreaDescription ReadArea(const xmlNode* node)
{
    VAreaDescription area;
    ReadText(node, "name", area.name);
    ReadInt(node, "rel_size", area.rel_size);
    ReadInt(node, "rel_pos", area.rel_pos);
    ReadBool(node, "show_frame", area.show_frame);
    ReadBool(node, "show_name", area.show_name);
    // A further "axes" element replaces the whole record, graphs and tools included; nothing is
    // merged. Each one is still fully converted, so a bad value in an earlier one throws as well.
    // With none, the area keeps default axes.
    for (const xmlNode* child = node->children; child; child = child->next)
        if (DescriptionNameIs(child, "axes"))
            area.axes = ReadAxes(child); // the last one counts
    return area;
}

// --- Writing values

std::string DescriptionRealText(double value)
{
    // Seventeen significant digits are enough for any finite double to read back as the same
    // value. The longest result, such as -1.7976931348623157e+308, has 24 characters, so 64 always
    // suffice and the error code needs no test.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    return std::string(text, result.ptr);
}

// xmlNewProp copies the value and appends the attribute without looking for one of the same name.
// The order of calls is therefore the order in the file, and each name must be written once per
// element.
void WriteAttribute(xmlNodePtr node, const char* name, const std::string& value)
{
    xmlNewProp(node, DescriptionXml(name), DescriptionXml(value.c_str()));
}

void WriteAttribute(xmlNodePtr node, const char* name, const std::wstring& value)
{
    WriteAttribute(node, name, ToUtf8(value));
}

// The explicit std::string matters: a bare literal would convert to bool before std::string, and
// this overload would call itself without end.
void WriteAttribute(xmlNodePtr node, const char* name, bool value)
{
    WriteAttribute(node, name, std::string(value ? "1" : "0"));
}

void WriteAttribute(xmlNodePtr node, const char* name, int32_t value)
{
    WriteAttribute(node, name, std::to_string(value));
}

// Has a name of its own because a double passed to WriteAttribute would be ambiguous between the
// bool and int32_t overloads.
void WriteReal(xmlNodePtr node, const char* name, double value)
{
    WriteAttribute(node, name, DescriptionRealText(value));
}

void WriteClip(xmlNodePtr node, int32_t clip)
{
    WriteAttribute(node, "clip", clip == DESCRIPTION_CLIP_ALL);
}

// The new element is appended as the parent's last child and belongs to the document, so callers
// never free it.
xmlNodePtr WriteChild(xmlNodePtr parent, const char* name)
{
    return xmlNewChild(parent, nullptr, DescriptionXml(name), nullptr);
}

// Only the colour texts are written; the parsed lists are rebuilt from them on reading. A new
// field needs a line here and one in ReadStaticGraph, or it falls back to its default after a save
// and load.
void WriteStaticGraph(xmlNodePtr parent, const VStaticGraphDescription& graph)
{
    xmlNodePtr node = WriteChild(parent, "static_graph");
    WriteAttribute(node, "name", graph.name);
    WriteAttribute(node, "legend", graph.legend);
    WriteAttribute(node, "color", graph.color);
    WriteAttribute(node, "fill_color", graph.fill_color);
    WriteReal(node, "width", graph.width);
    WriteAttribute(node, "type", graph.type);
    WriteAttribute(node, "data_type", graph.data_type);
    WriteClip(node, graph.clip);
    WriteAttribute(node, "show_labels", graph.show_labels);
    WriteAttribute(node, "show_legend", graph.show_legend);
    WriteAttribute(node, "track_mouse", graph.track_mouse);
}

void WriteTool(xmlNodePtr parent, const VToolDescription& tool)
{
    xmlNodePtr node = WriteChild(parent, "tool");
    WriteAttribute(node, "name", tool.name);
    WriteAttribute(node, "color", tool.color);
    WriteAttribute(node, "fill_color", tool.fill_color);
    WriteReal(node, "width", tool.width);
    WriteAttribute(node, "data_type", tool.data_type);
    WriteClip(node, tool.clip);
}

void WriteArea(xmlNodePtr parent, const VAreaDescription& area)
{
    xmlNodePtr node = WriteChild(parent, "area");
    WriteAttribute(node, "name", area.name);
    WriteAttribute(node, "rel_size", area.rel_size);
    WriteAttribute(node, "rel_pos", area.rel_pos);
    WriteAttribute(node, "show_frame", area.show_frame);
    WriteAttribute(node, "show_name", area.show_name);
    const VAxesDescription& axes = area.axes;
    // Written even when the axes hold only defaults, so a saved area always has exactly one "axes"
    // element.
    xmlNodePtr a = WriteChild(node, "axes");
    WriteAttribute(a, "name", axes.name);
    WriteAttribute(a, "show_x_lines", axes.show_x_lines);
    WriteAttribute(a, "show_x_coord", axes.show_x_coord);
    WriteAttribute(a, "show_y_lines", axes.show_y_lines);
    WriteAttribute(a, "show_y_coord", axes.show_y_coord);
    WriteAttribute(a, "show_x_scale", axes.show_x_scale);
    WriteAttribute(a, "show_y_scale", axes.show_y_scale);
    WriteAttribute(a, "show_y_legend", axes.show_y_legend);
    WriteAttribute(a, "show_locator", axes.show_locator);
    WriteAttribute(a, "legend_y", axes.legend_y);
    WriteAttribute(a, "scale_method", axes.scale_method);
    WriteAttribute(a, "max_y", axes.max_y);
    WriteAttribute(a, "min_y", axes.min_y);
    WriteAttribute(a, "scale_y", axes.scale_y);
    WriteAttribute(a, "avail_scale_y", axes.avail_scale_y);
    WriteAttribute(a, "relative", axes.relative);
    for (const auto& graph : axes.graphs)
        WriteStaticGraph(a, graph);
    for (const auto& tool : axes.tools)
        WriteTool(a, tool);
}

// The error number comes in by value, so calls made while the message is built cannot change it
// through errno.
[[noreturn]] void DescriptionSaveFailed(const std::wstring& file, int error)
{
    ThrowFault(ToUtf8(SaveErrorText(file)) + " (" + std::strerror(error) + ")", __FILE__,
               __LINE__);
}
} // namespace

VGraphDescriptionValueError::VGraphDescriptionValueError(const std::string& attribute,
                                                         const std::string& value)
    : std::runtime_error("Некорректное значение атрибута " + attribute + ": \"" + value + "\"")
{
}

// The colour fields are set in the body because text and list must both be filled; the other
// defaults come from the member initialisers.
VStaticGraphDescription::VStaticGraphDescription()
{
    SetColor(defaultGraphColours);
    SetFillColor(defaultGraphFillColours);
}

// Delegates first so that the defaults are in place, then sets the name; this-> is needed because
// the parameter hides the field.
VStaticGraphDescription::VStaticGraphDescription(const std::wstring& name) : VStaticGraphDescription()
{
    this->name = name;
}

// The text is kept exactly as given, so saving returns what was read even if the parsed list could
// be spelled differently. Equality compares both fields, so assigning one directly can make equal
// graphs differ.
void VStaticGraphDescription::SetColor(const std::wstring& text)
{
    color = text;
    colors = ParseColourList(text);
}

void VStaticGraphDescription::SetFillColor(const std::wstring& text)
{
    fill_color = text;
    fill_colors = ParseColourList(text);
}

void ReadGraphDescription(VGraphDescription& description, const std::wstring& file)
{
    // The bytes are read here and parsed from memory: the document has no
    // address from which anything else could be resolved.
    const auto path = platform::ToNativePath(file);
    std::error_code error;
    // The error_code form reports failure as false instead of throwing, so a missing path, a
    // folder or a path that cannot be examined all end here quietly.
    if (!std::filesystem::is_regular_file(path, error))
        return;
    std::string bytes;
    try
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    catch (const std::ios_base::failure&)
    {
        return; // unreadable: as missing
    }
    // xmlReadMemory takes its length as an int, so a larger size would not survive the cast below.
    if (bytes.empty() || bytes.size() > size_t(INT_MAX))
        return;
    // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_DTDVALID: entities
    // stay references and no external subset is read.
    const DescriptionDoc doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                           nullptr,
                                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // Without a recovery option, malformed XML gives a null document. The record has not been
    // touched up to this point, which is what keeps it unchanged for such a file.
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        return;

    ReadText(root, "name", description.name);
    ReadText(root, "group", description.group);
    ReadText(root, "filter", description.filter);
    ReadReal(root, "left_margin", description.left_margin);
    ReadReal(root, "top_margin", description.top_margin);
    ReadReal(root, "right_margin", description.right_margin);
    ReadReal(root, "bottom_margin", description.bottom_margin);
    ReadInt(root, "aprinfo_source", description.aprinfo_source);
    ReadText(root, "scale_x", description.scale_x);
    ReadInt(root, "abscoord_margins", description.abscoord_margins);
    ReadInt(root, "actual_date", description.actual_date);
    // ReadArea finishes before AddArea runs, so a throw never leaves a half-read area in the list.
    // Reading does not clear the list: loading a file of two areas twice into one record gives
    // four.
    for (const xmlNode* child = root->children; child; child = child->next)
        if (DescriptionNameIs(child, "area"))
            description.AddArea(ReadArea(child));
}

void WriteGraphDescription(const VGraphDescription& description, const std::wstring& file)
{
    const DescriptionDoc doc(xmlNewDoc(DescriptionXml("1.0")));
    xmlNodePtr root = xmlNewDocNode(doc.get(), nullptr, DescriptionXml("graphics"), nullptr);
    // From here the document owns the root and all that is added below it, so one xmlFreeDoc
    // releases everything, also when a later step throws.
    xmlDocSetRootElement(doc.get(), root);
    WriteAttribute(root, "name", description.name);
    WriteAttribute(root, "group", description.group);
    WriteAttribute(root, "filter", description.filter);
    WriteReal(root, "left_margin", description.left_margin);
    WriteReal(root, "top_margin", description.top_margin);
    WriteReal(root, "right_margin", description.right_margin);
    WriteReal(root, "bottom_margin", description.bottom_margin);
    WriteAttribute(root, "aprinfo_source", description.aprinfo_source);
    WriteAttribute(root, "scale_x", description.scale_x);
    WriteAttribute(root, "abscoord_margins", description.abscoord_margins);
    WriteAttribute(root, "actual_date", description.actual_date);
    for (const auto& area : description.areas)
        WriteArea(root, area);

    xmlChar* memory = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &memory, &size, "utf-8", 1);
    // Takes ownership before the check below, so the buffer is freed on each way out, including
    // the throws.
    const DescriptionXmlText text(memory);
    if (!memory || size < 0)
        DescriptionSaveFailed(file, ENOMEM);

    const auto path = platform::ToNativePath(file);
    // Renaming over a file would replace it even where the file itself may
    // not be written: a read-only description stays as it is.
    struct stat info;
    // A failed stat, as for a file that does not exist yet, skips the test and lets the write go
    // on. The mode bits are checked besides access because access grants root writing whatever the
    // mode: 0444 has no write bit set and is refused for root too.
    if (::stat(path.c_str(), &info) == 0 &&
        (::access(path.c_str(), W_OK) != 0 || (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0))
        DescriptionSaveFailed(file, EACCES);
    // The view points into the libxml2 buffer, which must stay alive until the call returns. The
    // length is the dump's own count, so no terminator is searched for or written.
    if (!platform::ReplaceFile(path, {std::string_view(DescriptionChars(memory), size_t(size))}))
        DescriptionSaveFailed(file, errno);
}
