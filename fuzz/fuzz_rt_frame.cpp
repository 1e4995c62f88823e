// libFuzzer target: arbitrary byte strings through the frame entry, and the
// first 512 bytes (zero-padded) through both decodings directly.
#include "calclib/live/frame_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<VRtImportedParameter> record;
    const VRtFrameStatus status = DecodeRtFrame(data, size, record);
    if ((status == VRtFrameStatus::DECODED) != (size == VRtRawFrame::SIZE) ||
        record.has_value() != (size == VRtRawFrame::SIZE))
        __builtin_trap();

    VRtRawFrame frame;
    std::memcpy(frame.bytes.data(), data, std::min(size, VRtRawFrame::SIZE));
    VRtImportedParameter full;
    full.DecodeFull(frame);
    VRtImportedParameter reduced;
    reduced.DecodeReduced(frame);
    if (!full.valid || !reduced.valid || reduced.version != 0)
        __builtin_trap();
    return 0;
}
