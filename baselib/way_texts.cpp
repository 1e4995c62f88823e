#include "baselib/way_texts.h"

#include <cmath>
#include <limits>
#include <sstream>

std::wstring WayCoordToString(const VWayCoord& coord)
{
    // std::round rounds halves away from zero and keeps the sign of -0.
    const float metres = std::round(coord.m);
    // Whole metres below a million print as the stream prints them; the
    // lists and trees write thousands of these, and a stream costs a locale.
    if (std::fabs(metres) < 1e6f)
        return std::to_wstring(coord.km) + (std::signbit(metres) ? L" км -" : L" км ") +
               std::to_wstring(static_cast<int64_t>(std::fabs(metres))) + L" м";
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out << coord.km << L" км " << metres << L" м";
    return out.str();
}

std::wstring WayRangeToString(const VWaySection& range)
{
    return WayCoordToString(range.start) + L" - " + WayCoordToString(range.end);
}

namespace
{
const wchar_t* ByCode(int code, const wchar_t* minus, const wchar_t* plus, const wchar_t* other)
{
    return code == -1 ? minus : code == 1 ? plus : other;
}
} // namespace

std::wstring KmDirectionToString(int direction)
{
    return ByCode(direction, L"на убывание", L"на нарастание", L"не определено");
}

std::wstring MoveDirectionToString(int direction)
{
    return ByCode(direction, L"назад", L"вперед", L"не определено");
}

std::wstring SideToString(int side)
{
    return ByCode(side, L"левая", L"правая", L"не определено");
}

std::wstring SideToShortString(int side)
{
    return ByCode(side, L"лев.", L"прав.", L"неопр.");
}

std::wstring RideTypeToString(int rideType)
{
    static const wchar_t* const names[] = {L"Рабочий", L"Контрольный", L"Сверочный",
                                           L"Дополнительный", L"Отладочный"};
    return rideType >= 0 && rideType < 5 ? names[rideType] : L"Неизвестно";
}

std::wstring RideTypeToShortString(int rideType)
{
    static const wchar_t* const names[] = {L"Раб.", L"Контр.", L"Свер.", L"Доп.", L"Отл."};
    return rideType >= 0 && rideType < 5 ? names[rideType] : L"Неизв.";
}

bool IsOppositeSide(int a, int b)
{
    return (a == 1 && b == -1) || (a == -1 && b == 1);
}

int OppositeSide(int side)
{
    // Negating INT_MIN would overflow; no code takes that value, keep it.
    return side == std::numeric_limits<int>::min() ? side : -side;
}
