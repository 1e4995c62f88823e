// The end of a processing chain that prints every page it is given on the
// system's default printer, one print job per page, named with the queue's
// title. Pages are printed in grey when the detection option
// FORCE_GREYSCALE_PRINTING says "Да" at construction; a later change takes
// effect with the next queue.
//
// Put prints at once and returns when the printer has taken the job (or the
// sink's time limit has passed); it keeps no pages. Every failure is logged
// as "Ошибка печати" at error level, with the reason after ": " when there
// is one; nothing is thrown, so the chain goes on with the next page.
//
// One thread feeds a queue; it has no lock.
#pragma once

#include "baselib/data_chain.h"
#include "grlib/output.h"
#include "grlib/print_sink.h"

#include <memory>
#include <string>

class VPrintQueue : public VDataIn<VRawData>
{
public:
    // Prints through the system's scheduler. Throws the uninitialised-object
    // error when the detection options have not been loaded.
    explicit VPrintQueue(const std::wstring& title);
    // The same with a sink of the caller's (not null).
    VPrintQueue(const std::wstring& title, std::shared_ptr<VPrintSink> sink);

    void Put(const VRawData& page) override;

    bool IsColour() const { return colour; }
    const std::wstring& GetTitle() const { return title; }

    // A grey copy of an RGB page: each pixel's R, G and B become
    // 0.299 R + 0.587 G + 0.114 B, rounded.
    static VRawData ToGrey(const VRawData& page);

private:
    std::wstring title;
    bool colour = true;
    std::shared_ptr<VPrintSink> sink;
};
