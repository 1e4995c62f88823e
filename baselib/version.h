// The program's version, compiled in: written to the log at start-up, into
// measurement files, coordinate-server answers, report and tape headers and
// the "about" box.
#pragma once

#include <string>

// "3.76.29011": version, build number and suffix.
std::wstring GetVersionString();
std::string GetVersionStringA();
// "3.76[2026-02-02]": version and version date.
std::wstring GetVersionDateString();
// "development".
std::wstring GetVersionBranch();
