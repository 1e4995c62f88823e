/*
 * Turns a route into lines of text and back. Saving formats and encodes the whole route in memory
 * before the file is touched. Loading reads all bytes, checks the header and the count, then looks
 * up each line's way codes, coordinates and point keys in the way list. A line that fits no way
 * costs only its own section, while a malformed one ends the reading.
 */
#include "rt/shell/route_file.h"

#include "baselib/platform/file_system.h"
#include "baselib/text.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace
{

const char* const kRouteHeader = "MARCHROUTE";
const wchar_t* const kNotRouteFile = L"Выбранный файл не является файлом маршрута";

// Wide text to code page 1251; throws when a character has no place there.
std::string RouteTextToCp1251(const std::wstring& text)
{
    iconv_t cd = iconv_open("CP1251", "WCHAR_T");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv_open error");
    // One byte for each wide character is enough, as the code page is single-byte; the input
    // length below is counted in bytes, not characters.
    std::string output(text.size(), '\0');
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text.data()));
    size_t inLeft = text.size() * sizeof(wchar_t);
    char* out = output.data();
    size_t outLeft = output.size();
    const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    // Closed before the result is checked, so the throw below leaves no descriptor open.
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || inLeft != 0)
        throw std::runtime_error("iconv error");
    output.resize(output.size() - outLeft);
    return output;
}

// Gives twelve fields, the count ParseRouteFile insists on; way, start and end must be set. With
// codes d and w, a start S at km 12, m 345.7 without binding and an end E at km 13, m 0 with
// binding, the line is "d;w;0;0;12;345;13;0;0;S;1;E".
std::wstring RouteSectionLine(const VRtRouteSection& section)
{
    std::wostringstream line;
    // Metres are stored as whole numbers: the fraction is dropped.
    line << section.way->directionCode << L';' << section.way->wayCode << L";0;0;"
         << section.start->coord.km << L';' << static_cast<int>(section.start->coord.m) << L';'
         << section.end->coord.km << L';' << static_cast<int>(section.end->coord.m) << L';'
         << (section.start->binding != 0 ? 1 : 0) << L';' << section.start->GetShortText() << L';'
         << (section.end->binding != 0 ? 1 : 0) << L';' << section.end->GetShortText();
    return line.str();
}

// Lines at LF, a CR before it dropped; lines past the end of the data read
// as empty, as a stream read at its end does.
class RouteLineReader
{
public:
    // Keeps a reference only, so the bytes must outlive the reader.
    explicit RouteLineReader(const std::string& bytes) : bytes_(bytes) {}

    std::string Next()
    {
        if (pos_ >= bytes_.size())
            return {};
        size_t end = bytes_.find('\n', pos_);
        if (end == std::string::npos)
            end = bytes_.size();
        std::string line = bytes_.substr(pos_, end - pos_);
        // After a last line without LF this lies one past the size, hence the >= test above.
        pos_ = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }

private:
    const std::string& bytes_;
    size_t pos_ = 0;
};

// Keeps empty fields: "a;;b" gives "a", "" and "b", and an empty line gives one empty field.
std::vector<std::wstring> SplitRouteFields(const std::wstring& line)
{
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (;;)
    {
        const size_t sep = line.find(L';', start);
        if (sep == std::wstring::npos)
        {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, sep - start));
        start = sep + 1;
    }
}

// The leading number of the text; 0 when there is none.
int LeadingNumber(const std::wstring& text)
{
    // Never throws: "12x" gives 12 and "x" gives 0.
    return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

// A user point's coordinate: the text must start with a number.
int UserPointNumber(const std::wstring& text)
{
    // The library's own exception texts differ between implementations, and this text reaches the
    // operator. Both types derive from std::logic_error, which ParseRouteFile catches.
    try
    {
        return std::stoi(text);
    }
    catch (const std::invalid_argument&)
    {
        throw std::invalid_argument("invalid stoi argument");
    }
    catch (const std::out_of_range&)
    {
        throw std::out_of_range("stoi argument out of range");
    }
}

bool HasPointOfKind(const VRtWayEntry& entry, int32_t kind)
{
    for (const auto& point : entry.points)
        if (point && point->kind == kind)
            return true;
    return false;
}

// The user point keeps the file's coordinate in a copy of its own.
std::shared_ptr<VWayPoint> SectionPoint(const std::shared_ptr<VWayPoint>& point,
                                        const std::wstring& km, const std::wstring& m)
{
    // Points of other kinds are shared with the way list, so the file's coordinate is not applied
    // to them.
    if (point->kind != POINT_USER)
        return point;
    auto copy = std::make_shared<VWayPoint>(*point);
    copy->coord = VWayCoord(UserPointNumber(km), static_cast<float>(UserPointNumber(m)));
    return copy;
}

} // namespace

std::string FormatRouteFile(const std::vector<VRtRouteSection>& route)
{
    // The 10 is the length of the header and must change with it.
    std::wstring text = std::wstring(kRouteHeader, kRouteHeader + 10) + L"\r\n" +
                        std::to_wstring(route.size()) + L"\r\n";
    for (const auto& section : route)
        text += RouteSectionLine(section) + L"\r\n";
    return RouteTextToCp1251(text);
}

void ParseRouteFile(const std::string& bytes, const VRtWayList& ways,
                    std::vector<VRtRouteSection>& route, std::vector<std::wstring>& messages)
{
    RouteLineReader reader(bytes);
    if (reader.Next() != kRouteHeader)
    {
        messages.emplace_back(kNotRouteFile);
        return;
    }
    // Text without a leading number counts as 0, so no section line is read.
    const int count = std::atoi(reader.Next().c_str());
    for (int i = 1; i <= count; ++i)
    {
        std::wstring line;
        try
        {
            // Decoded line by line, so sections from earlier lines are already in the route if
            // this one throws.
            line = Cp1251ToWide(reader.Next());
        }
        catch (const std::exception&)
        {
            // A byte outside the code page: this is no route file of ours.
            messages.emplace_back(kNotRouteFile);
            return;
        }
        const std::vector<std::wstring> f = SplitRouteFields(line);
        // Also stops a count larger than the number of lines: past the end the reader gives an
        // empty line, which splits into one field.
        if (f.size() != 12)
        {
            messages.emplace_back(kNotRouteFile);
            return;
        }
        // Read leniently, as these values serve only the range test; SectionPoint reads the same
        // fields strictly for user points.
        const VWayCoord lineStart(LeadingNumber(f[4]), static_cast<float>(LeadingNumber(f[5])));
        const VWayCoord lineEnd(LeadingNumber(f[6]), static_cast<float>(LeadingNumber(f[7])));
        // These three pick the outcome: added ends the line quietly, failure holds a conversion
        // error, and known chooses between the two general messages.
        bool known = false;
        bool added = false;
        std::wstring failure;
        for (const auto& entry : ways)
        {
            if (!entry.way || !entry.wayStart || !entry.wayEnd ||
                !HasPointOfKind(entry, POINT_WAY_BEGIN) || !HasPointOfKind(entry, POINT_WAY_END))
                continue;
            if (entry.way->directionCode != f[0] || entry.way->wayCode != f[1])
                continue;
            // Set before the range test, so that the message can tell a section outside the way
            // from an unknown way.
            known = true;
            // Several entries may carry the same codes, so the search goes on: a line from km 5 to
            // km 7 passes over an entry ending at km 6 and may fit a later one.
            if (CompareWayCoord(lineStart, entry.wayStart->coord) < 0 ||
                CompareWayCoord(lineEnd, entry.wayEnd->coord) > 0)
                continue;
            std::shared_ptr<VWayPoint> start;
            std::shared_ptr<VWayPoint> end;
            for (const auto& point : entry.points)
            {
                if (!point)
                    continue;
                const std::wstring key = point->GetShortText();
                // The first point with the key wins when keys repeat; one point may serve as both
                // start and end.
                if (!start && key == f[9])
                    start = point;
                if (!end && key == f[11])
                    end = point;
                if (start && end)
                    break;
            }
            if (!start || !end || start->kind == POINT_NOT_GIVEN || end->kind == POINT_NOT_GIVEN)
                continue;
            try
            {
                // Both points are made before the route is touched, so a bad number in either
                // leaves no half-made section.
                auto sectionStart = SectionPoint(start, f[4], f[5]);
                auto sectionEnd = SectionPoint(end, f[6], f[7]);
                route.emplace_back(entry.way, sectionStart, sectionEnd);
                added = true;
                break;
            }
            catch (const std::logic_error& error)
            {
                failure = ToWide(error.what());
                // A bad number ends the search through the ways, and its text becomes the reason
                // in the message.
                break;
            }
        }
        if (added)
            continue;
        if (failure.empty())
            failure = known ? L"Участок маршрута не укладывается в пределы участка пути."
                            : L"Неизвестные направление-путь.";
        // Sections are numbered from 1 in file order, whether or not earlier ones were added.
        messages.push_back(L"Участок #" + std::to_wstring(i) + L" (" + f[0] + L"-" + f[1] + L"; " +
                           f[4] + L"." + f[5] + L" - " + f[6] + L"." + f[7] +
                           L") не добавлен в маршрут.\n\n" + failure);
    }
}

std::wstring SaveRouteFile(const std::wstring& path, const std::vector<VRtRouteSection>& route)
{
    std::string bytes;
    try
    {
        // Encoded before the file is opened, because opening truncates: a route that cannot be
        // encoded leaves an existing file untouched.
        bytes = FormatRouteFile(route);
    }
    catch (const std::exception&)
    {
        return L"Не открыть для записи выбранный файл";
    }
    // Binary mode keeps the CR LF pairs exactly as formatted.
    std::ofstream file(platform::ToNativePath(path), std::ios::binary | std::ios::trunc);
    if (!file)
        return L"Не открыть для записи выбранный файл";
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // Checked after closing, since buffered bytes may fail to reach the disk only then.
    if (!file)
        return L"Не открыть для записи выбранный файл";
    return {};
}

void LoadRouteFile(const std::wstring& path, const VRtWayList& ways,
                   std::vector<VRtRouteSection>& route, std::vector<std::wstring>& messages)
{
    std::ifstream file(platform::ToNativePath(path), std::ios::binary);
    std::string bytes;
    if (file)
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file.is_open() || file.bad())
    {
        messages.emplace_back(L"Не удалось прочитать выбранный файл");
        return;
    }
    ParseRouteFile(bytes, ways, route, messages);
}
