// The binary a-priori block of version 2: typed sub-blocks, each a record
// list in the records' binary form, two kinds of header and an end marker.
// Read only; the program writes the keyed form.
#include "baselib/log.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/aprinfo/parameter_keys.h"
#include "calclib/options/rt_debug_values.h"
#include "o5flib/tagged_fields.h"

#include <ios>
#include <unordered_map>

namespace
{
// Four-byte codes that open each sub-block. CHECK_SECTIONS and PICKETS are tested again outside
// the switch of ReadBlockV2, the first to convert its records and the second to limit its count.
constexpr uint32_t END_MARKER = 0xAB04CEFA;
constexpr uint32_t DIRECTION_HEADER = 0x0AC7FF29;
constexpr uint32_t STATION_HEADER = 0x0AC7FF32;
constexpr uint32_t CHECK_SECTIONS = 0x0AC7FF18;
constexpr uint32_t PICKETS = 0x0AC7FF31;
// The range includes both ends and spans 11 codes, one for each entry of CONTROL_AREA_TYPES and
// CONTROL_AREA_LINES. A code added to the range needs an entry in both arrays.
constexpr uint32_t FIRST_CONTROL_AREA = 0x0AC7FF36;
constexpr uint32_t LAST_CONTROL_AREA = 0x0AC7FF40;

// Control-area types of the codes FIRST_CONTROL_AREA.. in order: gauge
// first, then level, then the rail and ballast lists.
constexpr int32_t CONTROL_AREA_TYPES[] = {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// Indexed by the position of the code, like CONTROL_AREA_TYPES, and not by the type found there:
// code 0x0AC7FF37 is position 1, which gives type 0 and the line about level.
const wchar_t* const CONTROL_AREA_LINES[] = {
    L"Чтение списка контрольных участков по ШК не удалось.",
    L"Чтение списка контрольных участков по возвышению не удалось.",
    L"Чтение списка контрольных участков по накл.гол.рельса левому не удалось.",
    L"Чтение списка контрольных участков по накл.гол.рельса правому не удалось.",
    L"Чтение списка контрольных участков по шир.гол.рельса левому не удалось.",
    L"Чтение списка контрольных участков по шир.гол.рельса правому не удалось.",
    L"Чтение списка контрольных участков по нар.износу левому не удалось.",
    L"Чтение списка контрольных участков по нар.износу правому не удалось.",
    L"Чтение списка контрольных участков по плечу бал.призмы левому не удалось.",
    L"Чтение списка контрольных участков по плечу бал.призмы правому не удалось.",
    L"Чтение списка контрольных участков по заполнению балластного ящика не удалось.",
};

// The data end before the block does: the block is cut or damaged.
bool Truncated(uint64_t offset)
{
    VLogMessage(1) << L"Блок априорной информации оборван на позиции " << offset
                   << L". Чтение остановлено.";
    // The constant result lets a caller log and leave in one statement. The text goes to the log;
    // message is not set here.
    return false;
}

// A tagged field of a header: its own result is not looked at (a field with
// a wrong tag is passed over and the header goes on with the next one), but
// a field that does not fit in the data leaves the offset where it was and
// ends the block.
template <class F> bool TaggedField(uint64_t& offset, F&& read)
{
    // From offset 100, a field passed over to 112 gives true even if its own read said false; a
    // failed read that leaves 100 gives false.
    const uint64_t start = offset;
    if (read())
        return true;
    return offset != start;
}

// Sets the outer two labels of a curve to zero and leaves the inner ones: 3, 60, 60, 2 becomes 0,
// 60, 60, 0. Absent curves and those with fewer than four labels are not touched.
void LevelCurveEnds(VAprinfoParameter<VAprinfoLevelCurve>& curves)
{
    for (VAprinfoLevelCurve& curve : curves)
        if (curve.isThere && curve.label.size() >= 4)
        {
            curve.label.front().value = 0.0f;
            curve.label.back().value = 0.0f;
        }
}
} // namespace

// Reads sub-blocks until the end marker, then does the work that needs several of them together:
// pickets into kms, and the curve checks. Cut data, a count or size out of bounds and repeated kms
// give false; a list that cannot be read is logged and the rest is still taken.
bool VAprinfo::ReadBlockV2(VDataBlock& block, uint64_t offset)
{
    const uint64_t dataSize = block.GetDataLength();
    const bool debug = DEBUG_APRINFO_READ::Instance().value > 0;
    // These two lists have no member of their own. Check sections are turned into control areas,
    // and pickets are shared out among the kms once the loop is over.
    VAprinfoParameter<VAprinfoCheckSectionRecord> checks;
    VAprinfoParameter<VAprinfoPkRecord> pickets;

    // Handed to divisionList.ReadBlock as an additional argument with this field already set;
    // spala below serves spalaList in the same way.
    VAprinfoDivisionRecord division;
    division.distType = L"ПЧ";
    VAprinfoSpalaRecord spala;
    spala.value_original = 2;

    for (;;)
    {
        uint32_t code = 0;
        // Running out of data here is damage too: a block without its end marker is refused even
        // if its last list was complete.
        if (!block.ReadBytes(&code, 4, offset))
            return Truncated(offset);
        if (debug)
            VLogMessage(4) << L"Тип данных: " << std::hex << code;
        if (code == END_MARKER)
            break;

        // Headers carry neither count nor size, so they are handled before those are read and end
        // with continue.
        if (code == DIRECTION_HEADER || code == STATION_HEADER)
        {
            if (!block.ReadBytes(&absCoordBase, 8, offset) ||
                !block.ReadBytes(&absCoordEnd, 8, offset) ||
                !block.ReadBytes(&section, sizeof(section), offset))
                return Truncated(offset);
            // The array order is the stored order. A direction header has four texts and leaves
            // the fifth place null, which the loop passes over; a station header has five, with
            // wayName moved from third to fourth.
            std::wstring* texts[5] = {&dirCode, &dirName, &wayName, &mode, nullptr};
            if (code == STATION_HEADER)
            {
                texts[0] = &stCode;
                texts[1] = &stName;
                texts[2] = &parkName;
                texts[3] = &wayName;
                texts[4] = &mode;
            }
            // The date stands ahead of the texts. A wrong tag leaves the header going, so one
            // unusable field does not cost the fields after it.
            if (!TaggedField(offset, [&] { return ReadTaggedTime(dateComp, block, offset); }))
                return Truncated(offset);
            for (std::wstring* text : texts)
                if (text && !TaggedField(offset,
                                         [&] { return ReadTaggedString(*text, block, offset); }))
                    return Truncated(offset);
            continue;
        }

        uint32_t count = 0;
        if (!block.ReadBytes(&count, 4, offset))
            return Truncated(offset);
        if (debug)
            VLogMessage(4) << L"Количество записей: " << std::hex << count;
        // Even at one byte a record, a list cannot have more records than the data have bytes:
        // 5000 records in a block of 4096 bytes are refused before the list is touched.
        if (count > dataSize)
        {
            VLogMessage(1) << L"Тип данных " << std::hex << code << L": число записей (" << count
                           << L") превышает размер всех данных (" << dataSize
                           << L"). Чтение остановлено. ";
            return false;
        }
        uint32_t size = 0;
        if (!block.ReadBytes(&size, 4, offset))
            return Truncated(offset);
        if (debug)
            VLogMessage(4) << L"Размер блока: " << std::hex << size;
        if (size > dataSize)
        {
            VLogMessage(1) << L"Тип данных " << std::hex << code << L": длина блока (" << size
                           << L") превышает размер всех данных (" << dataSize
                           << L"). Чтение остановлено. ";
            return false;
        }

        // A way holds so many kms and pickets at most: longer lists are
        // refused before any record is made.
        const uint64_t wayLimit =
            code == 0x0AC7FF01 ? uint64_t(VAprinfoKmRecord::MAX_WAY_KMS)
            : code == PICKETS
                ? uint64_t(VAprinfoKmRecord::MAX_WAY_KMS) * VAprinfoKmRecord::MAX_KM_PICKETS
                : UINT64_MAX;
        // For other lists the limit is the largest 64-bit number, which a 32-bit count cannot
        // exceed, so they pass here. The picket limit is multiplied in 64 bits.
        if (count > wayLimit)
        {
            // Clearing comes before the message is set, so the text stays for the caller whatever
            // Clear() resets.
            Clear();
            message = code == PICKETS ? L"Число пикетов " + std::to_wstring(count) +
                                            L" больше возможного на пути (" +
                                            std::to_wstring(wayLimit) + L")"
                                      : TooManyKmsText(count);
            VLogMessage(1) << message;
            return false;
        }

        const wchar_t* line = nullptr;
        bool ok = true;
        // Shared by the plain lists: it notes the line to log and keeps the result for the test
        // after the switch. It captures by reference, so offset moves on for the next sub-block.
        auto read = [&](auto& list, const wchar_t* failure)
        {
            line = failure;
            ok = list.ReadBlock(code, count, size, block, offset);
        };
        switch (code)
        {
        case 0x0AC7FF01: read(kmList, L"Чтение списка километров не удалось."); break;
        case 0x0AC7FF02: read(pchList, L"Чтение списка дистанций пути не удалось."); break;
        case 0x0AC7FF03:
            line = L"Чтение списка подразделений не удалось.";
            // Called directly because it passes one argument more than read does; line and ok must
            // therefore be set by hand, as in the spalaList case.
            ok = divisionList.ReadBlock(code, count, size, block, offset, division);
            break;
        case 0x0AC7FF04: read(wayCatList, L"Чтение списка категорий пути не удалось."); break;
        case 0x0AC7FF05: read(pntList, L"Чтение списка станций не удалось."); break;
        case 0x0AC7FF06: read(bridgeList, L"Чтение списка мостов не удалось."); break;
        case 0x0AC7FF07: read(tonnelList, L"Чтение списка тоннелей не удалось."); break;
        case 0x0AC7FF08: read(switchList, L"Чтение списка стрелок не удалось."); break;
        case 0x0AC7FF09: read(speedList, L"Чтение списка скоростей по приказу не удалось."); break;
        case 0x0AC7FF0A:
            read(speedTmpList, L"Чтение списка временных ограничений скорости не удалось.");
            break;
        case 0x0AC7FF0B: read(speedProjList, L"Чтение списка планируемых скоростей не удалось."); break;
        case 0x0AC7FF0C: read(nwidthStraightList, L"Чтение списка норм ШК в прямых не удалось."); break;
        case 0x0AC7FF0E:
            read(nlevelStraightList, L"Чтение списка норм возвышения в прямых не удалось.");
            break;
        case 0x0AC7FF0F:
            read(threadStraightList, L"Чтение списка рихтовочных нитей в прямых не удалось.");
            break;
        case 0x0AC7FF11:
            line = L"Чтение списка типов шпал не удалось.";
            ok = spalaList.ReadBlock(code, count, size, block, offset, spala);
            break;
        case 0x0AC7FF12: read(holeList, L"Чтение диаметров отверстий в рельсах не удалось."); break;
        case 0x0AC7FF13: read(routeList, L"Чтение участков маршрутов не удалось"); break;
        case 0x0AC7FF14: read(wobLeftList, L"Чтение плетей на левой нити не удалось."); break;
        case 0x0AC7FF15: read(wobRightList, L"Чтение плетей на правой нити не удалось."); break;
        case 0x0AC7FF16: read(profList, L"Чтение списка меток профиля не удалось."); break;
        case CHECK_SECTIONS: read(checks, L"Чтение списка контрольных участков не удалось."); break;
        case 0x0AC7FF19: read(repairList, L"Чтение списка ремонтов не удалось."); break;
        case 0x0AC7FF1A: read(crossingList, L"Чтение списка переездов не удалось."); break;
        case 0x0AC7FF1B: read(chamJointList, L"Чтение уравнительных приборов не удалось."); break;
        case 0x0AC7FF1C: read(testrunList, L"Чтение участков обкатки пути не удалось"); break;
        case 0x0AC7FF1E: read(railsType, L"Чтение типов рельсов не удалось."); break;
        case 0x0AC7FF1F: read(railsBrace, L"Чтение типов скреплений не удалось"); break;
        case 0x0AC7FF20: read(insJointList, L"Чтение изостыков не удалось."); break;
        case 0x0AC7FF21:
            read(trafficList, L"Чтение списка участков грузонапряженности не удалось.");
            break;
        case 0x0AC7FF22: read(rfidList, L"Чтение списка меток шпал не удалось."); break;
        case 0x0AC7FF23:
            read(subgradeList, L"Чтение участков деформации земляного полотна не удалось.");
            break;
        case 0x0AC7FF24: read(wayClassList, L"Чтение классов пути не удалось"); break;
        case 0x0AC7FF25:
            read(crvPassport.curvePlanList, L"Чтение паспортных кривых на плане не удалось.");
            break;
        case 0x0AC7FF26:
            read(crvPassport.curveLevelList, L"Чтение паспортных кривых на уровне не удалось.");
            break;
        case 0x0AC7FF27:
            read(crvFact.curvePlanList, L"Чтение фактических кривых на плане не удалось.");
            break;
        case 0x0AC7FF28:
            read(crvFact.curveLevelList, L"Чтение фактических кривых на уровне не удалось.");
            break;
        case 0x0AC7FF30: read(gnssList, L"Чтение меток GNSS не удалось."); break;
        case PICKETS: read(pickets, L"Чтение пикетов не удалось."); break;
        case 0x0AC7FF33:
            read(crvPassport.widthList,
                 L"Чтение норм ШК и возвышения с учетом паспортных кривых не удалось");
            break;
        case 0x0AC7FF34:
            read(crvFact.widthList,
                 L"Чтение норм ШК и возвышения с учетом фактических кривых не удалось");
            break;
        case 0x0AC7FF35: read(lineClassList, L"Чтение классов линий не удалось"); break;
        default:
            // The range is tested before the subtraction, which leaves i between 0 and 10, the
            // bounds of both arrays.
            if (code >= FIRST_CONTROL_AREA && code <= LAST_CONTROL_AREA)
            {
                const size_t i = code - FIRST_CONTROL_AREA;
                read(checkSections[CONTROL_AREA_TYPES[i]], CONTROL_AREA_LINES[i]);
                break;
            }
            VLogMessage(1) << L"Пропущен параметр с кодом " << std::hex << code << std::dec
                           << L": " << count << L" записей, " << size << L" байт.";
            // An unknown list is stepped over by its stored size, so a block with further kinds of
            // list still loads. The room is tested first, so offset cannot pass the end of the
            // data.
            if (!block.HasRoom(offset, size))
                return Truncated(offset);
            offset += size;
            continue;
        }
        // A failed list does not end the block: the next code is read from the offset its
        // ReadBlock left.
        if (!ok)
            VLogMessage(1) << line;
        if (code == CHECK_SECTIONS)
        {
            // Each record gives a gauge and a level control area, appended
            // to what those lists hold.
            for (const VAprinfoCheckSectionRecord& r : checks)
            {
                VAprinfoControlAreaRecord area;
                area.base = r.base;
                area.end = r.end;
                area.isThere = r.isThere;
                area.mo = r.mo_width;
                area.sko = r.sko_width;
                // Index 1 is gauge and index 0 level, the same numbering as in CONTROL_AREA_TYPES.
                // The one area object serves both: the range and presence stay, and mo and sko are
                // replaced between the two calls.
                checkSections[1].Add(area);
                area.mo = r.mo_level;
                area.sko = r.sko_level;
                checkSections[0].Add(area);
            }
        }
    }

    // Pickets join the kms of their number, each number of one km only; the
    // kms keep the order read. A km given more pickets than a km can have
    // keeps none: it gets them from its length as a km without them does.
    if (!RefuseRepeatedKms())
        return false;
    if (!kmList.Empty() && pickets.Empty())
        VLogMessage(2) << L"Таблицы пикетов на километрах заполнены значениями по умолчанию";
    else if (!pickets.Empty())
    {
        // Maps a km number to its km and a count of its pickets. Two kms of one number would share
        // an entry, so repeats are refused beforehand. The pointers lead into kmList, which must
        // not gain or lose records while the map is in use.
        std::unordered_map<int32_t, std::pair<VAprinfoKmRecord*, size_t>> byNumber;
        for (VAprinfoKmRecord& km : kmList)
            byNumber[km.km] = {&km, 0};
        // The first pass only counts, so that a km with too many pickets is known before any is
        // stored. Pickets whose number matches no km are passed over.
        for (const VAprinfoPkRecord& pk : pickets)
        {
            auto it = byNumber.find(pk.km);
            if (it != byNumber.end())
                ++it->second.second;
        }
        for (auto& [number, km] : byNumber)
            if (km.second > VAprinfoKmRecord::MAX_KM_PICKETS)
            {
                VLogMessage(1) << L"Пикетов километра " << number << L": " << km.second
                               << L", больше возможных " << VAprinfoKmRecord::MAX_KM_PICKETS
                               << L"; пикеты построены заново";
                // The null pointer marks the km as refused; the second pass sees it and leaves the
                // km's pk without pickets from this list.
                km.first = nullptr;
            }
            else
                km.first->pk.reserve(km.second);
        // The second pass appends pickets in the order they were read, and the starts worked out
        // below depend on that order.
        for (const VAprinfoPkRecord& pk : pickets)
        {
            auto it = byNumber.find(pk.km);
            if (it != byNumber.end() && it->second.first)
                it->second.first->pk.push_back(pk);
        }
        for (VAprinfoKmRecord& km : kmList)
        {
            // Starts are running sums of the lengths from the km's own start: with start_m 0 and
            // lengths 100, 100 and 95 they are 0, 100 and 200.
            float start = km.start_m;
            for (VAprinfoPkRecord& pk : km.pk)
            {
                pk.start = start;
                start += pk.len;
            }
        }
    }
    // The end labels are zeroed before the level check, so it works on the final values. The
    // checks wait until the loop is over because a header, which sets the bounds they use, may
    // stand anywhere among the sub-blocks.
    LevelCurveEnds(crvPassport.curveLevelList);
    crvPassport.CheckPlanOverlaps(absCoordBase, absCoordEnd, *this);
    crvPassport.CheckLevelOverlaps(absCoordBase, absCoordEnd, *this);
    LevelCurveEnds(crvFact.curveLevelList);
    crvFact.CheckPlanOverlaps(absCoordBase, absCoordEnd, *this);
    crvFact.CheckLevelOverlaps(absCoordBase, absCoordEnd, *this);
    // True means that the block was read through to its marker, even if single lists failed and
    // were logged. ReadBlock still checks the kms before it sets isLoaded.
    return true;
}
