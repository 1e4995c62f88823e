/*
 * Runs ReadControlMessage over XML and JSON texts, and one that is neither, and compares what the
 * call returns and changes. Each table row pairs a text with a lambda; the loop at the end builds
 * fresh settings, options, last command and log mark, makes the call and hands the results over as
 * an Outcome. Expected values therefore depend on the loop's starting state as well as on the
 * text. Changed settings come back in the record while the live ones stay as they were, but the
 * options are changed in place.
 */
#include "rt/net/control_message_record.h"
#include "rt/tests/rt_test_util.h"

#include "calclib/options/detect_options.h"

#include <gtest/gtest.h>

#include <functional>

using namespace rttest;

namespace
{
// The lead goes in front of the root element, so a case can put blanks before the first tag.
std::wstring Xml(const std::wstring& children, const std::wstring& lead = L"")
{
    return lead + L"<registrationStart>" + children + L"</registrationStart>";
}

// Holds references to the loop's locals, so it must not outlive the iteration that made it. The
// last command is a plain copy taken after the call.
struct Outcome
{
    const VControlMessageData& data;
    const VRtStartRideData& record;
    const VRtConfig& settings;
    const VDetectOptions& options;
    int32_t lastJsonCommand;
    const LogMark& log;

    // The result of GetOption is used unchecked, so the name has to be an option that
    // VDetectOptions holds.
    std::wstring Option(const wchar_t* name) const { return options.GetOption(name)->GetValue(); }
};

using Check = std::function<void(const Outcome&)>;

// The colon in dfxFilename and the backslashes in dfxPath are there on purpose: the first case
// expects the name with the colon replaced and the path split into its parts.
const std::wstring XML_FULL =
    L"<direction>12010</direction><putNumber>2</putNumber><startCOORD_KM>12</startCOORD_KM>"
    L"<startCOORD_M>300</startCOORD_M><startType>1</startType><kmChange>1</kmChange>"
    L"<Inst_num>2</Inst_num><Zero_line>1</Zero_line><rideType>2</rideType><RegStart>1</RegStart>"
    L"<roadBaseID>77</roadBaseID><seansID>G-1</seansID><seansFragID>F-9</seansFragID>"
    L"<chief>Иванов</chief><dfxPath>C:\\dfx\\out</dfxPath><dfxFilename>ride:1.dfx</dfxFilename>";

// Kilometres and metres go in as JSON numbers and the codes as strings, so a section exercises
// both kinds of value. The fixed start_type 1 and end_type 0 are what the checks expect as kinds 4
// and 6.
std::wstring Section(int startKm, int startM, int endKm, int endM)
{
    return L"{\"siteid\": \"17\", \"upnom\": \"12010\", \"putnom\": \"1\", \"start_km\": " +
           std::to_wstring(startKm) + L", \"start_m\": " + std::to_wstring(startM) +
           L", \"end_km\": " + std::to_wstring(endKm) + L", \"end_m\": " + std::to_wstring(endM) +
           L", \"start_type\": \"1\", \"end_type\": \"0\"}";
}

// An empty second argument still gives a "strikon" object, only one without members.
std::wstring Json(const std::wstring& common, const std::wstring& strikon)
{
    return L"{\"common\": {" + common + L"}, \"strikon\": {" + strikon + L"}}";
}
} // namespace

TEST(ReadControlMessage, Cases)
{
    const struct
    {
        const char* name;
        std::wstring text;
        // A failed ASSERT inside a check returns from the lambda alone, so the loop goes on to the
        // next case.
        Check check;
    } cases[] = {
        {"xml complete", Xml(XML_FULL),
         [](const Outcome& o)
         {
             EXPECT_TRUE(o.data.isXml);
             EXPECT_FALSE(o.data.isJson);
             EXPECT_TRUE(o.data.complete);
             EXPECT_EQ(o.data.command, 1);
             EXPECT_EQ(o.data.databaseId, L"77");
             EXPECT_EQ(o.data.rideId.guid, L"G-1");
             EXPECT_EQ(o.data.rideId.fragmentId, L"F-9");
             EXPECT_EQ(o.record.protocol, L"xml");
             // The same field takes its value from the message form in use, so keep this check
             // beside the protocol check when adding another form.
             EXPECT_EQ(o.record.dataSource, 0);
             EXPECT_EQ(o.record.startPoint, VWayCoord(12, 300));
             EXPECT_EQ(o.record.kmDirection, 1);
             EXPECT_EQ(o.record.rideType, 2);
             EXPECT_EQ(o.record.shiftChief, L"Иванов");
             // The colon becomes an underscore in the record, while the debug log further down
             // still shows the name as it was received, ride:1.dfx.
             EXPECT_EQ(o.record.dfxFile.GetName(), L"ride_1.dfx");
             EXPECT_EQ(o.record.dfxFile.GetFolderParts(),
                       (std::vector<std::wstring>{L"C:", L"dfx", L"out"}));
             // Must be an ASSERT, since the next line takes element 0 of the route.
             ASSERT_EQ(o.record.route.size(), 1u);
             const VRtRouteSection& s = o.record.route[0];
             EXPECT_EQ(s.way->directionCode, L"12010");
             EXPECT_EQ(s.way->wayCode, L"2");
             EXPECT_EQ(s.start->coord, VWayCoord(12, 300));
             // XML carries no end point, so the end is derived: kmChange 1 gives direction 1, and
             // 12 + 1 = 13 km at the same metre, 300.
             EXPECT_EQ(s.end->coord, VWayCoord(13, 300));
             // The range does not follow the derived end: both of its bounds are the start point,
             // 12 km 300 m.
             EXPECT_EQ(s.way->range, VWaySection(VWayCoord(12, 300), VWayCoord(12, 300)));
             EXPECT_EQ(s.rideId, o.data.rideId);
             // startType 1, with StartStation on in the live settings.
             EXPECT_TRUE(o.settings.StartFromButton && o.settings.StartKMS &&
                         o.settings.ConfirmCoord);
             EXPECT_FALSE(o.settings.SensorCoord || o.settings.ExtraChrouteKeepGoing);
             // StartStation is on in the live settings, so finding it off here shows that an XML
             // start type also clears the buttons it does not choose.
             EXPECT_FALSE(o.settings.StartStation || o.settings.StartSwitch ||
                          o.settings.StartPicket || o.settings.StartBridge);
             EXPECT_EQ(o.Option(L"INSTRUCTION"), L"ЦП-617");
             EXPECT_EQ(o.Option(L"PASSPORT"), L"кривые ФОРСАТ");
             // The whole vector is compared, so the order of the debug lines is fixed too. A new
             // or moved log line in the XML reader has to be entered here at its place.
             EXPECT_EQ(o.log.At(4),
                       (std::vector<std::wstring>{
                           L"Направление 12010", L"Путь 2", L"Точка старта, км: 12",
                           L"Точка старта, м: 300", L"Подтверждение точки старта: да",
                           L"Приращение координаты: на нарастание", L"Инструкция: ЦП-617",
                           L"Нулевая линия: кривые ФОРСАТ", L"Тип проезда: Сверочный",
                           L"Управление проездом: старт", L"ID базы: 77", L"ID сеанса: G-1",
                           L"ID фрагмента: F-9", L"Начальник смены: Иванов",
                           L"Папка DFX: C:\\dfx\\out", L"Файл DFX: ride:1.dfx"}));
             EXPECT_TRUE(o.log.At(1).empty());
             EXPECT_TRUE(o.log.At(2).empty());
         }},
        {"xml sparse, after leading blanks",
         Xml(L"<direction>1</direction><putNumber>1</putNumber><startCOORD_KM>40</startCOORD_KM>"
             L"<startType>0</startType><Inst_num>0</Inst_num><rideType>9</rideType>"
             L"<RegStart>0</RegStart>",
             L"  \r\n"),
         [](const Outcome& o)
         {
             // Leading blanks do not stop this function from recognising XML, whereas
             // ParseControlMessage refuses a JSON text that starts with a blank.
             EXPECT_TRUE(o.data.isXml);
             EXPECT_FALSE(o.data.complete);
             EXPECT_EQ(o.data.command, 0);
             EXPECT_EQ(o.data.databaseId, L"");
             // The missing startCOORD_M reads as metre 0, and the list of level 1 lines below has
             // no entry for it.
             EXPECT_EQ(o.record.startPoint, VWayCoord(40, 0));
             // Without kmChange the direction stays 0 and the end lies a km below.
             EXPECT_EQ(o.record.kmDirection, 0);
             EXPECT_EQ(o.record.route.at(0).end->coord, VWayCoord(39, 0));
             // Ride type 9 is stored as 4, which the debug log names Отладочный.
             EXPECT_EQ(o.record.rideType, 4);
             // Start type 0 gives the reverse of start type 1: the three button settings go off
             // and the two sensor settings go on.
             EXPECT_FALSE(o.settings.StartFromButton || o.settings.StartKMS ||
                          o.settings.ConfirmCoord);
             EXPECT_TRUE(o.settings.SensorCoord && o.settings.ExtraChrouteKeepGoing);
             // Values outside the option lists give the defaults.
             EXPECT_EQ(o.Option(L"INSTRUCTION"), L"ЦДИ-436/р");
             EXPECT_EQ(o.Option(L"PASSPORT"), L"автоматический выбор");
             EXPECT_EQ(o.log.At(1),
                       (std::vector<std::wstring>{L"В управляющем файле XML не найдено поле: "
                                                  L"registrationStart/kmChange",
                                                  L"В управляющем файле XML не найдено поле: "
                                                  L"registrationStart/seansID",
                                                  L"В управляющем файле XML не найдено поле: "
                                                  L"registrationStart/seansFragID"}));
             // A missing roadBaseID is logged at level 2, apart from the level 1 lines above, and
             // leaves the database id empty.
             EXPECT_EQ(o.log.At(2),
                       std::vector<std::wstring>{L"В управляющем файле XML не найдено поле: "
                                                 L"registrationStart/roadBaseID"});
             const auto debug = o.log.At(4);
             EXPECT_NE(
                 std::find(debug.begin(), debug.end(), L"Нулевая линия: автоматический выбор"),
                 debug.end());
             EXPECT_NE(std::find(debug.begin(), debug.end(), L"Тип проезда: Отладочный"),
                       debug.end());
             EXPECT_NE(std::find(debug.begin(), debug.end(), L"Управление проездом: остановка"),
                       debug.end());
         }},
        {"xml Inst_num 7 and Zero_line 9", Xml(L"<Inst_num>7</Inst_num><Zero_line>9</Zero_line>"),
         [](const Outcome& o)
         {
             // XML puts an unknown instruction number back to the default, though the loop set
             // ЦП-617 beforehand. An unknown JSON Instr behaves differently and keeps the earlier
             // value.
             EXPECT_EQ(o.Option(L"INSTRUCTION"), L"ЦДИ-436/р");
             EXPECT_EQ(o.Option(L"PASSPORT"), L"автоматический выбор");
             // One section is made even though the message has no direction, way or start
             // coordinate.
             EXPECT_EQ(o.record.route.size(), 1u);
             EXPECT_EQ(o.log.At(1).size(), 8u);
         }},
        {"json start, two sections",
         Json(L"\"guid\": \"abc\", \"regStatus\": 1, \"route\": [" + Section(12, 0, 20, 0) + L", " +
                  Section(20, 0, 25, 0) + L"]",
              L"\"ride\": \"1\", \"start\": \"1\", \"bindpk\": [{\"button\": \"1\"}, "
              L"{\"button\": \"3\"}], \"repway\": \"0\", \"Instr\": \"1\", \"zeroLiner\": \"2\""),
         [](const Outcome& o)
         {
             EXPECT_TRUE(o.data.isJson);
             EXPECT_TRUE(o.data.complete);
             EXPECT_EQ(o.data.command, 1);
             // The loop starts this value at 5, so 1 shows that the call stored the command it
             // read.
             EXPECT_EQ(o.lastJsonCommand, 1);
             // The JSON text names no database, and the id is then the word "default" rather than
             // the empty text that XML gives.
             EXPECT_EQ(o.data.databaseId, L"default");
             EXPECT_EQ(o.data.rideId.guid, L"abc");
             EXPECT_EQ(o.record.protocol, L"json");
             EXPECT_EQ(o.record.rideType, 1);
             // The ride starts where the first section starts, and its direction is 1 because the
             // kilometres rise from 12 to 20.
             EXPECT_EQ(o.record.startPoint, VWayCoord(12, 0));
             EXPECT_EQ(o.record.kmDirection, 1);
             ASSERT_EQ(o.record.route.size(), 2u);
             for (const VRtRouteSection& s : o.record.route)
             {
                 EXPECT_EQ(s.way->siteId, L"17");
                 EXPECT_EQ(s.way->directionCode, L"12010");
                 EXPECT_EQ(s.way->wayCode, L"1");
                 EXPECT_EQ(s.start->kind, 4);
                 EXPECT_EQ(s.end->kind, 6);
                 EXPECT_EQ(s.rideId.guid, L"abc");
             }
             // Here the range spans the section's own bounds, 20 to 25 km, unlike the XML case,
             // where both bounds are the start.
             EXPECT_EQ(o.record.route[1].way->range,
                       VWaySection(VWayCoord(20, 0), VWayCoord(25, 0)));
             EXPECT_TRUE(o.settings.StartFromButton);
             EXPECT_FALSE(o.settings.SensorCoord || o.settings.ExtraChrouteKeepGoing);
             // The array sets its buttons and leaves the others as the live settings hold them.
             EXPECT_TRUE(o.settings.StartStation && o.settings.StartPicket && o.settings.StartKMS);
             EXPECT_FALSE(o.settings.StartSwitch || o.settings.StartBridge);
             // Button 0 in repway turns immediate switching off. The values -1 and 5, and a
             // missing key, turn it on in the cases below.
             EXPECT_FALSE(o.settings.ImmediateChroute);
             EXPECT_EQ(o.settings.ChrouteButton.Get(), 0);
             EXPECT_EQ(o.Option(L"INSTRUCTION"), L"ЦДИ-436/р");
             EXPECT_EQ(o.Option(L"PASSPORT"), L"кривые ОРТЕКС-5");
             EXPECT_EQ(o.log.At(4),
                       (std::vector<std::wstring>{
                           L"GUID: abc", L"Управление проездом: старт", L"Тип проезда: Контрольный",
                           L"Старт от кнопки: да", L"buttonCount 2",
                           L"Кнопка привязки координат [1/2]: 1",
                           L"Кнопка привязки координат [2/2]: 3", L"Кнопка точки съезда: 0",
                           L"Инструкция: ЦДИ-436/р", L"Нулевая линия: кривые ОРТЕКС-5"}));
             EXPECT_TRUE(o.log.At(1).empty());
         }},
        {"json single button, repway -1, Instr 7, falling km",
         Json(L"\"guid\": \"g\", \"regStatus\": \"2\", \"route\": " + Section(12, 500, 12, 0),
              L"\"start\": \"0\", \"bindpk\": \"1\", \"repway\": \"-1\", \"Instr\": \"7\""),
         [](const Outcome& o)
         {
             EXPECT_TRUE(o.data.complete);
             // Both ends lie in km 12, so the metres decide: going from 500 down to 0 gives -1.
             EXPECT_EQ(o.record.kmDirection, -1);
             EXPECT_EQ(o.record.startPoint, VWayCoord(12, 500));
             // There is no ride key, so the type falls back to 4. The message still counts as
             // complete here, while ParseControlMessage reports a missing strikon/ride.
             EXPECT_EQ(o.record.rideType, 4);
             EXPECT_TRUE(o.settings.StartStation);
             // A single button replaces the whole set. StartKMS goes off here, although the array
             // form above left it on.
             EXPECT_FALSE(o.settings.StartKMS || o.settings.StartSwitch || o.settings.StartPicket ||
                          o.settings.StartBridge);
             EXPECT_FALSE(o.settings.StartFromButton);
             EXPECT_TRUE(o.settings.SensorCoord);
             EXPECT_TRUE(o.settings.ImmediateChroute);
             // With repway -1 the button is stored as 1, not as -1, so ImmediateChroute is what
             // tells this apart from a real button 1.
             EXPECT_EQ(o.settings.ChrouteButton.Get(), 1);
             // "7" leaves the instruction as it was.
             EXPECT_EQ(o.Option(L"INSTRUCTION"), L"ЦП-617");
             const auto debug = o.log.At(4);
             EXPECT_NE(
                 std::find(debug.begin(), debug.end(), L"Съезд без кнопки [strikon/repway=-1]"),
                 debug.end());
             EXPECT_NE(std::find(debug.begin(), debug.end(), L"Кнопка привязки координат: 1"),
                       debug.end());
         }},
        {"json object button 4, repway 5, no Instr, missing section keys",
         Json(L"\"guid\": \"g\", \"regStatus\": 1, \"route\": {\"upnom\": \"1\"}",
              L"\"start\": \"1\", \"bindpk\": {\"button\": \"4\"}, \"repway\": \"5\""),
         [](const Outcome& o)
         {
             EXPECT_FALSE(o.data.complete);
             // An object with one button acts like a plain value: button 4 turns on the bridge and
             // clears StartStation, which the live settings had on.
             EXPECT_TRUE(o.settings.StartBridge);
             EXPECT_FALSE(o.settings.StartKMS || o.settings.StartStation);
             EXPECT_TRUE(o.settings.ImmediateChroute);
             // A missing Instr sets the default and logs a level 2 line. An unknown value such as
             // 7 keeps the old instruction instead, so the two must not be merged.
             EXPECT_EQ(o.Option(L"INSTRUCTION"), L"ЦДИ-436/р");
             EXPECT_EQ(o.record.kmDirection, 0);
             EXPECT_EQ(o.log.At(2),
                       std::vector<std::wstring>{
                           L"В управляющей посылке не указана инструкция (по умолчанию 436)"});
             // The four missing bounds share one line, while siteid, putnom and the two point
             // types get one each. upnom is present and so is not listed.
             EXPECT_EQ(o.log.At(1),
                       (std::vector<std::wstring>{
                           L"В управляющей посылке не указаны границы участка (start_km, "
                           L"start_m, end_km, end_m)",
                           L"В управляющей посылке не указан номер дороги (siteid)",
                           L"В управляющей посылке не указан номер пути (putnom)",
                           L"В управляющей посылке не указан тип точки начала участка "
                           L"(start_type)",
                           L"В управляющей посылке не указан тип точки конца участка (end_type)"}));
         }},
        {"json start without repway and start", Json(L"\"guid\": \"g\", \"regStatus\": 1", L""),
         [](const Outcome& o)
         {
             EXPECT_FALSE(o.data.complete);
             EXPECT_TRUE(o.settings.ImmediateChroute);
             // A start without any route still yields one section, whereas a stop yields none.
             EXPECT_EQ(o.record.route.size(), 1u);
             const auto debug = o.log.At(4);
             EXPECT_NE(std::find(debug.begin(), debug.end(),
                                 L"Съезд без кнопки [отсутствует параметр strikon/repway]"),
                       debug.end());
             EXPECT_EQ(o.log.At(1).front(),
                       L"В управляющей посылке не найдено описание точки старта");
         }},
        {"json stop", Json(L"\"guid\": \"g\", \"regStatus\": \"00\"", L"\"start\": \"0\""),
         [](const Outcome& o)
         {
             EXPECT_TRUE(o.data.complete);
             // The text "00" reads as command 0 here, but ParseControlMessage does not take it for
             // a plain stop and runs its full test on it.
             EXPECT_EQ(o.data.command, 0);
             EXPECT_EQ(o.lastJsonCommand, 0);
             EXPECT_TRUE(o.record.route.empty());
             // The message says start 0, which would turn this off in a start message. It stays on
             // because a stop leaves settings and options alone, as the next three checks show
             // too.
             EXPECT_TRUE(o.settings.StartFromButton);
             EXPECT_TRUE(o.settings.StartStation);
             EXPECT_EQ(o.Option(L"INSTRUCTION"), L"ЦП-617");
             EXPECT_EQ(o.Option(L"PASSPORT"), L"кривые ДИ");
             EXPECT_EQ(o.log.At(4),
                       (std::vector<std::wstring>{L"GUID: g", L"Управление проездом: остановка"}));
         }},
        {"json stop without guid", L"{\"common\": {\"regStatus\": \"0\"}}",
         [](const Outcome& o)
         {
             // A stop without a guid is incomplete here although its command is read as 0.
             // ParseControlMessage accepts the same text.
             EXPECT_FALSE(o.data.complete);
             EXPECT_EQ(o.data.command, 0);
             EXPECT_EQ(o.log.At(1),
                       std::vector<std::wstring>{L"В управляющей посылке не указан GUID"});
         }},
        {"json without command", L"{\"common\": {\"guid\": \"g\"}}",
         [](const Outcome& o)
         {
             EXPECT_FALSE(o.data.complete);
             EXPECT_EQ(o.data.command, -1);
             // A JSON text without a command still overwrites the stored one: 5 becomes -1.
             EXPECT_EQ(o.lastJsonCommand, -1);
             EXPECT_EQ(o.log.At(1), std::vector<std::wstring>{
                                        L"В управляющей посылке не найдена команда старт/стоп"});
         }},
        {"neither form", L"  regStatus=1 ",
         [](const Outcome& o)
         {
             EXPECT_FALSE(o.data.isXml || o.data.isJson);
             EXPECT_EQ(o.record.protocol, L"");
             EXPECT_TRUE(o.record.route.empty());
             EXPECT_EQ(o.data.command, -1);
             // The text is not JSON, so the stored command keeps its starting 5, while the
             // returned command is -1. Nothing is logged either.
             EXPECT_EQ(o.lastJsonCommand, 5);
             EXPECT_TRUE(o.log.Since().empty());
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VRtConfig live;
        live.StartStation = true;
        VDetectOptions options;
        // Both starting values differ from the defaults, ЦДИ-436/р and автоматический выбор, so a
        // check can tell an option that was reset from one that was left alone.
        options.SetValue(L"INSTRUCTION", L"ЦП-617");
        options.SetValue(L"PASSPORT", L"кривые ДИ");
        // No JSON case expects 5, so the value shows whether the call wrote to it.
        int32_t lastJsonCommand = 5;
        // Must be made before the call, because the checks read the log lines that come after this
        // mark.
        LogMark log;
        const VControlMessageData data = ReadControlMessage(c.text, live, options, lastJsonCommand);
        // Guards the dereference of the record below. Unlike an ASSERT in a check, a failure here
        // ends the whole test and skips the remaining cases.
        ASSERT_TRUE(data.record);
        // The live settings themselves never change.
        EXPECT_TRUE(live.StartStation);
        EXPECT_TRUE(live.StartFromButton);
        c.check(Outcome{data, *data.record, data.record->settings, options, lastJsonCommand, log});
    }
}
