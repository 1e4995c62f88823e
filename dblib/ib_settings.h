// What the database layer takes from the program's settings, set once at
// start-up before any connection is made.
#pragma once

#include <string>

struct VIBSettings
{
    // The administrator account used for the service manager (server version,
    // backup, validation). The password is never logged.
    std::string serviceUser = "SYSDBA";
    std::string servicePassword = "plovtcagu";
    // The station's own login; attaching the service manager with it adds
    // the administrator role.
    std::string stationLogin = "ORTEX5";
    // The station's password to the road databases. Never logged.
    std::string stationPassword = "KVTR8";
};

const VIBSettings& GetIBSettings();
void SetIBSettings(const VIBSettings& settings);
