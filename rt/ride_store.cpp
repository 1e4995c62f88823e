/*
 * Records the frames of a ride as raw files, one per value, in a separate folder for each route
 * section. OpenSection prepares the folder, its side files and the outputs; WriteFrame then passes
 * each frame to the open sections, where the encoders in OUTPUTS turn it into records for buffered
 * outputs. The buffers go to the files every RIDE_FLUSH_FRAMES frames and once more in Finalize,
 * which also adds the marker. A failed output does not stop the others: its path is kept until
 * GetFailedOutputs collects it.
 */
#include "rt/ride_store.h"

#include "rt/ride_description.h"
#include "rt/ride_id.h"

#include "baselib/log.h"
#include "baselib/platform/file_system.h"
#include "baselib/folders.h"
#include "calclib/aprinfo.h"
#include "calclib/rt_parameter.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little,
              "ride files hold the values as the machine keeps them: little-endian");

namespace
{
using Frame = VRtParameter;
// Puts one record of the frame at out; returns its byte count.
using Encoder = size_t (*)(const Frame&, uint8_t* out);

// Ties an output's file name to the encoder that fills it. The two outputs without an encoder do
// not get a record for every frame, so a loop over OUTPUTS must test encode before calling it.
struct OutputSpec
{
    const wchar_t* name;
    Encoder encode; // null for "oversteps" and "rfid"
};

template <class T> size_t Put(uint8_t* out, T value)
{
    std::memcpy(out, &value, sizeof(T));
    return sizeof(T);
}

// The macro argument becomes the file name, and in V_CHANNEL and V_PPR it also names the frame's
// member: V_CHANNEL(width) gives the file "width" holding f.width.value as a float. Renaming such
// a member therefore renames its file.
#define V_FIELD(name, type, expr)                                                                  \
    OutputSpec { L## #name, [](const Frame& f, uint8_t* o) { return Put<type>(o, (expr)); } }
#define V_CHANNEL(name) V_FIELD(name, float, f.name.value)
#define V_PPR(name) V_FIELD(name, float, f.ppr.name.value)
#define V_BIT(word, bit, flag) word |= (flag) ? (1u << (bit)) : 0u

// Packs the fault flags of the main channels into one word, taken from handCorrupt when hand is
// set and from corrupt otherwise. Faults on width and pitLeft alone set bits 1 and 6, which gives
// 0x2 + 0x40 = 0x42. The positions are part of the file format and must not move.
uint32_t MainWord(const Frame& f, bool hand)
{
    uint32_t w = 0;
    auto mark = [hand](const VRtFloatChannel& c) { return hand ? c.handCorrupt : c.corrupt; };
    V_BIT(w, 1, mark(f.width));
    V_BIT(w, 2, mark(f.level));
    V_BIT(w, 5, mark(f.gradient));
    V_BIT(w, 6, mark(f.pitLeft));
    V_BIT(w, 7, mark(f.pitRight));
    V_BIT(w, 8, mark(f.widthBack));
    V_BIT(w, 10, mark(f.richLeft));
    V_BIT(w, 11, mark(f.richRight));
    V_BIT(w, 12, mark(f.curv));
    V_BIT(w, 13, mark(f.kurs));
    V_BIT(w, 14, mark(f.widthFront));
    V_BIT(w, 17, mark(f.wearLeft));
    V_BIT(w, 18, mark(f.wearRight));
    V_BIT(w, 20, mark(f.zazorLeft));
    V_BIT(w, 21, mark(f.zazorRight));
    V_BIT(w, 30, mark(f.magZazorLeft));
    V_BIT(w, 31, mark(f.magZazorRight));
    if (hand)
    {
        // The PPR rail gaps have only a hand-set word; the conversion reads
        // their faults from these two bits.
        V_BIT(w, 19, f.ppr.pprZazorLeft.handCorrupt);
        V_BIT(w, 23, f.ppr.pprZazorRight.handCorrupt);
    }
    return w;
}

// The same scheme for the PPR channels. Bits 0 to 10 are common to both words, so without hand the
// result never exceeds 0x7FF; the higher bits come from handCorrupt flags alone.
uint32_t PprWord(const Frame& f, bool hand)
{
    uint32_t w = 0;
    const VRtPprBlock& p = f.ppr;
    auto mark = [hand](const VRtFloatChannel& c) { return hand ? c.handCorrupt : c.corrupt; };
    V_BIT(w, 0, mark(p.pprWidth));
    V_BIT(w, 1, mark(p.pprNakLeft));
    V_BIT(w, 2, mark(p.pprNakRight));
    V_BIT(w, 3, mark(p.pprPodLeft));
    V_BIT(w, 4, mark(p.pprPodRight));
    V_BIT(w, 5, mark(p.pprWearLeft));
    V_BIT(w, 6, mark(p.pprWearRight));
    V_BIT(w, 7, mark(p.pprWearIntLeft));
    V_BIT(w, 8, mark(p.pprWearIntRight));
    V_BIT(w, 9, mark(p.pprWearExtLeft));
    V_BIT(w, 10, mark(p.pprWearExtRight));
    if (!hand)
        return w;
    V_BIT(w, 11, f.pprWearVertLeft.handCorrupt);
    V_BIT(w, 12, f.pprWearVertRight.handCorrupt);
    V_BIT(w, 15, p.pprStepVertLeft.handCorrupt);
    V_BIT(w, 16, p.pprStepVertRight.handCorrupt);
    V_BIT(w, 17, p.pprStepHorLeft.handCorrupt);
    V_BIT(w, 18, p.pprStepHorRight.handCorrupt);
    // One flag fills three bits, interleaved with those of the other side: a fault on the left
    // sets 19, 21 and 23 (0xA80000), one on the right 20, 22 and 24 (0x1500000).
    for (int bit : {19, 21, 23})
        V_BIT(w, bit, p.pprImpulseLeft.handCorrupt);
    for (int bit : {20, 22, 24})
        V_BIT(w, bit, p.pprImpulseRight.handCorrupt);
    V_BIT(w, 25, p.pprBallastArmLeft.handCorrupt);
    V_BIT(w, 26, p.pprBallastArmRight.handCorrupt);
    V_BIT(w, 27, p.pprSleeperBoxLeft.handCorrupt);
    V_BIT(w, 28, p.pprSleeperBoxRight.handCorrupt);
    // The rail lengths' faults: the conversion reads them from these bits.
    V_BIT(w, 30, f.railLenLeft.handCorrupt);
    V_BIT(w, 31, f.railLenRight.handCorrupt);
    return w;
}

// The outputs in the order a section opens them.
const OutputSpec OUTPUTS[] = {
    V_FIELD(absCoord, double, f.absCoord),
    V_FIELD(wayPassed, double, f.wayPassed),
    V_FIELD(speed, float, f.speed),
    V_FIELD(buttons, uint16_t, f.buttonFlags.PackFrameWord()),
    {L"oversteps", nullptr},
    {L"rfid", nullptr},
    V_CHANNEL(pitLeft), V_CHANNEL(pitRight), V_CHANNEL(richLeft), V_CHANNEL(richRight),
    V_CHANNEL(width), V_CHANNEL(widthFront), V_CHANNEL(widthBack), V_CHANNEL(wearLeft),
    V_CHANNEL(wearRight), V_CHANNEL(tempLeft), V_CHANNEL(tempRight), V_CHANNEL(zazorLeft),
    V_CHANNEL(zazorRight), V_CHANNEL(magZazorLeft), V_CHANNEL(magZazorRight),
    V_CHANNEL(railLenLeft), V_CHANNEL(railLenRight), V_CHANNEL(level), V_CHANNEL(gradient),
    V_CHANNEL(kren), V_CHANNEL(tangage), V_CHANNEL(curv), V_CHANNEL(kurs), V_CHANNEL(gyroLat),
    V_CHANNEL(gyroLong), V_CHANNEL(uskVert), V_CHANNEL(usrHor), V_CHANNEL(uskLinear),
    V_FIELD(gpsStatus, uint16_t, f.gpsStatus),
    V_FIELD(gpsTime, double, f.gpsTime.value), V_FIELD(gpsLat, double, f.gpsLat.value),
    V_FIELD(gpsLong, double, f.gpsLong.value), V_FIELD(gpsAlt, double, f.gpsAlt.value),
    V_FIELD(pprFileCode, int32_t, f.pprFileCode.value),
    V_FIELD(pprKadrCode, int32_t, f.pprKadrCode.value),
    V_FIELD(pprDPP, int32_t, f.pprDPP.value),
    V_PPR(pprPodLeft), V_PPR(pprPodRight), V_PPR(pprNakLeft), V_PPR(pprNakRight),
    V_PPR(pprWidth), V_PPR(pprWearLeft), V_PPR(pprWearRight), V_PPR(pprWearIntLeft),
    V_PPR(pprWearIntRight), V_PPR(pprWearExtLeft), V_PPR(pprWearExtRight),
    V_CHANNEL(pprWearVertLeft), V_CHANNEL(pprWearVertRight), V_PPR(pprImpulseLeft),
    V_PPR(pprImpulseRight), V_PPR(pprStepVertLeft), V_PPR(pprStepVertRight),
    V_PPR(pprStepHorLeft), V_PPR(pprStepHorRight), V_PPR(pprBallastArmLeft),
    V_PPR(pprBallastArmRight), V_PPR(pprSleeperBoxLeft), V_PPR(pprSleeperBoxRight),
    V_PPR(pprZazorLeft), V_PPR(pprZazorRight), V_PPR(pprTempLeft), V_PPR(pprTempRight),
    V_PPR(pprEquivCon),
    V_FIELD(corrupt, uint32_t, MainWord(f, false)),
    V_FIELD(corruptExt, uint32_t, PprWord(f, false)),
    V_FIELD(handCorrupt, uint32_t, MainWord(f, true)),
    V_FIELD(handCorruptExt, uint32_t, PprWord(f, true)),
    V_FIELD(dpp, int32_t, f.dpp),
    V_FIELD(rideTime, uint32_t, f.rideTime),
    V_FIELD(localTime, uint32_t, f.localTime),
    V_FIELD(ortex5Time, uint32_t, f.ortex5Time),
    V_FIELD(hadrware, uint8_t, f.hadrware ? 1 : 0),
    V_FIELD(zvSysCoord, uint32_t, f.zvSysCoord),
    V_FIELD(sideway, int32_t, f.sideway ? 1 : 0),
    V_CHANNEL(shnLeft02), V_CHANNEL(shnRight02), V_CHANNEL(shnLeft07), V_CHANNEL(shnRight07),
    V_CHANNEL(shnLeft15), V_CHANNEL(shnRight15),
    V_CHANNEL(uskBuksXLeft), V_CHANNEL(uskBuksYLeft), V_CHANNEL(uskBuksZLeft),
    V_CHANNEL(uskBuksXRight), V_CHANNEL(uskBuksYRight), V_CHANNEL(uskBuksZRight),
    V_CHANNEL(rkvLeft), V_CHANNEL(rkvRight), V_CHANNEL(bkLeft), V_CHANNEL(bkRight),
};
#undef V_FIELD
#undef V_CHANNEL
#undef V_PPR
#undef V_BIT

constexpr size_t OUTPUT_COUNT = sizeof(OUTPUTS) / sizeof(OUTPUTS[0]);
// Adding or dropping an entry of OUTPUTS stops the build here until the count is changed too.
static_assert(OUTPUT_COUNT == 97);

const std::wstring FINALIZED_MARKER = L"flag_finalized";

std::string SystemText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// Creates the folder with its parents; an existing folder is fine.
void CreateFolder(const std::wstring& path)
{
    std::error_code ec;
    const std::filesystem::path native = platform::ToNativePath(path);
    std::filesystem::create_directories(native, ec);
    if (ec)
        throw std::filesystem::filesystem_error("create_directory", native, ec);
}

// Moves an existing folder to "<name>.<n>" with the smallest free n from 1,
// a name that discovery never matches, so that a ride nobody converted yet
// is not overwritten.
void MoveAside(const std::wstring& path)
{
    const std::filesystem::path native = platform::ToNativePath(path);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(native, ec)))
        return;
    for (uint64_t n = 1;; ++n)
    {
        std::filesystem::path target = native;
        // += appends text without a separator, so the target is a sibling of the folder:
        // lavesta.4120.0 becomes lavesta.4120.0.1, or lavesta.4120.0.2 when the first is taken.
        target += "." + std::to_string(n);
        if (std::filesystem::exists(std::filesystem::symlink_status(target, ec)))
            continue;
        std::filesystem::rename(native, target, ec);
        if (ec)
            throw std::filesystem::filesystem_error("create_directory", native, ec);
        VLogMessage(2) << L"Папка поездки " << path << L" уже существует; перенесена в "
                       << platform::FromNativePath(target);
        return;
    }
}
} // namespace

// The process id keeps programs running at the same time apart. The system can give out an id
// again later, so the folder may already exist; OpenSection calls MoveAside for that case.
std::wstring GetRideFolderPath(uint64_t index)
{
    const std::wstring name = L"lavesta." + std::to_wstring(platform::GetProcessId()) + L"." +
                              std::to_wstring(index);
    return VFileName(VFolders::Instance().GetTempFolder(), name).GetFullPath();
}

VFileName GetRideFilePath(uint64_t index, const std::wstring& name)
{
    return VFileName(GetRideFolderPath(index), name, L".tmp");
}

const std::vector<std::wstring>& GetRideOutputNames()
{
    static const std::vector<std::wstring> names = []
    {
        std::vector<std::wstring> out;
        for (const OutputSpec& spec : OUTPUTS)
            out.push_back(spec.name);
        return out;
    }();
    return names;
}

// ---------------------------------------------------------------- output

VRtRideOutput::VRtRideOutput(const std::wstring& path) : path(path)
{
    fd = ::open(platform::ToNativePath(path).c_str(),
                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail(errno);
    // The widest per-frame record is a double of 8 bytes, so one flush period always fits: 100
    // frames make 800 bytes.
    buffer.resize(RIDE_FLUSH_FRAMES * 8);
}

VRtRideOutput::~VRtRideOutput()
{
    Close();
}

// Logs the first error of an output and stays quiet about later ones. Once failed is set, Flush
// writes nothing more to the file. The code arrives as an argument, so logging cannot change the
// errno being reported.
void VRtRideOutput::Fail(int error)
{
    if (!failed)
        VLogMessage(1) << L"Ошибка записи файла " << path << L": " << ToWide(SystemText(error));
    failed = true;
}

// Empties the buffer whatever the outcome. A write may take just a part: if the first takes 300 of
// 800 bytes, the next starts at byte 300 and asks for 500. EINTR repeats the call, and a result of
// 0 counts as an error so that the loop cannot spin on it.
bool VRtRideOutput::Flush()
{
    size_t done = 0;
    while (fd >= 0 && !failed && done < used)
    {
        const ssize_t n = ::write(fd, buffer.data() + done, used - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail(n < 0 ? errno : EIO);
        else
            done += static_cast<size_t>(n);
    }
    // What could not be written is dropped: keeping it would only grow.
    used = 0;
    return !failed;
}

// Can be called again: with fd at -1 there is nothing left to close, as when the destructor runs
// after Finalize. fd is dropped even if close fails, because a second close could hit a number
// already given to another file.
bool VRtRideOutput::Close()
{
    Flush();
    if (fd >= 0)
    {
        if (::close(fd) != 0 && errno != EINTR)
            Fail(errno);
        fd = -1;
    }
    return !failed;
}

// ---------------------------------------------------------------- section

void VRtRideSection::NoteFailure(const VRtRideOutput& output)
{
    // A failed output returns false from each later Flush too, so the same path comes here
    // repeatedly; the search keeps it to one entry.
    if (std::find(failedOutputs.begin(), failedOutputs.end(), output.GetPath()) ==
        failedOutputs.end())
        failedOutputs.push_back(output.GetPath());
}

void VRtRideSection::OpenOutput(const std::wstring& name)
{
    auto& slot = outputs[name];
    if (slot)
    {
        // The old output must be closed before the new one is made. Its buffered bytes would
        // otherwise land in the file after O_TRUNC had emptied it.
        slot->Close();
        if (slot->Failed())
            NoteFailure(*slot);
        // The old stream's place among the frame outputs goes to the new one.
        for (VRtRideOutput*& p : frameOutputs)
            if (p == slot.get())
                p = nullptr;
        if (rfidOutput == slot.get())
            rfidOutput = nullptr;
    }
    slot = std::make_shared<VRtRideOutput>(GetRideFilePath(index, name).GetFullPath());
    if (slot->Failed())
        NoteFailure(*slot);
    if (name == L"rfid")
        rfidOutput = slot.get();
    // The first output opened sizes the table. A slot that is still null sends WriteFrame through
    // WriteValue, which looks the output up by name.
    if (frameOutputs.size() != OUTPUT_COUNT)
        frameOutputs.assign(OUTPUT_COUNT, nullptr);
    for (size_t i = 0; i < OUTPUT_COUNT; ++i)
        if (OUTPUTS[i].encode && name == OUTPUTS[i].name)
            frameOutputs[i] = slot.get();
}

void VRtRideSection::WriteValue(const std::wstring& name, const void* bytes, size_t count)
{
    // An unknown name must not be looked up with operator[], which would add a null entry for
    // Flush and Finalize to dereference.
    auto it = outputs.find(name);
    if (it == outputs.end())
    {
        VLogMessage(1) << L"Отсутствует буфер временного хранения для параметра " << name;
        return;
    }
    it->second->Write(bytes, count);
}

void VRtRideSection::WriteFrame(const VRtParameter& frame)
{
    if (!IsOpen())
    {
        VLogMessage(2) << L"Попытка пост-записи кадра параметров";
        return;
    }
    uint8_t record[8];
    for (size_t i = 0; i < OUTPUT_COUNT; ++i)
    {
        if (!OUTPUTS[i].encode)
            continue;
        const size_t n = OUTPUTS[i].encode(frame, record);
        if (frameOutputs[i])
            frameOutputs[i]->Write(record, n);
        else
            WriteValue(OUTPUTS[i].name, record, n);
    }
    // Label 0 adds no record. Any other adds 8 bytes: the way passed as a 4-byte float, then the
    // label as a 4-byte integer.
    if (frame.rfidLabel != 0)
    {
        const float way = static_cast<float>(frame.wayPassed);
        const int32_t label = static_cast<int32_t>(frame.rfidLabel);
        if (rfidOutput)
        {
            rfidOutput->Write(&way, 4);
            rfidOutput->Write(&label, 4);
        }
        else
        {
            WriteValue(L"rfid", &way, 4);
            WriteValue(L"rfid", &label, 4);
        }
    }
    // Counting frames and not bytes flushes all outputs after the same frame. With a period of
    // 100, a section of 250 frames is flushed after frames 100 and 200, and Finalize writes the
    // last 50.
    if (++framesSinceFlush >= RIDE_FLUSH_FRAMES)
    {
        Flush();
        framesSinceFlush = 0;
    }
}

void VRtRideSection::WriteOverstepRecord(const VRideOverstepRecord& record)
{
    if (!IsOpen())
    {
        VLogMessage(2) << L"Попытка пост-записи кадра отступления";
        return;
    }
    WriteValue(L"oversteps", record.data(), record.size());
}

void VRtRideSection::Flush()
{
    // "absCoord" goes last: the conversion counts frames by it, so after a
    // crash it never holds a frame that another file lacks.
    VRtRideOutput* last = nullptr;
    // Oversteps and labels go out in the same round as the frames around them. A failure is noted
    // and the loop goes on, so one bad file does not hold back the rest.
    for (auto& [name, output] : outputs)
    {
        if (name == L"absCoord")
        {
            last = output.get();
            continue;
        }
        if (!output->Flush())
            NoteFailure(*output);
    }
    if (last && !last->Flush())
        NoteFailure(*last);
}

void VRtRideSection::Finalize()
{
    if (!IsOpen())
        return;
    // The data first, then the marker: a folder marked finished is whole.
    Flush();
    // The marker joins outputs like any other file, so the loop below closes it as well. No bytes
    // are written to it; its presence is what counts.
    OpenOutput(FINALIZED_MARKER);
    for (auto& [name, output] : outputs)
        if (!output->Close())
            NoteFailure(*output);
    outputs.clear();
    // These are plain pointers to objects that outputs owned until the line above, so they must be
    // dropped together with it.
    frameOutputs.clear();
    rfidOutput = nullptr;
    framesSinceFlush = 0;
}

// ---------------------------------------------------------------- store

VRtRideStore::~VRtRideStore()
{
    // Destroying the outputs alone would write out their buffers but leave no marker in the
    // folder.
    FinalizeAll();
}

void VRtRideStore::NoteFailure(const std::wstring& path)
{
    if (std::find(failedFiles.begin(), failedFiles.end(), path) == failedFiles.end())
        failedFiles.push_back(path);
}

VDateTime VRtRideStore::OpenSection(const VAprinfo& aprinfo, const std::wstring& source,
                                    const std::wstring& chief, const std::wstring& road,
                                    const VFileName& routeFile, const VDateTime& rideStart,
                                    int32_t rideKind, const VRtRideId& rideId)
{
    // The index is the section's place in the list and a part of its folder name. The section is
    // added at the very end, so an exception from MoveAside or CreateFolder leaves the list as it
    // was, and the next call takes the same index.
    const uint64_t i = sections.size();
    VRtRideSection section(static_cast<int32_t>(i));
    const std::wstring folder = GetRideFolderPath(i);
    MoveAside(folder);
    CreateFolder(folder);
    CreateFolder(folder + L"/graph");

    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const VDateTime opened(now);
    section.openingTimes.push_back(opened);
    // A side file that cannot be written is noted, and the section opens all the same. Track data
    // that is not loaded is described with direction type -1.
    if (!SaveRideDescription(now, rideStart.GetTime(), source, routeFile.GetFullPath(), chief,
                             road, aprinfo.isLoaded ? aprinfo.dirType : -1, rideKind, i))
        NoteFailure(GetRideFilePath(i, L"descr").GetFullPath());
    if (!rideId.SaveToRideFolder(i))
        NoteFailure(GetRideFilePath(i, L"ids").GetFullPath());
    // The section's track data: the conversion after the ride reads it back.
    const VFileName aprPath = GetRideFilePath(i, L"aprInfo");
    // Cleared so that an older error is not blamed on this file; if the save fails without setting
    // errno, EIO is logged instead.
    errno = 0;
    if (!aprinfo.SaveFile(aprPath))
    {
        VLogMessage(1) << L"Ошибка записи файла " << aprPath.GetFullPath() << L": "
                       << ToWide(SystemText(errno ? errno : EIO));
        NoteFailure(aprPath.GetFullPath());
    }

    for (const OutputSpec& spec : OUTPUTS)
        section.OpenOutput(spec.name);
    // The outputs are held through shared_ptr, so moving the section, here or when the vector
    // grows, leaves the objects behind frameOutputs where they are.
    sections.push_back(std::move(section));
    return opened;
}

void VRtRideStore::WriteFrame(const VRtParameter& frame)
{
    lastFrameNumber = frame.frameNumber;
    straight = frame.curveSide == 0;
    // On a curve, an earlier section and its successor both receive the frames and so overlap.
    // With sections 0 and 1 open, the first frame whose curveSide is 0 is written to both, and
    // then section 0 is finalised; the last section stays open.
    for (size_t j = 0; j < sections.size(); ++j)
    {
        if (!sections[j].IsOpen())
            continue;
        sections[j].WriteFrame(frame);
        if (straight && j + 1 != sections.size())
        {
            VLogMessage(1) << L"Закрытие участка номер " << j << L" в кадре номер "
                           << lastFrameNumber;
            sections[j].Finalize();
        }
    }
}

void VRtRideStore::WriteOverstepRecord(const VRideOverstepRecord& record)
{
    for (VRtRideSection& section : sections)
        if (section.IsOpen())
            section.WriteOverstepRecord(record);
}

void VRtRideStore::FinalizeAll()
{
    for (VRtRideSection& section : sections)
        if (section.IsOpen())
            section.Finalize();
}

void VRtRideStore::SaveRideId(const VRtRideId& rideId)
{
    // A section that is no longer open keeps the identifier file it has: IsOpen is tested first,
    // so the save is not even tried.
    for (const VRtRideSection& section : sections)
        if (section.IsOpen() && !rideId.SaveToRideFolder(section.index))
            NoteFailure(GetRideFilePath(section.index, L"ids").GetFullPath());
}

std::wstring VRtRideStore::GetLastFolder() const
{
    return sections.empty() ? std::wstring() : GetRideFolderPath(sections.back().index);
}

VDateTime VRtRideStore::GetSectionStartTime(uint64_t index) const
{
    if (index >= sections.size() || sections[index].openingTimes.empty())
        return VDateTime();
    return sections[index].openingTimes.front();
}

std::vector<std::wstring> VRtRideStore::GetFailedOutputs() const
{
    std::vector<std::wstring> out = failedFiles;
    // Finalised sections still report here, because Finalize clears their outputs but leaves
    // failedOutputs alone.
    for (const VRtRideSection& section : sections)
        for (const std::wstring& path : section.failedOutputs)
            if (std::find(out.begin(), out.end(), path) == out.end())
                out.push_back(path);
    return out;
}
