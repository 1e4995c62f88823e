// Where the print queue sends its pages: one page of RGB pixels as one print
// job. The queue uses the scheduler's sink (cups_print_sink.h); tests put a
// recording sink in its place.
#pragma once

#include "grlib/output.h"

#include <string>

class VPrintSink
{
public:
    virtual ~VPrintSink() = default;
    // Prints the page (pixels present, width and height above zero) as one
    // job named `title`. Answers true when the printer took the job; false
    // with the reason, in words, in `reason` otherwise.
    virtual bool Print(const std::wstring& title, const VRawData& page, std::wstring& reason) = 0;
};
