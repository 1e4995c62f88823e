#include "grlib/print_queue.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "calclib/options/detect_options.h"
#include "grlib/cups_print_sink.h"

namespace
{
const wchar_t* const kPrintError = L"Ошибка печати";

void LogPrintError(const std::wstring& reason)
{
    VLogMessage message(1);
    message << kPrintError;
    if (!reason.empty())
        message << L": " << reason;
}
} // namespace

VPrintQueue::VPrintQueue(const std::wstring& title)
    : VPrintQueue(title, std::make_shared<VCupsPrintSink>())
{
}

VPrintQueue::VPrintQueue(const std::wstring& title, std::shared_ptr<VPrintSink> sink)
    : title(title), sink(std::move(sink))
{
    if (!this->sink)
        ThrowNullPointer(__FILE__, __LINE__);
    VDetectOptions& options =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
    colour = !options.GetOption(L"FORCE_GREYSCALE_PRINTING")->IsYes();
}

void VPrintQueue::Put(const VRawData& page)
{
    if (!page.HasData() || page.GetWidth() == 0 || page.GetHeight() == 0)
    {
        LogPrintError(L"");
        return;
    }
    std::wstring reason;
    bool printed = false;
    try
    {
        printed = colour ? sink->Print(title, page, reason) : sink->Print(title, ToGrey(page), reason);
    }
    catch (const std::exception& e)
    {
        reason = Utf8ToWide(e.what());
    }
    if (!printed)
        LogPrintError(reason);
}

VRawData VPrintQueue::ToGrey(const VRawData& page)
{
    const uint8_t* in = page.GetData();
    if (!in)
        return VRawData();
    VRawData grey(page.GetWidth(), page.GetHeight());
    uint8_t* out = grey.GetData();
    const uint64_t size = page.GetSize();
    for (uint64_t i = 0; i < size; i += 3)
    {
        // Weights in thousandths; + 500 rounds to the nearest.
        const uint32_t y = (299u * in[i] + 587u * in[i + 1] + 114u * in[i + 2] + 500u) / 1000u;
        out[i] = out[i + 1] = out[i + 2] = static_cast<uint8_t>(y);
    }
    return grey;
}
