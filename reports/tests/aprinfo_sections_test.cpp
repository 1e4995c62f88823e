// The sections, the curve and control-area tables and the repair statement of
// the a-priori report, case by case, and what bad input gives.
#include "reports/aprinfo_report.h"

#include "baselib/text.h"
#include "baselib/way_texts.h"
#include "reports/repair_statement.h"
#include "reports/tests/aprinfo_report_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace aprsample;

namespace
{

struct VSectionCase
{
    const char* name;
    std::function<void(VAprinfo&)> setup;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

// The way coordinate of x as the report writes it.
std::string SecCoord(const VAprinfo& a, double x)
{
    return ToUtf8(WayCoordToString(a.GetRealCoord(x)));
}

void RunSectionCases(const std::vector<VSectionCase>& cases)
{
    for (const VSectionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        VAprinfo a;
        c.setup(a);
        const std::string text = WriteAprinfoHtml(a, false, true).GetBytes();
        for (const std::string& part : c.present)
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n--- in ---\n" << text;
        for (const std::string& part : c.absent)
            EXPECT_EQ(text.find(part), std::string::npos) << part;
    }
}

VAprinfoKmRecord SecKm(float len, float start, std::vector<std::pair<int, float>> pickets)
{
    auto k = Section<VAprinfoKmRecord>(512.7, 1512.7);
    k.km = 7;
    k.len = len;
    k.start_m = start;
    for (const auto& [n, l] : pickets)
    {
        VAprinfoPkRecord p;
        p.pk = n;
        p.len = l;
        k.pk.push_back(p);
    }
    return k;
}

std::vector<std::pair<int, float>> SecPickets(bool descending, float len)
{
    std::vector<std::pair<int, float>> p;
    for (int i = 0; i < 10; ++i)
        p.push_back({descending ? 10 - i : i + 1, len});
    return p;
}

} // namespace

TEST(AprinfoSections, KmsNormsStationsDivisionAndSpeeds)
{
    const std::string kmRow = "<tr><td>7</td><td>";
    auto pickets = SecPickets(false, 100.0f);
    pickets[4].second = 112.5f;
    RunSectionCases({
        {"standard km: section without rows",
         [](VAprinfo& a) { a.kmList.Add(SecKm(1000, 0, SecPickets(false, 100))); },
         {"<a href=\"#nstkm\">Нестандартные километры</a><br>\n",
          "<h4>[<a name=nstkm href=\"#top\">&uArr;</a>] Нестандартные километры</h4>\n<table><thead><tr><th>Номер км</th><th>Длина</th><th>Нест. пикеты</th><th>Начало абс.</th><th>Конец абс.</th></tr></thead><tbody>\n</tbody></table>\n\n"},
         {}},
        {"pickets 10 to 1", [](VAprinfo& a) { a.kmList.Add(SecKm(1000, 0, SecPickets(true, 100))); },
         {kmRow + "1000</td><td class=\"left\">Начало: 0 м<br></td><td>512</td><td>1512</td></tr>\n"}, {}},
        {"-1000 m with pickets 1 to 10",
         [](VAprinfo& a) { a.kmList.Add(SecKm(-1000, 0, SecPickets(false, -100))); },
         {kmRow + "-1000</td>"}, {}},
        {"112.5 m picket", [&](VAprinfo& a) { a.kmList.Add(SecKm(1000, 0, pickets)); },
         {"<td class=\"left\">Начало: 0 м<br>пк5: 112.5 м<br></td>"}, {}},
        {"made-up 1100 m km", [](VAprinfo& a) { a.kmList.Add(SecKm(1100, 1, {})); },
         {kmRow + "1100</td><td class=\"left\"><i>Список пикетов пуст</i></td>"}, {}},
        {"length 0", [](VAprinfo& a) { a.kmList.Add(SecKm(0, 0, {{3, 50.0f}, {4, 100.0f}})); },
         {kmRow + "0</td><td class=\"left\">&nbsp;пк3: 50 м<br></td>"}, {}},
        {"999.9 written 999", [](VAprinfo& a) { a.kmList.Add(SecKm(999.9f, 0, SecPickets(false, 100))); },
         {kmRow + "999</td>"}, {}},
        {"point stations: axis column only",
         [](VAprinfo& a) {
             auto s = Object<VAprinfoPntRecord>(4400.0, 4400.0);
             s.axis = 4400.0;
             s.name = L"Ока";
             s.code = 12;
             a.pntList.Add(s);
             auto off = Object<VAprinfoPntRecord>(100.0, 200.0);
             off.isThere = false;
             a.pntList.Add(off);
         },
         {"<table><thead><tr><th>Ось</th><th>Станция</th></tr></thead><tbody>\n<tr><td class=\"left\">4 км 400 м</td><td class=\"left\">Ока (12)</td></tr>\n"},
         {}},
        {"station with a begin before its axis",
         [](VAprinfo& a) {
             auto s = Pnt();
             s.code = 0;
             a.pntList.Add(s);
         },
         {"<th>Начало</th><th>Ось</th><th>Конец</th><th>Станция</th>",
          "<td class=\"left\">Дивово</td></tr>"},
         {"Дивово ("}},
        {"distance, railway and way-code cells",
         [](VAprinfo& a) {
             auto d = Dist();
             d.pchCode = L"12";
             d.pchName.clear();
             d.nodName.clear();
             a.pchList.Add(d);
             auto none = Dist();
             none.nodCode = 0;
             none.roadCode = 0;
             a.pchList.Add(none);
             auto unknown = Dist();
             unknown.roadCode = 18;
             a.pchList.Add(unknown);
             a.forsatWayCode[L"17"] = L"А<12";
         },
         {"<td class=\"left\">ПЧ-12 ()</td><td class=\"left\">4</td><td class=\"left\">Московская (17)</td><td></td><td class=\"left\">А&lt;12</td>",
          "<td class=\"left\">-</td><td class=\"left\">-</td><td></td><td class=\"left\">-</td></tr>",
          "<td class=\"left\">Московская (18)</td><td></td><td class=\"left\">-</td></tr>"},
         {}},
        {"brigade column from one present record",
         [](VAprinfo& a) {
             a.divisionList.Add(Division());
             auto d = Division();
             d.pdbCode.clear();
             d.pdbFio.clear();
             d.pchFio.clear();
             d.distType = L"ПЧ";
             a.divisionList.Add(d);
         },
         {"<th>ПДБ</th></tr>",
          "<td class=\"left\">-12 (ПЧ Рыбное)<br>Иванов И.И.</td><td class=\"left\">3<br>Петров П.П.</td><td class=\"left\">1<br>Сидоров С.С.</td><td class=\"left\">2<br>Кузнецов К.К.</td></tr>",
          "<td class=\"left\">ПЧ-12 (ПЧ Рыбное)</td><td class=\"left\">3<br>Петров П.П.</td><td class=\"left\">1<br>Сидоров С.С.</td><td class=\"left\"></td></tr>"},
         {}},
        {"no brigade column",
         [](VAprinfo& a) {
             auto d = Division();
             d.pdbCode.clear();
             a.divisionList.Add(d);
             auto off = Division();
             off.isThere = false;
             a.divisionList.Add(off);
         },
         {"<th>ПД</th></tr></thead><tbody>"}, {"ПДБ", "Кузнецов"}},
        {"speed source 4",
         [](VAprinfo& a) {
             a.speedList.Add(Speed());
             a.speedStatus = 4;
             a.speedDescription = L"Проект & 5";
         },
         {"&uArr;</a>] Скорости по приказу</h4>\n<b>Источник скоростей по приказу:</b> проектные даннные ремонта<br>\nПроект &amp; 5<table><thead>"},
         {}},
        {"speed source 7",
         [](VAprinfo& a) {
             a.speedList.Add(Speed());
             a.speedStatus = 7;
         },
         {"&uArr;</a>] Скорости по приказу</h4>\n<table><thead><tr><th>Начало</th><th>Конец</th><th>Скорость</th></tr></thead><tbody>\n"},
         {"Источник скоростей"}},
        {"temporary restrictions",
         [](VAprinfo& a) {
             auto r = TempSpeed();
             r.reason_full = L"Ремонт & <пути>";
             a.speedTmpList.Add(r);
             auto high = Section<VAprinfoTempSpeedRecord>(10.0, 20.0);
             high.spd.SetSpeed(5, 200);
             high.reason_full = L"Сапсан";
             a.speedTmpList.Add(high);
         },
         {"<th>Причина (ID)</th>\n<th>Дата начала</th>",
          "<td>Ремонт &amp; &lt;пути> (РП) [id=12]</td><td>-</td><td>-</td></tr>\n"},
         {"Сапсан"}},
    });
}

TEST(AprinfoSections, ClassesStructuresSwitchesRailsAndSleepers)
{
    RunSectionCases({
        {"way class 0 and 6",
         [](VAprinfo& a) {
             a.wayClassList.Add(Coded(0, 10, 0));
             a.wayClassList.Add(Coded(10, 20, 6));
             a.wayClassList.Add(Coded(20, 30, 4));
         },
         {"<td>Не указано</td></tr>\n<tr><td class=\"left\">0 км 10 м</td><td class=\"left\">0 км 20 м</td><td>Не указано</td></tr>",
          "<td>Четвертый</td>"},
         {}},
        {"line class with empty texts",
         [](VAprinfo& a) { a.lineClassList.Add(Section<VAprinfoLineClassRecord>(0, 10)); },
         {"<td> [id=0]</td><td> [; id=0]</td></tr>"}, {}},
        {"bridge values 0 to 3",
         [](VAprinfo& a) {
             for (int v = 0; v <= 3; ++v)
                 a.bridgeList.Add(Coded(100.0, 147.9, v));
         },
         {"<td>Мост (47 м)</td></tr>", "<td>Охранная зона</td></tr>",
          "<td class=\"left\">0 км 148 м</td><td></td></tr>"},
         {}},
        {"tunnel", [](VAprinfo& a) { a.tonnelList.Add(Coded(0, 250.5, 1)); },
         {"<td>Тоннель (250 м)</td>"}, {}},
        {"profile mark and crossings",
         [](VAprinfo& a) {
             auto m = ProfLabel();
             m.value = 152.97f;
             a.profList.Add(m);
             auto c = Crossing();
             c.side = 0;
             c.len = 12.9;
             c.name = L"Переезд <А>";
             a.crossingList.Add(c);
         },
         {"<td>152</td></tr>", "<td>Переезд &lt;А></td><td>неопр.</td><td>12</td></tr>"}, {}},
        {"switches",
         [](VAprinfo& a) {
             auto s = Switch();
             s.x = 0.0;
             s.uid = 0;
             a.switchList.Add(s);
             auto t = Object<VAprinfoSwitchRecord>(900.0, 930.0);
             t.dir = 2;
             t.uid = VAprinfoSwitchRecord::NO_UID;
             a.switchList.Add(t);
             auto off = Switch();
             off.isThere = false;
             off.num = L"невидимая";
             a.switchList.Add(off);
         },
         {"<table><thead><tr><th>Начало</th><th>Конец</th><th>Длина</th>\n<th>Сторона</th><th>Ориентация</th><th>К-та остряка</th>",
          "<td>33</td><td>левая</td><td>против хода пикетажа</td><td>0 км 500 м</td><td>-</td><td>1/11</td><td>12</td><td>0</td></tr>",
          "<td>30</td><td>не определено</td><td></td><td>-</td><td>-</td><td></td><td></td><td>-</td></tr>"},
         {"невидимая"}},
        {"long rails without labels",
         [](VAprinfo& a) {
             a.wobLeftList.Add(Wob());
             auto w = Object<VAprinfoWobRecord>(0, 100);
             w.num = L"П1";
             a.wobRightList.Add(w);
         },
         {"<th>Число меток</th></tr>\n</thead><tbody>\n", "<td>Плеть 7</td><td>2</td></tr>",
          "<td>П1</td><td>0</td></tr>"},
         {}},
        {"sleepers 4/0 and 1/17",
         [](VAprinfo& a) {
             auto s = Spala();
             s.value = 4;
             s.value_original = 0;
             a.spalaList.Add(s);
             s.value = 1;
             s.value_original = 17;
             a.spalaList.Add(s);
         },
         {"<td>???</td><td>Некорректное значение</td></tr>", "<td>ЖБШ до 96</td><td>ЖБ (до 2005)</td></tr>"},
         {}},
    });
}

TEST(AprinfoSections, RepairsTestrunsJointsSwitchOverTrafficAndLabels)
{
    RunSectionCases({
        {"repair with empty dates",
         [](VAprinfo& a) {
             auto r = Object<VAprinfoRepairRecord>(0, 10);
             r.type_descr = L"Средний & подъёмочный";
             a.repairList.Add(r);
         },
         {"<td>00.00.0000</td><td>00.00.0000</td><td class=\"left\">Средний &amp; подъёмочный</td></tr>"}, {}},
        {"machines 0 to 4 and 7",
         [](VAprinfo& a) {
             for (int m : {0, 1, 2, 3, 4, 7})
             {
                 auto t = Testrun();
                 t.machine = m;
                 a.testrunList.Add(t);
             }
         },
         {"<td>03.06.2024</td><td>&nbsp;</td><td>", "<td>ВПО</td>", "<td>ВПО или ВПР</td>",
          "<td>ВПО+ВПР</td>", "<td>ВПО+ВПР+ДСП</td>"},
         {}},
        {"equalizing devices 0 and 5",
         [](VAprinfo& a) {
             auto d = ChamJoint();
             d.value = 0;
             a.chamJointList.Add(d);
             d.value = 5;
             a.chamJointList.Add(d);
             d.value = 2;
             a.chamJointList.Add(d);
         },
         {"<tr><td>0 км 11 м</td><td>0 км 20 м</td><td></td></tr>\n<tr><td>0 км 11 м</td><td>0 км 20 м</td><td>Уравн.прибор</td></tr>\n</tbody>"},
         {}},
        {"switch-over points of three stretches",
         [](VAprinfo& a) {
             a.chrouteList.Add(Coded(0, 100, 1));
             a.chrouteList.Add(Coded(100, 250, -1));
             a.chrouteList.Add(Coded(250, 400, 1));
         },
         {"<table><thead><tr><th>Координата</th></tr></thead><tbody>\n<tr><td class=left>0 км 100 м</td></tr>\n<tr><td class=left>0 км 250 м</td></tr>\n</tbody>"},
         {}},
        {"one stretch: no switch-over section",
         [](VAprinfo& a) { a.chrouteList.Add(Coded(0, 100, 1)); }, {}, {"chroute"}},
        {"traffic 7.5 and 12, fixed notation kept",
         [](VAprinfo& a) {
             auto t = Traffic();
             t.traffic = 7.5;
             a.trafficList.Add(t);
             t.traffic = 12;
             a.trafficList.Add(t);
         },
         {"<td>7.50</td></tr>", "<td>12.00</td></tr>"}, {}},
        {"GNSS",
         [](VAprinfo& a) {
             auto g = Gnss();
             g.latitude = 55.7558;
             g.longitude = 37.5 + 1.0 / 120.0;
             g.altitude = 150;
             a.gnssList.Add(g);
         },
         {"<th>Высота, м</th></tr></thead><tbody>\n",
          "<td>55.755800</td><td>55.750000</td><td>-0.005800</td><td>37.508333</td><td>37.500000</td><td>-0.008333</td><td>150.000000</td></tr>\n"},
         {}},
        {"subgrade and RFID texts",
         [](VAprinfo& a) {
             auto s = ObjectDescr();
             s.descr = L"Пучина & <просадка>";
             a.subgradeList.Add(s);
             auto off = ObjectDescr();
             off.isThere = false;
             off.descr = L"скрыто";
             a.subgradeList.Add(off);
             auto r = Rfid();
             r.name = L"A&B";
             a.rfidList.Add(r);
         },
         {"<td class=\"left\">0 км 9 м</td><td>Пучина &amp; &lt;просадка></td></tr>", "<td>A&amp;B</td></tr>"},
         {"скрыто"}},
    });
}

TEST(AprinfoTables, CurveAndControlAreaTables)
{
    VAprinfo a;
    auto one = PlanCurve();
    auto two = aprfixture::TwoRadiusCurve();
    auto hidden = PlanCurve();
    hidden.isThere = false;
    a.crvPassport.curvePlanList.Add(hidden);
    a.crvPassport.curvePlanList.Add(one);
    a.crvPassport.curvePlanList.Add(two);
    auto first = LevelCurve();
    auto second = Object<VAprinfoLevelCurve>(3100.0, 3200.0);
    second.label = {VAprinfoCrvLabel(3100.0, 80.0f), VAprinfoCrvLabel(3200.0, 0.0f)};
    a.crvPassport.curveLevelList.Add(first);
    a.crvPassport.curveLevelList.Add(second);
    auto star = Width();
    star.end = star.base;
    star.wear_end = star.wear_begin;
    a.crvPassport.widthList.Add(star);
    auto circular = Width();
    circular.zlType = 3;
    circular.Radius = -650.7f;
    circular.width_end = circular.width_begin;
    a.crvPassport.widthList.Add(circular);
    circular.Radius = 0.0f;
    a.crvPassport.widthList.Add(circular);

    VUtf8Writer w;
    WriteAprinfoCurvesHtml(a.crvPassport, w, true, L"p", true, L"l", true, L"n", true, a);
    const std::string text = w.GetBytes();
    const std::vector<std::string> present = {
        "<h4>[<a name=p href=\"#top\">&uArr;</a>] Априорные кривые  - паспорт</h4>\n<table><thead><tr><th>К-та</th>",
        // One radius, four marks; the hidden curve keeps its number 0.
        "<tbody><tr><!-- #1: 3000 --><td class=left>3 км 0 м</td><td>0</td><td colspan=5>&nbsp;</td></tr>\n"
        "<tr><!-- #1: 3100 --><td class=left>3 км 100 м (100 м)</td><td>50</td><td rowspan=2>1000</td><td rowspan=2>1530</td><td rowspan=2>4.5</td><td rowspan=2>лев.</td><td rowspan=2>12.5</td></tr>\n"
        "<tr><!-- #1: 3300 --><td class=left>3 км 300 м (200 м)</td><td>50</td></tr>\n"
        "<tr><!-- #1: 3400 --><td class=left>3 км 400 м (100 м)</td><td>0</td><td colspan=5>&nbsp;</td></tr>\n</tbody>\n",
        // Two radii, six marks: the second radius starts at the fourth mark.
        "<td rowspan=2>800</td><td rowspan=2>1530</td><td rowspan=2>4.5</td><td rowspan=4>прав.</td><td rowspan=4>7.25</td></tr>\n",
        "<tr><!-- #2: 3800 --><td class=left>3 км 800 м (100 м)</td><td>60</td><td rowspan=2>650</td><td rowspan=2>1530</td><td rowspan=2>4.5</td></tr>\n",
        "(150 м)</td><td>60</td></tr>\n<tr><!-- #2: 4100 --><td class=left>4 км 100 м (149 м)</td><td>0</td><td colspan=5>&nbsp;</td></tr>\n",
        "</table>\n\n<h4>[<a name=l href=\"#top\">&uArr;</a>] Возвышение с учетом паспортных кривых</h4>\n",
        // The shared point of the two level curves is written once.
        "<tbody><tr><td class=left>3 км 200 м<!-- 3200 --></td><td>0</td></tr>\n</tbody>\n</table>\n\n",
        "Нормы ШК и износа с учетом паспортных кривых</h4>\n",
        "<td class=left>внешняя переходная*</td><td>1520/1530</td><td>0.5</td></tr>",
        "<td class=left>круговая [R=650, левая]</td><td>1520</td><td>0.5/1.5</td></tr>",
        "<td class=left>круговая [R=0, правая]</td>",
        "</tr></tbody></table>\n\n",
    };
    for (const std::string& part : present)
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n--- in ---\n" << text;
    EXPECT_EQ(text.find("#0:"), std::string::npos);
    size_t shared = 0;
    for (size_t at = text.find("3 км 100 м<!--"); at != std::string::npos;
         at = text.find("3 км 100 м<!--", at + 1))
        ++shared;
    EXPECT_EQ(shared, 1u);

    // The fact wording; nothing at all with every table off.
    VUtf8Writer fact;
    WriteAprinfoCurvesHtml(a.crvPassport, fact, true, L"f", false, L"", true, L"g", false, a);
    EXPECT_NE(fact.GetBytes().find("Априорные кривые  - факт</h4>"), std::string::npos);
    EXPECT_NE(fact.GetBytes().find("с учетом фактических кривых</h4>"), std::string::npos);
    VUtf8Writer none;
    WriteAprinfoCurvesHtml(a.crvPassport, none, false, L"", false, L"", false, L"", true, a);
    EXPECT_TRUE(none.GetBytes().empty());

    // Control areas: absent ones left out; a type the map lacks is empty.
    a.checkSections[4].Add(ControlArea());
    auto gone = ControlArea();
    gone.isThere = false;
    a.checkSections[4].Add(gone);
    VUtf8Writer areas;
    WriteCheckSectionsHtml(a, areas, 4, L"x", L"Заголовок");
    EXPECT_EQ(areas.GetBytes(),
              "<h4>[<a name=\"x\" href=\"#top\">&uArr;</a>] Заголовок</h4>\n"
              "<table><thead><tr><th>Начало</th><th>Конец</th><th>МО</th><th>СКО</th></tr></thead><tbody>\n"
              "<tr><td class=\"left\">0 км 800 м</td><td class=\"left\">0 км 900 м</td><td>3.5</td><td>0.5</td></tr>\n"
              "</tbody></table>\n\n");
    VUtf8Writer missing;
    WriteCheckSectionsHtml(a, missing, 42, L"y", L"Нет");
    EXPECT_NE(missing.GetBytes().find("</tr></thead><tbody>\n</tbody></table>\n\n"),
              std::string::npos);
}

TEST(AprinfoTables, RepairStatement)
{
    const VAprinfoRepairProject full = aprfixture::FullRepairProject();
    const std::string page = ToUtf8(WriteRepairDesignHtml(full, true));
    const std::vector<std::string> present = {
        "<title>Информация о проектных данных ремонта</title>",
        "<p><b>Направление/путь:</b> 10801-2 (Москва - Рязань)<br>\n"
        "<b>Дата начала/конца ремонта:</b> 14.05.2024 - 01.06.2024<br>\n"
        "<b>Границы ремонта:</b> 1 км 0 м - 3 км 500 м<br>\n"
        "<b>Тип ремонта:</b> Капитальный ремонт &amp; усиление<br>\n"
        "<b>Категория пути до/после ремонта:</b> 2/1<br>\n"
        "<b>ID ремонта в базе данных:</b> 0</p>\n\n",
        "<td>2 км 100 м</td><td>-</td><td>60</td>",
        "<td>2 км 100 м</td><td>2 км 700 м</td><td>60</td><td>70</td><td>85.5</td><td>650</td><td>1520</td><td>лев.</td><td>4</td><td>1</td></tr>\n",
        "<td>1 км 0 м</td><td>1 км 1000 м</td><td>0</td></tr>\n",
        "<tr><td>12 км 346 м</td><td>152.25</td></tr>\n",
        "<h4>Опорные метки профиля</h4>",
        "<tr><td>1</td><td> 3</td><td>1</td><td>0</td><td>40</td><td>4</td><td>120</td></tr>\n",
        "</tbody></table>\n\n</p>\n\n</body>\n</html>\n",
    };
    for (const std::string& part : present)
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n--- in ---\n" << page;
    // Reference marks come before the design marks; a speed set without a
    // passenger or freight speed gives no row.
    EXPECT_LT(page.find("Опорные метки"), page.find("Проектные метки"));
    size_t speedRows = 0;
    const size_t speeds = page.find("Проектные скорости");
    const size_t speedsEnd = page.find("</tbody>", speeds);
    for (size_t at = page.find("<tr><td>", speeds); at < speedsEnd; at = page.find("<tr><td>", at + 1))
        ++speedRows;
    EXPECT_EQ(speedRows, 1u);

    // An empty project: the paragraphs, the speed table's head and "</p>".
    const std::string empty = ToUtf8(WriteRepairDesignHtml(VAprinfoRepairProject(3), false));
    EXPECT_TRUE(empty.starts_with("<p><b>Направление/путь:</b> - ()<br>\n"));
    EXPECT_TRUE(empty.ends_with("<b>ID ремонта в базе данных:</b> 3</p>\n\n"
                                "<h4>Проектные скорости</h4><table><thead>\n"
                                "<tr><th>Начало участка</th><th>Конец участка</th><th>Скорости</th></tr></thead><tbody>\n"
                                "</tbody></table>\n\n</p>\n\n"))
        << empty;
    EXPECT_EQ(empty.find("<body>"), std::string::npos);
}

TEST(AprinfoReportBadInput, PlanCurveShortOfRadiiStopsWithOutOfRange)
{
    VAprinfo a = aprfixture::FullAprinfo();
    auto curve = aprfixture::TwoRadiusCurve();
    curve.radius.pop_back();
    a.crvPassport.curvePlanList.Add(curve);
    EXPECT_THROW(WriteAprinfoHtml(a, true, true), std::out_of_range);

    // What was written before the error stays in the writer.
    VUtf8Writer w;
    EXPECT_THROW(WriteAprinfoCurvesHtml(a.crvPassport, w, true, L"p", false, L"", false, L"", true, a),
                 std::out_of_range);
    const std::string& written = w.GetBytes();
    const std::string lastRow = "<tr><!-- #3: 3800 --><td class=left>" + SecCoord(a, 3800.0) +
                                " (100 м)</td><td>60</td>";
    EXPECT_TRUE(written.ends_with("</td><td>40</td></tr>\n" + lastRow)) << written;
}
