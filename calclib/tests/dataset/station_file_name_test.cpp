/*
 * Tests how VStationFileName builds a ride file name from station, track and time and finds one
 * not yet taken in a folder. The fixture gives each test its own temporary directory and a clock
 * that stands still, so the expected names can be written out in full. Make fills in the texts,
 * MakeUnique then picks the name, and Touch puts files in its way beforehand.
 */
#include "calclib/dataset/station_file_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

class StationFileName : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "station_XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(dir); }

    // The temporary stream closes at the end of the statement, so the file exists before
    // MakeUnique looks for it.
    void Touch(const std::wstring& name) { std::ofstream(dir / name) << "x"; }
    std::wstring Folder() const { return dir.wstring(); }
    std::wstring PathOf(const std::wstring& name) const { return Folder() + L"/" + name; }

    // Road, station and track set; the clock answers `now`.
    VStationFileName Make(int64_t now, const std::wstring& station = L"1234",
                          const std::wstring& trackCode = L"5")
    {
        VStationFileName name([now] { return now; });
        name.SetRoadCode(L"17");
        name.SetStationCode(station);
        name.SetTrack(trackCode);
        return name;
    }

    fs::path dir;
};

TEST_F(StationFileName, NameIsStationTrackAndBase36Time)
{
    VStationFileName name = Make(1700000000);
    name.MakeUnique(Folder());
    EXPECT_EQ(name.GetFileName().GetFullPath(), PathOf(L"St1234_5_s44we8.s5f"));
}

// The last digit counts in base 36: with 8 and 9 taken, the next is a.
TEST_F(StationFileName, TakenNamesCountTheTimeUp)
{
    Touch(L"St1234_5_s44we8.s5f");
    VStationFileName second = Make(1700000000);
    second.MakeUnique(Folder());
    EXPECT_EQ(second.GetFileName().GetName(), L"St1234_5_s44we9.s5f");

    Touch(L"St1234_5_s44we9.s5f");
    VStationFileName third = Make(1700000000);
    third.MakeUnique(Folder());
    EXPECT_EQ(third.GetFileName().GetName(), L"St1234_5_s44wea.s5f");
}

TEST_F(StationFileName, MissingTextLeavesTheNameUnchanged)
{
    for (int empty = 0; empty < 3; ++empty)
    {
        // A new object each pass, so exactly one of the three texts is missing. The road code is
        // required too, though it never appears in the name.
        SCOPED_TRACE(empty);
        VStationFileName name = Make(1700000000);
        name.MakeUnique(Folder());
        const std::wstring before = name.GetFileName().GetFullPath();
        if (empty == 0)
            name.SetRoadCode(L"");
        if (empty == 1)
            name.SetStationCode(L"");
        if (empty == 2)
            name.SetTrack(L"");
        // The other folder makes a rebuilt path differ from the old one even if the name came out
        // the same.
        name.MakeUnique(Folder() + L"/elsewhere");
        EXPECT_EQ(name.GetFileName().GetFullPath(), before);
    }
}

TEST_F(StationFileName, CharactersAFileNameCannotHoldBecomeUnderscores)
{
    // The star becomes an underscore directly before the separator, hence the two in a row after
    // 4_5.
    VStationFileName name = Make(1700000000, L"12:3", L"4/5*");
    name.MakeUnique(Folder());
    EXPECT_EQ(name.GetFileName().GetFullPath(), PathOf(L"St12_3_4_5__s44we8.s5f"));
}

// Held in 32 bits the time of 2^31 + 5 turned negative: no digits, the same
// name every time, and the search for a free name never ended.
TEST_F(StationFileName, TimesPast2038KeepTheirDigits)
{
    // The shift is done in 64 bits; in a 32-bit int it could not hold 2^31.
    const int64_t after2038 = (int64_t{1} << 31) + 5;
    VStationFileName name = Make(after2038);
    name.MakeUnique(Folder());
    EXPECT_EQ(name.GetFileName().GetName(), L"St1234_5_zik0zp.s5f");

    Touch(L"St1234_5_zik0zp.s5f");
    name.MakeUnique(Folder());
    EXPECT_EQ(name.GetFileName().GetName(), L"St1234_5_zik0zq.s5f");
}

TEST_F(StationFileName, ResetEmptiesTheTextsAndPointsAtHome)
{
    const char* oldProfile = std::getenv("USERPROFILE");
    // Copied, because setenv may invalidate the pointer getenv returned.
    const std::string saved = oldProfile ? oldProfile : "";
    setenv("USERPROFILE", dir.string().c_str(), 1);

    VStationFileName name = Make(1700000000);
    name.SetStationName(L"Сортировочная");
    name.SetPark(L"Чётный");
    name.MakeUnique(Folder() + L"/rides");
    name.Reset();

    EXPECT_EQ(name.GetRoadCode(), L"");
    EXPECT_EQ(name.GetStationCode(), L"");
    EXPECT_EQ(name.GetStationName(), L"");
    EXPECT_EQ(name.GetPark(), L"");
    EXPECT_EQ(name.GetTrack(), L"");
    EXPECT_EQ(name.GetFileName().GetName(), L"");
    EXPECT_EQ(name.GetFileName().GetFullPath(), Folder() + L"/");

    // The environment belongs to the whole process, so later tests need the old state back; a
    // variable that was not set is removed, not left empty.
    if (oldProfile)
        setenv("USERPROFILE", saved.c_str(), 1);
    else
        unsetenv("USERPROFILE");
}

} // namespace
