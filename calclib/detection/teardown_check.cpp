/*
 * Writes the log lines of destructors, where an escaping exception would end the program, so a
 * failed write is swallowed.
 */
#include "calclib/detection/teardown_check.h"

#include "baselib/log.h"

void ReportUnprocessedOnTeardown(const char* className, bool holdsItems) noexcept
{
    try
    {
        LogUnprocessedData(className, holdsItems);
    }
    catch (...)
    {
        // The line is lost; destruction goes on.
    }
}

void ReportTeardownLine(const wchar_t* text, bool condition) noexcept
{
    if (condition)
        WriteLogNoThrow(text, 1);
}
