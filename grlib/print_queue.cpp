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

// The rounded grey of one row of RGB pixels, (299 R + 587 G + 114 B + 500)
// / 1000. The division is a multiply and shifts: v / 1000 = (v / 8) / 125,
// and (x * 33555) >> 22 equals x / 125 for every x up to 31 937, the largest
// v / 8 here; so the result is the same to the bit as the division, and the
// loop stays in 32-bit lanes without branches, which the compiler vectorises.
// Splitting the bytes of three colours needs byte shuffles that the baseline
// instruction set lacks, so on x86-64 an AVX2 copy is made as well and the
// loader picks the one the processor can run.
// Not under ThreadSanitizer: the clones' resolver runs while the program is
// being relocated, before the sanitizer's runtime exists, and its
// instrumented entry crashes the start.
// GCC says so with __SANITIZE_THREAD__, clang through __has_feature.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LAVESTA_GREY_ROW_TSAN
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define LAVESTA_GREY_ROW_TSAN
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(LAVESTA_GREY_ROW_TSAN)
#define LAVESTA_GREY_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LAVESTA_GREY_ROW_CLONES
#endif
LAVESTA_GREY_ROW_CLONES
void GreyRow(const uint8_t* __restrict in, uint8_t* __restrict out, uint64_t width)
{
    for (uint64_t col = 0; col < width; ++col)
    {
        const uint32_t v =
            299u * in[3 * col] + 587u * in[3 * col + 1] + 114u * in[3 * col + 2] + 500u;
        const uint8_t y = static_cast<uint8_t>(((v >> 3) * 33555u) >> 22);
        out[3 * col] = y;
        out[3 * col + 1] = y;
        out[3 * col + 2] = y;
    }
}
#undef LAVESTA_GREY_ROW_CLONES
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
    VDetectOptions& options = CheckedDetectOptions();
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
        printed =
            colour ? sink->Print(title, page, reason) : sink->Print(title, ToGrey(page), reason);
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
    const uint64_t width = page.GetWidth();
    const uint64_t stride = width * 3;
    for (uint64_t row = 0; row < page.GetHeight(); ++row)
        GreyRow(in + row * stride, out + row * stride, width);
    return grey;
}
