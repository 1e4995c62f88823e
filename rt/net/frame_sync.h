// VRtFrameSync: cuts the measuring computer's byte stream (a TCP connection
// or a recorded frame file) into 512-byte frames and finds the frames again
// after bytes that are none.
//
// A stream starts aligned: its first byte begins a frame. While aligned,
// every next 512 bytes that have the form of a frame are handed out; a block
// that has not loses the alignment. The search then first tries the block
// right after the bad one (a single damaged frame), else moves on byte by
// byte, and takes the stream up again only at two blocks in a row that read
// as two frames of one recording, so that a stray look-alike is never taken.
// Every byte that is not handed out as part of a frame is counted as
// skipped; each run of skipped bytes ends when the stream is taken up again.
//
// Memory is bounded: while searching it holds less than two frames.
#pragma once

#include "calclib/live/raw_frame.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class VRtFrameSync
{
public:
    using Output = std::function<void(const VRtRawFrame&)>;

    // Appends bytes and hands out every frame they complete, in order.
    void Put(const uint8_t* data, size_t size, const Output& out);
    // The end of the stream: a last frame after skipped bytes, which no
    // second frame can confirm, is taken when it pairs with the last frame
    // handed out.
    // Returns the bytes left over after the last frame of an aligned stream
    // (a cut last frame); bytes left while searching count as skipped.
    size_t Finish(const Output& out);
    // A new stream (a new connection): aligned again, nothing held, the open
    // run dropped (the caller has taken it after Finish); the totals stay.
    void Restart();

    bool IsAligned() const { return aligned; }
    // Every byte skipped so far.
    uint64_t GetSkippedBytes() const { return skippedBytes; }
    // The bytes of the run that ended when the stream was last taken up
    // again (0 when none has ended since the last call); clears it.
    uint64_t TakeEndedRun();
    // The bytes of the run still open (searching).
    uint64_t GetOpenRun() const { return openRun; }
    uint64_t GetFrames() const { return frames; }

private:
    // Hands out what the held bytes allow; at the end a lone frame is taken.
    void Scan(const Output& out, bool atEnd);
    void Skip(size_t n);
    void Emit(const Output& out);

    std::vector<uint8_t> held;
    // The last frame handed out.
    VRtRawFrame last;
    size_t at = 0;
    bool aligned = true;
    // After a bad block the one right after it is tried first.
    bool tryNextBlock = false;
    uint64_t skippedBytes = 0;
    uint64_t openRun = 0;
    uint64_t endedRun = 0;
    uint64_t frames = 0;
};
