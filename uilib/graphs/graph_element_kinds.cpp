/*
 * Builds the fixed table that translates between stored element keys and Russian display names.
 * The rows are split into two parallel lists, and both lookups share one helper that finds a text
 * in one list and returns the entry at the same index of the other. The table is a function-local
 * static filled on the first call, which a namespace-level reference triggers at program start.
 */
#include "uilib/graphs/graph_element_kinds.h"

#include <algorithm>

namespace
{
VGraphElementKinds MakeGraphElementKinds()
{
    VGraphElementKinds kinds;
    // Key and name stand in one row so that the split below cannot put the lists out of step; a
    // new kind needs just one row here.
    const std::pair<const wchar_t*, const wchar_t*> rows[] = {
        {L"CONSTANT", L"Константа"},
        {L"RANGE", L"Диапазон"},
        {L"LINE", L"Линия"},
        {L"SPLINE", L"Сплайн"},
        {L"POINT", L"Точки"},
        {L"POINT_LINE", L"Точки соединенные линиями"},
        {L"PICTURES", L"Изображения"},
        {L"BARCHART", L"Гистограмма"},
        {L"SQUARE", L"Прямоугольная область"},
        {L"STICK", L"Вертикальные линии"},
        {L"POINT_STICK", L"Вертикальные линии с точками"},
        {L"XMARK", L"Метки"},
        {L"XLINE", L"Границы"},
        {L"XTEXT", L"Текст на оси X"},
        {L"SECTION", L"Участки"},
        {L"PROF_OBJECTS", L"Объекты на профиле"},
        {L"SLOPE", L"Уклоны"},
        {L"KM", L"Значки километров"},
        {L"BRIDGES", L"Мосты"},
        {L"TUNNELS", L"Тоннели"},
        {L"CROSSINGS", L"Переезды"},
        {L"BUTTSTRAP", L"Накладки"},
        {L"LONG_RAILS", L"Плети бесстыкового пути"},
    };
    for (const auto& [key, name] : rows)
    {
        kinds.keys.emplace_back(key);
        kinds.names.emplace_back(name);
    }
    return kinds;
}

// Found by position in one list, answered from the same position of the other.
const std::wstring& GraphKindAcross(const std::vector<std::wstring>& from,
                                    const std::vector<std::wstring>& to,
                                    const std::wstring& text, const std::wstring& empty)
{
    // The result is a reference into the table or to its empty string: KeyOfName(L"Линия") gives
    // LINE, NameOfKey(L"line") the empty string.
    const auto found = std::find(from.begin(), from.end(), text);
    return found == from.end() ? empty : to[static_cast<size_t>(found - from.begin())];
}

// Built during static initialisation, as every user expects it ready.
[[maybe_unused]] const VGraphElementKinds& graphElementKindsAtStart = GetGraphElementKinds();
} // namespace

const std::wstring& VGraphElementKinds::NameOfKey(const std::wstring& key) const
{
    return GraphKindAcross(keys, names, key, empty);
}

const std::wstring& VGraphElementKinds::KeyOfName(const std::wstring& name) const
{
    return GraphKindAcross(names, keys, name, empty);
}

const VGraphElementKinds& GetGraphElementKinds()
{
    static const VGraphElementKinds kinds = MakeGraphElementKinds();
    return kinds;
}
