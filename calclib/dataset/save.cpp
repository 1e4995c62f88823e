// Writing what changed in a data set into its measurement file: every
// changed type becomes a block, in a fixed order and under a fixed block
// type, after the header copy was refreshed; the file is then reopened
// read-only, so that a save ends in the state of an open.
//
// A new file is written under a temporary name beside its path and takes the
// path only when every row was visited, so that an error never leaves a
// half-written ride file under the final name.
#include "baselib/log.h"
#include "baselib/text.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/dataset/header_fields.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
const wchar_t* const WRITE_PARAMETER_FAILED = L"Не удалось записать в файл параметр: ";

// The name a new file is written under: hidden, in the same folder, so that
// the rename that gives it its path never crosses a file system.
std::wstring TemporaryName(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"/\\");
    const size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    return path.substr(0, nameStart) + L"." + path.substr(nameStart) + L"." +
           std::to_wstring(getpid()) + L".tmp";
}

bool RenameFile(const std::wstring& from, const std::wstring& to)
{
    return std::rename(ToUtf8(from).c_str(), ToUtf8(to).c_str()) == 0;
}

void RemoveFile(const std::wstring& path)
{
    std::remove(ToUtf8(path).c_str());
}

// The 16-byte index lists are stored in frame order.
bool SaveSorted(VUgonList& list, VBaseDataFile& file, int32_t blockType)
{
    auto& items = list.GetItems();
    std::sort(items.begin(), items.end(),
              [](const VUgon& a, const VUgon& b) { return a.index < b.index; });
    return list.Save(file, blockType);
}
} // namespace

void VDataSet::ClearChanged(int32_t type)
{
    changedTypes.erase(type);
}

bool VDataSet::Save(const std::wstring& path)
{
    // 1. A file open for writing.
    std::wstring finalPath;
    std::wstring temporary;
    VFileName reopenName;
    switch (GetOpenMode())
    {
    case 1:
    {
        finalPath = file.GetFileName();
        reopenName = NameOfOpenFile();
        file.Close();
        try
        {
            file.Open(finalPath, 2);
        }
        catch (const VException&)
        {
        }
        if (!file.IsOpen())
        {
            message = L"Не удалось открыть файл для записи (" + finalPath + L")";
            file.Open(finalPath, 1);
            return false;
        }
        break;
    }
    case 2:
    case 3:
        finalPath = file.GetFileName();
        reopenName = NameOfOpenFile();
        break;
    default:
        finalPath = path;
        reopenName = VFileName(path);
        temporary = TemporaryName(path);
        try
        {
            file.Open(temporary, 3);
        }
        catch (const VException&)
        {
        }
        if (!file.IsOpen())
        {
            message = L"Не удалось создать файл(" + path + L")";
            return false;
        }
        break;
    }

    // Types written into a new file that is then given up were written
    // nowhere: they count as changed again.
    const std::set<int32_t> changedBefore = changedTypes;
    bool renamed = false;
    bool ok = false;
    try
    {
        ok = WriteChanged();
        if (!temporary.empty())
        {
            // A file that could not be opened afterwards is of no use under
            // the ride's name.
            if (!file.CheckType())
                V_THROW_SIMPLE(L"Неверный тип файла", finalPath);
            file.Close();
            if (!RenameFile(temporary, finalPath))
            {
                RemoveFile(temporary);
                changedTypes = changedBefore;
                message = L"Не удалось создать файл(" + path + L")";
                return false;
            }
            renamed = true;
        }
        // 6. Closed and opened again as after an open; what is in memory
        // stays loaded.
        file.Close();
        OpenFile(reopenName, 1);
    }
    catch (...)
    {
        file.Close();
        if (!temporary.empty() && !renamed)
        {
            RemoveFile(temporary);
            changedTypes = changedBefore;
        }
        else
        {
            try
            {
                OpenFile(reopenName, 1);
            }
            catch (...)
            {
                // The first error is the one the caller needs.
            }
        }
        message = UnwrittenMessage();
        throw;
    }

    // 7. and 8.
    message = ok ? std::wstring() : UnwrittenMessage();
    return ok;
}

VFileName VDataSet::NameOfOpenFile() const
{
    if (fileName.GetFullPath() == file.GetFileName())
        return fileName;
    return VFileName(file.GetFileName());
}

std::wstring VDataSet::UnwrittenMessage() const
{
    if (changedTypes.empty())
        return std::wstring();
    std::wstring text = L"Следующие параметры не были записаны:";
    for (int32_t code : changedTypes)
        text += L"\n" + GetDataTypeName(code);
    return text;
}

void VDataSet::WriteHeader()
{
    if (uint8_t* record = file.GetHeaderRecord())
        std::memcpy(record, header.data(), header.size());
}

void VDataSet::ReleaseFrameRow(int32_t type)
{
    auto release = [&](auto& p)
    {
        p.Unload();
        // Fault bits of their own: the ones it had may be shared.
        p.SetCorrupt(std::make_shared<VParameterCorrupt>());
        loadedTypes.erase(type);
    };
    switch (type)
    {
    case 155:
        return release(corruptBlock);
    case 156:
        return release(handCorruptBlock);
    case 157:
        return release(corruptExtBlock);
    case 158:
        return release(handCorruptExtBlock);
    case 177:
        return release(gpsStatus);
    case 10:
    case 167:
    case 168:
    case 169:
    case 219:
    case 220:
    case 221:
    case 222:
    case 240:
    case 244:
    case 245:
        return release(GetUlongParameter(type));
    case 57:
    case 58:
    case 59:
    case 60:
        return release(GetDoubleParameter(type));
    case 7:
        release(speed);
        speed.ResetCache();
        return;
    default:
        break;
    }
    if (std::find(GenericFloatTypes.begin(), GenericFloatTypes.end(), type) !=
        GenericFloatTypes.end())
    {
        release(GetParameter(type));
        GetParameter(type).ResetCache();
    }
}

bool VDataSet::WriteChanged()
{
    // 2. The coordinate, read directly: the registry of loaded types stays.
    if (!absCoord.IsLoaded())
        absCoord.Load(file, BLOCK_TYPE_ABS_COORD);

    // 3. The header.
    SetWayCoordRange(GetWayCoordRange());
    header_field::Put<int32_t>(header, header_field::FRAME_COUNT,
                               static_cast<int32_t>(absCoord.GetCount()));
    VDateTime now;
    now.SetCurrentTime();
    header_field::Put<VDateTime>(header, header_field::SAVE_TIME, now);
    WriteHeader();

    // 4. The a-priori information the file refers to.
    if (changedTypes.contains(1))
    {
        storedAprinfo = aprinfo;
        if (aprinfo.dirType >= 0)
        {
            header_field::Put<uint8_t>(header, header_field::DIR_TYPE_SET, 1);
            header_field::Put<int8_t>(header, header_field::DIR_TYPE,
                                      static_cast<int8_t>(aprinfo.dirType));
            WriteHeader();
        }
    }
    else
        storedAprinfo.LoadFromBlock(*this, GetRideDate(), 10);

    // 5. The rows, in their order.
    bool ok = true;
    auto fail = [&](const std::wstring& name)
    {
        VLogMessage(1) << WRITE_PARAMETER_FAILED << name;
        ok = false;
    };
    auto row = [&](int32_t code, auto&& write)
    {
        if (provideRow)
            provideRow(code);
        if (!changedTypes.contains(code))
            return;
        if (write())
        {
            ClearChanged(code);
            if (provideRow)
                ReleaseFrameRow(code);
        }
        else
            fail(GetDataTypeName(code));
    };
    auto u32 = [&](int32_t code, VTemplateParameter<uint32_t>& p, int32_t block)
    { row(code, [&] { return p.Save(file, block); }); };
    auto gaps = [&](int32_t code, int32_t block)
    { row(code, [&] { return GetZazorList(code).Save(file, block); }); };

    row(4, [&] { return absCoord.Save(file, BLOCK_TYPE_ABS_COORD); });
    row(190, [&] { return fileInfo.Save(file, 239); });
    row(6, [&] { return corruption.Save(file); });
    u32(155, corruptBlock, 13);
    u32(156, handCorruptBlock, 158);
    u32(157, corruptExtBlock, 216);
    u32(158, handCorruptExtBlock, 217);
    u32(167, pprFileCode, 230);
    u32(168, pprKadrCode, 231);
    u32(169, pprDpp, 232);
    row(7, [&] { return speed.Save(file, 100); });
    u32(10, dpp, 211);
    if (changedTypes.contains(1) || changedTypes.contains(2))
    {
        if (aprinfo.SaveBlock(*this, 10))
        {
            ClearChanged(1);
            ClearChanged(2);
        }
        else
            fail(GetDataTypeName(1));
    }
    row(13, [&] { return ovrs3.SaveToFile(*this, 210); });
    row(14, [&] { return opMarks.Save(file, 21); });
    row(15, [&] { return magZazor.Save(file, 130); });
    row(16, [&] { return SaveSorted(ugonLeft, file, 19); });
    row(17, [&] { return SaveSorted(ugonRight, file, 20); });
    row(236, [&] { return SaveSorted(beaconsLeft, file, 275); });
    row(237, [&] { return SaveSorted(beaconsRight, file, 276); });
    row(238, [&] { return SaveSorted(sleepers, file, 277); });
    row(18, [&] { return rfid.Save(file, 159); });
    row(165, [&] { return pictures.Save(file, 228); });
    row(260, [&] { return zvPictures.Save(file, 299); });
    row(166, [&] { return pprGraph.Save(file, 285); });
    row(208, [&] { return trackMeasure.Save(file, 246); });
    row(263, [&] { return zvRailgap.SaveToFile(*this); });
    for (int32_t code : GenericFloatTypes)
        row(code, [&] { return GetParameter(code).Save(file, GetDataTypeBlockType(code)); });
    for (int32_t code : {57, 58, 59, 60})
        row(code, [&] { return GetDoubleParameter(code).Save(file, GetDataTypeBlockType(code)); });
    for (int32_t code : {167, 168, 169, 219, 220, 221, 222, 240, 244, 245})
        u32(code, GetUlongParameter(code), GetDataTypeBlockType(code));
    row(177, [&] { return gpsStatus.Save(file, 235); });
    gaps(42, 113);
    gaps(43, 117);
    gaps(44, 205);
    gaps(45, 206);
    gaps(241, 279);
    gaps(242, 280);
    gaps(256, 295);
    gaps(257, 296);
    gaps(171, 233);
    gaps(172, 234);
    row(22, [&] { return curveMarks.SaveToFile(*this, 15); });
    row(23, [&] { return modelCurves.SaveToFile(*this, 154); });
    row(24, [&] { return profMarks.SaveToFile(*this, 17, absCoord); });
    row(20, [&] { return sideways.SaveToFile(*this, 131); });
    row(25, [&] { return controlArea.SaveToFile(*this, 157); });
    // The straights are computed from the marks and never stored.
    ClearChanged(110);
    row(19, [&] { return lineMarks.SaveToFile(*this, 22, absCoord); });
    for (int32_t code : {223, 224, 225, 226})
        row(code, [&] { return GetZeroLine(code).Save(*this, code); });
    row(21, [&] { return history.Save(file); });
    row(8, [&] { return comment.Save(file, 133); });
    if (changedTypes.contains(175))
    {
        if (complexJoints.Save(*this))
            ClearChanged(175);
        else
            fail(GetDataTypeName(175) + L" (" + complexJoints.GetStatus() + L")");
    }
    row(189, [&] { return SaveJointDefects(jointDefects, *this); });
    row(9, [&] { return optionsText.Save(file, 221); });
    row(227, [&] { return repairEstimation.SaveToFile(file, 266); });
    return ok;
}
