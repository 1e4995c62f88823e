// Imports of key trees from ini, JSON and XML texts through the property
// tree readers.
#include "calclib/options/multi_data.h"

#include "baselib/text.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <cstring>
#include <map>
#include <sstream>

namespace pt = boost::property_tree;

namespace
{
const char* const XML_ATTRIBUTES = "<xmlattr>";

// Reported like the readers' own errors: "<unspecified file>(line): text".
class VNestingError : public pt::file_parser_error
{
public:
    explicit VNestingError(unsigned long line)
        : pt::file_parser_error("document nested deeper than " +
                                    std::to_string(MULTIDATA_MAX_IMPORT_DEPTH) + " levels",
                                "", line)
    {
    }
};

// The JSON reader descends once per object or array; count them outside
// strings before it runs.
void CheckJsonDepth(const std::string& text)
{
    int depth = 0;
    unsigned long line = 1;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\n')
            ++line;
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            if (++depth > MULTIDATA_MAX_IMPORT_DEPTH)
                throw VNestingError(line);
        }
        else if (c == '}' || c == ']')
            --depth;
    }
}

// The XML reader descends once per element: count open elements, skipping
// declarations, comments, character data and quoted attribute values.
void CheckXmlDepth(const std::string& text)
{
    int depth = 0;
    unsigned long line = 1;
    auto skipTo = [&](size_t from, const char* end)
    {
        const size_t at = text.find(end, from);
        const size_t stop = at == std::string::npos ? text.size() : at + std::strlen(end);
        for (size_t k = from; k < stop; ++k)
            line += text[k] == '\n';
        return stop;
    };
    size_t i = 0;
    while (i < text.size())
    {
        if (text[i] != '<')
        {
            line += text[i] == '\n';
            ++i;
            continue;
        }
        if (text.compare(i, 4, "<!--") == 0)
            i = skipTo(i, "-->");
        else if (text.compare(i, 9, "<![CDATA[") == 0)
            i = skipTo(i, "]]>");
        else if (text.compare(i, 2, "<?") == 0)
            i = skipTo(i, "?>");
        else if (text.compare(i, 2, "<!") == 0)
            i = skipTo(i, ">");
        else if (text.compare(i, 2, "</") == 0)
        {
            --depth;
            i = skipTo(i, ">");
        }
        else
        {
            // A start tag: find its end outside quoted values.
            char quote = 0;
            size_t k = i + 1;
            for (; k < text.size(); ++k)
            {
                const char c = text[k];
                line += c == '\n';
                if (quote)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            const bool selfClosing = k < text.size() && k > i + 1 && text[k - 1] == '/';
            if (!selfClosing && ++depth > MULTIDATA_MAX_IMPORT_DEPTH)
                throw VNestingError(line);
            i = k + 1;
        }
    }
}

bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string TrimAscii(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsAsciiSpace(text[first]))
        ++first;
    while (last > first && IsAsciiSpace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Copies the children of a node under keys built from the prefix (see the
// header's key conventions). Recursion is bounded by the depth checks.
void CopyTree(VMultiData& tree, const std::string& prefix, bool attributes, const pt::ptree& node)
{
    std::map<std::string, int> counts;
    for (const auto& child : node)
        ++counts[child.first];

    std::map<std::string, int> seen;
    for (const auto& [name, child] : node)
    {
        std::string key = prefix;
        if (attributes)
            key += '.';
        if (!name.empty() && name != XML_ATTRIBUTES)
        {
            if (!attributes && !prefix.empty())
                key += '/';
            key += name;
        }
        if (!attributes && counts[name] > 1)
            key += '#' + std::to_string(seen[name]++);

        const std::string value = TrimAscii(child.data());
        if (!value.empty())
            tree.SetString(Utf8ToWide(key), Utf8ToWide(value));
        if (!child.empty())
            CopyTree(tree, key, name == XML_ATTRIBUTES, child);
    }

    if (attributes)
        return;
    for (const auto& [name, count] : counts)
    {
        if (count < 2 || name == XML_ATTRIBUTES)
            continue;
        std::string key = prefix;
        if (!prefix.empty())
            key += '/';
        key += name;
        tree.SetInt(Utf8ToWide(key) + MULTIDATA_XML_REC_COUNT, count);
    }
}

std::string ToImportBytes(const std::wstring& text)
{
    std::string bytes = ToUtf8(text);
    if (bytes.size() > 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    return bytes;
}

template <class Reader>
bool ImportText(VMultiData& tree, const std::wstring& text, const wchar_t* format, Reader read)
{
    const std::string bytes = ToImportBytes(text);
    tree.Clear();
    tree.SetString(MULTIDATA_FORMAT_IMPORTED, format);
    pt::ptree root;
    try
    {
        read(bytes, root);
    }
    catch (const pt::file_parser_error& e)
    {
        tree.SetString(MULTIDATA_ERROR_MESSAGE, ToWide(e.what()));
        return false;
    }
    CopyTree(tree, "", false, root);
    return true;
}
} // namespace

bool VMultiData::FromIni(const std::wstring& text)
{
    return ImportText(*this, text, L"ini",
                  [](const std::string& bytes, pt::ptree& root)
                  {
                      std::istringstream stream(bytes);
                      pt::read_ini(stream, root);
                  });
}

bool VMultiData::FromJson(const std::wstring& text)
{
    return ImportText(*this, text, L"json",
                  [](const std::string& bytes, pt::ptree& root)
                  {
                      CheckJsonDepth(bytes);
                      std::istringstream stream(bytes);
                      pt::read_json(stream, root);
                  });
}

bool VMultiData::FromXml(const std::wstring& text)
{
    return ImportText(*this, text, L"xml",
                  [](const std::string& bytes, pt::ptree& root)
                  {
                      CheckXmlDepth(bytes);
                      std::istringstream stream(bytes);
                      pt::read_xml(stream, root);
                  });
}
