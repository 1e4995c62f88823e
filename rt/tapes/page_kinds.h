// The three kinds of tape page and what tells them apart in the km output:
// the word of their file names, the letter of their measurement-file image,
// the detection options of their save and print policies and the overstep
// group those policies count.
//
// A policy is the text value of its option, read anew at every question, so
// a changed option takes effect from the next km:
//   "все"                            every km;
//   "с неудовлетворительной оценкой" a km graded 3 or lower, and on the
//                                    geometry tape also a km with a degree-3
//                                    overstep of group 1;
//   "с отступлениями"                a km whose oversteps of the page's group
//                                    that are not excluded add up to an amount;
//   "с ограничениями скорости"       a km with a restricting overstep of the
//                                    page's group;
//   "нет" or any other text          never.
#pragma once

#include "calclib/live/km_record.h"

#include <cstdint>
#include <string>

enum class VRTPageKind : int32_t
{
    GEOMETRY = 0,
    EXTRA = 1,
    EXTRA_2230 = 2,
};

constexpr int32_t RT_PAGE_KIND_COUNT = 3;

struct VRTPageKindRow
{
    // "ГРК", "ДОП_436р", "ДОП_2230": after the file base in the PDF names.
    const wchar_t* word;
    // "G", "X", "E": the first letter of the ".tmp" images.
    const wchar_t* tempLetter;
    const wchar_t* savePolicyKey;
    const wchar_t* printPolicyKey;
    int32_t overstepGroup;
    // The degree-3 overstep of group 1 makes a km unsatisfactory.
    bool countsDegree3;
};

// The row of a kind; kinds outside the enumeration raise std::out_of_range.
const VRTPageKindRow& GetPageKindRow(VRTPageKind kind);

// File names of a page; the texts are used as they come (the km output makes
// them valid file names when it builds the paths).
std::wstring MakePagePdfName(const VRTPageKindRow& row, const std::wstring& fileBase);
std::wstring MakePagePdfNameForKm(const VRTPageKindRow& row, const std::wstring& fileBase,
                                  uint64_t counter, const std::wstring& text);
std::wstring MakePagePngName(const VRTPageKindRow& row, const std::wstring& fileBase,
                             uint64_t counter, const std::wstring& text);
std::wstring MakePageTempName(const VRTPageKindRow& row, uint64_t counter,
                              const std::wstring& text);

// The answer of the policy option `key` (detection options, which must be
// loaded) for the km on a page of the row.
bool CheckPagePolicy(const VRTPageKindRow& row, const wchar_t* key, const VRTKmData& km);
