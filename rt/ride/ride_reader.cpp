#include "rt/ride/ride_reader.h"

#include "rt/ride/folders.h"
#include "rt/ride/store.h"

#include "baselib/log.h"
#include "baselib/text.h"
#include "calclib/dataset/coord_search.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/dataset/header_fields.h"
#include "calclib/dataset/mime_types.h"
#include "calclib/options/multi_data.h"
#include "calclib/oversteps/overstep_analysis.h"
#include "o5flib/block_writer.h"

#include <set>
#include <span>

namespace
{
// The gradient row, whose sign turns with the direction.
constexpr int32_t GRADIENT_ROW = 28;

// Ride record of data-set frame i.
class VOrder
{
public:
    VOrder(uint64_t n, int32_t direction) : n(n), forward(direction >= 1) {}
    uint64_t operator()(uint64_t i) const { return forward ? i : n - 1 - i; }
    uint64_t n;
    bool forward;
};

// Opens a ride file that must hold at least n records. A longer file (a
// crash leaves up to one flush more than "absCoord") gives its first n
// records and a warning; a missing or shorter one is reported with its
// count, unless quiet, and false returned.
template <class T>
bool OpenFrameFile(VFrameFileReader<T>& file, const std::wstring& folder, const std::wstring& name,
                   uint64_t n, const wchar_t* countWord, bool quiet)
{
    LogParameterLoad(name);
    const VFileName path = GetRideFileIn(folder, name);
    const bool opened = file.Open(path);
    const uint64_t m = opened ? file.GetCount() : 0;
    if (!opened || m < n)
    {
        if (!quiet)
            VLogMessage(2) << L"Файл недоступен или поврежден (" << path.GetFullPath()
                           << L") - число " << countWord << L" " << m;
        return false;
    }
    if (m > n)
        VLogMessage(2) << L"Файл " << path.GetFullPath() << L" содержит записей " << m
                       << L" при ожидаемых " << n;
    return true;
}

// Opens the ride file as OpenFrameFile does and hands it to use; a failed
// read is logged and ends the use.
template <class T, class Use>
void ReadFrameFile(const std::wstring& folder, const std::wstring& name, uint64_t n,
                   const wchar_t* countWord, bool quiet, Use use)
{
    VFrameFileReader<T> file;
    if (!OpenFrameFile(file, folder, name, n, countWord, quiet))
        return;
    try
    {
        use(file);
    }
    catch (const VRecordReadError& e)
    {
        VLogMessage(1) << L"Не удалось прочитать файл " << GetRideFileIn(folder, name).GetFullPath()
                       << L": " << ToWide(e.what());
    }
}

// The float files read before and after the gaps, in reading order.
struct VFloatFile
{
    const wchar_t* name;
    int32_t code;
};
const VFloatFile MAIN_FLOAT_FILES[] = {
    {L"speed", 7},       {L"pitLeft", 34},    {L"pitRight", 35},  {L"richLeft", 38},
    {L"richRight", 39},  {L"width", 31},      {L"widthFront", 32}, {L"widthBack", 33},
    {L"wearLeft", 46},   {L"wearRight", 47},  {L"tempLeft", 40},  {L"tempRight", 41},
    {L"curv", 30},       {L"kurs", 26},       {L"level", 29},     {L"gradient", 28},
    {L"kren", 185},      {L"tangage", 186},   {L"gyroLat", 52},   {L"gyroLong", 53},
    {L"uskVert", 49},    {L"usrHor", 50},     {L"uskLinear", 51},
};
const VFloatFile PPR_FLOAT_FILES[] = {
    {L"pprPodLeft", 68},      {L"pprPodRight", 69},      {L"pprNakLeft", 66},
    {L"pprNakRight", 67},     {L"pprWidth", 65},         {L"pprWearLeft", 70},
    {L"pprWearRight", 71},    {L"pprWearIntLeft", 74},   {L"pprWearIntRight", 75},
    {L"pprWearExtLeft", 72},  {L"pprWearExtRight", 73},  {L"pprWearVertLeft", 76},
    {L"pprWearVertRight", 77},
};
const VFloatFile OTHER_FLOAT_FILES[] = {
    {L"pprTempRight", 254},       {L"pprTempLeft", 253},        {L"pprImpulseLeft", 213},
    {L"pprImpulseRight", 214},    {L"pprStepVertLeft", 209},    {L"pprStepVertRight", 210},
    {L"pprStepHorLeft", 211},     {L"pprStepHorRight", 212},    {L"pprBallastArmLeft", 228},
    {L"pprBallastArmRight", 229}, {L"pprSleeperBoxLeft", 230},  {L"pprSleeperBoxRight", 231},
    {L"pprEquivCon", 243},        {L"shnLeft02", 159},          {L"shnRight02", 160},
    {L"shnLeft07", 161},          {L"shnRight07", 162},         {L"shnLeft15", 163},
    {L"shnRight15", 164},         {L"uskBuksXLeft", 191},       {L"uskBuksYLeft", 192},
    {L"uskBuksZLeft", 193},       {L"uskBuksXRight", 194},      {L"uskBuksYRight", 195},
    {L"uskBuksZRight", 196},      {L"rkvLeft", 232},            {L"rkvRight", 233},
    {L"bkLeft", 234},             {L"bkRight", 235},
};

// The hand-rejection bits of the gap channels, in data-set order.
struct VHandBits
{
    explicit VHandBits(uint64_t n)
    {
        for (auto* bits : {&h20, &h21, &h19, &h23, &h30, &h31, &e30, &e31})
        {
            *bits = std::make_shared<VParameterCorrupt>();
            (*bits)->Reset(n);
        }
    }
    VParameterCorruptPtr h20, h21, h19, h23, h30, h31, e30, e31;
};

void SetBit(const VParameterCorruptPtr& bits, uint64_t i, uint32_t word, int bit)
{
    if (word & (1u << bit))
        bits->Set(i);
}

} // namespace

class VRideReader::VImpl
{
public:
    VImpl(const std::wstring& folder, VDataSet& dataSet,
                uint64_t n, int32_t direction)
        : folder(folder), dataSet(dataSet), n(n),
          direction(direction), order(n, direction), hand(n)
    {
    }

    // Reads what is not a row of values per frame. The per-frame rows come
    // from Provide, one at a time as the save writes them: a whole ride of
    // them at once would take memory in proportion to its length.
    void Read()
    {
        ReadButtons();
        ReadLabels();
        ReadSideways();
        ZeroLine(L"zeroLinePlan", dataSet.zerolinePlan, 223);
        ZeroLine(L"zeroLineLevel", dataSet.zerolineLevel, 224);
        ReadTapePages();
    }

    // Writes the per-frame row of that type, once, straight from its ride
    // file into the file's block, a piece at a time: a whole ride of values
    // at once would take memory in proportion to its length. Nothing for
    // another type. The hand-rejection bits of the gap channels come with
    // "handCorrupt" and "handCorruptExt", whose rows the save writes before
    // the gaps; a gap list is made here and written by the save.
    void Provide(int32_t code)
    {
        if (!provided.insert(code).second)
            return;
        switch (code)
        {
        case 155:
            return FaultWord(L"corrupt", 155, nullptr);
        case 156:
            return FaultWord(L"handCorrupt", 156, &VImpl::MainHandBits);
        case 157:
            return FaultWord(L"corruptExt", 157, nullptr);
        case 158:
            return FaultWord(L"handCorruptExt", 158, &VImpl::ExtHandBits);
        case 167:
            return FaultWord(L"pprFileCode", 167, nullptr);
        case 168:
            return FaultWord(L"pprKadrCode", 168, nullptr);
        case 169:
            return FaultWord(L"pprDPP", 169, nullptr);
        case 10:
            return Counter(L"dpp", 10, false);
        case 240:
            return Counter(L"zvSysCoord", 240, true);
        case 244:
            return Counter(L"localTime", 244, true);
        case 245:
            return Counter(L"ortex5Time", 245, true);
        case 177:
            return ReadGpsStatus();
        case 13:
            return WriteOversteps();
        case 42:
            return Gaps(L"zazorLeft", 42, hand.h20);
        case 43:
            return Gaps(L"zazorRight", 43, hand.h21);
        case 44:
            return Gaps(L"magZazorLeft", 44, hand.h30);
        case 45:
            return Gaps(L"magZazorRight", 45, hand.h31);
        case 171:
            return Gaps(L"railLenLeft", 171, hand.e30);
        case 172:
            return Gaps(L"railLenRight", 172, hand.e31);
        case 241:
            return Gaps(L"pprZazorLeft", 241, hand.h19);
        case 242:
            return Gaps(L"pprZazorRight", 242, hand.h23);
        default:
            break;
        }
        if (const wchar_t* name = DoubleFileName(code))
            return RealRow<double>(name, code, false);
        if (const VFloatFile* f = FindFloatFile(code))
            return RealRow<float>(f->name, code, true);
    }

    // Loads the rows of the types (GPS and float rows) for the look at the
    // start position before the save, and drops them again: the save writes
    // each from its file. The look reads no more than the frames at the
    // ride's start (header_field::START_POSITION_FRAMES), so only those
    // are loaded, at the end of the row where the look finds them; whether
    // a file is constant, and so left out, is judged on the whole file.
    template <class Look> void LookAt(std::initializer_list<int32_t> codes, Look look)
    {
        for (int32_t code : codes)
        {
            if (const wchar_t* name = DoubleFileName(code))
                LookRow<double>(name, code, false, dataSet.GetDoubleParameter(code));
            else if (const VFloatFile* f = FindFloatFile(code))
                LookRow<float>(f->name, code, true, dataSet.GetParameter(code));
        }
        look();
        for (int32_t code : codes)
        {
            dataSet.Unload(code);
            dataSet.ClearChanged(code);
        }
    }

private:
    // A list made here: loaded over the ride's frames and to be written.
    template <class List> void Produced(List& list, int32_t code)
    {
        list.SetLoaded(true);
        list.SetFrameCount(n);
        dataSet.MarkChanged(code);
    }

    static const wchar_t* DoubleFileName(int32_t code)
    {
        switch (code)
        {
        case 58:
            return L"gpsLat";
        case 59:
            return L"gpsLong";
        case 60:
            return L"gpsAlt";
        case 57:
            return L"gpsTime";
        default:
            return nullptr;
        }
    }
    static const VFloatFile* FindFloatFile(int32_t code)
    {
        for (const auto& files : {std::span<const VFloatFile>(MAIN_FLOAT_FILES),
                                  std::span<const VFloatFile>(PPR_FLOAT_FILES),
                                  std::span<const VFloatFile>(OTHER_FLOAT_FILES)})
            for (const VFloatFile& f : files)
                if (f.code == code)
                    return &f;
        return nullptr;
    }

    // Writes the first n records of the file, in data-set order, as the
    // block of the row of that type; see(first frame, values, count) sees
    // every piece before it is written and may change it. When the block
    // cannot be written, or the file not read, the row is left changed and
    // unloaded, so that the save names it as unwritten.
    template <class T, class See>
    void WriteRow(VFrameFileReader<T>& file, const std::wstring& name, int32_t code,
                  int32_t channel, See see)
    {
        VBlockHeaderFields fields;
        fields.type = GetDataTypeBlockType(code);
        fields.valueType = ParameterValueType<T>();
        fields.dataLength = n * sizeof(T);
        fields.recordCount = n;
        fields.recordSize = sizeof(T);
        fields.channel = channel;
        // Stamped with the time it is written, as a block written from memory.
        fields.time1.SetCurrentTime();
        fields.time2 = fields.time1;
        VBlockWriter writer(dataSet.file);
        bool written = writer.Begin(fields, ZIPPED_PARAMETER::Instance().value);
        try
        {
            // A failed write still reads on: what the pieces feed (the
            // hand-rejection bits) stays whole.
            file.ForEachPiece(n, direction,
                              [&](uint64_t first, T* values, uint64_t k)
                              {
                                  see(first, values, k);
                                  if (written)
                                      written = writer.Write(values, k * sizeof(T));
                                  return true;
                              });
            written = written && writer.Finish();
        }
        catch (const VRecordReadError& e)
        {
            VLogMessage(1) << L"Не удалось прочитать файл "
                           << GetRideFileIn(folder, name).GetFullPath() << L": "
                           << ToWide(e.what());
            written = false;
        }
        if (written)
            writtenRows.push_back(code);
        else
            dataSet.MarkChanged(code);
    }

    void FaultWord(const wchar_t* name, int32_t code,
                   void (VImpl::*bits)(uint64_t, uint32_t))
    {
        VFrameFileReader<uint32_t> file;
        if (!OpenFrameFile(file, folder, name, n, L"кадров", false))
            return;
        WriteRow(file, name, code, 1,
                 [&](uint64_t first, const uint32_t* values, uint64_t k)
                 {
                     if (bits)
                         for (uint64_t j = 0; j < k; ++j)
                             if (values[j] != 0)
                                 (this->*bits)(first + j, values[j]);
                 });
    }
    void MainHandBits(uint64_t i, uint32_t w)
    {
        SetBit(hand.h20, i, w, 20);
        SetBit(hand.h21, i, w, 21);
        SetBit(hand.h19, i, w, 19);
        SetBit(hand.h23, i, w, 23);
        SetBit(hand.h30, i, w, 30);
        SetBit(hand.h31, i, w, 31);
    }
    void ExtHandBits(uint64_t i, uint32_t w)
    {
        SetBit(hand.e30, i, w, 30);
        SetBit(hand.e31, i, w, 31);
    }

    void ReadButtons()
    {
        ReadFrameFile<uint16_t>(folder, L"buttons", n, L"записей", false,
                                [&](VFrameFileReader<uint16_t>& file)
                                {
                                    for (uint64_t i = 0; i < n; ++i)
                                    {
                                        const uint16_t word = file.InOrder(i, n, direction);
                                        if (word == 0)
                                            continue;
                                        VOpMark mark;
                                        mark.index = i;
                                        mark.flags.UnpackFrameWord(word);
                                        if (mark.flags.Any())
                                            dataSet.opMarks.AddItem(mark);
                                    }
                                });
        if (dataSet.opMarks.GetCount() > 0)
            Produced(dataSet.opMarks, 14);
    }

    // Every whole record of "oversteps" becomes a stored overstep of the
    // file's list (a partial record at the end is ignored), written record
    // by record straight from the ride file, which is read in pieces: a
    // rough ride has hundreds of thousands, whose list and key tree held at
    // once, or whose file mapped whole, would take memory in proportion to
    // the ride. When the block cannot be written (or the file not read) the
    // list is left changed and unloaded, so that the save names it as
    // unwritten.
    void WriteOversteps()
    {
        LogParameterLoad(L"oversteps");
        const VFileName path = GetRideFileIn(folder, L"oversteps");
        VRecordFileReader<VRideOverstepRecord> file;
        if (!file.Open(path))
        {
            VLogMessage(2) << L"Файл недоступен или поврежден (" << path.GetFullPath()
                           << L") - число записей 0";
            return;
        }
        const uint64_t count = file.GetCount();
        if (count == 0)
            return;
        const std::vector<uint64_t> order = VMultiData::RecordsInKeyOrder(count);
        VMultiData outside;
        outside.SetRecordCount(count);
        bool written = false;
        try
        {
            written = VMultiData::SaveInPartsToFile(
                dataSet.file, 210, outside, count,
                [&](uint64_t k) { return std::to_wstring(order[k]) + L"."; },
                [&](uint64_t k, VMultiData& tree)
                {
                    VOverstepAnalysis overstep;
                    overstep.FromBinaryRecord(file.Get(order[k]));
                    overstep.Save(tree, order[k], std::wstring());
                });
        }
        catch (const VRecordReadError& e)
        {
            // The unfinished block was given up: the file is as it was.
            VLogMessage(1) << L"Не удалось прочитать файл " << path.GetFullPath() << L": "
                           << ToWide(e.what());
        }
        if (!written)
            dataSet.MarkChanged(13);
    }

    // The rail-gap list of the type: a gap wherever the value becomes 0 or
    // more and differs from the frame before, its fault flag the hand bit of
    // its frame. A missing or short file leaves the list alone.
    void Gaps(const wchar_t* name, int32_t code, const VParameterCorruptPtr& bits)
    {
        LogParameterLoad(name);
        const VFileName path = GetRideFileIn(folder, name);
        VFrameFileReader<float> file;
        const bool opened = file.Open(path);
        const uint64_t m = opened ? file.GetCount() : 0;
        if (!opened || m < n)
        {
            VLogMessage(2) << L"Файл недоступен или поврежден (" << path.GetFullPath()
                           << L") - число кадров " << m;
            return;
        }
        std::vector<VZazor> items;
        float previous = -1;
        try
        {
            file.ForEachPiece(n, direction,
                              [&](uint64_t first, const float* values, uint64_t k)
                              {
                                  for (uint64_t j = 0; j < k; ++j)
                                  {
                                      const float v = values[j];
                                      const uint64_t i = first + j;
                                      if (v >= 0 && v != previous)
                                      {
                                          VZazor item;
                                          item.index = i;
                                          item.value = v;
                                          item.corrupt = i < bits->GetSize() && bits->Test(i);
                                          items.push_back(item);
                                      }
                                      previous = v;
                                  }
                                  return true;
                              });
        }
        catch (const VRecordReadError& e)
        {
            VLogMessage(1) << L"Не удалось прочитать файл " << path.GetFullPath() << L": "
                           << ToWide(e.what());
            return;
        }
        VZazorList& list = dataSet.GetZazorList(code);
        list.GetItems() = std::move(items);
        Produced(list, code);
        list.SetStatus(STATUS_OK);
    }

    // Opens the ride file of a float row with the messages of a whole row's
    // load; false, logged, when it is missing or holds fewer records than
    // the ride has frames.
    template <class T>
    bool OpenRealRow(const wchar_t* name, const VFileName& path, VFrameFileReader<T>& file)
    {
        LogParameterLoad(name);
        const bool opened = file.Open(path);
        const uint64_t m = opened ? file.GetCount() : 0;
        if (opened && m >= n)
            return true;
        VLogMessage(1) << L"Файл " << path.GetFullPath()
                       << L" недоступен или поврежден - число записей " << m
                       << L" при ожидаемых " << n;
        return false;
    }
    // Logged once the row is read: its file holds m records, more than the
    // ride's frames.
    void NoteLongerRow(const VFileName& path, uint64_t m)
    {
        if (n < m)
            VLogMessage(2) << L"Файл " << path.GetFullPath() << L" содержит записей " << m
                           << L" при ожидаемых " << n;
    }

    // The row's values at the ride's start for the look, with the messages
    // of a whole row's load.
    template <class T>
    void LookRow(const wchar_t* name, int32_t code, bool logConstant, VTemplateParameter<T>& row)
    {
        const VFileName path = GetRideFileIn(folder, name);
        VFrameFileReader<T> file;
        if (!OpenRealRow(name, path, file))
            return;
        const uint64_t m = file.GetCount();
        try
        {
            if (m == 0 || file.IsConstant())
            {
                if (logConstant)
                    VLogMessage(4) << L"Файл " << path.GetFullPath() << L" содержит нули";
            }
            else
            {
                // The first frames of the ride, in data-set order: the first
                // ones of the row going forward, its last ones going back.
                const uint64_t k = std::min<uint64_t>(n, header_field::START_POSITION_FRAMES);
                std::vector<T> start;
                file.ForEachPiece(k, direction,
                                  [&](uint64_t, const T* values, uint64_t count)
                                  {
                                      start.insert(start.end(), values, values + count);
                                      return true;
                                  });
                dataSet.MarkChanged(code);
                CreateInDataSetOrder(row, 0, start.data(), k, 1);
            }
        }
        catch (const VRecordReadError& e)
        {
            VLogMessage(1) << L"Не удалось прочитать файл " << path.GetFullPath() << L": "
                           << ToWide(e.what());
        }
        NoteLongerRow(path, m);
    }

    // A 32-bit or 64-bit float row; a constant file (see IsConstant) is not
    // written, and the gradient changes sign when the ride is reversed.
    template <class T> void RealRow(const wchar_t* name, int32_t code, bool logConstant)
    {
        const VFileName path = GetRideFileIn(folder, name);
        VFrameFileReader<T> file;
        if (!OpenRealRow(name, path, file))
            return;
        const uint64_t m = file.GetCount();
        bool constant = false;
        try
        {
            constant = m == 0 || file.IsConstant();
        }
        catch (const VRecordReadError& e)
        {
            VLogMessage(1) << L"Не удалось прочитать файл " << path.GetFullPath() << L": "
                           << ToWide(e.what());
            dataSet.MarkChanged(code);
            return;
        }
        if (constant)
        {
            if (logConstant)
                VLogMessage(4) << L"Файл " << path.GetFullPath() << L" содержит нули";
        }
        else
        {
            const bool negate = code == GRADIENT_ROW && direction < 1;
            WriteRow(file, name, code, 0,
                     [&](uint64_t, T* values, uint64_t k)
                     {
                         if (negate)
                             for (uint64_t j = 0; j < k; ++j)
                                 values[j] = -values[j];
                     });
        }
        NoteLongerRow(path, m);
    }

    void ReadGpsStatus()
    {
        VFrameFileReader<uint16_t> file;
        if (!OpenFrameFile(file, folder, L"gpsStatus", n, L"записей", false) || Constant(file, L"gpsStatus", 177))
            return;
        WriteRow(file, L"gpsStatus", 177, 0, [](uint64_t, uint16_t*, uint64_t) {});
    }

    // Whether the file is constant; a failed read counts as not and leaves
    // the row changed and unwritten.
    template <class T> bool Constant(VFrameFileReader<T>& file, const wchar_t* name, int32_t code)
    {
        try
        {
            return file.IsConstant();
        }
        catch (const VRecordReadError& e)
        {
            VLogMessage(1) << L"Не удалось прочитать файл "
                           << GetRideFileIn(folder, name).GetFullPath() << L": "
                           << ToWide(e.what());
            dataSet.MarkChanged(code);
            return true;
        }
    }

    void ReadLabels()
    {
        LogParameterLoad(L"rfid");
        VMemoryMappedContainer<tmpSpalaIdStructure> labels;
        if (!labels.Open(GetRideFileIn(folder, L"rfid")) || labels.GetCount() == 0)
            return;
        LogParameterLoad(L"wayPassed");
        // The way is searched in its file, a few records read per label:
        // the ride's length of it is never held.
        VRecordFileReader<double> way;
        const VFileName wayPath = GetRideFileIn(folder, L"wayPassed");
        // A way file shorter than the ride drops the labels; after a crash
        // it may hold one flush more, of which the first n records count.
        if (!way.Open(wayPath) || way.GetCount() < n)
            return;
        auto& items = dataSet.rfid.GetItems();
        try
        {
            for (uint64_t k = 0; k < labels.GetCount(); ++k)
            {
                const int64_t j =
                    FindCoordIndex(static_cast<int64_t>(n), static_cast<double>(labels[k].wayPassed),
                                   false, [&](int64_t i) { return way.Get(static_cast<uint64_t>(i)); });
                if (j < 0 || static_cast<uint64_t>(j) >= n)
                    continue;
                items.push_back(VSpalaMarker{order(static_cast<uint64_t>(j)), labels[k].labelCode});
            }
        }
        catch (const VRecordReadError& e)
        {
            VLogMessage(1) << L"Не удалось прочитать файл " << wayPath.GetFullPath() << L": "
                           << ToWide(e.what());
            items.clear();
            return;
        }
        if (items.empty())
            return;
        std::stable_sort(items.begin(), items.end(),
                         [](const VSpalaMarker& a, const VSpalaMarker& b) { return a.index < b.index; });
        Produced(dataSet.rfid, 18);
    }

    void Counter(const wchar_t* name, int32_t code, bool skipConstant)
    {
        VFrameFileReader<uint32_t> file;
        if (!OpenFrameFile(file, folder, name, n, L"записей", true) ||
            (skipConstant && Constant(file, name, code)))
            return;
        WriteRow(file, name, code, 0, [](uint64_t, uint32_t*, uint64_t) {});
    }

    void ReadSideways()
    {
        ReadFrameFile<int32_t>(folder, L"sideway", n, L"записей", true,
                               [&](VFrameFileReader<int32_t>& file)
                               {
                                   if (file.IsConstant())
                                       return;
                                   for (const VSideway& run : FindSidewayRuns(
                                            n, [&](uint64_t i) { return file.InOrder(i, n, direction); }))
                                       dataSet.sideways.AddItem(run);
                               });
        if (dataSet.sideways.GetCount() > 0)
            Produced(dataSet.sideways, 20);
    }

    // The line's coordinates are the odometer counts that the ride marked
    // its nodes with (channel 2).
    void ZeroLine(const wchar_t* name, VZeroLine& line, int32_t code)
    {
        LogParameterLoad(name);
        const auto pairs = ReadRecordPairs(GetRideFileIn(folder, name));
        if (pairs.empty())
        {
            VLogMessage(4) << name << L" пуст";
            return;
        }
        VZeroLine::VPointSequence points;
        points.reserve(pairs.size());
        for (const auto& [mark, value] : pairs)
            points.push_back({mark, value});
        line = VZeroLine(points);
        dataSet.MarkChanged(code);
    }

    void ReadTapePages()
    {
        LogParameterLoad(L"trackmeasure");
        VDateTime now;
        now.SetCurrentTime();
        for (const VTapePageFile& page : ListTapePages(VFileName(folder, L"graph").GetFullPath()))
        {
            const int32_t kind = GetTapePageKind(page.prefix);
            if (kind == 0)
            {
                VLogMessage(1) << L"Файл " << page.path << L": некорректный префикс типа ленты";
                continue;
            }
            VPicture picture;
            if (!picture.LoadFromFile(page.path, MIME_TYPE_PNG, static_cast<uint32_t>(page.b), page.a,
                                      now, kind))
            {
                VLogMessage(1) << L"Не удалось загрузить изображение из файла " << page.path;
                continue;
            }
            dataSet.trackMeasure.AddItem(picture);
        }
        Produced(dataSet.trackMeasure, 208);
    }

    const std::wstring& folder;
    VDataSet& dataSet;
    uint64_t n;
    int32_t direction;
    VOrder order;
    VHandBits hand;
    std::set<int32_t> provided;

public:
    // The per-frame rows written whole into the file, in writing order.
    std::vector<int32_t> writtenRows;
};

VRideReader::VRideReader(const std::wstring& folder, VDataSet& dataSet, uint64_t n,
                         int32_t direction)
    : impl(std::make_unique<VImpl>(folder, dataSet, n, direction))
{
}

VRideReader::~VRideReader() = default;

void VRideReader::Read()
{
    impl->Read();
}

void VRideReader::Provide(int32_t code)
{
    impl->Provide(code);
}

void VRideReader::LookAt(std::initializer_list<int32_t> codes, const std::function<void()>& look)
{
    impl->LookAt(codes, look);
}

const std::vector<int32_t>& VRideReader::GetWrittenRows() const
{
    return impl->writtenRows;
}
