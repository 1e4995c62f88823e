// Opening a measurement file into a data set and the lazy load of every data
// type: read from its block, or computed from types loaded first through the
// same entry point. Loading never writes to the file.
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/options/calc_options.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/options/debug_values.h"
#include "o5flib/data_block.h"

#include <cmath>
#include <cstring>

namespace
{
// Opens the file and serves requests for data by numeric type. OpenFile copies the header, finds
// the sign of the speeds and loads the stored aprinfo. Load is the common entry: it makes sure
// type 4, the coordinates, is present, resolves the gap aliases and passes the type to LoadRow,
// which reads a block or falls through to LoadComputed. Computed rows call back into Load through
// Needs and Uses, so a request pulls in its whole chain of inputs. Successful types are noted in
// loadedTypes, and a failure leaves its text in message.
const wchar_t* const UNKNOWN_PARAMETER = L"Неизвестный параметр";

// The flagged float channels: read with the fault bits of their channel.
bool IsFlaggedFloat(int32_t t)
{
    // This set and the one in IsPlainFloat must stay disjoint, since LoadRow tests this one first;
    // 27 is cut out of 26 to 39 here because it is read as a plain channel.
    return (t >= 26 && t <= 39 && t != 27) || (t >= 46 && t <= 48) || (t >= 65 && t <= 77) ||
           (t >= 209 && t <= 218) || (t >= 228 && t <= 231) || t == 243;
}

// The float channels read without the shared fault bits.
bool IsPlainFloat(int32_t t)
{
    return t == 27 || t == 40 || t == 41 || (t >= 49 && t <= 53) || (t >= 61 && t <= 63) ||
           (t >= 159 && t <= 164) || t == 185 || t == 186 || (t >= 191 && t <= 196) ||
           (t >= 232 && t <= 235) || (t >= 246 && t <= 254) || t == 258 || t == 259;
}

// Codes inside 1 to 265 that have no row are listed one by one; anything outside that range is
// unknown as well. Load resolves its aliases before asking.
bool IsUnknown(int32_t t)
{
    switch (t)
    {
    case 5:
    case 11:
    case 12:
    case 54:
    case 55:
    case 56:
    case 64:
    case 187:
    case 188:
        return true;
    default:
        return t < 1 || t > 265;
    }
}

// The sign of the file's speeds, read in place in the file: the checks of
// the speed's own load, without copying the values. Not readable: 0, with
// the reason as the speed's status.
int StoredSpeedSign(VBaseDataFile& file, VParameter& speed)
{
    constexpr int32_t SpeedBlock = 100;
    VDataBlock block;
    if (!block.LoadNoThrow(file, SpeedBlock, false, PerFrameBound(file, sizeof(float))))
    {
        speed.SetStatus(block.GetStatus());
        return 0;
    }
    // Stays 0 when the records do not fit a speed channel, so the caller sees the same result as
    // for an unreadable block.
    int sign = 0;
    if (VParameter::HasRecordsOf(block, true))
    {
        sign = VParameter::SampledSign(block.GetData(), block.GetRecordCount());
        // As after a load and unload of the speeds.
        speed.SetStatus(STATUS_NOT_LOADED);
        speed.ResetCache();
    }
    else
        speed.SetStatus(STATUS_BAD_RECORD);
    block.Clear();
    block.Unload(file, SpeedBlock);
    return sign;
}

} // namespace

bool VDataSet::OpenFile(const VFileName& name, int mode)
{
    // An open data set is left as it is, even when another name is passed.
    if (file.IsOpen())
        return true;
    const std::wstring path = name.GetFullPath();
    file.Open(path, mode);
    fileName = name;
    if (!file.IsOpen())
    {
        message = L"Не удалось открыть файл для чтения (" + path + L")";
        return false;
    }
    std::memcpy(header.data(), file.GetHeaderRecord(), DATA_SET_HEADER_SIZE);

    // Speeds held in memory before the open (a reopen after a save) stay;
    // otherwise only their sign is wanted, read without loading them.
    const bool speedHeld = IsLoaded(7);
    // A speed that sits in memory without being entered in loadedTypes is loaded just for its sign
    // and unloaded again; one that was entered before the call is kept.
    if (speedHeld || speed.IsLoaded())
    {
        if (Load(7))
        {
            speedSign = speed.GetSign();
            if (!speedHeld)
                Unload(7);
        }
        else
            speedSign = 0;
    }
    else if (Load(4))
        speedSign = StoredSpeedSign(file, speed);
    else
        speedSign = 0;

    // The result is ignored, so a file without this block still opens.
    Load(190);

    const VDateTime rideDate = GetRideDate();
    bool stored = false;
    // Block 229 is preferred. Block 10 is tried both when 229 is absent and when it is present but
    // fails to load; only the failure of both makes the open fail.
    if (file.FindBlock(GetDataTypeBlockType(2), 0) >= 0)
        stored = storedAprinfo.LoadFromBlock(*this, rideDate, 229);
    if (!stored)
        stored = storedAprinfo.LoadFromBlock(*this, rideDate, 10);
    if (stored)
    {
        message.clear();
        return true;
    }
    message = L"Не загружен параметр: " + GetDataTypeName(1) + L" (" + storedAprinfo.message + L")";
    return false;
}

bool VDataSet::Fail(int32_t type, const std::wstring& reason)
{
    message = MakeNotLoadedMessage(type, reason);
    return false;
}

// Loads in list order and stops at the first failure, so message is the one left by the type that
// failed. Put a type after those it depends on.
bool VDataSet::Needs(std::initializer_list<int32_t> types)
{
    for (int32_t t : types)
        if (!Load(t))
            return false;
    return true;
}

// Results are dropped on purpose: the calculation has to cope with inputs that are not there. A
// failed load can still leave its text in message although the request itself succeeds.
void VDataSet::Uses(std::initializer_list<int32_t> types)
{
    for (int32_t t : types)
        Load(t);
}

bool VDataSet::Load(int32_t type, uint16_t category)
{
    if (!file.IsOpen())
    {
        message = L"Не загружен файл.";
        return false;
    }
    // Coordinates come first because LoadRow takes the frame count from them. The test for 4 also
    // stops the recursion.
    if (type != 4 && !Load(4))
        return false;
    // The gap channel chosen by the options answers for these codes; they
    // are entered under the chosen code only.
    if (type == 264 || type == 265)
        return Load(GetZazorType(type == 264 ? -1 : 1), category);
    if (type == 261 || type == 262)
        return Load(GetZazorType(type == 261 ? -1 : 1), 0);
    if (IsUnknown(type))
        return Fail(type, UNKNOWN_PARAMETER);
    if (!LoadRow(type, category))
        return false;
    // Reached on repeated requests as well, because LoadRow runs each time; emplace leaves an
    // existing entry and its flag unchanged.
    loadedTypes.emplace(type, false);
    return true;
}

uint64_t VDataSet::GetFrameCount()
{
    // If the load fails, the count is whatever absCoord holds at that point; the failure shows
    // only in message.
    if (!loadedTypes.contains(4))
        Load(4);
    return absCoord.GetCount();
}

bool VDataSet::LoadRow(int32_t type, uint16_t category)
{
    // Already the final count for every type but 4, which is requested before its coordinates are
    // read and does not use this value.
    const uint64_t frames = absCoord.GetCount();
    const int32_t block = GetDataTypeBlockType(type);

    // Both float groups are answered before the switch, so a case added below for one of their
    // codes would not be reached.
    if (IsFlaggedFloat(type))
    {
        // The fault bits come from type 6, which must be in memory before GetChannel is asked for
        // this type's share.
        if (!Needs({6}))
            return false;
        VParameter& p = GetParameter(type);
        return p.Load(file, block, corruption.GetChannel(type)) || Fail(type, p.GetStatus());
    }
    if (IsPlainFloat(type))
    {
        VParameter& p = GetParameter(type);
        return p.Load(file, block) || Fail(type, p.GetStatus());
    }

    auto readU32 = [&](VTemplateParameter<uint32_t>& p, int32_t b)
    { return p.Load(file, b) || Fail(type, p.GetStatus()); };
    // The load is an argument and so has finished before the body runs; GetStatus therefore gives
    // the status that load left behind.
    auto status = [&](auto& member, bool ok) { return ok || Fail(type, member.GetStatus()); };

    switch (type)
    {
    case 4:
        return status(absCoord, absCoord.Load(file, BLOCK_TYPE_ABS_COORD));
    case 1:
    case 2:
    {
        // The block is picked by presence alone: unlike in OpenFile, a 229 that fails to load is
        // not followed by a try of 10.
        const int32_t b = file.FindBlock(229, 0) >= 0 ? 229 : 10;
        return aprinfo.LoadFromBlock(*this, GetRideDate(), b) || Fail(type, aprinfo.message);
    }
    case 6:
        return status(corruption, corruption.Load(file));
    case 7:
        return status(speed, speed.Load(file, 100));
    case 8:
        return status(comment, comment.Load(file, 133));
    case 9:
    {
        // The text is loaded first and the options are parsed from the same block only if that
        // worked.
        const bool text = optionsText.Load(file, 221);
        return (text && options.LoadFromBlock(file, 221)) || Fail(type, optionsText.GetStatus());
    }
    case 10:
        return readU32(dpp, 211);
    case 155:
        return readU32(corruptBlock, 13);
    case 156:
        return readU32(handCorruptBlock, 158);
    case 157:
        return readU32(corruptExtBlock, 216);
    case 158:
        return readU32(handCorruptExtBlock, 217);
    case 167:
        return readU32(pprFileCode, 230);
    case 168:
        return readU32(pprKadrCode, 231);
    case 169:
        return readU32(pprDpp, 232);
    case 240:
        return readU32(zvSystemCoord, 278);
    case 244:
        return readU32(localTime, 283);
    case 245:
        return readU32(rideTime, 284);
    case 219:
    case 220:
    case 221:
    case 222:
        return readU32(GetUlongParameter(type), block);
    case 57:
    case 58:
    case 59:
    case 60:
    {
        VTemplateParameter<double>& p = GetDoubleParameter(type);
        return status(p, p.Load(file, block));
    }
    case 177:
        return status(gpsStatus, gpsStatus.Load(file, block));
    case 13:
        return status(ovrs3, ovrs3.LoadFromFile(*this, 210, frames));
    case 14:
        return status(opMarks, opMarks.Load(file, 21, frames));
    case 15:
        return status(magZazor, magZazor.Load(file, 130, frames));
    case 18:
        return status(rfid, rfid.Load(file, 159, frames));
    case 16:
        return status(ugonLeft, ugonLeft.LoadFromBlock(*this, 19, frames));
    case 17:
        return status(ugonRight, ugonRight.LoadFromBlock(*this, 20, frames));
    case 236:
        return status(beaconsLeft, beaconsLeft.LoadFromBlock(*this, 275, frames));
    case 237:
        return status(beaconsRight, beaconsRight.LoadFromBlock(*this, 276, frames));
    case 238:
        return status(sleepers, sleepers.LoadFromBlock(*this, 277, frames));
    case 20:
        return status(sideways, sideways.LoadFromBlock(*this, 131, frames));
    case 21:
        return status(history, history.Load(file));
    case 22:
        return status(curveMarks, curveMarks.LoadFromBlock(*this, 15, absCoord));
    case 23:
        return status(modelCurves, modelCurves.LoadFromBlock(*this, 154, absCoord));
    case 19:
        return status(lineMarks, lineMarks.LoadFromFile(*this, 22, absCoord, storedAprinfo));
    case 24:
        return status(profMarks, profMarks.LoadFromFile(*this, 17, absCoord, storedAprinfo));
    case 25:
        return status(controlArea, controlArea.LoadFromFile(*this, 157, frames));
    case 42:
    case 43:
    case 44:
    case 45:
    case 171:
    case 172:
    {
        // As with the flagged floats, the fault bits have to be loaded before the channel for this
        // list can be taken from them.
        if (!Needs({6}))
            return false;
        VZazorList& list = GetZazorList(type);
        return status(list, list.Load(file, block, corruption.GetChannel(type)));
    }
    case 241:
    case 242:
    {
        VZazorList& list = GetZazorList(type);
        return status(list, list.Load(file, block, corruption.GetChannel(type)));
    }
    case 256:
    case 257:
    {
        VZazorList& list = GetZazorList(type);
        return status(list, list.Load(file, block));
    }
    case 165:
        return status(pictures, pictures.Load(file, 228));
    case 166:
        return status(pprGraph, pprGraph.Load(file, 285));
    case 208:
        return status(trackMeasure, trackMeasure.Load(file, 246));
    case 260:
        return status(zvPictures, zvPictures.Load(file, 299));
    case 189:
        return LoadJointDefects(jointDefects, *this) || Fail(type, StatusText(STATUS_BAD_RECORD));
    case 190:
        // The pairs carry no loaded flag of their own: read once.
        if (loadedTypes.contains(190))
            return true;
        return fileInfo.Load(file, 239) || Fail(type, fileInfo.GetMessage());
    case 223:
    case 224:
    case 225:
    case 226:
        return GetZeroLine(type).Load(*this, type) ||
               Fail(type, L"Не удалось загрузить параметр из файла: ");
    case 227:
        return repairEstimation.LoadFromFile(file, block) || Fail(type, GetNoBlockMessage());
    case 263:
        return zvRailgap.LoadFromFile(*this) || Fail(type, zvRailgap.GetStatusText());
    default:
        break;
    }
    // Types without a block row are tried as computed ones. handled tells a code that no row
    // knows, which gets the unknown text here, from a row that ran and failed, whose message is
    // left alone.
    bool handled = false;
    const bool result = LoadComputed(type, category, handled);
    if (!handled)
        return Fail(type, UNKNOWN_PARAMETER);
    return result;
}

// Gives the first and last coordinate of the ride as a way section, or a default section when
// there is nothing plausible to show. The ends are in ride order, not sorted, so begin can be
// greater than end.
VWaySection VDataSet::GetWayCoordRange()
{
    if (!Load(4) || absCoord.GetCount() == 0)
        return VWaySection();
    const double b = absCoord.GetValues().front();
    const double e = absCoord.GetValues().back();
    // NaN needs its own test because it compares false with both limits. The limits are metres,
    // that is -500 km to 30000 km.
    auto implausible = [](double x) { return std::isnan(x) || x < -500000 || x > 30000000; };
    // Only two zeros together count as no coordinates; a ride may well start or end at 0.
    if ((b == 0 && e == 0) || implausible(b) || implausible(e))
        return VWaySection();
    VCoordRange range;
    range.begin = b;
    range.end = e;
    // The working aprinfo wins over the one read at opening; the plain conversion below is the
    // last resort.
    if (aprinfo.isLoaded)
        return aprinfo.GetRealCoordRange(range);
    if (storedAprinfo.isLoaded)
        return storedAprinfo.GetRealCoordRange(range);
    // Whole kms truncated toward zero, the rest in metres.
    auto convert = [](double x)
    {
        // 12345.5 gives km 12 and 345.5 m; -1500 gives km -1 and -500 m, so both parts carry the
        // sign.
        const int32_t km = static_cast<int32_t>(x / 1000);
        return VWayCoord(km, static_cast<float>(x - km * 1000.0));
    };
    return VWaySection(convert(b), convert(e));
}
