#include "o5flib/header_addon.h"

#include "baselib/exception.h"
#include "o5flib/status_texts.h"
#include "o5flib/tagged_fields.h"

#include <algorithm>

namespace
{

// Code points in the order of their UTF-16 code units: U+E000..U+FFFF come
// after the surrogate pairs of U+10000 and above.
uint32_t Utf16Weight(wchar_t c)
{
    const uint32_t u = static_cast<uint32_t>(c);
    return (u >= 0xE000 && u <= 0xFFFF) ? u + 0x200000 : u;
}

// Keys written by older programs under other names.
const wchar_t kOldAccompanied[] = L"ACCOMPANIED`";

} // namespace

bool VUtf16Less::operator()(const std::wstring& a, const std::wstring& b) const
{
    // Keys share long leading parts ("checkSections.1.second..."): equal
    // units are skipped as they are, only a pair that differs is weighed.
    const size_t n = std::min(a.size(), b.size());
    const wchar_t* pa = a.data();
    const wchar_t* pb = b.data();
    for (size_t i = 0; i < n; ++i)
    {
        if (pa[i] == pb[i])
            continue;
        const uint32_t wa = Utf16Weight(pa[i]);
        const uint32_t wb = Utf16Weight(pb[i]);
        if (wa != wb)
            return wa < wb;
    }
    return a.size() < b.size();
}

const std::wstring& VHeaderAddon::Get(const std::wstring& key) const
{
    static const std::wstring empty;
    auto it = values.find(key);
    return it == values.end() ? empty : it->second;
}

void VHeaderAddon::Set(const std::wstring& key, const std::wstring& value)
{
    values[key] = value;
}

bool VHeaderAddon::Load(VBaseDataFile& file, int32_t blockType)
{
    VDataBlock block;
    try
    {
        if (!block.Load(file, blockType, false))
            return false;
    }
    catch (const VException&)
    {
        // A block the file cannot hand out counts as a missing one.
        return false;
    }
    const bool result = Read(block);
    block.Unload(file, blockType);
    return result;
}

bool VHeaderAddon::Read(const VDataBlock& block)
{
    uint64_t offset = 0;
    for (uint64_t i = 0; i < block.GetRecordCount(); ++i)
    {
        std::wstring key;
        std::wstring value;
        if (!ReadTaggedString(key, block, offset) || !ReadTaggedString(value, block, offset))
            return false;
        if (block.GetType() == BLOCK_TYPE)
        {
            if (key == kOldAccompanied)
                key = KEY_ACCOMPANIED;
            else if (key.empty())
                key = KEY_PROG_VERSION;
        }
        values.emplace(std::move(key), std::move(value));
    }
    return true;
}

bool VHeaderAddon::Save(VBaseDataFile& file, int32_t blockType) const
{
    if (values.empty())
        return false;
    uint64_t length = 0;
    for (const auto& [key, value] : values)
        length += GetTaggedStringSize(key) + GetTaggedStringSize(value);
    VDataBlock block;
    if (!block.Allocate(blockType, VALUE_OTHER, length, values.size(), 0, 1, false, false))
        return false;
    uint64_t offset = 0;
    for (const auto& [key, value] : values)
    {
        if (!WriteTaggedString(key, block, offset) || !WriteTaggedString(value, block, offset))
            return false;
    }
    return block.Save(file);
}

const std::wstring& VHeaderAddon::GetMessage() const
{
    return StatusText(STATUS_NO_BLOCK);
}
