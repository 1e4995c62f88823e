/*
 * Ties each page kind to a constant row and derives from that row the names of its output files
 * and the answers to its save and print policies. Callers get the row from GetPageKindRow and pass
 * it to the other functions, which keep no state between calls.
 */
#include "rt/tapes/page_kinds.h"

#include "calclib/options/detect_options.h"

#include <stdexcept>

namespace
{
// The "2330" of the 2230 keys is what the option files hold.
const VRTPageKindRow TapePageKindRows[RT_PAGE_KIND_COUNT] = {
    {L"ГРК", L"G", L"SAVE_POLICY_GEOMETRY", L"PRINT_POLICY_GEOMETRY", 1, true},
    {L"ДОП_436р", L"X", L"SAVE_POLICY_EXTRA", L"PRINT_POLICY_EXTRA", 2, false},
    {L"ДОП_2230", L"E", L"SAVE_POLICY_EXTRA_2330", L"PRINT_POLICY_EXTRA_2330", 2, false},
};

// The counter keeps names apart when the text repeats: base "R", word "ГРК", text "12" and counter
// 3 give "R_ГРК_12_(3)" plus the extension.
std::wstring TapeKmFileName(const VRTPageKindRow& row, const std::wstring& fileBase,
                            uint64_t counter, const std::wstring& text, const wchar_t* extension)
{
    return fileBase + L"_" + row.word + L"_" + text + L"_(" + std::to_wstring(counter) + L")" +
           extension;
}

bool TapePolicyIs(const wchar_t* key, const wchar_t* value)
{
    return CheckedDetectOptions().GetOption(key)->Is(value);
}
} // namespace

const VRTPageKindRow& GetPageKindRow(VRTPageKind kind)
{
    // The enum value is the index into the table, so the rows must stay in enum order.
    const auto index = static_cast<int32_t>(kind);
    if (index < 0 || index >= RT_PAGE_KIND_COUNT)
        throw std::out_of_range("GetPageKindRow: unknown page kind " + std::to_string(index));
    return TapePageKindRows[index];
}

std::wstring MakePagePdfName(const VRTPageKindRow& row, const std::wstring& fileBase)
{
    return fileBase + L"_" + row.word + L".pdf";
}

std::wstring MakePagePdfNameForKm(const VRTPageKindRow& row, const std::wstring& fileBase,
                                  uint64_t counter, const std::wstring& text)
{
    return TapeKmFileName(row, fileBase, counter, text, L".pdf");
}

std::wstring MakePagePngName(const VRTPageKindRow& row, const std::wstring& fileBase,
                             uint64_t counter, const std::wstring& text)
{
    return TapeKmFileName(row, fileBase, counter, text, L".png");
}

// Unlike the other names this one has no file base, and its counter comes last without brackets:
// "G_12_3.tmp".
std::wstring MakePageTempName(const VRTPageKindRow& row, uint64_t counter, const std::wstring& text)
{
    return std::wstring(row.tempLetter) + L"_" + text + L"_" + std::to_wstring(counter) + L".tmp";
}

bool CheckPagePolicy(const VRTPageKindRow& row, const wchar_t* key, const VRTKmData& km)
{
    // The option is looked up for every comparison: the first value that
    // matches and whose condition holds answers.
    if (TapePolicyIs(key, L"все"))
        return true;
    // Grade 3 itself counts as unsatisfactory. A km graded 4 passes only on a row with
    // countsDegree3, and the count is taken in group 1 whatever the row's overstepGroup.
    if (TapePolicyIs(key, L"с неудовлетворительной оценкой") &&
        (km.GetGrade() <= 3 || (row.countsDegree3 && km.CountInGroupOfDegree(1, 3) != 0)))
        return true;
    if (TapePolicyIs(key, L"с отступлениями") && km.SumAmountInGroup(row.overstepGroup) != 0)
        return true;
    if (TapePolicyIs(key, L"с ограничениями скорости") &&
        km.HasRestrictionsInGroup(row.overstepGroup))
        return true;
    // Reached by unknown texts and by a known policy whose condition failed for this km.
    return false;
}
