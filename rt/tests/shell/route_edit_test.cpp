// Route editing, step by step over two ways built in code.
#include "rt/shell/route_edit.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Both ways cover km 100 to 110 and differ in their code alone. Points at km 99 and 120 are
// therefore outside either of them.
std::shared_ptr<VRtWayRecord> EditWay(const std::wstring& code)
{
    auto way = std::make_shared<VRtWayRecord>();
    way->directionCode = L"12345";
    way->wayCode = code;
    way->range = VWaySection(VWayCoord(100, 0), VWayCoord(110, 0));
    return way;
}

std::shared_ptr<VWayPoint> EditPoint(int32_t kind, int32_t km, float m)
{
    auto point = std::make_shared<VWayPoint>();
    point->kind = kind;
    point->coord = VWayCoord(km, m);
    return point;
}

// "kind-kind" per section.
std::string Kinds(const std::vector<VRtRouteSection>& route)
{
    // Sections are joined by a space with none in front, and an empty route gives an empty string.
    // A whole way followed by an open section reads "0-5 4-7".
    std::string out;
    for (const auto& s : route)
        out += (out.empty() ? "" : " ") + std::to_string(s.start->kind) + "-" +
               std::to_string(s.end->kind);
    return out;
}

TEST(RouteEditTest, StepsOverTwoWays)
{
    const auto way1 = EditWay(L"1");
    const auto way2 = EditWay(L"2");
    const auto sw = EditPoint(POINT_SWITCH, 102, 0);
    // Every step captures this one route by reference and goes on from what the step before left,
    // so the cases cannot be reordered or run alone.
    std::vector<VRtRouteSection> route;
    using Step = std::function<std::wstring()>;
    struct Case
    {
        const char* name;
        Step step;
        std::wstring message;
        std::string kinds;
    };
    // In the kinds 0-5 is a whole way, 4 the switch and 6 the user point; 7 marks the missing end
    // of an open section. Reversing such a section moves the 7 to the front, and closing it
    // replaces the 7.
    const std::vector<Case> cases = {
        {"whole way", [&] { return AddRouteWay(route, way1); }, L"", "0-5"},
        {"user point outside its way is refused on opening",
         [&] { return AddRoutePoint(route, way1, EditPoint(POINT_USER, 99, 0)); },
         L"Пользовательская точка должна лежать внутри участка", "0-5"},
        {"open at a switch", [&] { return AddRoutePoint(route, way1, sw); }, L"", "0-5 4-7"},
        {"whole way after an open section",
         [&] { return AddRouteWay(route, way2); },
         L"Не возможно добавить полный путь к незакрытому участку", "0-5 4-7"},
        {"another way's point does not close",
         [&] { return AddRoutePoint(route, way2, EditPoint(POINT_WAY_END, 110, 0)); },
         L"Точки начала и конца участка маршрута должны лежать на одном пути", "0-5 4-7"},
        {"reverse an open section", [&] { ReverseLastRouteSection(route); return std::wstring(); }, L"",
         "0-5 7-4"},
        {"reverse back", [&] { ReverseLastRouteSection(route); return std::wstring(); }, L"",
         "0-5 4-7"},
        {"a user point outside closes without the range check",
         [&] { return AddRoutePoint(route, way1, EditPoint(POINT_USER, 120, 0)); }, L"", "0-5 4-6"},
        {"delete from the end reopens", [&] { DeleteLastRouteSection(route); return std::wstring(); },
         L"", "0-5 4-7"},
        {"then removes", [&] { DeleteLastRouteSection(route); return std::wstring(); }, L"", "0-5"},
        {"delete from the start empties", [&] { DeleteFirstRouteSection(route); return std::wstring(); },
         L"", ""},
        {"nothing to delete", [&] { DeleteLastRouteSection(route); DeleteFirstRouteSection(route);
                                    // All three calls meet an empty route here and must leave it
                                    // empty.
                                    ReverseLastRouteSection(route); return std::wstring(); },
         L"", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.step(), c.message);
        // Checked after refused steps as well: a step that returns a message must not have changed
        // the route.
        EXPECT_EQ(Kinds(route), c.kinds);
    }
    EXPECT_FALSE(IsRouteOpen(route));
}

} // namespace
