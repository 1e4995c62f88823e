/*
 * Fetches pictures by file code and frame number over one connection and builds the texts shown
 * with them. The constructors connect and make the first request. A set record marks the record
 * binding, where the stepping methods return at once and the texts come mostly from the record.
 * Otherwise index selects the frame, and stepping goes through FetchFrame, which checks index and
 * connection before Fetch sends the request. When a fetch fails after a step, the texts follow the
 * new index while the old picture stays.
 */
#include "calclib/live/image_source_ppr.h"

#include "baselib/date_time.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/way_texts.h"
#include "calclib/dataset/data_set.h"
#include "calclib/options/calc_options.h"
#include "calclib/oversteps/basic_overstep.h"

#include <boost/format.hpp>

#include <stdexcept>

namespace
{
const wchar_t* const PPR_OUTSIDE_RIDE = L"Выход за пределы проезда";
const wchar_t* const PPR_RECORD_NOT_FOUND = L"Запрошенный код кадра не обнаружен (";
const wchar_t* const PPR_FRAME_NOT_FOUND = L"Запрошенный кадр не обнаружен (";

// Data types of the per-frame values read in the frame binding.
constexpr int32_t PPR_DPP_TYPE = 10;
constexpr int32_t PPR_FILE_CODE_TYPE = 167;
constexpr int32_t PPR_KADR_CODE_TYPE = 168;
constexpr int32_t PPR_PPR_DPP_TYPE = 169;

// File code fields 2024, 3, 15, 10, 30 with frame 7 give "PPR_2024_03_15_10_30[7]".
std::wstring PprPictureName(uint32_t fileCode, uint32_t frame)
{
    return (boost::wformat(L"PPR_%1%[%2%]") % FormatImageTimestamp(fileCode) % frame).str();
}
} // namespace

VImageSourcePPR::VImageSourcePPR(std::shared_ptr<VBasicOverstep> record, int kind,
                                 std::chrono::milliseconds timeLimit)
    : link(timeLimit), kind(static_cast<uint16_t>(kind)), record(std::move(record))
{
    // The parameter of the same name was moved from and is empty by now, so the check and the
    // fetch must go through this->record.
    if (!this->record)
        throw std::invalid_argument("VImageSourcePPR: no overstep record");
    if (Connect())
        FetchImage(*this->record);
}

VImageSourcePPR::VImageSourcePPR(std::shared_ptr<VDataSet> dataSet, int64_t index, int kind,
                                 std::chrono::milliseconds timeLimit)
    : link(timeLimit), kind(static_cast<uint16_t>(kind)), dataSet(std::move(dataSet)), index(index)
{
    if (!this->dataSet)
        throw std::invalid_argument("VImageSourcePPR: no data set");
    // InsideRide is asked here so that opening without a frame (index -1) logs nothing, and a
    // failed Connect has already logged its own reason, which FetchFrame would follow with a
    // second line.
    if (Connect() && InsideRide())
        FetchFrame();
}

VImageSourcePPR::~VImageSourcePPR()
{
    link.Shutdown();
}

bool VImageSourcePPR::Connect()
{
    VCalcOptions& options = VSingleton<VCalcOptions>::Instance();
    const std::wstring address = options.GetOption(L"PPR_SERVER_ADDRESS")->GetValue();
    if (address.empty())
    {
        VLogMessage(1) << L"Необходимо указать в настройках адрес сервера изображений ППР";
        return false;
    }
    const std::wstring port = options.GetOption(L"PPR_SERVER_PORT")->GetValue();
    if (port.empty())
    {
        VLogMessage(1) << L"Необходимо указать в настройках порт сервера изображений ППР";
        return false;
    }
    link.Connect(ToNarrow(address), ToNarrow(port));
    return true;
}

void VImageSourcePPR::Fetch(uint32_t fileCode, uint32_t frame, const wchar_t* notFound)
{
    // The request carries the frame's low 16 bits; the messages name it whole.
    const auto request = MakePprRequest(fileCode, static_cast<uint16_t>(frame), kind);
    // ReplaceImage runs only after Exchange returns true, so a refusal and an exception both leave
    // the earlier picture whole, and neither one interrupts the caller.
    try
    {
        std::string bytes;
        if (link.Exchange(request.data(), request.size(), bytes))
            ReplaceImage(bytes);
        else
            VLogMessage(1) << notFound << FormatImageTimestamp(fileCode) << L".lsf[" << frame
                           << L"])";
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << e.what();
    }
}

void VImageSourcePPR::FetchImage(const VBasicOverstep& overstep)
{
    // The record keeps the file code in attribute 2 and the frame number in attribute 1; GetName
    // reads the same pair, so the name matches the picture asked for.
    Fetch(static_cast<uint32_t>(overstep.GetIntAttr2()),
          static_cast<uint32_t>(overstep.GetIntAttr1()), PPR_RECORD_NOT_FOUND);
}

uint64_t VImageSourcePPR::FrameCount()
{
    return dataSet ? dataSet->GetFrameCount() : 0;
}

bool VImageSourcePPR::InsideRide()
{
    // The cast turns -1 into the largest 64-bit value, so one comparison rejects negative indexes
    // as well as those past the end. With no data set or no frames the count is 0 and no index
    // passes.
    return static_cast<uint64_t>(index) < FrameCount();
}

void VImageSourcePPR::FetchFrame()
{
    if (!InsideRide())
    {
        VLogMessage(1) << PPR_OUTSIDE_RIDE;
        return;
    }
    // Reached when an empty option made Connect return false: the source still exists and steps,
    // but has no link to ask.
    if (!link.IsOpen())
    {
        VLogMessage(1) << L"Нет соединения с сервером ППР";
        return;
    }
    try
    {
        const auto i = static_cast<uint64_t>(index);
        const uint32_t fileCode = dataSet->GetUlongParameter(PPR_FILE_CODE_TYPE).GetItem(i);
        const uint32_t frame = dataSet->GetUlongParameter(PPR_KADR_CODE_TYPE).GetItem(i);
        Fetch(fileCode, frame, PPR_FRAME_NOT_FOUND);
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << e.what();
    }
}

void VImageSourcePPR::Previous()
{
    if (record)
        return;
    // At frame 0 the index stays and the same frame is requested again; an index outside the ride
    // is not moved either.
    if (InsideRide() && index != 0)
        --index;
    FetchFrame();
}

void VImageSourcePPR::Next()
{
    if (record)
        return;
    const uint64_t count = FrameCount();
    // The count is tested first because 0 - 1 would wrap to the largest value and let the index
    // grow. With 10 frames, index 8 moves to 9 and 9 stays; -1 also stays, being the largest value
    // after the cast.
    if (count > 0 && static_cast<uint64_t>(index) < count - 1)
        ++index;
    FetchFrame();
}

void VImageSourcePPR::SetIndex(int64_t value)
{
    if (record)
        return;
    if (InsideRide())
        index = value;
    FetchFrame();
}

std::wstring VImageSourcePPR::GetName()
{
    if (record)
        return PprPictureName(static_cast<uint32_t>(record->GetIntAttr2()),
                              static_cast<uint32_t>(record->GetIntAttr1()));
    if (!InsideRide())
        return PPR_OUTSIDE_RIDE;
    const auto i = static_cast<uint64_t>(index);
    return PprPictureName(dataSet->GetUlongParameter(PPR_FILE_CODE_TYPE).GetItem(i),
                          dataSet->GetUlongParameter(PPR_KADR_CODE_TYPE).GetItem(i));
}

std::wstring VImageSourcePPR::GetCoordText()
{
    if (record)
        return WayCoordToString(record->GetWayCoord());
    if (!InsideRide())
        return PPR_OUTSIDE_RIDE;
    return WayCoordToString(
        dataSet->aprinfo.GetRealCoord(dataSet->absCoord.GetItem(static_cast<uint64_t>(index))));
}

std::wstring VImageSourcePPR::GetDppText()
{
    if (record)
        return std::to_wstring(record->GetDpp());
    if (!InsideRide())
        return std::wstring();
    const auto i = static_cast<uint64_t>(index);
    return (boost::wformat(L"%1%/%2%") % dataSet->GetUlongParameter(PPR_DPP_TYPE).GetItem(i) %
            dataSet->GetUlongParameter(PPR_PPR_DPP_TYPE).GetItem(i))
        .str();
}

std::wstring VImageSourcePPR::GetDateText()
{
    if (record)
    {
        // The record binding shows the moment of the call, not a time taken from the record; the
        // frame binding shows the date of the ride.
        VDateTime now;
        now.SetCurrentTime();
        return now.RuDateTimeW(2);
    }
    return dataSet->aprinfo.dateRide.RuDateTimeW(2);
}

std::wstring VImageSourcePPR::GetWayText()
{
    if (record)
        return record->GetAprinfoText1() + L"-" + record->GetAprinfoText3();
    return dataSet->aprinfo.GetWayDescription();
}

std::wstring VImageSourcePPR::GetCaption()
{
    if (record)
        return (boost::wformat(L"%1% %2% [%3%]") % GetWayText() % record->GetDescription() %
                GetDppText())
            .str();
    // Outside the ride GetCoordText supplies the out-of-ride message and GetDppText an empty text,
    // so the caption ends in "[]".
    return (boost::wformat(L"%1% %2% %3% [%4%]") % GetWayText() % GetCoordText() % GetDateText() %
            GetDppText())
        .str();
}
