// lavesta-demo: makes the demo home of scripts/run-lavesta --demo.
//
//   lavesta-demo FOLDER
//
// The track database, the recorded ride and the rides folder go into FOLDER;
// the database list and the settings into the configuration folder of the
// profile ($HOME), which the script points at the demo home.
#include "baselib/folders.h"
#include "rt/demo_home.h"

#include <exception>
#include <iostream>

// The Firebird engine leaves allocations behind at exit, which an
// AddressSanitizer build would report as leaks of this program.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '-')
    {
        std::cerr << "usage: lavesta-demo FOLDER\n";
        return 2;
    }
    try
    {
        const VRtDemoHome home = MakeDemoHome(
            std::filesystem::path(VFolders::Instance().GetConfigFolder().GetFullPath()), argv[1]);
        std::cout << "database " << home.database.string() << "\nride " << home.inm.string()
                  << "\n";
    }
    catch (const std::exception& e)
    {
        std::cerr << "lavesta-demo: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
