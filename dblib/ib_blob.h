// A BLOB read whole into memory (VIBDatabase::ReadBlob).
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

class VIBBlob
{
public:
    // Empty: size 0.
    VIBBlob() = default;
    // The stream's whole content, read from its start; VSimpleException
    // "Не удалось прочитать поток." when its size cannot be learned or it
    // ends early.
    explicit VIBBlob(std::istream& stream);

    int32_t GetSize() const { return static_cast<int32_t>(bytes.size()); }
    const std::vector<unsigned char>& GetBytes() const { return bytes; }
    // Writes the bytes to the file (replacing it); VSimpleException
    // "Не удалось записать BLOB в файл." when it cannot be opened, written or
    // closed.
    void SaveToFile(const std::wstring& path) const;
    std::string ToBase64() const;

private:
    friend class VIBDatabase;
    std::vector<unsigned char> bytes;
};

// The two halves of VIBDatabase::ReadBlob, apart from the client library.

// The maximum segment and the total length from an isc_blob_info reply.
// A truncated reply raises "Не удалось получить информацию о BLOB целиком.",
// an error item or a malformed reply "Не удалось получить информацию о BLOB.".
struct VIBBlobInfo
{
    long maxSegment = -1;
    long total = -1;
};
VIBBlobInfo IBParseBlobInfo(const char* reply, size_t size);

// One segment read: fills buffer (capacity bytes) and got.
enum class VIBSegment
{
    Whole, // a whole segment, or its end
    Part,  // part of a segment; more of it follows
    End,   // no more segments
    Failed // the read failed
};
using VIBSegmentReader =
    std::function<VIBSegment(char* buffer, unsigned short capacity, unsigned short& got)>;
// Reads the segments into exactly total bytes. Segments beyond the total,
// fewer bytes than the total and a failed read raise VSimpleException
// "Не удалось прочитать BLOB." (details say which).
std::vector<unsigned char> IBReadSegments(size_t total, size_t maxSegment,
                                          const VIBSegmentReader& next);
