// lavesta-trackdb: creates the synthetic track database.
//
//   lavesta-trackdb [--km N] [--empty] [--scripts FOLDER] FILE
//
// FILE must not exist. --km sets the length of way "1" (30 km by default),
// --empty leaves the tables empty, --scripts takes the scripts from another
// folder. The database gets the station's login of the database settings.
#include "baselib/exception.h"
#include "calclib/aprinfo/km_record.h"
#include "calclib/trackdb/track_database.h"
#include "dblib/ib_text.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

// The Firebird engine leaves allocations behind at exit, which an
// AddressSanitizer build would report as leaks of this program.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace
{
int Usage()
{
    std::cerr << "usage: lavesta-trackdb [--km N] [--empty] [--scripts FOLDER] FILE\n";
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    VTrackDbOptions options;
    std::string file;
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        if (arg == "--km" && i + 1 < argc)
        {
            char* end = nullptr;
            long km = std::strtol(argv[++i], &end, 10);
            // The readers of the a-priori information hold a way to this
            // many kms.
            if (!end || *end || km < 20 || km > VAprinfoKmRecord::MAX_WAY_KMS)
            {
                std::cerr << "lavesta-trackdb: --km takes a whole number from 20 to "
                          << VAprinfoKmRecord::MAX_WAY_KMS << "\n";
                return 2;
            }
            options.wayKm = static_cast<int>(km);
        }
        else if (arg == "--empty")
            options.fill = false;
        else if (arg == "--scripts" && i + 1 < argc)
            options.scriptFolder = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && file.empty())
            file = arg;
        else
            return Usage();
    }
    if (file.empty())
        return Usage();
    try
    {
        CreateTrackDatabase(file, options);
    }
    catch (const VException& e)
    {
        std::cerr << "lavesta-trackdb: " << dbtext::WideToUtf8(e.GetFullText()) << "\n";
        return 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "lavesta-trackdb: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
