/*
 * Builds a ride-start record from an XML or JSON control message. ReadControlMessage begins with
 * the live settings, picks the parser by the first character that is not blank, and lets ReadXml
 * or ReadJson write the values over them. A required value that is missing or refused is logged
 * and clears out.complete, which nothing here sets back. Two objects of the caller change in place
 * as well: the detection options, and lastJsonCommand, which only the JSON path writes.
 */
#include "rt/net/control_message_record.h"

#include "baselib/log.h"
#include "baselib/way_texts.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/multi_data.h"
#include "rt/net/control_message_ranges.h"

#include <algorithm>

namespace
{
const wchar_t* const INSTRUCTION = L"INSTRUCTION";
const wchar_t* const PASSPORT = L"PASSPORT";

// Level 1 goes with an incomplete message, level 2 with a gap that is tolerated, level 4 with the
// values as they were read.
void LogMessage(int level, const std::wstring& text)
{
    VLog::Instance().Write(VLogRecord(text, level));
}

// True when the value passed its range test (an empty reason); else the
// reason is logged as a missing key is and the message is incomplete.
bool Accepted(VControlMessageData& out, const std::wstring& reason)
{
    if (reason.empty())
        return true;
    LogMessage(1, reason);
    out.complete = false;
    return false;
}

std::wstring Trim(const std::wstring& text)
{
    const wchar_t* blanks = L" \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    // Needed for a text of blanks alone: substr with npos as its start would throw.
    if (first == std::wstring::npos)
        return L"";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::wstring YesNo(bool f)
{
    return f ? L"да" : L"нет";
}

std::wstring StartStop(int32_t command)
{
    return command != 0 ? L"старт" : L"остановка";
}

// "0".."3" give the kind, anything else 4.
int32_t RideKind(const std::wstring& value)
{
    // The whole text is compared, so "01" or " 1" gives 4 just as an unknown kind does. There is
    // no failure to report.
    for (int32_t k = 0; k <= 3; ++k)
        if (value == std::to_wstring(k))
            return k;
    return 4;
}

// PASSPORT := "факт", then the zero-line source when it is one of "0".."3".
void SetPassport(VDetectOptions& options, const std::wstring* zeroLine)
{
    // Set first and then replaced on a match, so a source left by an earlier message does not
    // survive a call without a valid one. A zeroLine of "2" ends as the third entry of sources.
    options.SetValue(PASSPORT, L"факт");
    static const wchar_t* const sources[] = {L"кривые ДИ", L"кривые ФОРСАТ", L"кривые ОРТЕКС-5",
                                             L"автоматический выбор"};
    if (zeroLine)
        for (int k = 0; k <= 3; ++k)
            if (*zeroLine == std::to_wstring(k))
                options.SetValue(PASSPORT, sources[k]);
    // Read back from the options, so the line shows what they hold after the choice; PASSPORT must
    // therefore exist among them.
    LogMessage(4, L"Нулевая линия: " + options.GetOption(PASSPORT)->GetValue());
}

class VReader
{
public:
    VReader(const VMultiData& tree) : tree(tree) {}
    const std::wstring* Get(const std::wstring& key) const
    {
        // An absent key and one that does not hold a text both give null, so callers treat them
        // alike.
        return tree.IsString(key) ? &tree.GetString(key) : nullptr;
    }

private:
    const VMultiData& tree;
};

void ReadXml(const VMultiData& tree, VControlMessageData& out, VDetectOptions& options)
{
    VRtStartRideData& record = *out.record;
    VRtConfig& settings = record.settings;
    // An XML message describes a single section. The reference below stays good because no other
    // section is added in this function; a further emplace_back could move it.
    record.route.emplace_back();
    VRtRouteSection& section = record.route.back();
    VReader read(tree);

    // The value of a child, or null after logging it as missing.
    auto get = [&](const wchar_t* name, int level = 1) -> const std::wstring*
    {
        const std::wstring key = std::wstring(L"registrationStart/") + name;
        const std::wstring* value = read.Get(key);
        if (!value)
        {
            LogMessage(level, L"В управляющем файле XML не найдено поле: " + key);
            // Only a level-1 gap makes the message incomplete. roadBaseID is asked for at level 2,
            // so its absence is logged and the reading still counts.
            if (level == 1)
                out.complete = false;
        }
        return value;
    };

    using namespace control_ranges;
    const std::wstring root = L"registrationStart/";
    // The order within the condition matters: get has already logged a missing value, and its null
    // must not be dereferenced. The same pattern guards the tested fields below.
    if (auto v = get(L"direction"); v && Accepted(out, CheckControlCode(root + L"direction", *v)))
    {
        section.way->directionCode = *v;
        LogMessage(4, L"Направление " + *v);
    }
    if (auto v = get(L"putNumber");
        v && Accepted(out, CheckControlWayCode(root + L"putNumber", *v)))
    {
        section.way->wayCode = *v;
        LogMessage(4, L"Путь " + *v);
    }
    // Filled inside the condition below. The body runs only after a successful read, so this 0
    // does not reach the record as if it had been sent.
    int32_t km = 0;
    if (auto v = get(L"startCOORD_KM");
        v && Accepted(out, ReadControlNumber(root + L"startCOORD_KM", *v, KM, km)))
    {
        record.startPoint.km = km;
        LogMessage(4, L"Точка старта, км: " + std::to_wstring(record.startPoint.km));
    }
    int32_t m = 0;
    // Read past the get helper: an absent metre is neither logged nor makes the message
    // incomplete, and startPoint.m keeps its initial value.
    if (auto v = read.Get(L"registrationStart/startCOORD_M");
        v && Accepted(out, ReadControlNumber(root + L"startCOORD_M", *v, METRE, m)))
    {
        record.startPoint.m = static_cast<float>(m);
        LogMessage(4, L"Точка старта, м: " + std::to_wstring(m));
    }
    if (auto v = get(L"startType"))
    {
        // Only the exact text "1" asks for a confirmed start; any other value selects the sensor
        // coordinate. The four other start marks are cleared explicitly because the settings began
        // as the live ones and may have them on.
        const bool f = *v == L"1";
        settings.StartStation = false;
        settings.StartSwitch = false;
        settings.StartPicket = false;
        settings.StartBridge = false;
        settings.StartFromButton = f;
        settings.StartKMS = f;
        settings.ConfirmCoord = f;
        settings.SensorCoord = !f;
        settings.ExtraChrouteKeepGoing = !f;
        LogMessage(4, L"Подтверждение точки старта: " + YesNo(f));
    }
    if (auto v = get(L"kmChange"))
    {
        // Any text but "1" means falling km numbers, so there is no refused value here.
        record.kmDirection = *v == L"1" ? 1 : -1;
        LogMessage(4, L"Приращение координаты: " + KmDirectionToString(record.kmDirection));
    }
    if (auto v = get(L"Inst_num"))
    {
        // Any value but "0" and "2" selects the last instruction. The JSON reading differs: there
        // an unknown code leaves the option as it was.
        options.SetValue(INSTRUCTION, *v == L"0"   ? L"ЦП-515"
                                      : *v == L"2" ? L"ЦП-617"
                                                   : L"ЦДИ-436/р");
        LogMessage(4, L"Инструкция: " + options.GetOption(INSTRUCTION)->GetValue());
    }
    SetPassport(options, read.Get(L"registrationStart/Zero_line"));
    // Stands for an absent rideType, which is optional here; RideKind gives the same 4 for an
    // unknown one.
    record.rideType = 4;
    if (auto v = read.Get(L"registrationStart/rideType"))
    {
        record.rideType = RideKind(*v);
        LogMessage(4, L"Тип проезда: " + RideTypeToString(record.rideType));
    }
    int32_t command = 0;
    if (auto v = get(L"RegStart");
        v && Accepted(out, ReadControlNumber(root + L"RegStart", *v, COMMAND, command)))
    {
        out.command = command;
        LogMessage(4, L"Управление проездом: " + StartStop(out.command));
    }
    if (auto v = get(L"roadBaseID", 2))
    {
        out.databaseId = *v;
        LogMessage(4, L"ID базы: " + *v);
    }
    if (auto v = get(L"seansID"))
    {
        out.rideId.guid = *v;
        LogMessage(4, L"ID сеанса: " + *v);
    }
    if (auto v = get(L"seansFragID"))
    {
        out.rideId.fragmentId = *v;
        LogMessage(4, L"ID фрагмента: " + *v);
    }
    if (auto v = read.Get(L"registrationStart/chief"))
    {
        record.shiftChief = *v;
        LogMessage(4, L"Начальник смены: " + *v);
    }
    if (auto v = read.Get(L"registrationStart/dfxPath");
        v && Accepted(out, CheckControlFileName(root + L"dfxPath", *v)))
    {
        record.dfxFile.SetFolder(*v);
        LogMessage(4, L"Папка DFX: " + *v);
    }
    if (auto v = read.Get(L"registrationStart/dfxFilename");
        v && Accepted(out, CheckControlFileName(root + L"dfxFilename", *v)))
    {
        record.dfxFile.SetName(*v);
        LogMessage(4, L"Файл DFX: " + *v);
    }

    // Must follow all the reads above, since it copies startPoint and rideId into the section. The
    // message gives no end point, so the range is the start point alone and only the end
    // coordinate is moved by one km: a start at km 12 with kmDirection 1 gives an end at km 13 and
    // a range from 12 to 12.
    section.start->coord = record.startPoint;
    section.end->coord = record.startPoint;
    section.way->range = VWaySection(record.startPoint, record.startPoint);
    section.rideId = out.rideId;
    // The start km is within control_ranges::KM (or 0 when refused).
    section.end->coord.km += record.kmDirection == 1 ? 1 : -1;
}

// Fills the part of the record that only a start needs. ReadJson calls it for a nonzero command
// and a message complete so far, so a stop leaves the route and the options alone.
void ReadJsonStart(const VMultiData& tree, VControlMessageData& out, VDetectOptions& options)
{
    VRtStartRideData& record = *out.record;
    VRtConfig& settings = record.settings;
    VReader read(tree);
    auto fail = [&](const std::wstring& text)
    {
        LogMessage(1, text);
        out.complete = false;
    };

    record.rideType = 4;
    if (auto v = read.Get(L"strikon/ride"))
        record.rideType = RideKind(*v);
    LogMessage(4, L"Тип проезда: " + RideTypeToString(record.rideType));

    if (auto v = read.Get(L"strikon/start"))
    {
        // Fewer settings follow from this flag than in the XML form: ConfirmCoord keeps its live
        // value, and StartKMS is left to the buttons below.
        const bool f = *v == L"1";
        settings.StartFromButton = f;
        settings.SensorCoord = !f;
        settings.ExtraChrouteKeepGoing = !f;
        LogMessage(4, L"Старт от кнопки: " + YesNo(f));
    }
    else
        fail(L"В управляющей посылке не найдено описание точки старта");

    // The position is the button number used in the message, from "0" for StartKMS to "4" for
    // StartBridge, so the order must not change.
    VRtBoolOption* buttons[] = {&settings.StartKMS, &settings.StartStation, &settings.StartSwitch,
                                &settings.StartPicket, &settings.StartBridge};
    if (tree.Contains(L"strikon/bindpk/" + MULTIDATA_XML_REC_COUNT))
    {
        const int64_t n = tree.GetInt(L"strikon/bindpk/" + MULTIDATA_XML_REC_COUNT, 0);
        LogMessage(4, L"buttonCount " + std::to_wstring(n));
        for (int64_t i = 0; i < n; ++i)
        {
            const std::wstring key = L"strikon/bindpk#" + std::to_wstring(i) + L"/button";
            const std::wstring value = tree.GetString(key, L"");
            // Entries only switch on and so add up: "1" and "3" give both StartStation and
            // StartPicket. Assigning the comparison, as the single form does, would let each entry
            // undo the one before it.
            for (int k = 0; k < 5; ++k)
                if (value == std::to_wstring(k))
                    *buttons[k] = true;
            LogMessage(4, L"Кнопка привязки координат [" + std::to_wstring(i + 1) + L"/" +
                              std::to_wstring(n) + L"]: " + value);
        }
    }
    else if (auto v = read.Get(L"strikon/bindpk/button") ? read.Get(L"strikon/bindpk/button")
                                                         : read.Get(L"strikon/bindpk"))
    {
        // The single form assigns all five, so just the named button is left on, and a value
        // outside "0" to "4" switches them all off.
        for (int k = 0; k < 5; ++k)
            *buttons[k] = *v == std::to_wstring(k);
        LogMessage(4, L"Кнопка привязки координат: " + *v);
    }

    int32_t button = 0;
    const std::wstring* repway = read.Get(L"strikon/repway");
    // A refused value is settled first, so button is used below only after a successful read. The
    // setting is the same as for no button, but Accepted has also made the message incomplete.
    if (repway && !Accepted(out, ReadControlNumber(L"strikon/repway", *repway,
                                                   control_ranges::BUTTON, button)))
        settings.ImmediateChroute = true;
    else if (auto v = repway)
    {
        // The cast covers both ends in one test: -1 becomes 4294967295 and, like 5, is above 4, so
        // either means a switch-over without a button.
        if (static_cast<uint32_t>(button) > 4)
        {
            settings.ImmediateChroute = true;
            LogMessage(4, L"Съезд без кнопки [strikon/repway=" + *v + L"]");
        }
        else
        {
            settings.ImmediateChroute = false;
            settings.ChrouteButton = button;
            LogMessage(4, L"Кнопка точки съезда: " + std::to_wstring(button));
        }
    }
    else
    {
        settings.ImmediateChroute = true;
        LogMessage(4, L"Съезд без кнопки [отсутствует параметр strikon/repway]");
    }

    // A code that matches no branch leaves INSTRUCTION unchanged; only an absent key brings in the
    // default.
    if (auto v = read.Get(L"strikon/Instr"))
    {
        if (*v == L"0")
            options.SetValue(INSTRUCTION, L"ЦП-515");
        else if (*v == L"2")
            options.SetValue(INSTRUCTION, L"ЦП-617");
        else if (*v == L"1")
            options.SetValue(INSTRUCTION, L"ЦДИ-436/р");
        LogMessage(4, L"Инструкция: " + options.GetOption(INSTRUCTION)->GetValue());
    }
    else
    {
        options.SetValue(INSTRUCTION, L"ЦДИ-436/р");
        LogMessage(2, L"В управляющей посылке не указана инструкция (по умолчанию 436)");
    }
    SetPassport(options, read.Get(L"strikon/zeroLiner"));

    const std::wstring countKey = L"common/route/" + MULTIDATA_XML_REC_COUNT;
    // The count and the prefixes follow the same rule as CheckJsonRanges. The two must stay in
    // step, or sections would be read here that the receiver had not tested.
    const int64_t n = tree.Contains(countKey) ? tree.GetInt(countKey, 0) : 0;
    for (int64_t i = 0; i < std::max<int64_t>(n, 1); ++i)
    {
        const std::wstring prefix =
            n >= 1 ? L"common/route#" + std::to_wstring(i) + L"/" : L"common/route/";
        // Added before its keys are checked, so a section with gaps still stands in the route;
        // out.complete is what tells the caller about it.
        record.route.emplace_back();
        VRtRouteSection& section = record.route.back();
        auto sk = read.Get(prefix + L"start_km");
        auto sm = read.Get(prefix + L"start_m");
        auto ek = read.Get(prefix + L"end_km");
        auto em = read.Get(prefix + L"end_m");
        if (!(sk && sm && ek && em))
            fail(L"В управляющей посылке не указаны границы участка (start_km, start_m, end_km, "
                 L"end_m)");
        using control_ranges::KM;
        using control_ranges::METRE;
        int32_t startKm = 0, startM = 0, endKm = 0, endM = 0;
        // Guards the dereferences below and stops at the first refusal, so one bad border is
        // logged per section and none of its four numbers is stored.
        bool sane = sk && sm && ek && em;
        sane = sane && Accepted(out, ReadControlNumber(prefix + L"start_km", *sk, KM, startKm));
        sane = sane && Accepted(out, ReadControlNumber(prefix + L"start_m", *sm, METRE, startM));
        sane = sane && Accepted(out, ReadControlNumber(prefix + L"end_km", *ek, KM, endKm));
        sane = sane && Accepted(out, ReadControlNumber(prefix + L"end_m", *em, METRE, endM));
        if (sane)
        {
            const VWayCoord start(startKm, static_cast<float>(startM));
            const VWayCoord end(endKm, static_cast<float>(endM));
            section.start->coord = start;
            section.end->coord = end;
            section.way->range = VWaySection(start, end);
            section.rideId = out.rideId;
            // The first section sets the start and direction of the whole ride. From km 12 to km
            // 10 the comparison is negative and gives -1; an end equal to the start counts as
            // rising.
            if (i == 0)
            {
                record.startPoint = start;
                record.kmDirection = CompareWayCoord(end, start) < 0 ? -1 : 1;
            }
        }
        // The codes are read even when the borders failed, so that one reading logs every gap of
        // the section.
        if (auto v = read.Get(prefix + L"siteid"))
        {
            if (Accepted(out, CheckControlCode(prefix + L"siteid", *v)))
                section.way->siteId = *v;
        }
        else
            fail(L"В управляющей посылке не указан номер дороги (siteid)");
        if (auto v = read.Get(prefix + L"upnom"))
        {
            if (Accepted(out, CheckControlCode(prefix + L"upnom", *v)))
                section.way->directionCode = *v;
        }
        else
            fail(L"В управляющей посылке не указан код направления (upnom)");
        if (auto v = read.Get(prefix + L"putnom"))
        {
            if (Accepted(out, CheckControlWayCode(prefix + L"putnom", *v)))
                section.way->wayCode = *v;
        }
        else
            fail(L"В управляющей посылке не указан номер пути (putnom)");
        // Any text but "1" gives 6, so only an absent key is a failure; end_type below works the
        // same way.
        if (auto v = read.Get(prefix + L"start_type"))
            section.start->kind = *v == L"1" ? 4 : 6;
        else
            fail(L"В управляющей посылке не указан тип точки начала участка (start_type)");
        if (auto v = read.Get(prefix + L"end_type"))
            section.end->kind = *v == L"1" ? 4 : 6;
        else
            fail(L"В управляющей посылке не указан тип точки конца участка (end_type)");
    }
}

// Reads the GUID before the command, because the start part depends on both. lastJsonCommand
// belongs to the caller and outlives the call: it takes the command just read, or -1 when that is
// missing or refused.
void ReadJson(const VMultiData& tree, VControlMessageData& out, VDetectOptions& options,
              int32_t& lastJsonCommand)
{
    VReader read(tree);
    out.databaseId = L"default";
    if (auto v = read.Get(L"common/guid"))
    {
        out.rideId.guid = *v;
        LogMessage(4, L"GUID: " + *v);
    }
    else
    {
        LogMessage(1, L"В управляющей посылке не указан GUID");
        out.complete = false;
    }
    int32_t command = 0;
    const std::wstring* status = read.Get(L"common/regStatus");
    // A refused command leaves out.command untouched and skips the start part.
    if (status && !Accepted(out, ReadControlNumber(L"common/regStatus", *status,
                                                   control_ranges::COMMAND, command)))
        lastJsonCommand = -1;
    else if (status)
    {
        LogMessage(4, L"Управление проездом: " + StartStop(command));
        lastJsonCommand = command;
        out.command = command;
        // Without a GUID the start part is not read at all, as it copies out.rideId into the
        // sections; the caller then gets a record without a route.
        if (out.complete && command != 0)
            ReadJsonStart(tree, out, options);
    }
    else
    {
        LogMessage(1, L"В управляющей посылке не найдена команда старт/стоп");
        lastJsonCommand = -1;
        out.complete = false;
    }
}
} // namespace

VControlMessageData ReadControlMessage(const std::wstring& text, const VRtConfig& live,
                                       VDetectOptions& options, int32_t& lastJsonCommand)
{
    VControlMessageData out;
    out.record = std::make_shared<VRtStartRideData>();
    out.record->dataSource = SOURCE_NETWORK;
    // Comes before any reading, so that settings the message does not mention keep their live
    // values.
    out.record->settings = live;

    // Used only to choose the format; the parser gets the text uncut. Leading blanks are therefore
    // tolerated here, though ParseControlMessage refuses them.
    const std::wstring trimmed = Trim(text);
    VMultiData tree;
    if (!trimmed.empty() && trimmed.front() == L'<')
        out.isXml = tree.FromXml(text);
    else if (!trimmed.empty() && trimmed.front() == L'{')
        out.isJson = tree.FromJson(text);
    if (out.isXml || out.isJson)
        out.record->protocol = tree.GetString(MULTIDATA_FORMAT_IMPORTED, L"");

    // A flag is true only after its parser succeeded. For an unknown or broken text both stay
    // false and out.complete is not touched, so the caller has to look at the flags as well.
    if (out.isXml)
        ReadXml(tree, out, options);
    else if (out.isJson)
        ReadJson(tree, out, options, lastJsonCommand);
    return out;
}
