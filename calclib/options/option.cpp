/*
 * Holds the rules for changing and reading one option value. SetValue, SetValueIndex and
 * SetDefault each recompute the hash after changing the text, because the comparisons look at the
 * hash alone. The number getters parse the text anew on every call, so a text that is no number is
 * accepted when set and fails only when it is read as one.
 */
#include "calclib/options/option.h"

#include "baselib/exception.h"
#include "baselib/text.h"

#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <stdexcept>

const wchar_t* const OPTION_YES = L"Да";
const wchar_t* const OPTION_NO = L"Нет";

namespace
{
constexpr uint64_t YES_HASH = Fnv1aHash(L"Да");
constexpr uint64_t NO_HASH = Fnv1aHash(L"Нет");

template <class T> T ParseNumber(const VOption& option)
{
    const std::wstring& text = option.GetValue();
    try
    {
        // lexical_cast takes the whole text or fails: no blanks, no comma,
        // no trailing characters.
        if (!text.empty())
            return boost::lexical_cast<T>(text);
    }
    catch (const boost::bad_lexical_cast&)
    {
    }
    // Reached by an empty text, which is never given to the cast, and by a failed cast; a
    // successful parse has already returned.
    ThrowFault((boost::format("Некорректное значение %1% параметра %2%") % ToNarrow(text) %
                ToNarrow(option.GetDescription()))
                   .str(),
               __FILE__, __LINE__);
}
} // namespace

VOption::VOption(int32_t kind, const std::wstring& name, const std::wstring& defaultValue,
                 const std::wstring& group, const std::wstring& description)
    : kind(kind), name(name), value(defaultValue), defaultValue(defaultValue), group(group),
      description(description), nameHash(Fnv1aHash(name)), valueHash(Fnv1aHash(defaultValue))
{
}

// "a;b;" gives three items, the last one empty. An empty text gives one empty item, so the option
// still counts as having a list.
VOption::VOption(int32_t kind, const std::wstring& name, const std::wstring& defaultValue,
                 const std::wstring& group, const std::wstring& description,
                 const std::wstring& allowedValues)
    : VOption(kind, name, defaultValue, group, description)
{
    size_t start = 0;
    for (;;)
    {
        const size_t end = allowedValues.find(L';', start);
        // At the last item end is npos; the length is then huge and substr stops at the end of the
        // text.
        list.push_back(allowedValues.substr(start, end - start));
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
}

VOption& VOption::AddListItem(const std::wstring& text)
{
    list.push_back(text);
    return *this;
}

bool VOption::IsYes() const
{
    return valueHash == YES_HASH;
}

bool VOption::IsNo() const
{
    return valueHash == NO_HASH;
}

void VOption::SetValue(const std::wstring& text)
{
    if (unset && text == value)
        return;
    if (list.empty() || std::find(list.begin(), list.end(), text) != list.end())
        value = text;
    else
        value = defaultValue;
    valueHash = Fnv1aHash(value);
    unset = false;
}

void VOption::SetStoredValue(const std::wstring& text)
{
    // Cleared first, since SetValue returns early for an unset option whose text is unchanged and
    // would leave it unset.
    unset = false;
    SetValue(text);
}

void VOption::SetDefault()
{
    value = defaultValue;
    valueHash = Fnv1aHash(value);
    unset = defaultUnknown;
}

void VOption::SetValueIndex(uint64_t index)
{
    // at() throws before anything is assigned, so a bad index leaves value, hash and unset flag as
    // they were.
    value = list.at(index);
    valueHash = Fnv1aHash(value);
    unset = false;
}

uint64_t VOption::GetValueIndex() const
{
    return static_cast<uint64_t>(std::find(list.begin(), list.end(), value) - list.begin());
}

const std::wstring& VOption::GetListItem(uint64_t index) const
{
    return list.at(index);
}

float VOption::GetFloat() const
{
    return ParseNumber<float>(*this);
}

double VOption::GetDouble() const
{
    return ParseNumber<double>(*this);
}

int32_t VOption::GetInt() const
{
    return ParseNumber<int32_t>(*this);
}
