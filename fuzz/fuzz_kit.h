// What the fuzz targets share: a scratch file of their own for readers that
// want a path, and the wrapping of fuzz bytes into a measurement file that
// holds them as one block.
//
// A block target gets its input as a 12-byte head and the block's data:
//   byte 0      flags: 1 the block has an auxiliary value, 2 it is packed
//   byte 1      value type (VValueType)
//   bytes 2-3   record size (little-endian)
//   bytes 4-7   record count
//   bytes 8-11  auxiliary value
//   bytes 12-   the data
// The block is written by the container's own writer, so its checksum and
// lengths are right and the reader under test gets past them to the data.
#pragma once

#include "baselib/exception.h"
#include "o5flib/base_data_file.h"
#include "o5flib/data_block.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace lavesta_fuzz
{
// A fresh empty file in the temporary folder, removed at exit. Every call
// makes another one.
inline std::string MakeScratchFile(const char* stem, const char* suffix = "")
{
    static std::vector<std::string> made;
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(stem) + "_XXXXXX" + suffix)).string();
    const int fd = mkstemps(pattern.data(), static_cast<int>(std::strlen(suffix)));
    if (fd < 0)
        std::abort();
    close(fd);
    if (made.empty())
        std::atexit(
            []
            {
                for (const std::string& path : made)
                    std::remove(path.c_str());
            });
    made.push_back(pattern);
    return pattern;
}

inline void WriteScratchFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

constexpr size_t BLOCK_HEAD_SIZE = 12;

// Replaces the file at the path by a measurement file holding the input's
// block as the one block of the type. False when the input has no data or
// the writer refuses the head; the caller then has nothing to read.
inline bool WriteBlockFile(const std::string& path, int32_t type, const uint8_t* input,
                           size_t size)
{
    if (size <= BLOCK_HEAD_SIZE)
        return false;
    const uint8_t flags = input[0];
    const int32_t valueType = input[1];
    uint16_t recordSize;
    uint32_t recordCount, aux;
    std::memcpy(&recordSize, input + 2, 2);
    std::memcpy(&recordCount, input + 4, 4);
    std::memcpy(&aux, input + 8, 4);
    std::remove(path.c_str());
    VBaseDataFile file;
    try
    {
        file.Open(std::filesystem::path(path).wstring(), 3);
    }
    catch (const VException&)
    {
        std::abort();
    }
    VDataBlock block;
    if (!block.Borrow(type, valueType, input + BLOCK_HEAD_SIZE, size - BLOCK_HEAD_SIZE,
                      recordCount, recordSize, 0, (flags & 1) != 0, (flags & 2) != 0))
        return false;
    block.SetAuxValue(static_cast<int32_t>(aux));
    return block.Save(file);
}

// WriteBlockFile, then the file opened read-only as the readers open it;
// false when there is nothing to read.
inline bool OpenBlockFile(VBaseDataFile& file, const std::string& path, int32_t type,
                          const uint8_t* input, size_t size)
{
    if (!WriteBlockFile(path, type, input, size))
        return false;
    try
    {
        file.Open(std::filesystem::path(path).wstring(), 1);
    }
    catch (const VException&)
    {
        // The container's own writer made the file.
        __builtin_trap();
    }
    return true;
}

// The input whole as the data of a plain block of the type (bytes, not
// packed), the form text blocks take, opened as OpenBlockFile does.
inline bool OpenTextBlockFile(VBaseDataFile& file, const std::string& path, int32_t type,
                              const uint8_t* data, size_t size)
{
    std::vector<uint8_t> input(BLOCK_HEAD_SIZE, 0);
    input[1] = VALUE_CHAR;
    input[2] = 1;
    const uint32_t count = static_cast<uint32_t>(size);
    std::memcpy(input.data() + 4, &count, 4);
    input.insert(input.end(), data, data + size);
    return OpenBlockFile(file, path, type, input.data(), input.size());
}
} // namespace lavesta_fuzz
