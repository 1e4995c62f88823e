/*
 * Sends each log line to the program log first and then to the installed sink, if there is one;
 * narrow text is widened from UTF-8 and takes the same path.
 */
#include "dblib/ib_log.h"

#include "baselib/log.h"
#include "dblib/ib_text.h"

namespace
{
VIBLogSink& Sink()
{
    // Never destroyed, like the statistics: used by disconnects at exit.
    static VIBLogSink* sink = new VIBLogSink;
    return *sink;
}
} // namespace

void IBLog(int level, const std::wstring& text)
{
    VLog::Instance().Write(VLogRecord(text, level));
    if (Sink())
        Sink()(level, text);
}

void IBLog(int level, const std::string& text)
{
    IBLog(level, dbtext::Utf8ToWide(text));
}

VIBLogSink SetIBLogSink(VIBLogSink sink)
{
    VIBLogSink old = std::move(Sink());
    Sink() = std::move(sink);
    return old;
}
