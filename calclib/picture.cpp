#include "calclib/picture.h"

#include "baselib/text.h"
uint64_t VPicture::GetStoredSize() const
{
    // Head of four 32-bit words, tagged text, tagged time, tagged bytes.
    return 16 + (8 + ToUtf8(mimeType).size()) + 20 + (8 + data.size());
}

bool VPicture::operator==(const VPicture& other) const
{
    return frame == other.frame && kind == other.kind && number == other.number &&
           time == other.time && data == other.data && mimeType == other.mimeType;
}
