// The way-sections statement of the a-priori check report, by mode.
#include "rt/shell/aprinfo_query.h"

#include "rt/ride/start_ride_data.h"

#include <gtest/gtest.h>

namespace
{

// Builds a way in memory; the statements are compared as text, so no database is needed.
std::shared_ptr<VRtWayRecord> MakeWay(const std::wstring& direction, const std::wstring& code,
                                      VWayCoord begin, VWayCoord end)
{
    auto way = std::make_shared<VRtWayRecord>();
    way->directionCode = direction;
    way->wayCode = code;
    way->range = VWaySection(begin, end);
    return way;
}

std::shared_ptr<VWayPoint> MakePoint(int32_t kind, VWayCoord coord)
{
    auto point = std::make_shared<VWayPoint>();
    point->kind = kind;
    point->coord = coord;
    return point;
}

TEST(AprinfoQueryTest, OneWayStatementDropsTheMetreFraction)
{
    // The limits come from the two points, km 100 to 105, and not from the way's own range of 90
    // to 110. The metre is cut, not rounded: 250.7 gives 250.
    VRtRouteSection section(MakeWay(L"12345", L"1", {90, 0}, {110, 0}),
                            MakePoint(POINT_USER, {100, 250.7f}),
                            MakePoint(POINT_WAY_END, {105, 0}));
    EXPECT_EQ(
        MakeWaySectionQuery(section),
        L"select a_w.id as adm_way_id, 100 as start_km, 250 as start_m, 105 as end_km, 0 as "
        L"end_m, cast((SELECT ABSCOORD FROM get_abscoord_fast(a_w.id, 100, 250, CURRENT_DATE)) "
        L"as integer) as start_abs, cast((SELECT ABSCOORD FROM get_abscoord_fast(a_w.id, 105, "
        L"0, CURRENT_DATE)) as integer) as end_abs from ADM_WAY a_w inner join ADM_DIRECTION "
        L"a_d on a_d.id = a_w.adm_direction_id where a_w.code = '1' and a_d.code = '12345'");

    // A quote in a code stays inside its literal.
    section.way->wayCode = L"1' or ''='";
    // Each quote of the code is doubled: 1' or ''=' becomes 1'' or ''''='', and the closing quote
    // of the literal makes the last run three long.
    EXPECT_NE(MakeWaySectionQuery(section).find(L"a_w.code = '1'' or ''''=''' and"),
              std::wstring::npos);

    // No way chosen: nothing to check.
    EXPECT_EQ(MakeWaySectionQuery(VRtRouteSection()), L"");
}

// With a list, the limits are each way's whole range, and the parts keep the order of the list.
TEST(AprinfoQueryTest, WayListStatementCoversEveryWayJoinedByUnion)
{
    VRtWayList ways(3);
    // 250.9 becomes 250 in the statement, so the fraction is dropped here too.
    ways[0].way = MakeWay(L"11000", L"1", {5, 0}, {15, 250.9f});
    ways[1].way = MakeWay(L"13000", L"2", {100, 0}, {110, 0});
    ways[2].way = MakeWay(L"13000", L"3'", {1, 10}, {2, 20});
    const std::wstring query = MakeWayListQuery(ways);

    const std::wstring first =
        L"select ADM_DIRECTION.code as direction_code, ADM_WAY.code as way_code, ADM_WAY.id as "
        L"ADM_WAY_ID, 5 as start_km, 0 as start_m, 15 as end_km, 250 as end_m, (select abscoord "
        L"from get_abscoord_fast(ADM_WAY.id, 5, 0, current_date)) as start_abs, (select abscoord "
        L"from get_abscoord_fast(ADM_WAY.id, 15, 250, current_date)) as end_abs  from ADM_WAY "
        L"inner join ADM_DIRECTION on ADM_WAY.ADM_DIRECTION_ID=ADM_DIRECTION.id where "
        L"ADM_WAY.code='1' and ADM_DIRECTION.code='11000' ";
    // An assertion, as the next substr would throw on a query shorter than this part.
    ASSERT_EQ(query.substr(0, first.size()), first);
    EXPECT_EQ(query.substr(first.size(), 6), L"union ");

    // Three parts, two joins, none after the last; the quote doubled.
    size_t unions = 0;
    // Each search starts one character after the last hit, so no union is counted twice.
    for (size_t at = query.find(L"union "); at != std::wstring::npos;
         at = query.find(L"union ", at + 1))
        ++unions;
    EXPECT_EQ(unions, 2u);
    const std::wstring last = L"where ADM_WAY.code='3''' and ADM_DIRECTION.code='13000' ";
    // The query is known to be at least as long as the first part, which is longer than this
    // ending, so the subtraction cannot wrap below zero.
    EXPECT_EQ(query.substr(query.size() - last.size()), last);
    EXPECT_NE(query.find(L"ADM_WAY.code='2' and ADM_DIRECTION.code='13000' union "),
              std::wstring::npos);

    // Without ways the result is an empty string, not a statement with empty parts.
    EXPECT_EQ(MakeWayListQuery({}), L"");
}

} // namespace
