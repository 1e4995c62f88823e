/*
 * Joins compiled-in constants into version texts; the wide version string is converted from the
 * narrow one, so the two agree.
 */
#include "baselib/version.h"

#include "baselib/text.h"

namespace
{
constexpr const char* kVersion = "3.76";
constexpr const char* kBuildNumber = "29011";
constexpr const char* kVersionDate = "2026-02-02";
constexpr const char* kBranch = "development";
constexpr const char* kSuffix = "";
} // namespace

std::string GetVersionStringA()
{
    // Starting from a std::string makes + concatenate, as two char pointers cannot be added.
    return std::string(kVersion) + "." + kBuildNumber + kSuffix;
}

std::wstring GetVersionString()
{
    return ToWide(GetVersionStringA());
}

std::wstring GetVersionDateString()
{
    return ToWide(std::string(kVersion) + "[" + kVersionDate + "]");
}

std::wstring GetVersionBranch()
{
    return ToWide(kBranch);
}
