/*
 * Checks the text lines a km record writes about itself: header, rating, restriction counts and
 * overstep summary. Most tests build km 4 from a list of Ov descriptions through the km processor,
 * then overwrite its instruction and maxSpeeds, since these shape the text. Expected strings are
 * exact down to doubled and trailing spaces, with speed parts taken from SpeedsToText or the
 * oversteps' own texts. Options, situation and log are process-wide, so the order of loading,
 * building and formatting matters.
 */
#include "calclib/tests/oversteps/km_test_kit.h"

#include "baselib/log.h"
#include "calclib/oversteps/km_score.h"
#include "calclib/oversteps/overstep_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Grounding before each test undoes the options and the situation that the previous test left
// behind.
class KmTexts : public ::testing::Test
{
protected:
    void SetUp() override { kmkit::Ground(); }
};

// The situation of the synthetic way with a way class over km 4, the speed
// status and the repair project given.
VSituation& KmTextSituation(int32_t wayClass, int32_t speedStatus)
{
    // Returns the singleton itself, so a later call changes what an earlier reference shows. Call
    // it before building a record, since the processor reads the current situation. Speed status 4
    // selects the repair form of the header.
    VAprinfo a = sitfix::MakeAprinfo();
    auto cls = sitfix::Range<VAprinfoIndexRecord>(0, 1000);
    cls.value = wayClass;
    a.wayClassList.Add(cls);
    a.speedStatus = speedStatus;
    a.repairProject.repairType = L"Капитальный";
    a.repairProject.endDate.year = 2026;
    a.repairProject.endDate.month = 5;
    a.repairProject.endDate.day = 1;
    VSituation& current = VSingleton<VSituation>::Instance();
    current = VSituation(a);
    current.SetInitialized();
    return current;
}

// The log lines written since mark, at level 1.
std::vector<std::wstring> KmTextErrorsSince(size_t mark)
{
    // mark is the record count taken before the tested call; lines of other levels are skipped, so
    // unrelated messages do not upset the comparison.
    std::vector<std::wstring> lines;
    for (size_t i = mark; i < VLog::Instance().GetRecordCount(); ++i)
        if (VLog::Instance().GetRecord(i).GetLevel() == 1)
            lines.push_back(VLog::Instance().GetRecord(i).GetText());
    return lines;
}
} // namespace

TEST_F(KmTexts, HeaderLine)
{
    const std::wstring place = L"Москва - Рязань(10801) Путь:2";
    {
        VSituation& s = KmTextSituation(3, 0);
        VRTKmData km = kmkit::Km4();
        km.maxSpeeds = VSpeeds(120, 80);
        const std::wstring admin = s.GetAdminSectionString(km.startCoord);
        const std::wstring set = L" Уст: " + SpeedsToText(km.maxSpeeds);
        EXPECT_EQ(km.FormatHeader(s), place + L" класс: 3 " + admin + set);
        // A temporary passenger or freight speed is shown; high-speed
        // categories alone are not.
        km.minTempSpeeds = VSpeeds(40, 40);
        EXPECT_EQ(km.FormatHeader(s), place + L" класс: 3 " + admin + set + L" Врем: " + SpeedsToText(km.minTempSpeeds));
        km.minTempSpeeds = VSpeeds();
        // Category 5 alone is set, neither passenger nor freight, so the temporary part disappears
        // although the speeds are not empty.
        km.minTempSpeeds.SetSpeed(5, 140);
        EXPECT_EQ(km.FormatHeader(s), place + L" класс: 3 " + admin + set);
    }
    {
        // Class 0 means no class: the label goes as well, not just the number.
        VSituation& s = KmTextSituation(0, 0);
        const VRTKmData km = kmkit::Km4();
        EXPECT_EQ(km.FormatHeader(s),
                  place + L" " + s.GetAdminSectionString(km.startCoord) + L" Уст: " + SpeedsToText(km.maxSpeeds));
    }
    {
        // Speeds of a repair project: the repair and the planned speeds only.
        VSituation& s = KmTextSituation(3, 4);
        VRTKmData km = kmkit::Km4();
        km.maxSpeeds = VSpeeds(120, 80);
        // Temporary speeds are set on purpose: under status 4 they must stay out of the line, as
        // do the class and the administrative section, while maxSpeeds appears as the planned
        // speed.
        km.minTempSpeeds = VSpeeds(40, 40);
        EXPECT_EQ(km.FormatHeader(s),
                  place + L" Ремонт: Капитальный 01.05.2026 Планир: " + SpeedsToText(km.maxSpeeds));
    }
}

TEST_F(KmTexts, WithoutOptionsOrSituationTheSingletonsRaise)
{
    // Built while options and situation are still loaded, so that what raises below is the
    // formatting and not the making of the record.
    const VRTKmData km = kmkit::Km4({kmkit::Ov(1).Restricted()});
    sitfix::UnloadOptions();
    EXPECT_THROW(km.FormatRating(1), std::runtime_error);
    EXPECT_THROW(km.FormatOverstepSummary(MainScoreTypes), std::runtime_error);
    kmkit::Ground();
    const VSituation notLoaded;
    EXPECT_THROW(km.FormatHeader(notLoaded), std::runtime_error);
}

TEST_F(KmTexts, RatingLineUnder436)
{
    // With the extra penalty hidden the total is 12 + 3 = 15, although the extra score is 50. The
    // setting is read while formatting: after the second Ground the same record shows 12 + 3 + 50
    // = 65. Kind 2 prints the 50 even when it is hidden in kind 1.
    kmkit::Ground({{L"SHOW_EXTRA_PENALTY", L"Нет"}});
    VRTKmData km = kmkit::Km4({kmkit::Ov(1).Degree(2).Penalty(12), kmkit::Ov(56).Penalty(3),
                               kmkit::Ov(20100).Group(2)});
    km.maxSpeeds = VSpeeds(120, 80);
    ASSERT_EQ(km.GetExtraScore(), 50);
    EXPECT_EQ(km.FormatRating(1), L"Балл: 15 (Осн: 12 Крив: 3)Кол.ст. - 1:0; 2:1; 3:0; 4:0; Кол.огр. 0/0 Огр. -/- Скор.60");
    EXPECT_EQ(km.FormatRating(2), L"Балл - 50 Кол.огр. 0/0 Огр. -/- Скор.60");

    kmkit::Ground();
    EXPECT_EQ(km.FormatRating(1),
              L"Балл: 65 (Осн: 12 Крив: 3 Доп: 50)Кол.ст. - 1:0; 2:1; 3:0; 4:0; Кол.огр. 0/0 Огр. -/- Скор.60");
}

TEST_F(KmTexts, RatingLineUnder617)
{
    // Has to come before the record is made, which takes its instruction from the options at that
    // time.
    kmkit::Ground({{L"INSTRUCTION", L"ЦП-617"}});
    // Backwards: the speed prints without its sign.
    const auto records = kmkit::Process(kmkit::Frames(995, 0, 10, -60),
                                        kmkit::MakeAll({kmkit::Ov(5).Degree(3).Restricted().At(300)}));
    VRTKmData km = *records.at(0);
    ASSERT_EQ(km.GetInstruction(), INSTRUCTION_INDEX_617);
    EXPECT_EQ(km.FormatRating(1), L"Балл: 500 Кол.ст. - 2:0; 3:1; 4:0; Кол.огр. 1 Огр. " +
                                      SpeedsToText(VSpeeds::GetReduction(VSpeeds(120, 80), VSpeeds(60, 80))) +
                                      L" Скор.60 [паспорт]");
    EXPECT_EQ(km.FormatRating(2), L"Кол.огр. 0 Огр. -/- Скор.60 [паспорт]");

    // A record made under "ЦДИ-436/р" scores its main score, here 0: the
    // score is logged as missing and left out.
    VRTKmData unrated = km;
    // The option still says \"ЦП-617\"; changing the record's own field is enough to change how it
    // is scored, so the record's instruction decides and not the current option.
    unrated.instruction = INSTRUCTION_INDEX_436P;
    unrated.oversteps.clear();
    unrated.maxSpeeds = VSpeeds(120, 80);
    VLog::Instance().SetLevel(4);
    const size_t mark = VLog::Instance().GetRecordCount();
    EXPECT_EQ(unrated.FormatRating(1), L"Кол.ст. - 2:0; 3:0; 4:0; Кол.огр. 0/0 Огр. -/- Скор.60 [паспорт]");
    EXPECT_EQ(KmTextErrorsSince(mark), std::vector<std::wstring>{L"4км: оценка километра не была произведена"});
}

TEST_F(KmTexts, RatingAndSummaryOfAStoppedKm)
{
    VRTKmData km = kmkit::Km4({kmkit::Ov(1).Degree(2).Penalty(12).Restricted(), kmkit::Ov(OVERSTEP_KM_CORRUPT),
                               kmkit::Ov(OVERSTEP_KM_NO_SPEEDS)});
    // The restricting overstep of type 1 appears neither in the rating nor in the summary: a
    // service overstep replaces the whole text, whichever kind or type set is asked for.
    for (int32_t kind : {1, 2})
        EXPECT_EQ(km.FormatRating(kind), L"Оценка км прекращена ");
    EXPECT_EQ(km.FormatOverstepSummary(MainScoreTypes), L"отказ ГРК не заданы установленные скорости ");
    km.oversteps.pop_back();
    EXPECT_EQ(km.FormatOverstepSummary(ExtraScoreTypes), L"отказ ГРК ");
}

TEST_F(KmTexts, RestrictionCounts)
{
    // Restricted for passengers twice, for freight once; an excluded one
    // counts only without categories.
    const VSpeeds freight(120, 60);
    VRTKmData km = kmkit::Km4({kmkit::Ov(1).Restricted(), kmkit::Ov(2).Restricted(),
                               kmkit::Ov(9).RestrictedTo(freight), kmkit::Ov(9).RestrictedTo(freight).Excluded(),
                               kmkit::Ov(21).Restricted().Group(2)});
    km.maxSpeeds = VSpeeds(120, 80);
    km.instruction = INSTRUCTION_INDEX_436P;
    EXPECT_EQ(km.FormatRestrictionCounts(1), L"2/1");
    // Group 2 holds just the type 21 overstep, which lowers the passenger speed: one passenger
    // restriction, none for freight.
    EXPECT_EQ(km.FormatRestrictionCounts(2), L"1/0");
    km.instruction = INSTRUCTION_INDEX_617;
    // Without categories group 1 counts whole oversteps: two for passengers, one for freight and
    // the excluded one make 4.
    EXPECT_EQ(km.FormatRestrictionCounts(1), L"4");

    // The high-speed categories, each labelled, then passenger, the fast
    // passenger categories 12 and 11, freight.
    VSpeeds all(200, 90);
    for (VTrainCategory c : {4, 5, 6, 7, 8, 9, 11, 12, 13})
        all.SetSpeed(c, 150 + c);
    VSpeeds lowered = all;
    // Three categories are lowered, and each shows up as a 1 in its own place: 5 as \"стр1\", 9 as
    // \"н.э.1\", 12 as the unlabelled 1 right after the passenger 0. The others keep their set
    // speeds and print 0.
    for (VTrainCategory c : {5, 9, 12})
        lowered.SetSpeed(c, 100);
    VRTKmData fast = kmkit::Km4({kmkit::Ov(1).Speeds(all).RestrictedTo(lowered)});
    fast.instruction = INSTRUCTION_INDEX_436P;
    fast.maxSpeeds = all;
    EXPECT_EQ(fast.FormatRestrictionCounts(1), L"сапс0/стр1/лст0/алгр0/алгр(нк)0/н.э.1/эксп.0/0/1/0/0");
}

TEST_F(KmTexts, RestrictionTextsAndKmNumber)
{
    VRTKmData km = kmkit::Km4({kmkit::Ov(1).Restricted(), kmkit::Ov(9).RestrictedTo(VSpeeds(100, 40)).Group(2),
                               kmkit::Ov(2).RestrictedTo(VSpeeds(40, 40)).Excluded()});
    VSpeeds passenger60;
    passenger60.SetSpeed(0, 60);
    // Group 1 also holds the excluded 40/40, which must not pull the 60 down, and freight stays
    // blank because 80 is not lowered. Over both groups the lowest are 60 from type 1 and 40 from
    // type 9.
    EXPECT_EQ(km.FormatGroupRestriction(1), SpeedsToText(passenger60));
    EXPECT_EQ(km.FormatGroupRestriction(0), L"-/-");
    EXPECT_EQ(km.FormatRestriction(), SpeedsToText(VSpeeds(60, 40)));
    // If the two texts were equal, the checks above could not tell a group's restriction from that
    // of the whole km.
    EXPECT_NE(SpeedsToText(passenger60), SpeedsToText(VSpeeds(60, 40)));
    EXPECT_EQ(km.GetKmText(), L"4");
    km.frames.clear();
    EXPECT_EQ(km.GetKmText(), L"");
}

TEST_F(KmTexts, OverstepSummary)
{
    using kmkit::Ov;
    const VSpeeds slow(60, 60);
    VRTKmData km = kmkit::Km4({
        // Picket 2 [101, 201): a restriction with value "0" and length 0, an
        // excluded one, then an acceleration.
        Ov(1).Restricted().At(150).Comment(L"к1"),
        Ov(2).Restricted().At(160).Value(12, 7).Comment(L"к2"),
        Ov(20101).At(170).Value(0.5).Comment(L"в"),
        // Picket 3: an unrestricted horizontal acceleration alone.
        Ov(20100).At(250).Value(1.25),
        // Kinds summed over the km.
        Ov(76).At(400).Value(0.7, 30),
        Ov(76).At(410).Value(0.9, 20).Excluded(),
        Ov(21).At(420).Value(35).Comment(L"стр.к"),
        Ov(21).At(430).Value(40),
        Ov(21).At(440).Value(50).Restricted(),
        Ov(93).At(450).Value(3),
        Ov(90).At(460).Value(55, 10),
        Ov(90).At(470).Value(70, 12),
        Ov(90).At(475).Value(70, 14),
        Ov(90).At(480).Value(100, 20).Speeds(slow),
        Ov(10083).At(490).Value(1.2, 40),
        Ov(10083).At(495).Value(2.5, 40).Excluded(),
        Ov(10083).At(500).Value(std::nan(""), 40),
        Ov(0x2000005).Degree(2).At(510).Value(20, 3).Comment(L"ис"),
        Ov(0x3000006).Degree(2).At(520).Value(25, 4),
        Ov(0x2000006).Degree(3).At(530).Value(30, 5),
    });
    km.instruction = INSTRUCTION_INDEX_436P;
    km.maxSpeeds = VSpeeds(120, 80);
    // The indexes 0, 1 and 8 used here and below are positions in the list above, so a row
    // inserted there shifts them.
    const std::wstring restriction = km.GetOverstep(0)->GetRestrictionText();
    ASSERT_FALSE(restriction.empty());
    VOverstepTypeSet all = MainScoreTypes;
    for (const VOverstepTypeSet* set : {&CurveScoreTypes, &ExtraScoreTypes})
        all.insert(set->begin(), set->end());
    // Picket entries come first, then the kinds summed over the km, so type 76 at 400 follows type
    // 21 at 440. A picket heading needs a restriction: 1.25 in picket 3 has none. Type 90 prints
    // 70/12, the first of two equal values, and passes over the 100 whose set speeds are 60/60.
    // Type 10083 skips the excluded 2.5 and the NaN. Of the pits 25/4 remains, neither the larger
    // degree-3 one nor the one marked \"ис\".
    EXPECT_EQ(km.FormatOverstepSummary(all),
              L"пк2 V=" + restriction + L" Уш  к1 " + L"V=" + km.GetOverstep(1)->GetRestrictionText() +
                  L" Суж 12/7 к2 " + L"УДНв 0.5 в " + L"УДНг 1.25  " + L"пк5 V=" +
                  km.GetOverstep(8)->GetRestrictionText() + L" Заз.лв 50  " + L"ПрУ 0.7/30 " +
                  L"Заз.лв 35 стр.кЗаз.лв 40 " + L"ОШП 3 " + L"Нер.Проф. 70/12 " + L"Доп.Aнп 1.2/40 " +
                  L"Пр.пр 25/4  ");

    // Without one of the four pit codes the pits are left out; with no
    // restriction and a score above the grade-3 limit the line ends in
    // "сумм. ".
    VRTKmData summed = kmkit::Km4({Ov(5).At(250).Value(10, 2).Penalty(101)});
    // At set speeds 120/80 the grade-3 limit is 100, so a penalty of 101 is just above it.
    summed.instruction = INSTRUCTION_INDEX_436P;
    summed.maxSpeeds = VSpeeds(120, 80);
    EXPECT_EQ(summed.FormatOverstepSummary({5}), L"сумм. ");
    // The penalty is still 101, but a restriction now explains the result, so its picket entry
    // takes the place of \"сумм. \".
    summed.oversteps.front()->spdRestriction = VSpeeds(60, 80);
    EXPECT_EQ(summed.FormatOverstepSummary({5}), L"пк3 V=" + summed.GetOverstep(0)->GetRestrictionText() +
                                                       L" Пр.лв 10/2  ");
    VRTKmData mild = kmkit::Km4({Ov(5).At(300).Value(10, 2).Penalty(200)});
    mild.instruction = INSTRUCTION_INDEX_436P;
    // At 60/60 the limit is 200, and a penalty of exactly 200 does not exceed it, which leaves the
    // line empty.
    mild.maxSpeeds = VSpeeds(60, 60);
    EXPECT_EQ(mild.FormatOverstepSummary({5}), L"");
}
