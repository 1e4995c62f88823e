/*
 * Loads BLOBs into memory and passes their bytes on as a file or as Base64. ReadBlob opens the
 * BLOB, asks the server for its total length and largest segment, and then collects segments until
 * the end is signalled. Parsing the reply and joining the segments are separate functions that
 * never call the client library, the latter fetching through a callback. The announced total is
 * binding: a BLOB that delivers more or fewer bytes is an error, not a shortened result.
 */
#include "dblib/ib_blob.h"

#include "baselib/base64.h"
#include "baselib/exception.h"
#include "dblib/ib_database.h"
#include "dblib/ib_error.h"
#include "dblib/ib_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Closes the BLOB on every path.
struct BlobHandle
{
    // Zero means no open BLOB, so the destructor does nothing after a failed open or after an
    // explicit close.
    isc_blob_handle handle = 0;
    ~BlobHandle()
    {
        if (handle)
        {
            ISC_STATUS_ARRAY st{};
            isc_close_blob(st, &handle);
        }
    }
};
} // namespace

VIBBlob::VIBBlob(std::istream& stream)
{
    stream.seekg(0, std::ios::end);
    // tellg gives -1 when the stream cannot be positioned, which the next check turns into an
    // exception before the size is used.
    const std::streamoff size = stream.tellg();
    if (!stream || size < 0)
        V_THROW_SIMPLE(L"Не удалось прочитать поток.", L"");
    stream.seekg(0, std::ios::beg);
    bytes.resize(static_cast<size_t>(size));
    if (size > 0 && !stream.read(reinterpret_cast<char*>(bytes.data()), size))
        V_THROW_SIMPLE(L"Не удалось прочитать поток.", L"");
}

std::string VIBBlob::ToBase64() const
{
    return EncodeBase64(std::string(bytes.begin(), bytes.end()));
}

void VIBBlob::SaveToFile(const std::wstring& path) const
{
    std::string narrow = dbtext::WideToUtf8(path);
    FILE* file = std::fopen(narrow.c_str(), "wb");
    if (!file)
        V_THROW_SIMPLE(L"Не удалось записать BLOB в файл.", path);
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The flush brings out errors of writes that were still buffered. Both calls stand to the left
    // of &&, so the file is closed even after a failed write.
    ok = (std::fflush(file) == 0) && ok;
    ok = (std::fclose(file) == 0) && ok;
    if (!ok)
        V_THROW_SIMPLE(L"Не удалось записать BLOB в файл.", path);
}

VIBBlobInfo IBParseBlobInfo(const char* reply, size_t size)
{
    VIBBlobInfo info;
    size_t p = 0;
    for (; p < size && reply[p] != isc_info_end;)
    {
        char item = reply[p];
        if (item == isc_info_truncated)
            V_THROW_SIMPLE(L"Не удалось получить информацию о BLOB целиком.", L"");
        if (item == isc_info_error || p + 3 > size)
            V_THROW_SIMPLE(L"Не удалось получить информацию о BLOB.", L"");
        // An item is one type byte, a two-byte length with the low byte first, and the value. With
        // a length of 4 the value starts at p + 3 and the next item at p + 7.
        short length = static_cast<short>(isc_vax_integer(reply + p + 1, 2));
        // The bounds are checked before the value is read, so a damaged length cannot lead past
        // the reply.
        if (length < 0 || length > 4 || p + 3 + length > size)
            V_THROW_SIMPLE(L"Не удалось получить информацию о BLOB.", L"");
        long value = isc_vax_integer(reply + p + 3, length);
        if (item == isc_info_blob_max_segment)
            info.maxSegment = value;
        else if (item == isc_info_blob_total_length)
            info.total = value;
        p += 3 + length;
    }
    // Leaving the loop with p at size means the end marker never came. A field still at -1 means
    // the reply lacked that item.
    if (p >= size || info.total < 0 || info.maxSegment < 0)
        V_THROW_SIMPLE(L"Не удалось получить информацию о BLOB.", L"");
    return info;
}

std::vector<unsigned char> IBReadSegments(size_t total, size_t maxSegment,
                                          const VIBSegmentReader& next)
{
    std::vector<unsigned char> bytes(total);
    // An empty BLOB may report a largest segment of 0, yet the buffer needs at least one byte. The
    // upper limit is what an unsigned short capacity can express.
    std::vector<char> segment(std::clamp<size_t>(maxSegment, 1, 0xFFFF));
    auto capacity = static_cast<unsigned short>(segment.size());
    size_t read = 0;
    for (;;)
    {
        unsigned short got = 0;
        VIBSegment kind = next(segment.data(), capacity, got);
        if (kind == VIBSegment::End)
            break;
        if (kind == VIBSegment::Failed)
            V_THROW_SIMPLE(L"Не удалось прочитать BLOB.", L"Ошибка чтения сегмента.");
        // Never past the reported total.
        if (got > capacity || got > bytes.size() - read)
            V_THROW_SIMPLE(L"Не удалось прочитать BLOB.",
                           L"Сегменты длиннее заявленной длины BLOB.");
        // An empty BLOB has no byte array to copy into (nor anything to copy).
        if (got > 0)
            std::memcpy(bytes.data() + read, segment.data(), got);
        // The check above keeps read at or below the total, so its subtraction cannot wrap around.
        read += got;
    }
    // The end came early. Without this check the tail of the array would pass as zero bytes of the
    // BLOB.
    if (read != bytes.size())
        V_THROW_SIMPLE(L"Не удалось прочитать BLOB.", L"Сегменты короче заявленной длины BLOB.");
    return bytes;
}

void VIBDatabase::ReadBlob(VIBTransaction& t, const ISC_QUAD& id, VIBBlob& blob)
{
    BlobHandle b;
    ISC_QUAD blobId = id;
    if (isc_open_blob2(status, &attachment, &t.handle, &b.handle, &blobId, 0, nullptr))
        ThrowFault(GetErrorText(), __FILE__, __LINE__);
    const char items[] = {isc_info_blob_max_segment, isc_info_blob_num_segments,
                          isc_info_blob_total_length, isc_info_blob_type};
    // The parser accepts values of up to 4 bytes, so an item takes at most 7. Four items and the
    // end marker need 29 bytes, which fit here.
    char reply[40]{};
    if (isc_blob_info(status, &b.handle, sizeof(items), items, sizeof(reply), reply))
        ThrowFault(GetErrorText(), __FILE__, __LINE__);
    VIBBlobInfo info = IBParseBlobInfo(reply, sizeof(reply));
    std::vector<unsigned char> bytes;
    try
    {
        bytes =
            IBReadSegments(static_cast<size_t>(info.total), static_cast<size_t>(info.maxSegment),
                           [&](char* buffer, unsigned short capacity, unsigned short& got)
                           {
                               ISC_STATUS rc =
                                   isc_get_segment(status, &b.handle, &got, capacity, buffer);
                               if (rc == 0)
                                   return VIBSegment::Whole;
                               // isc_segment is no failure: the buffer was smaller than the
                               // segment, and the next call delivers more of it.
                               if (status[1] == isc_segment)
                                   return VIBSegment::Part;
                               if (status[1] == isc_segstr_eof)
                                   return VIBSegment::End;
                               return VIBSegment::Failed;
                           });
    }
    catch (const VSimpleException& e)
    {
        // A failed read carries the server's text.
        if (IBStatusInError(status) && status[1] != isc_segstr_eof && status[1] != isc_segment)
            throw VSimpleException(e.GetMessage(), GetErrorMessage(), __WFILE__, __LINE__);
        throw;
    }
    // The close writes to a status array of its own and leaves the member status alone. Clearing
    // the handle afterwards stops the destructor from closing it again.
    ISC_STATUS_ARRAY st{};
    isc_close_blob(st, &b.handle);
    b.handle = 0;
    blob.bytes = std::move(bytes);
}
