// One contract over every typed parameter and index list of a data set.
#include "calclib/calc/curves.h"
#include "calclib/dataset/data_set.h"
#include "calclib/calc/derived_parameters.h"
#include "calclib/dataset/mark_lists.h"
#include "calclib/dataset/picture_list.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/dataset/ride_statistics.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// Appends one default element through whichever container the type offers. P is a template
// parameter, so the branch not taken is never instantiated and need not compile.
template <class P> void AddOne(P& p)
{
    if constexpr (requires { p.GetValues(); })
        p.GetValues().emplace_back();
    else
        p.GetItems().emplace_back();
}
} // namespace

template <class P> class TypedParameterContract : public ::testing::Test
{
};

using Members =
    ::testing::Types<VTemplateParameter<uint16_t>, VTemplateParameter<uint32_t>,
                     VTemplateParameter<float>, VTemplateParameter<double>, VParameter, VCourse,
                     VKrivSDMI, VAnpModel, VCurveList, VPictureList, VSlopeList, VPlanElemList,
                     VSidewayList, VOpMarkList, VProfileMarkList, VZazorList, VMagZazorList,
                     VUgonList, VSpalaMarkerList, VControlAreaList, VLineMarkList, VLineList,
                     VStatList, VPrNgrAreas, VZvRailgapList>;
// Runs the typed tests below once for each type in Members; a new parameter or list type joins the
// contract by being added there.
TYPED_TEST_SUITE(TypedParameterContract, Members);

TYPED_TEST(TypedParameterContract, NewIsEmptyAndIndexingStopsAtTheCount)
{
    // Two of the types are built with an argument, the rest by default. The lambda picks the
    // constructor at compile time, and its result initialises p directly, without a copy or move.
    TypeParam p = []
    {
        if constexpr (std::is_same_v<TypeParam, VKrivSDMI>)
            return TypeParam(-1);
        else if constexpr (std::is_same_v<TypeParam, VSlopeList>)
            return TypeParam(104);
        else
            return TypeParam();
    }();
    EXPECT_EQ(p.GetCount(), 0u);
    EXPECT_FALSE(p.IsLoaded());
    EXPECT_EQ(p.GetStatus(), L"Загрузка не производилась");
    EXPECT_THROW(p.GetItem(0), std::out_of_range);

    AddOne(p);
    AddOne(p);
    // With two elements, index 1 is the last valid one and 2 the first that must throw.
    ASSERT_EQ(p.GetCount(), 2u);
    EXPECT_NO_THROW(p.GetItem(1));
    // Goes through the const access, which has to keep the same limit as the non-const one above.
    const TypeParam& constant = p;
    EXPECT_NO_THROW(constant.GetItem(1));
    // Caught by hand because the message is part of the contract as well as the type; FAIL ends
    // the test if nothing is thrown.
    try
    {
        constant.GetItem(2);
        FAIL() << "no error past the count";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
}

TEST(TypedParameterContract, UnloadKeepsTheFaultBits)
{
    VParameter p;
    p.Create(1000, 3, 1.f);
    p.GetCorrupt()->Set(999);
    // Kept to compare the pointer itself: after Unload the parameter must still hold the same
    // fault object, not a fresh one with equal bits. Values, channel and status do go back to
    // their initial state.
    const VParameterCorruptPtr bits = p.GetCorrupt();
    p.Unload();
    EXPECT_EQ(p.GetCount(), 0u);
    EXPECT_FALSE(p.IsLoaded());
    EXPECT_EQ(p.GetChannel(), 0);
    EXPECT_EQ(p.GetStatus(), L"Загрузка не производилась");
    EXPECT_EQ(p.GetCorrupt(), bits);
    EXPECT_TRUE(p.GetCorrupt()->Test(999));
}

TEST(TypedParameterContract, DeclaredComputationsReportNothingLoaded)
{
    // Without a file the derived members load nothing.
    VCourse course;
    // The data set has no open file, and its absCoord, passed to the curves below, is empty as
    // well.
    VPlanElemList plan;
    VCurveList curves;
    VDataSet ds;
    EXPECT_FALSE(course.Load(ds));
    EXPECT_FALSE(curves.LoadFromBlock(ds, 15, ds.absCoord));
    EXPECT_FALSE(plan.Build(ds, false, 0, true));
    EXPECT_FALSE(course.IsLoaded());
    // The failed attempt leaves its own status, distinct from the one a parameter has before any
    // load.
    EXPECT_EQ(course.GetStatus(), L"Необходимый параметр не загружен");
}
