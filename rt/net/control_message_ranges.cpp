/*
 * Tests the values of a parsed control message and collects a Russian sentence for each refused
 * one; an empty string stands for an accepted value. The tests of single values take plain text,
 * so the code that fills the ride-start record uses them too. CheckControlMessageRanges picks the
 * key list by the format noted in the tree and applies those tests to the keys that hold a text.
 * An absent key gives no reason here, since presence is checked separately.
 */
#include "rt/net/control_message_ranges.h"

#include "baselib/text.h"
#include "calclib/options/multi_data.h"

#include <algorithm>

// The helpers of this file in a namespace of their own: the library may be
// compiled as one unit.
namespace
{
namespace control_ranges_check
{
const wchar_t* const BAD_VALUE = L"В управляющей посылке недопустимое значение параметра ";

// The value as the log shows it: outside input, so cut short.
std::wstring Shown(const std::wstring& text)
{
    // Counted in wchar_t units: a text of 32 is shown whole, one of 40 as its first 32 and an
    // ellipsis.
    constexpr size_t SHOWN = 32;
    return L"\"" + (text.size() > SHOWN ? text.substr(0, SHOWN) + L"…" : text) + L"\"";
}

std::wstring Refusal(const std::wstring& key, const std::wstring& text,
                     const std::wstring& expected)
{
    return BAD_VALUE + key + L": " + Shown(text) + L" (" + expected + L")";
}

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// The digits of text as a number, or false when there are none, something
// else stands among them, or the number leaves range (tested digit by
// digit, so that no number of digits can overflow).
bool ParseDecimal(const std::wstring& text, const VControlRange& range, bool signAllowed,
                  int64_t& value)
{
    size_t first = 0, last = text.size();
    // The flag governs blanks as well as the sign: " 12 " is the number 12, but as a code it is
    // refused, because a code is kept exactly as it was typed.
    if (signAllowed)
    {
        while (first < last && IsBlank(text[first]))
            ++first;
        while (last > first && IsBlank(text[last - 1]))
            --last;
    }
    bool negative = false;
    if (signAllowed && first < last && (text[first] == L'-' || text[first] == L'+'))
        negative = text[first++] == L'-';
    // Catches an empty text, blanks alone and a lone sign, which would otherwise skip the loop and
    // pass as 0.
    if (first == last)
        return false;
    // Digits are gathered as a positive magnitude, so a minus makes the lower bound the limit.
    // With KM, "-501" has the limit 500 and is refused when v reaches 501; with METRE, "-5" has
    // the limit 0 and fails at its first digit.
    const int64_t limit = negative ? -range.min : range.max;
    int64_t v = 0;
    for (size_t i = first; i < last; ++i)
    {
        if (!IsDigit(text[i]))
            return false;
        // Before this step v is at most limit, about 2^31 for the widest range in use, so the
        // product fits easily. A range close to the ends of int64_t would break that.
        v = v * 10 + (text[i] - L'0');
        if (v > limit)
            return false;
    }
    v = negative ? -v : v;
    // The loop tested only the bound on the side of the sign. A range starting above 0 relies on
    // this test to refuse a smaller positive number.
    if (v < range.min || v > range.max)
        return false;
    value = v;
    return true;
}

std::wstring Expected(const VControlRange& range)
{
    return L"ожидается целое число от " + std::to_wstring(range.min) + L" до " +
           std::to_wstring(range.max);
}

// The value of key when the message has it as a text.
const std::wstring* Find(const VMultiData& tree, const std::wstring& key)
{
    return tree.IsString(key) ? &tree.GetString(key) : nullptr;
}

void CheckNumber(const VMultiData& tree, const std::wstring& path, const std::wstring& name,
                 const VControlRange& range, std::vector<std::wstring>& reasons)
{
    // The number is thrown away; only the reason matters in this pass.
    int32_t value = 0;
    if (const std::wstring* v = Find(tree, path))
    {
        std::wstring reason = ReadControlNumber(name, *v, range, value);
        if (!reason.empty())
            reasons.push_back(std::move(reason));
    }
}

void CheckText(const VMultiData& tree, const std::wstring& path, const std::wstring& name,
               std::wstring (*check)(const std::wstring&, const std::wstring&),
               std::vector<std::wstring>& reasons)
{
    if (const std::wstring* v = Find(tree, path))
    {
        std::wstring reason = check(name, *v);
        if (!reason.empty())
            reasons.push_back(std::move(reason));
    }
}

void CheckXmlRanges(const VMultiData& tree, std::vector<std::wstring>& reasons)
{
    using namespace control_ranges;
    // Reasons name the bare key here. The JSON check names the whole path, because a bare name
    // would not tell which route section is meant.
    const std::wstring root = L"registrationStart/";
    CheckText(tree, root + L"direction", L"direction", CheckControlCode, reasons);
    CheckText(tree, root + L"putNumber", L"putNumber", CheckControlWayCode, reasons);
    CheckNumber(tree, root + L"startCOORD_KM", L"startCOORD_KM", KM, reasons);
    CheckNumber(tree, root + L"startCOORD_M", L"startCOORD_M", METRE, reasons);
    // RegStart and the two dfx names are not among the keys that CheckXml requires, so a message
    // without them still passes.
    CheckNumber(tree, root + L"RegStart", L"RegStart", COMMAND, reasons);
    CheckText(tree, root + L"dfxPath", L"dfxPath", CheckControlFileName, reasons);
    CheckText(tree, root + L"dfxFilename", L"dfxFilename", CheckControlFileName, reasons);
}

void CheckJsonRanges(const VMultiData& tree, std::vector<std::wstring>& reasons)
{
    using namespace control_ranges;
    // The sections below are tested for a stop too, so a stop that carries a bad km is refused.
    CheckNumber(tree, L"common/regStatus", L"common/regStatus", COMMAND, reasons);
    // Every section, as the reading into a ride-start record walks them (the
    // count is the parser's, at most the elements a datagram holds).
    const std::wstring countKey = L"common/route/" + MULTIDATA_XML_REC_COUNT;
    const int64_t n = tree.Contains(countKey) ? tree.GetInt(countKey, 0) : 0;
    // At least one pass is made: without a count, or with a count of 0, the prefix has no index. A
    // count of 3 walks route#0 to route#2.
    for (int64_t i = 0; i < std::max<int64_t>(n, 1); ++i)
    {
        const std::wstring prefix =
            n >= 1 ? L"common/route#" + std::to_wstring(i) + L"/" : L"common/route/";
        CheckText(tree, prefix + L"upnom", prefix + L"upnom", CheckControlCode, reasons);
        CheckText(tree, prefix + L"putnom", prefix + L"putnom", CheckControlWayCode, reasons);
        CheckText(tree, prefix + L"siteid", prefix + L"siteid", CheckControlCode, reasons);
        CheckNumber(tree, prefix + L"start_km", prefix + L"start_km", KM, reasons);
        CheckNumber(tree, prefix + L"start_m", prefix + L"start_m", METRE, reasons);
        CheckNumber(tree, prefix + L"end_km", prefix + L"end_km", KM, reasons);
        CheckNumber(tree, prefix + L"end_m", prefix + L"end_m", METRE, reasons);
    }
    CheckNumber(tree, L"strikon/repway", L"strikon/repway", BUTTON, reasons);
}
} // namespace control_ranges_check
} // namespace

std::wstring ReadControlNumber(const std::wstring& key, const std::wstring& text,
                               const VControlRange& range, int32_t& value)
{
    int64_t v = 0;
    if (!control_ranges_check::ParseDecimal(text, range, true, v))
        return control_ranges_check::Refusal(key, text, control_ranges_check::Expected(range));
    // The cast loses nothing because the ranges in control_ranges lie within int32_t; a wider
    // range would need another type here.
    value = static_cast<int32_t>(v);
    return {};
}

std::wstring CheckControlCode(const std::wstring& key, const std::wstring& text)
{
    // Only the verdict is used, so leading zeros pass and stay in the caller's text: "007" is
    // accepted, "+7" and "2147483648" are not.
    int64_t v = 0;
    if (!control_ranges_check::ParseDecimal(text, control_ranges::CODE, false, v))
        return control_ranges_check::Refusal(key, text,
                                             L"ожидается код из цифр не больше " +
                                                 std::to_wstring(control_ranges::CODE.max));
    return {};
}

std::wstring CheckControlWayCode(const std::wstring& key, const std::wstring& text)
{
    // A way number is free text, so letters and spaces are allowed and only control characters are
    // barred.
    const bool control =
        std::any_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x20 || c == 0x7F; });
    if (text.empty() || text.size() > control_ranges::WAY_CODE_LENGTH || control)
        return control_ranges_check::Refusal(key, text,
                                             L"ожидается номер пути от 1 до " +
                                                 std::to_wstring(control_ranges::WAY_CODE_LENGTH) +
                                                 L" знаков без управляющих символов");
    return {};
}

std::wstring CheckControlFileName(const std::wstring& key, const std::wstring& text)
{
    size_t start = 0;
    // The test is <= so that an empty text or the empty part after a last separator is still
    // handled; both pass. For "a/b" start goes 0, 2, 4, and 4 is past the size of 3, which ends
    // the loop.
    while (start <= text.size())
    {
        size_t end = text.find_first_of(L"\\/", start);
        if (end == std::wstring::npos)
            end = text.size();
        // Measured after conversion, because the limit is in bytes: 128 Cyrillic letters take 256
        // bytes and are refused.
        if (ToUtf8(text.substr(start, end - start)).size() > control_ranges::FILE_NAME_BYTES)
            return control_ranges_check::Refusal(
                key, text,
                L"ожидаются имена не длиннее " + std::to_wstring(control_ranges::FILE_NAME_BYTES) +
                    L" байт");
        start = end + 1;
    }
    return {};
}

std::vector<std::wstring> CheckControlMessageRanges(const VMultiData& tree)
{
    std::vector<std::wstring> reasons;
    // A tree with neither format gives an empty list, which reads as everything accepted, so the
    // tree must come from a successful parse.
    const std::wstring& form = tree.GetString(MULTIDATA_FORMAT_IMPORTED, L"");
    if (form == L"xml")
        control_ranges_check::CheckXmlRanges(tree, reasons);
    else if (form == L"json")
        control_ranges_check::CheckJsonRanges(tree, reasons);
    return reasons;
}
