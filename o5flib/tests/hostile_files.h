// Measurement files made from the format, not by the program's writers, that
// claim far more than their size: packed blocks whose few kilobytes unpack
// to gigabytes of zeros, a header frame count raised to match such a block,
// kms millions of metres long, a-priori blocks of kms numbered alike or of
// more kms than a way holds, claims backed by packed coordinates at their
// bound. The tests open them in the data set and the container; the fuzz
// corpora hold them too (fuzz/make-seeds).
#pragma once

#include "o5flib/base_data_file.h"
#include "o5flib/block_bounds.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <zstd.h>

namespace hostile
{
inline void PutU32(std::string& b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

template <class T> void Append(std::string& b, const T& v)
{
    b.append(reinterpret_cast<const char*>(&v), sizeof(v));
}

// A Zstandard frame of n zero bytes made of run-length blocks: four bytes
// for every 128 KiB of output, so 1 GiB takes 32 KiB.
inline std::string ZeroBomb(uint64_t n)
{
    std::string f = {'\x28', '\xB5', '\x2F', '\xFD'};
    f += '\xC0'; // an 8-byte content size, no single segment, no checksum
    f += '\x38'; // a window of 128 KiB
    Append(f, n);
    constexpr uint64_t MaxBlock = 128u << 10;
    do
    {
        const uint64_t size = n < MaxBlock ? n : MaxBlock;
        n -= size;
        const uint32_t head = static_cast<uint32_t>(size << 3) | (1u << 1) | (n == 0 ? 1u : 0u);
        f.append(reinterpret_cast<const char*>(&head), 3);
        f += '\0';
    } while (n != 0);
    return f;
}

// A Zstandard frame of n bytes that stores the first `stored` of them (zeros,
// in raw blocks) and the rest as run-length blocks: a frame about `stored`
// bytes long whatever it claims.
inline std::string PaddedZeroBomb(uint64_t n, uint64_t stored)
{
    std::string f = {'\x28', '\xB5', '\x2F', '\xFD', '\xC0', '\x38'};
    Append(f, n);
    constexpr uint64_t MaxBlock = 128u << 10;
    stored = stored < n ? stored : n;
    do
    {
        const bool raw = stored != 0;
        uint64_t size = raw ? stored : n;
        size = size < MaxBlock ? size : MaxBlock;
        n -= size;
        if (raw)
            stored -= size;
        const uint32_t head =
            static_cast<uint32_t>(size << 3) | (raw ? 0u : 1u << 1) | (n == 0 ? 1u : 0u);
        f.append(reinterpret_cast<const char*>(&head), 3);
        if (raw)
            f.append(size, '\0');
        else
            f += '\0';
    } while (n != 0);
    return f;
}

// The 1088-byte file header with the frame count at offset 68 and, unless
// asked otherwise, the second identification that lets a ride open without
// a-priori information.
inline std::string FileHeader(uint32_t frames, bool rideIdentification = true)
{
    std::string h(O5F_FILE_HEADER_SIZE, '\0');
    std::memcpy(h.data(), "O5F", 4);
    PutU32(h, 4, 3);
    PutU32(h, 8, 64);
    PutU32(h, 12, 1);
    PutU32(h, 16, 1);
    PutU32(h, 28, static_cast<uint32_t>(O5F_HEADER_RECORD_SIZE));
    PutU32(h, O5F_HEADER_RECORD_OFFSET, frames);
    if (rideIdentification)
        h[1025] = 'x';
    return h;
}

struct BlockFields
{
    uint32_t recordCount = 0;
    uint32_t recordSize = 0;
    int32_t valueType = -1; // none
    bool binaryAprinfo = false;
};

// A block header and its data; a packed block's unpacked length is the
// Zstandard frame's claim. No checksum (0 is not tested).
inline std::string Block(int32_t type, const std::string& data, bool packed, uint64_t unpacked,
                         const BlockFields& fields = {})
{
    std::string h(BLOCK_HEADER_SIZE, '\0');
    PutU32(h, BH_HEADER_LENGTH, BLOCK_HEADER_SIZE);
    PutU32(h, BH_STORED_LENGTH, static_cast<uint32_t>(data.size()));
    PutU32(h, BH_TYPE, static_cast<uint32_t>(type));
    uint32_t flags = BLOCK_FLAG_CHANNEL | BLOCK_FLAG_TIME1 | BLOCK_FLAG_TIME2;
    if (fields.recordCount != 0)
        flags |= BLOCK_FLAG_RECORD_COUNT;
    if (fields.recordSize != 0)
        flags |= BLOCK_FLAG_RECORD_SIZE;
    if (fields.valueType >= 0)
    {
        flags |= BLOCK_FLAG_VALUE_TYPE;
        PutU32(h, BH_VALUE_TYPE, static_cast<uint32_t>(fields.valueType));
    }
    if (packed)
    {
        flags |= BLOCK_FLAG_PACKED;
        PutU32(h, BH_UNPACKED_LENGTH, static_cast<uint32_t>(unpacked));
        h[BH_PACK_METHOD] = 1;
    }
    PutU32(h, BH_FLAGS, flags);
    PutU32(h, BH_RECORD_COUNT, fields.recordCount);
    PutU32(h, BH_RECORD_SIZE, fields.recordSize);
    std::memcpy(h.data() + BH_MARKER, BLOCK_MARKER, 8);
    return h + data;
}

inline std::string PackedZeros(int32_t type, uint64_t n, const BlockFields& fields = {})
{
    return Block(type, ZeroBomb(n), true, n, fields);
}

// Absolute coordinates of n frames 1 m apart, unpacked.
inline std::string Coordinates(uint32_t n)
{
    std::string data;
    for (uint32_t i = 0; i < n; ++i)
        Append(data, 100.0 + i);
    return Block(11, data, false, 0, {n, 8, 1});
}

// A ride of 50 frames (header count and coordinates) and one packed block of
// the type that unpacks to n zero bytes.
inline std::string RideWithBomb(int32_t type, uint64_t n)
{
    return FileHeader(50) + Coordinates(50) + PackedZeros(type, n);
}

// Frame count and absolute coordinates raised together: the header and the
// packed coordinates' records claim 2^27 frames, and a packed double
// parameter (block 147) claims as many.
inline std::string RaisedFrameCount()
{
    constexpr uint32_t Frames = 1u << 27;
    return FileHeader(Frames) + PackedZeros(11, uint64_t(Frames) * 8, {Frames, 8, 1}) +
           PackedZeros(147, uint64_t(Frames) * 8, {Frames, 8, 1});
}

// A bare container (no frame count, no coordinates) holding a packed block
// of 10^9 zero bytes.
inline std::string PlainContainerBomb()
{
    return FileHeader(0, false) + PackedZeros(103, 1000000000ull);
}

// The binary a-priori block of version 1 (block 10): its 256-byte head, one
// km list of kms kms, each lengthM metres long, and the end mark.
inline std::string AprinfoV1Kms(int32_t kms, int32_t lengthM)
{
    std::string d = "APRINFO ";
    Append(d, int32_t(1));
    Append(d, 0.0);
    Append(d, double(kms) * lengthM);
    d.append(4, '\0');
    Append(d, int32_t(0));
    std::string name = "Dir";
    name.resize(81, '\0');
    d += name;
    d.append(7, '\0');
    Append(d, int32_t(20));
    Append(d, int32_t(1));
    Append(d, 0.0f);
    Append(d, int32_t(3));
    Append(d, 1000.0f);
    d += std::string("1\0\0\0", 4);
    d.append(4, '\0');
    std::string way = "1";
    way.resize(32, '\0');
    d += way;
    for (uint16_t v : {2024, 3, 2, 5, 0, 0, 0, 0})
        Append(d, v);
    d += std::string("12001\0\0\0", 8);
    d.append(48, '\0');
    Append(d, int32_t(100));
    Append(d, kms);
    d.append(4, '\0');
    for (int32_t i = 0; i < kms; ++i)
    {
        Append(d, double(i) * lengthM);
        Append(d, double(i + 1) * lengthM);
        Append(d, i + 1);
        Append(d, lengthM);
    }
    Append(d, int32_t(255));
    return d;
}

// A ride whose stored a-priori information is AprinfoV1Kms.
inline std::string RideWithLongKms(int32_t kms, int32_t lengthM)
{
    return FileHeader(50) + Coordinates(50) + Block(10, AprinfoV1Kms(kms, lengthM), false, 0);
}

// The data packed as the program packs a block (a Zstandard frame at
// level 3 with its content size).
inline std::string Packed(const std::string& data)
{
    std::string f(ZSTD_compressBound(data.size()), '\0');
    const size_t n = ZSTD_compress(f.data(), f.size(), data.data(), data.size(), 3);
    f.resize(ZSTD_isError(n) ? 0 : n);
    return f;
}

// The binary a-priori block of version 2: its tag and version, a km list of
// the numbers (1000 m each, one after the other), a picket list of a picket
// (100 m) of each number of picketKms, and the end mark.
inline std::string AprinfoV2(const std::vector<int32_t>& kms,
                             const std::vector<int32_t>& picketKms)
{
    std::string d = "APRINFO ";
    Append(d, uint32_t(2));
    Append(d, uint32_t(0x0AC7FF01));
    Append(d, uint32_t(kms.size()));
    Append(d, uint32_t(kms.size() * 32));
    for (size_t i = 0; i < kms.size(); ++i)
    {
        Append(d, uint32_t(0xABECBD19));
        Append(d, double(i) * 1000);
        Append(d, double(i + 1) * 1000);
        Append(d, kms[i]);
        Append(d, 1000.0f);
        Append(d, 0.0f);
    }
    if (!picketKms.empty())
    {
        Append(d, uint32_t(0x0AC7FF31));
        Append(d, uint32_t(picketKms.size()));
        Append(d, uint32_t(picketKms.size() * 32));
        for (size_t i = 0; i < picketKms.size(); ++i)
        {
            Append(d, uint32_t(0xABECBD18));
            Append(d, double(i) * 100);
            Append(d, double(i + 1) * 100);
            Append(d, picketKms[i]);
            Append(d, int32_t(i % 10 + 1));
            Append(d, 100.0f);
        }
    }
    Append(d, uint32_t(0xAB04CEFA));
    return d;
}

// AprinfoV2 with `pickets` pickets, all of km picketKm.
inline std::string AprinfoV2(const std::vector<int32_t>& kms, uint32_t pickets, int32_t picketKm)
{
    return AprinfoV2(kms, std::vector<int32_t>(pickets, picketKm));
}

// A ride of 50 frames whose a-priori information is the block of the type,
// packed (as the program packs) or plain.
inline std::string RideWithAprinfo(int32_t type, const std::string& data, bool packed)
{
    return FileHeader(50) + Coordinates(50) +
           (packed ? Block(type, Packed(data), true, data.size()) : Block(type, data, false, 0));
}

// The per-frame blocks of the claims below: the float parameters of a ride.
inline const std::vector<int32_t>& ParameterBlockTypes()
{
    static const std::vector<int32_t> types = {
        101, 156, 102, 103, 107, 104, 135, 136, 106, 105, 108, 109, 111, 110,
        112, 116, 113, 117, 205, 206, 114, 118, 137, 129, 128, 220, 127, 115,
        119, 161, 162, 163, 164, 165, 166, 167, 212, 213, 214, 215};
    return types;
}

// The header's frame count at 2^31 - 1 and packed coordinates whose
// `stored` bytes claim `claimed` bytes: what the raised claims below stand on.
inline std::string RaisedCoordinates(uint64_t claimed, uint64_t stored)
{
    const uint32_t frames = static_cast<uint32_t>(claimed / 8);
    return FileHeader(0x7FFFFFFF) +
           Block(11, PaddedZeroBomb(claimed, stored), true, claimed, {frames, 8, 1});
}

// RaisedCoordinates, then every parameter block claiming perBlock bytes of
// floats, and, unless 0, an overstep list (block 210) claiming overstepList
// bytes.
inline std::string RaisedClaims(uint64_t claimed, uint64_t stored, uint64_t perBlock,
                                uint64_t overstepList = 0)
{
    std::string f = RaisedCoordinates(claimed, stored);
    for (int32_t type : ParameterBlockTypes())
        f += PackedZeros(type, perBlock,
                         {static_cast<uint32_t>(perBlock / 4), 4, 0});
    if (overstepList != 0)
        f += PackedZeros(210, overstepList);
    return f;
}

// The files of the table above, by name.
struct NamedFile
{
    std::string name;
    std::string bytes;
};

// The forms of RideWithAprinfo and RaisedClaims at a seed's size, and a
// block behind a run of zeros, for the fuzz corpora.
inline std::vector<NamedFile> BoundSeeds()
{
    constexpr uint64_t claimed = 2u << 20;
    constexpr uint64_t stored = 16u << 10;
    const uint64_t frames = stored * O5F_COORDINATE_PACK_RATIO / 8;
    return {
        {"aprinfo_v2_kms_numbered_alike.o5f",
         RideWithAprinfo(10, AprinfoV2(std::vector<int32_t>(200, 1), 4000, 1), true)},
        {"raised_claims.o5f", RaisedClaims(claimed, stored, frames * 4)},
        {"raised_claims_overstep_list.o5f",
         RaisedClaims(claimed, stored, frames * 4, OverstepListBound(frames))},
        {"block_after_zeros.o5f",
         FileHeader(50) + std::string(16u << 10, '\0') + Coordinates(50)},
    };
}

inline std::vector<NamedFile> All()
{
    std::vector<NamedFile> files;
    for (int32_t type : {10, 229, 237, 239, 133, 228, 210, 266, 19})
        files.push_back({"bomb_" + std::to_string(type) + "_1GiB.o5f",
                         RideWithBomb(type, uint64_t(1) << 30)});
    for (int32_t type : {239, 221})
        files.push_back({"bomb_" + std::to_string(type) + "_2GiB.o5f",
                         RideWithBomb(type, O5F_MAX_FILE_SIZE - 1)});
    files.push_back({"plain_container_bomb.o5f", PlainContainerBomb()});
    files.push_back({"raised_frame_count.o5f", RaisedFrameCount()});
    files.push_back({"aprinfo_v1_10_long_kms.o5f", RideWithLongKms(10, 9999999)});
    files.push_back({"aprinfo_v1_40_long_kms.o5f", RideWithLongKms(40, 9999999)});
    return files;
}
} // namespace hostile
