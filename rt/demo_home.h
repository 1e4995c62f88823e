// The demo run without the car: a home whose settings start a recorded
// 5-km ride along way 1 of the synthetic track database, so that the
// operator presses F2, picks the file and "OK".
#pragma once

#include "rt/ride/inm_writer.h"

#include <filesystem>

// The way the demo ride runs along, as the start-of-ride dialog's search
// finds it.
extern const wchar_t* const DEMO_WAY;

// 20,000 frames of 0.25 m from the measuring computer's km 2 on, at
// 60 km/h, with the km-post button pressed at each km post passed and a few
// gauge and level bumps for the detectors.
VRtInmSpec DemoRideSpec();

struct VRtDemoHome
{
    std::filesystem::path database; // the track database
    std::filesystem::path inm;      // the recorded ride
    std::filesystem::path rides;    // the rides folder of the database entry
};

// Makes in dataFolder the track database "road.fdb" (a fresh one, made with
// the embedded engine), the ride "demo.INM" and the rides folder "rides";
// in configFolder the database list ".databases", whose current entry is
// that database, and the settings ".lavesta" with the file source (fast
// replay), the way and the ride's folder (other settings kept). Throws
// std::runtime_error with the reason when a file cannot be made, when the
// database already exists, or when a path holds ";" (the list cannot keep
// it).
VRtDemoHome MakeDemoHome(const std::filesystem::path& configFolder,
                         const std::filesystem::path& dataFolder);
