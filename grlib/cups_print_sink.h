// Printing through the system's print scheduler.
//
// Every page is one job on the default destination, asked for at every page
// so that a printer added later is found. The job is named with the title
// (sent as an attribute: no shell, no command line) and asks for landscape;
// its one document is a PDF page of the destination's default medium in
// landscape, with the raster stretched (independently in x and y) over the
// printable rectangle inside the medium's margins.
//
// The connection and every exchange with the scheduler are bounded by one
// time limit per page: a scheduler that hangs costs the page, never the
// caller's thread.
#pragma once

#include "grlib/print_sink.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The size and margins of a medium in hundredths of a millimetre, portrait
// (width the shorter side), as the scheduler reports them.
struct VPrintMedia
{
    int width = 21000, length = 29700;
    int left = 0, right = 0, top = 0, bottom = 0;
};

class VCupsPrintSink : public VPrintSink
{
public:
    static constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{30000};

    // `server` is a host, host:port or socket path; empty takes the one the
    // environment names (CUPS_SERVER, the client configuration).
    explicit VCupsPrintSink(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT, std::string server = {});

    bool Print(const std::wstring& title, const VRawData& page, std::wstring& reason) override;

    // The one-page PDF document of a page on a medium. Throws "%1% %2%:%3%"
    // with cairo's status text when it cannot be made. `pixels` holds the
    // page in cairo's pixel format while the document is made; handing the
    // same buffer to every page saves touching fresh memory for each (the
    // kernel's page faults on a fresh 35 MB cost more than cairo's work).
    static std::string MakeDocument(const VRawData& page, const VPrintMedia& media,
                                    std::vector<uint32_t>& pixels);
    static std::string MakeDocument(const VRawData& page, const VPrintMedia& media);

private:
    std::chrono::milliseconds timeout;
    std::string server;
    // The last page's pixels, kept for the next; only the feeding thread
    // (the caller of Print) touches it.
    std::vector<uint32_t> pixels;
};
