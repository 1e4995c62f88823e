#include "rt/net/frame_sync.h"

#include "o5flib/inm_frame_check.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr size_t FRAME = VRtRawFrame::SIZE;
static_assert(FRAME == inmframe::SIZE);
// Consumed bytes are dropped from the front once this many have gathered.
constexpr size_t COMPACT_AT = 64 * 1024;
} // namespace

void VRtFrameSync::Put(const uint8_t* data, size_t size, const Output& out)
{
    // Large bursts are taken in pieces, so that held bytes stay few.
    while (size > 0)
    {
        const size_t piece = std::min<size_t>(size, COMPACT_AT);
        held.insert(held.end(), data, data + piece);
        data += piece;
        size -= piece;
        Scan(out, false);
        if (at > 0)
        {
            held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(at));
            at = 0;
        }
    }
}

size_t VRtFrameSync::Finish(const Output& out)
{
    Scan(out, true);
    const size_t rest = held.size() - at;
    size_t cut = 0;
    if (aligned)
        cut = rest;
    else
        Skip(rest);
    held.clear();
    at = 0;
    return cut;
}

void VRtFrameSync::Restart()
{
    held.clear();
    at = 0;
    aligned = true;
    tryNextBlock = false;
    openRun = 0;
}

uint64_t VRtFrameSync::TakeEndedRun()
{
    const uint64_t run = endedRun;
    endedRun = 0;
    return run;
}

void VRtFrameSync::Skip(size_t n)
{
    at += n;
    skippedBytes += n;
    openRun += n;
}

void VRtFrameSync::Emit(const Output& out)
{
    std::memcpy(last.bytes.data(), held.data() + at, FRAME);
    at += FRAME;
    ++frames;
    out(last);
}

void VRtFrameSync::Scan(const Output& out, bool atEnd)
{
    for (;;)
    {
        const size_t left = held.size() - at;
        const uint8_t* block = held.data() + at;
        if (aligned)
        {
            if (left < FRAME)
                return;
            if (inmframe::HasFrameForm(block))
            {
                Emit(out);
                continue;
            }
            aligned = false;
            tryNextBlock = true;
            continue;
        }
        if (tryNextBlock)
        {
            // The bad block alone is skipped when the two after it are frames.
            if (left < 3 * FRAME && !atEnd)
                return;
            tryNextBlock = false;
            if (left >= 3 * FRAME && inmframe::IsFramePair(block + FRAME, block + 2 * FRAME))
            {
                Skip(FRAME);
                aligned = true;
                endedRun += openRun;
                openRun = 0;
                continue;
            }
            Skip(1);
            continue;
        }
        // Byte by byte to a pair of frames.
        size_t found = SIZE_MAX;
        size_t offset = 0;
        for (; offset + 2 * FRAME <= left; ++offset)
            if (inmframe::IsFramePair(block + offset, block + offset + FRAME))
            {
                found = offset;
                break;
            }
        // At the end nothing follows to confirm a frame: one that continues
        // the last frame handed out is taken.
        if (found == SIZE_MAX && atEnd && frames > 0)
            for (; offset + FRAME <= left; ++offset)
                if (inmframe::IsFramePair(last.bytes.data(), block + offset))
                {
                    found = offset;
                    break;
                }
        if (found == SIZE_MAX)
        {
            // Keep what a pair may still begin with.
            const size_t keep = atEnd ? 0 : std::min(left, 2 * FRAME - 1);
            Skip(left - keep);
            return;
        }
        Skip(found);
        aligned = true;
        endedRun += openRun;
        openRun = 0;
    }
}
