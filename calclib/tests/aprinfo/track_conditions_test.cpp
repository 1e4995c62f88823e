/*
 * Pins the code lists for track conditions: which codes each holds, in what order, and the exact
 * text of selected entries. One table-driven test walks the lists and compares the collected codes
 * with the expected sequence, then the first and last texts. A second test looks up single codes
 * and characters that resemble others. The lists are read and not changed, so the tests do not
 * depend on each other.
 */
#include "calclib/aprinfo/track_conditions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// One row of the table: a list with its expected code sequence and end texts. The list is held by
// reference, so the checks run on the dictionary object itself and it must outlive the row.
struct TrackConditionCase
{
    const char* name;
    const VCodeNameList& list;
    std::vector<int> codes;  // in the order the user sees them
    std::wstring firstText;
    std::wstring lastText;
};

// Searches from the front, because the lists are not sorted by code, and returns the first match
// or null. The pointer refers into the list, so it is valid only while the list lives unchanged.
const VCodeName* FindTrackConditionCode(const VCodeNameList& list, int code)
{
    auto it = std::find_if(list.begin(), list.end(), [code](const VCodeName& p) { return p.first == code; });
    return it == list.end() ? nullptr : &*it;
}

}  // namespace

TEST(TrackConditions, EveryListKeepsItsCodesAndOrder)
{
    const std::vector<int> oneTo17{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    std::vector<int> oneTo21 = oneTo17;
    for (int c = 18; c <= 21; ++c)
        oneTo21.push_back(c);
    // The order is part of the expectation and need not be numeric: -1 closes the mud pumping list
    // but opens the joint type list, where 1 also comes before 0.
    const TrackConditionCase cases[] = {
        {"mud pumping", MudPumpingDictionary, {0, 1, -1}, L"Отсутствие выплеска", L"Длина выплеска равна или более 10 м"},
        {"fastening", FasteningTypeDictionary, oneTo21, L"K2", L"СБ-3"},
        {"joint bar defect", JointBarDefectDictionary, {0, 1, 2, 3}, L"Дефект отсутствует", L"Излом хотя бы одной накладки"},
        {"sleeper", SleeperTypeDictionary, oneTo17, L"ЖБ (до 96)", L"ЖБ (до 2005)"},
        {"defect A", DefectDictionaryA, {0, 1}, L"Дефект отсутствует", L"Дефект присутствует"},
        {"defect B", DefectDictionaryB, {0, 1}, L"Дефект отсутствует", L"Дефект присутствует"},
        {"joint type", JointTypeDictionary, {-1, 1, 0, 2}, L"Не определено", L"Сварной"},
        {"ballast", BallastDictionary, {1, 2, 3}, L"В нормативных параметрах", L"Избыточное количество балласта"},
        {"bolts", BoltDictionary, {1, 2, 3, 4, 5}, L"Наличие всех болтов", L"4-х дырные накладки: Отсутствие 2-х болтов на конце рельса"},
        {"joint bar holes", JointBarHolesDictionary, {-1, 1, 2}, L"Не определено", L"Четырехдырная"},
        {"turned sleepers", TurnedSleeperDictionary, {0, 1}, L"Отсутствие развернутых шпал", L"Наличие развернутых шпал"},
        {"defect C", DefectDictionaryC, {0, 1}, L"Дефект отсутствует", L"Дефект присутствует"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<int> codes;
        for (const auto& p : c.list)
        {
            codes.push_back(p.first);
            EXPECT_FALSE(p.second.empty());
        }
        // Comparing whole vectors catches a missing, added, repeated or moved code in one check.
        EXPECT_EQ(codes, c.codes);
        // Stops here for an empty list, since front() and back() on it would be undefined.
        ASSERT_FALSE(c.list.empty());
        EXPECT_EQ(c.list.front().second, c.firstText);
        EXPECT_EQ(c.list.back().second, c.lastText);
    }
    // The three defect-presence lists are separate objects with the same content.
    EXPECT_NE(&DefectDictionaryA, &DefectDictionaryB);
    EXPECT_NE(&DefectDictionaryB, &DefectDictionaryC);
}

TEST(TrackConditions, CodesAndTextsThatAreEasyToGetWrong)
{
    std::vector<std::wstring> jointChoices;
    for (const auto& p : JointTypeDictionary)
        jointChoices.push_back(p.second);
    EXPECT_EQ(jointChoices, (std::vector<std::wstring>{L"Не определено", L"Изолирующий", L"Болтовой", L"Сварной"}));

    EXPECT_EQ(FindTrackConditionCode(MudPumpingDictionary, 2), nullptr);
    // ASSERT rather than EXPECT, because the next check dereferences the pointer.
    ASSERT_NE(FindTrackConditionCode(MudPumpingDictionary, -1), nullptr);
    EXPECT_EQ(FindTrackConditionCode(MudPumpingDictionary, -1)->second, L"Длина выплеска равна или более 10 м");

    // These lists start at 1, so a zero value has no text and callers must handle the null result.
    for (const VCodeNameList* list : {&FasteningTypeDictionary, &SleeperTypeDictionary, &BallastDictionary, &BoltDictionary})
        EXPECT_EQ(FindTrackConditionCode(*list, 0), nullptr);

    // Latin K in the first fastening, en dash in the fourth bolt text.
    EXPECT_EQ(FasteningTypeDictionary.front().second, std::wstring(L"\x004B" L"2"));
    // Index 3 holds code 4, as the codes start at 1. The check before this one splits its literal
    // because a hex escape takes in the hex digits that follow it: joined, the 2 would become part
    // of \x004B.
    EXPECT_EQ(BoltDictionary[3].second.substr(0, 2), std::wstring(L"6\x2013"));
    EXPECT_EQ(FindTrackConditionCode(FasteningTypeDictionary, 8)->second, L"Тип П-350");
    EXPECT_EQ(FindTrackConditionCode(FasteningTypeDictionary, 13)->second, L"Тип Ф");
    EXPECT_EQ(FindTrackConditionCode(SleeperTypeDictionary, 16)->second, L"Комб. решётка");
}
