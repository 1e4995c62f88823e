#include "rt/ride/ride_messages.h"

VRtMessageData::VRtMessageData(int32_t kind, std::wstring text)
    : kind(kind), text(std::move(text))
{
    time.SetCurrentTime();
    zazor.zazor = -1.0f;
}
