#include "calclib/options/multi_data.h"

#include <charconv>
#include <iterator>
#include <sstream>

namespace
{
const std::wstring& EmptyText()
{
    static const std::wstring empty;
    return empty;
}

// Does the key begin with the prefix?
bool HasPrefix(const std::wstring& key, const std::wstring& prefix)
{
    return key.size() >= prefix.size() && key.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

const std::wstring MULTIDATA_REC_COUNT = L"recCount";
const std::wstring MULTIDATA_XML_REC_COUNT = L"<recCount>";
const std::wstring MULTIDATA_ERROR_MESSAGE = L"<errorMessage>";
const std::wstring MULTIDATA_FORMAT_IMPORTED = L"<formatImported>";
const char MULTIDATA_SIGNATURE[12] = {'M', 'u', 'l', 't', 'i', 'D', 'a', 't', 'a', '0', '0', '0'};

const std::wstring& GetNoBlockMessage()
{
    static const std::wstring text = L"Отсутствует блок данных в файле";
    return text;
}

std::wstring MakeRecordKey(std::wstring_view prefix, uint64_t index, std::wstring_view name)
{
    // The digits without std::to_wstring, which formats through the wide
    // stdio: that cost most of a save of a long way's hundreds of thousands
    // of keys (each made once per window of the save).
    char digits[20];
    const char* const end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    std::wstring key;
    key.reserve(prefix.size() + size_t(end - digits) + name.size() + 2);
    key.append(prefix);
    if (!prefix.empty())
        key += L'.';
    key.append(static_cast<const char*>(digits), end);
    if (!name.empty())
    {
        key += L'.';
        key.append(name);
    }
    return key;
}

bool VMultiData::Value::operator==(const Value& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind)
    {
    case DOUBLE:
        return number == other.number;
    case INTEGER:
        return integer == other.integer;
    case TEXT:
        return text == other.text;
    case SPEEDS:
        return speeds == other.speeds;
    case TIME:
        return time == other.time;
    case WAY_COORD:
        return coord == other.coord;
    case PICTURE:
        return picture == other.picture;
    default:
        return true;
    }
}

const VMultiData::Value& VMultiData::Find(const std::wstring& key) const
{
    const auto it = entries.find(key);
    return it == entries.end() ? undefined : it->second;
}

bool VMultiData::IsString(const std::wstring& key) const
{
    return Find(key).kind == TEXT;
}

std::set<std::wstring, VUtf16Less> VMultiData::GetKeys() const
{
    std::set<std::wstring, VUtf16Less> keys;
    for (const auto& entry : entries)
        keys.insert(keys.end(), entry.first);
    return keys;
}

double VMultiData::GetDouble(const std::wstring& key, double def) const
{
    const Value& v = Find(key);
    return v.kind == DOUBLE ? v.number : def;
}

int64_t VMultiData::GetInt(const std::wstring& key, int64_t def) const
{
    const Value& v = Find(key);
    return v.kind == INTEGER ? v.integer : def;
}

bool VMultiData::GetBool(const std::wstring& key, bool def) const
{
    const Value& v = Find(key);
    return v.kind == INTEGER ? v.integer != 0 : def;
}

const std::wstring& VMultiData::GetString(const std::wstring& key, const std::wstring& def) const
{
    const Value& v = Find(key);
    return v.kind == TEXT ? v.text : def;
}

const std::wstring& VMultiData::GetString(const std::wstring& key) const
{
    return GetString(key, EmptyText());
}

const VSpeeds& VMultiData::GetSpeeds(const std::wstring& key) const
{
    static const VSpeeds empty;
    const Value& v = Find(key);
    return v.kind == SPEEDS ? v.speeds : empty;
}

VDateTime VMultiData::GetTime(const std::wstring& key) const
{
    const Value& v = Find(key);
    return v.kind == TIME ? v.time : VDateTime();
}

VWayCoord VMultiData::GetWayCoord(const std::wstring& key) const
{
    const Value& v = Find(key);
    return v.kind == WAY_COORD ? v.coord : VWayCoord();
}

uint64_t VMultiData::GetRecordCount() const
{
    const Value& v = Find(MULTIDATA_REC_COUNT);
    return v.kind == INTEGER ? static_cast<uint64_t>(v.integer) : 0;
}

bool VMultiData::InWindow(const std::wstring& key) const
{
    const VUtf16Less less;
    if (window.hasFloor && !less(window.floor, key))
        return false;
    // A full window keeps a new key only below its largest, which then goes;
    // a key above the largest is in no full window's tree, so that one
    // comparison answers for every key of the passes that make the windows.
    return window.cap == 0 || entries.size() < window.cap ||
           !less(std::prev(entries.end())->first, key);
}

bool VMultiData::WantsKeysUnder(const std::wstring& stem) const
{
    if (!window.on || stem.empty() || stem.back() >= 0xD800)
        return true;
    const VUtf16Less less;
    // Every key that begins with the stem lies from the stem up to, not
    // including, the stem with its last character raised by one.
    if (window.cap != 0 && entries.size() >= window.cap &&
        less(std::prev(entries.end())->first, stem))
        return false;
    if (!window.hasFloor)
        return true;
    std::wstring above = stem;
    ++above.back();
    return less(window.floor, above);
}

VMultiData::Value& VMultiData::Put(std::wstring key)
{
    if (window.on && !InWindow(key))
    {
        thread_local Value dropped;
        dropped = Value();
        return dropped;
    }
    // Trees are mostly filled in key order (a record's fields, a block read
    // back): a key above the last one goes on at the end after a single
    // comparison; any other is looked for from the root as before.
    const size_t before = entries.size();
    const auto it = entries.try_emplace(entries.end(), std::move(key));
    const bool added = entries.size() != before;
    Value& v = it->second;
    // A new entry is born empty; only a replaced one is emptied.
    if (!added)
        v = Value();
    if (window.on && window.cap != 0 && entries.size() > window.cap)
        entries.erase(std::prev(entries.end()));
    return v;
}

void VMultiData::SetDouble(std::wstring key, double value)
{
    Value& v = Put(std::move(key));
    v.kind = DOUBLE;
    v.number = value;
}

void VMultiData::SetInt(std::wstring key, int64_t value)
{
    Value& v = Put(std::move(key));
    v.kind = INTEGER;
    v.integer = value;
}

void VMultiData::SetBool(std::wstring key, bool value)
{
    SetInt(std::move(key), value ? 1 : 0);
}

void VMultiData::SetString(std::wstring key, const std::wstring& value)
{
    Value& v = Put(std::move(key));
    v.kind = TEXT;
    v.text = value;
}

void VMultiData::SetSpeeds(std::wstring key, const VSpeeds& value)
{
    Value& v = Put(std::move(key));
    v.kind = SPEEDS;
    v.speeds = value;
}

void VMultiData::SetTime(std::wstring key, const VDateTime& value)
{
    Value& v = Put(std::move(key));
    v.kind = TIME;
    v.time = value;
}

void VMultiData::SetWayCoord(std::wstring key, const VWayCoord& value)
{
    Value& v = Put(std::move(key));
    v.kind = WAY_COORD;
    v.coord = value;
}

void VMultiData::SetRecordCount(uint64_t count)
{
    SetInt(MULTIDATA_REC_COUNT, static_cast<int64_t>(count));
}

const std::wstring* VMultiData::FindText(const std::wstring& key) const
{
    const Value& v = Find(key);
    return v.kind == TEXT ? &v.text : nullptr;
}

namespace
{
// A text value parsed into out; without one, out takes the default and the
// answer is false. out may be null to ask only whether the key holds text.
template <class T, class Parse>
bool ReadTextAs(const std::wstring* text, T* out, const T& def, Parse parse)
{
    if (!text)
    {
        if (out)
            *out = def;
        return false;
    }
    if (out)
        *out = parse(*text);
    return true;
}

template <class T> T ExtractClassic(const std::wstring& text, bool& failed)
{
    std::wistringstream stream(text);
    stream.imbue(std::locale::classic());
    T parsed{};
    stream >> parsed;
    failed = stream.fail();
    return parsed;
}
} // namespace

bool VMultiData::ReadInt(const std::wstring& key, int32_t* out, int32_t def) const
{
    return ReadTextAs(FindText(key), out, def,
                      [](const std::wstring& text)
                      {
                          bool failed = false;
                          // A failed extraction gives 0, or the clamped value on overflow.
                          return ExtractClassic<int32_t>(text, failed);
                      });
}

bool VMultiData::ReadString(const std::wstring& key, std::wstring* out,
                            const std::wstring& def) const
{
    return ReadTextAs(FindText(key), out, def, [](const std::wstring& text) { return text; });
}

bool VMultiData::ReadBool(const std::wstring& key, bool* out, bool def) const
{
    return ReadTextAs(FindText(key), out, def,
                      [](const std::wstring& text)
                      {
                          bool failed = false;
                          const bool parsed = ExtractClassic<bool>(text, failed);
                          // Anything but "0" or "1" fails the extraction; false then.
                          return failed ? false : parsed;
                      });
}

void VMultiData::AddRecord(uint64_t index, const VMultiData& record)
{
    for (const auto& [key, value] : record.entries)
        entries.emplace(MakeRecordKey(L"", index, key), value);
}

VMultiData VMultiData::ExtractRecord(uint64_t index) const
{
    VMultiData record;
    const std::wstring prefix = std::to_wstring(index) + L'.';
    // The keys that begin with the prefix follow one another in key order.
    for (auto it = entries.lower_bound(prefix); it != entries.end() && HasPrefix(it->first, prefix);
         ++it)
    {
        record.entries.emplace_hint(record.entries.end(), it->first.substr(prefix.size()),
                                    it->second);
    }
    return record;
}
