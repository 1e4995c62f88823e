// libFuzzer target: arbitrary bytes as one control-message datagram, taken
// as the receiver thread takes it (UTF-8 text, at most the datagram size,
// checked by ParseControlMessage) and, when accepted, read into a ride-start
// record as the main frame reads it. Broken messages must be refused with a
// log line, never crash, hang or overflow the stack.
#include "baselib/text.h"
#include "calclib/options/detect_options.h"
#include "rt/net/command_thread.h"
#include "rt/net/control_message.h"
#include "rt/net/control_message_record.h"
#include "rt/rt_config.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A longer datagram never reaches the check.
    if (size > command_thread::MAX_MESSAGE)
        return 0;
    const std::wstring text = Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
    int32_t flag = 0;
    if (!ParseControlMessage(text, flag))
        return 0;
    const VRtConfig live;
    VDetectOptions options;
    int32_t lastJsonCommand = -1;
    VControlMessageData message = ReadControlMessage(text, live, options, lastJsonCommand);
    if (message.record)
        for (const VRtRouteSection& section : message.record->route)
            if (section.start && section.end)
                section.Contains(section.start->coord);
    return 0;
}
