#include "rt/demo_home.h"

#include "baselib/exception.h"
#include "calclib/options/config_importer.h"
#include "calclib/trackdb/track_database.h"
#include "dblib/database_entry.h"
#include "dblib/ib_text.h"
#include "rt/ride/start_ride_data.h"
#include "rt/rt_config.h"

#include <cmath>
#include <stdexcept>

const wchar_t* const DEMO_WAY = L"12001-1";

VRtInmSpec DemoRideSpec()
{
    VRtInmSpec spec;
    spec.frames = 20000;
    spec.step = 0.25;
    spec.start = 2000;
    spec.speed = 60;
    // The operator's km-post button at the posts of kms 3 to 6 (km 5 is
    // 1250 m long), as on a real ride: the coordinate correction binds its
    // first marker at the first of them.
    for (const double post : {3000.0, 4000.0, 5000.0, 6250.0})
        spec.kmPosts.push_back(std::lround((post - spec.start) / spec.step));
    // A recorded ride's frames carry the time they were measured at.
    spec.clockRuns = true;
    // Level noise of a millimetre: the full sawtooth of the test rides
    // breaks the twist norm every few metres, and a run of twists that
    // never ends holds every km until the ride stops.
    spec.levelRipple = 1;
    spec.bumps = {
        {2600, 10, 40, 0},  // gauge widening
        {3300, 8, -20, 0},  // gauge narrowing
        {4400, 20, 0, 50},  // level
        {5600, 12, 30, 35}, // both at once
    };
    return spec;
}

namespace
{
void RefuseSemicolon(const std::filesystem::path& path)
{
    if (path.native().find(';') != std::string::npos)
        throw std::runtime_error("Путь не может содержать ';': " + path.string());
}

void CreateDemoFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw std::runtime_error("Не удалось создать папку " + folder.string() + ": " +
                                 error.message());
}
} // namespace

VRtDemoHome MakeDemoHome(const std::filesystem::path& configFolder,
                         const std::filesystem::path& dataFolder)
{
    VRtDemoHome home;
    const std::filesystem::path data = std::filesystem::absolute(dataFolder);
    home.database = data / "road.fdb";
    home.inm = data / "demo.INM";
    home.rides = data / "rides";
    RefuseSemicolon(data);
    CreateDemoFolder(configFolder);
    CreateDemoFolder(home.rides);

    try
    {
        CreateTrackDatabase(home.database.string());
    }
    catch (const VException& e)
    {
        throw std::runtime_error(dbtext::WideToUtf8(e.GetFullText()));
    }
    WriteRideInm(home.inm, DemoRideSpec());

    VDatabaseEntry entry;
    entry.name = L"Демонстрация";
    entry.database = home.database.wstring();
    entry.ridesFolder = home.rides.wstring();
    const std::filesystem::path listPath = configFolder / ".databases";
    VConfigImporter list(listPath.wstring());
    list.GetTree().SetString(L"Database", entry.ToString());
    list.GetTree().SetString(L"Database1", entry.ToString());
    if (!list.Save())
        throw std::runtime_error("Не удалось записать файл " + listPath.string());

    const std::filesystem::path settingsPath = configFolder / ".lavesta";
    VRtConfig config = VRtConfig::Load(settingsPath.wstring());
    config.DataSource = SOURCE_INM_FAST;
    config.WaySelection = DEMO_WAY;
    config.INMFilePath = data.wstring();
    if (!config.Save())
        throw std::runtime_error("Не удалось записать файл " + settingsPath.string());
    return home;
}
