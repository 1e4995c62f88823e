#include "rt/ride/id.h"
#include "rt/ride/parameter_writer.h"
#include "rt/ride/store.h"

#include "rt/tests/ride/folder_test_util.h"

#include "calclib/tests/live/test_kit.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace
{
class VRecordedWriterNotices : public VNoticeInterface
{
public:
    void Notify(VNoticeKind kind, const std::wstring& caption, const std::wstring& text) override
    {
        texts.push_back(caption + L"|" + text + (kind == VNoticeKind::Error ? L"|error" : L""));
    }
    std::vector<std::wstring> texts;
};

std::string RunWriterCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r"))
    {
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}
} // namespace

TEST(VParameterWriter, FramesPassOnAndKmOverstepsBecomeFixedRecords)
{
    testprofile::Profile();
    ridetest::ClearTempRoot();
    rtkit::Detect();
    rtkit::Calc();
    const VSituation& situation = rtkit::Situation();
    {
        VRtRideStore store;
        store.OpenSection(situation.GetAprinfo(), L"", L"", L"", VFileName(L"/r.dfx"), VDateTime(),
                          0, VRtRideId(L"m", L"g", L"f"));
        VParameterWriter writer(store, nullptr);
        for (uint32_t i = 0; i < 3; ++i)
        {
            auto f = rtkit::Frame(100 + i);
            f->frameNumber = i;
            writer.Put(f);
        }
        EXPECT_EQ(rtkit::Drain(writer).size(), 3u);

        auto km = boost::make_shared<VRTKmData>(5, 1000, situation);
        VDataIn<VRTKmDataPtr>& kmInput = writer;
        kmInput.Put(km);
        km->AddOverstep(rtkit::Overstep(5, 1100));
        km->AddOverstep(rtkit::Overstep(6, 1200));
        kmInput.Put(km);
        store.FinalizeAll();
    }
    const std::filesystem::path file = ridetest::RideFile(0, "oversteps");
    // The first double of a record is the overstep's coordinate.
    const std::string script =
        "import struct,sys;d=open(sys.argv[1],'rb').read();"
        "print(len(d)//2048,len(d)%2048,*[struct.unpack_from('<d',d,k*2048)[0] "
        "for k in range(len(d)//2048)])";
    EXPECT_EQ(RunWriterCommand("python3 -c \"" + script + "\" '" + file.string() + "'"),
              "2 0 1100.0 1200.0\n");
    EXPECT_EQ(ridetest::ReadBytes(ridetest::RideFile(0, "absCoord")).size(), 3 * sizeof(double));
}

TEST(VParameterWriter, NoNoticeWhileTheStoreWritesEverything)
{
    testprofile::Profile();
    ridetest::ClearTempRoot();
    rtkit::Detect();
    rtkit::Calc();
    const VSituation& situation = rtkit::Situation();
    VRecordedWriterNotices notices;
    VRideStoreFailureNotices failures(&notices);
    {
        VRtRideStore store;
        store.OpenSection(situation.GetAprinfo(), L"", L"", L"", VFileName(L"/r.dfx"), VDateTime(),
                          0, VRtRideId(L"m", L"g", L"f"));
        VParameterWriter writer(store, &failures);
        for (uint32_t i = 0; i < 250; ++i)
        {
            auto f = rtkit::Frame(100 + i);
            f->frameNumber = i;
            writer.Put(f);
        }
        store.FinalizeAll();
        failures.Check(store);
    }
    EXPECT_TRUE(notices.texts.empty());
}
