// Imports of key trees from ini, JSON and XML texts through the property
// tree readers.
#include "calclib/options/multi_data.h"

#include "baselib/text.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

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

// The XML reader descends once per element. The count follows the reader's
// own grammar step by step, so that whatever it skips (declarations,
// comments, character data, quoted attribute values, a document type with
// its bracketed internal subset) is skipped here too and every element it
// enters is counted: a text that the reader would take apart differently
// could nest past the limit unseen. Where the reader stops with an error,
// the count stops too and leaves the error to the reader.
bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsXmlNameChar(char c)
{
    return c != 0 && !IsXmlSpace(c) && c != '/' && c != '>' && c != '?';
}

bool IsXmlAttributeNameChar(char c)
{
    return IsXmlNameChar(c) && c != '<' && c != '=' && c != '!';
}

class VXmlDepthCheck
{
public:
    explicit VXmlDepthCheck(const std::string& bytes)
        // The reader sees the text up to its first zero byte.
        : text(bytes.c_str(), std::strlen(bytes.c_str()))
    {
    }

    void Run()
    {
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            i = 3;
        while (true)
        {
            if (depth == 0)
            {
                SkipSpace();
                if (i >= text.size())
                    return;
                if (text[i] != '<')
                    return;
                ++i;
                if (!Node())
                    return;
                continue;
            }
            // Element content: character data up to the next tag.
            while (i < text.size() && text[i] != '<')
                Step();
            if (i >= text.size())
                return;
            if (At(i + 1) == '/')
            {
                i += 2;
                while (IsXmlNameChar(At(i)))
                    Step();
                SkipSpace();
                if (At(i) != '>')
                    return;
                ++i;
                --depth;
                continue;
            }
            ++i;
            if (!Node())
                return;
        }
    }

private:
    char At(size_t k) const { return k < text.size() ? text[k] : 0; }

    void Step()
    {
        line += text[i] == '\n';
        ++i;
    }

    void SkipSpace()
    {
        while (IsXmlSpace(At(i)))
            Step();
    }

    // Moves past the first end at or after i; false when there is none.
    bool SkipPast(const char* end)
    {
        const size_t at = text.find(end, i);
        if (at == std::string::npos)
            return false;
        const size_t stop = at + std::strlen(end);
        while (i < stop)
            Step();
        return true;
    }

    // A node after its "<"; false where the reader reports an error.
    bool Node()
    {
        if (At(i) == '?')
        {
            ++i;
            return SkipPast("?>");
        }
        if (At(i) == '!')
        {
            if (text.compare(i, 3, "!--") == 0)
            {
                i += 3;
                return SkipPast("-->");
            }
            if (text.compare(i, 8, "![CDATA[") == 0)
            {
                i += 8;
                return SkipPast("]]>");
            }
            if (text.compare(i, 8, "!DOCTYPE") == 0 && IsXmlSpace(At(i + 8)))
            {
                i += 9;
                return DocumentType();
            }
            ++i;
            return SkipPast(">");
        }
        return Element();
    }

    // Up to the ">" outside brackets; brackets nest, quotes mean nothing.
    bool DocumentType()
    {
        while (At(i) != '>')
        {
            if (i >= text.size())
                return false;
            if (text[i] != '[')
            {
                Step();
                continue;
            }
            ++i;
            for (int brackets = 1; brackets > 0;)
            {
                if (i >= text.size())
                    return false;
                brackets += text[i] == '[' ? 1 : text[i] == ']' ? -1 : 0;
                Step();
            }
        }
        ++i;
        return true;
    }

    bool Element()
    {
        const size_t name = i;
        while (IsXmlNameChar(At(i)))
            ++i;
        if (i == name)
            return false;
        SkipSpace();
        while (IsXmlAttributeNameChar(At(i)))
        {
            while (IsXmlAttributeNameChar(At(i)))
                ++i;
            SkipSpace();
            if (At(i) != '=')
                return false;
            ++i;
            SkipSpace();
            const char quote = At(i);
            if (quote != '"' && quote != '\'')
                return false;
            ++i;
            while (i < text.size() && text[i] != quote)
                Step();
            if (i >= text.size())
                return false;
            ++i;
            SkipSpace();
        }
        if (At(i) == '/')
        {
            // An empty element: the reader does not descend.
            if (At(i + 1) != '>')
                return false;
            i += 2;
            return true;
        }
        if (At(i) != '>')
            return false;
        ++i;
        if (++depth > MULTIDATA_MAX_IMPORT_DEPTH)
            throw VNestingError(line);
        return true;
    }

    std::string_view text;
    size_t i = 0;
    int depth = 0;
    unsigned long line = 1;
};

void CheckXmlDepth(const std::string& text)
{
    VXmlDepthCheck(text).Run();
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

// pt::read_xml(stream, root) with its default flags, on the bytes
// themselves: the stream form first copies the text into its parse buffer
// through a stream iterator, a call per character, which costs more than
// the parse on every control datagram of the network input. Errors are
// reported as that reader reports them.
void ReadXml(const std::string& bytes, pt::ptree& root)
{
    namespace rx = pt::detail::rapidxml;
    // Parsed in place: the buffer is the parser's, zero-terminated.
    std::vector<char> buffer(bytes.size() + 1, '\0');
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    try
    {
        rx::xml_document<char> doc;
        doc.parse<rx::parse_comment_nodes>(buffer.data());
        pt::ptree local;
        for (rx::xml_node<char>* child = doc.first_node(); child; child = child->next_sibling())
            pt::xml_parser::read_xml_node(child, local, 0);
        root.swap(local);
    }
    catch (const rx::parse_error& e)
    {
        const auto line = static_cast<unsigned long>(
            std::count(buffer.data(), e.where<char>(), '\n') + 1);
        throw pt::xml_parser_error(e.what(), "", line);
    }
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
                      ReadXml(bytes, root);
                  });
}
