/*
 * Pins the Russian texts that way coordinates and small integer codes turn into, and how sides
 * oppose each other. The first two tests walk tables of input and expected text, the last one
 * checks calls directly. Codes outside the known set are tried as well and must give a fallback
 * text.
 */
#include "baselib/way_texts.h"

#include <gtest/gtest.h>

TEST(WayTexts, Coordinates)
{
    // Metres are rounded but printed as a floating value: -0.3 keeps its sign as -0, and 1e6 comes
    // out as 1e+06 while the six digits of 999999 stay plain.
    struct Case
    {
        VWayCoord coord;
        std::wstring text;
    } cases[] = {
        {{12, 345.5f}, L"12 км 346 м"},    {{12, 345.49f}, L"12 км 345 м"},
        {{12, -0.3f}, L"12 км -0 м"},      {{-3, -345.5f}, L"-3 км -346 м"},
        {{0, 999999.f}, L"0 км 999999 м"}, {{7, 0.f}, L"7 км 0 м"},
        {{7, -0.f}, L"7 км -0 м"},         {{1, 1e6f}, L"1 км 1e+06 м"},
        {{1, -2e6f}, L"1 км -2e+06 м"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WayCoordToString(c.coord), c.text);
    // Rounding does not carry into the kilometres: 999.6 m becomes 1000 m and the kilometre stays
    // 13.
    EXPECT_EQ(WayRangeToString(VWaySection({12, 0.f}, {13, 999.6f})), L"12 км 0 м - 13 км 1000 м");
}

TEST(WayTexts, CodeWords)
{
    struct Case
    {
        // The converters share one signature, so a single table can drive them all.
        std::wstring (*fn)(int);
        int code;
        std::wstring text;
    } cases[] = {
        {KmDirectionToString, -1, L"на убывание"},
        {KmDirectionToString, 1, L"на нарастание"},
        {KmDirectionToString, 0, L"не определено"},
        {MoveDirectionToString, -1, L"назад"},
        {MoveDirectionToString, 1, L"вперед"},
        {MoveDirectionToString, 5, L"не определено"},
        {SideToString, -1, L"левая"},
        {SideToString, 1, L"правая"},
        {SideToString, 2, L"не определено"},
        {SideToShortString, -1, L"лев."},
        {SideToShortString, 1, L"прав."},
        {SideToShortString, 0, L"неопр."},
        {RideTypeToString, 0, L"Рабочий"},
        {RideTypeToString, 1, L"Контрольный"},
        {RideTypeToString, 2, L"Сверочный"},
        {RideTypeToString, 3, L"Дополнительный"},
        {RideTypeToString, 4, L"Отладочный"},
        {RideTypeToString, -1, L"Неизвестно"},
        {RideTypeToString, 5, L"Неизвестно"},
        {RideTypeToShortString, 0, L"Раб."},
        {RideTypeToShortString, 1, L"Контр."},
        {RideTypeToShortString, 2, L"Свер."},
        {RideTypeToShortString, 3, L"Доп."},
        {RideTypeToShortString, 4, L"Отл."},
        {RideTypeToShortString, 9, L"Неизв."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fn(c.code), c.text) << c.code;
}

TEST(WayTexts, OppositeSides)
{
    // Side 0 is opposite neither to itself nor to -1, and OppositeSide leaves it 0.
    EXPECT_FALSE(IsOppositeSide(0, 0));
    EXPECT_FALSE(IsOppositeSide(1, 1));
    EXPECT_FALSE(IsOppositeSide(-1, 0));
    EXPECT_TRUE(IsOppositeSide(-1, 1));
    EXPECT_TRUE(IsOppositeSide(1, -1));
    EXPECT_EQ(OppositeSide(0), 0);
    EXPECT_EQ(OppositeSide(1), -1);
    EXPECT_EQ(OppositeSide(-1), 1);
}
