// libFuzzer target: the a-priori information stored in a measurement file.
// The input is a block of type 10 (fuzz_kit.h block head): its keyed form
// or the binary forms "APRINFO " of versions 1 and 2, read as the data set
// reads it; then the data as the a-priori file of a ride folder. What was
// read is then asked what the ride asks of it. Broken blocks must give
// false with a message, never crash, hang or raise where the queries
// promise an answer.
#include "baselib/file_name.h"
#include "bench/program_options.h"
#include "calclib/aprinfo/aprinfo.h"
#include "fuzz/fuzz_kit.h"

#include <cmath>
#include <filesystem>
#include <string>

namespace
{
std::string aprinfoBlockPath;
std::string aprinfoFilePath;

// The questions of the ride and of the coordinate server, at both ends and
// the middle of the section and around each km.
void AskAprinfo(const VAprinfo& aprinfo)
{
    const double xs[] = {aprinfo.absCoordBase, (aprinfo.absCoordBase + aprinfo.absCoordEnd) / 2,
                         aprinfo.absCoordEnd};
    for (double x : xs)
    {
        const VWayCoord coord = aprinfo.GetRealCoord(x);
        aprinfo.GetAbsCoord(coord);
        aprinfo.GetPk(x);
        aprinfo.GetSpeeds(x);
        aprinfo.GetStationInfo(x, 1, true);
    }
    const VAprinfoParameter<VAprinfoKmRecord> kms = aprinfo.GetSectionKms();
    for (size_t i = 0; i < kms.GetCount() && i < 16; ++i)
    {
        const int32_t km = kms.GetItem(i).km;
        // A km that the list holds has a length; only a number the list
        // lacks may raise.
        try
        {
            aprinfo.GetKmLength(km);
        }
        catch (const VException&)
        {
            __builtin_trap();
        }
        aprinfo.GetKm(km);
        aprinfo.GetKmPickets(km);
    }
    aprinfo.GetKmRecords(aprinfo.absCoordBase, aprinfo.absCoordEnd, true);
    aprinfo.GetSectionDescription();
    aprinfo.GetWayDescription();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetDefaultProgramOptions();
    aprinfoBlockPath = lavesta_fuzz::MakeScratchFile("fuzz_aprinfo", ".o5f");
    aprinfoFilePath = lavesta_fuzz::MakeScratchFile("fuzz_aprinfo", ".apr");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const VDateTime rideDate(static_cast<uint32_t>(1700000000));
    if (VBaseDataFile file; lavesta_fuzz::OpenBlockFile(file, aprinfoBlockPath, 10, data, size))
    {
        VAprinfo aprinfo;
        VDataBlock block;
        if (block.LoadNoThrow(file, 10, false) && aprinfo.ReadBlock(block, rideDate))
            AskAprinfo(aprinfo);
        block.Unload(file, 10);
    }
    if (size > lavesta_fuzz::BLOCK_HEAD_SIZE)
    {
        lavesta_fuzz::WriteScratchFile(aprinfoFilePath, data + lavesta_fuzz::BLOCK_HEAD_SIZE,
                                       size - lavesta_fuzz::BLOCK_HEAD_SIZE);
        VAprinfo stored;
        if (stored.LoadFile(VFileName(std::filesystem::path(aprinfoFilePath).wstring())))
            AskAprinfo(stored);
    }
    return 0;
}
