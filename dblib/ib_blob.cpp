#include "dblib/ib_blob.h"

#include "baselib/exception.h"
#include "dblib/ib_database.h"
#include "dblib/ib_text.h"

#include <cstdio>
#include <cstring>

namespace
{
std::string EncodeBase64(const std::vector<unsigned char>& bytes)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3)
    {
        uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    if (i < bytes.size())
    {
        uint32_t v = bytes[i] << 16;
        if (i + 1 < bytes.size())
            v |= bytes[i + 1] << 8;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// Closes the BLOB on every path.
struct BlobHandle
{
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

std::string VIBBlob::ToBase64() const
{
    return EncodeBase64(bytes);
}

void VIBBlob::SaveToFile(const std::wstring& path) const
{
    std::string narrow = dbtext::WideToUtf8(path);
    FILE* file = std::fopen(narrow.c_str(), "wb");
    if (!file)
        V_THROW_SIMPLE(L"Не удалось записать BLOB в файл.", path);
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = (std::fflush(file) == 0) && ok;
    ok = (std::fclose(file) == 0) && ok;
    if (!ok)
        V_THROW_SIMPLE(L"Не удалось записать BLOB в файл.", path);
}

void VIBDatabase::ReadBlob(VIBTransaction& t, const ISC_QUAD& id, VIBBlob& blob)
{
    BlobHandle b;
    ISC_QUAD blobId = id;
    if (isc_open_blob2(status, &attachment, &t.handle, &b.handle, &blobId, 0, nullptr))
        ThrowFault(GetErrorText(), __FILE__, __LINE__);
    const char items[] = {isc_info_blob_max_segment, isc_info_blob_num_segments,
                          isc_info_blob_total_length, isc_info_blob_type};
    char reply[40]{};
    if (isc_blob_info(status, &b.handle, sizeof(items), items, sizeof(reply), reply))
        ThrowFault(GetErrorText(), __FILE__, __LINE__);

    long maxSegment = -1, total = -1;
    for (size_t p = 0; p < sizeof(reply) && reply[p] != isc_info_end;)
    {
        char item = reply[p];
        if (item == isc_info_truncated)
            V_THROW_SIMPLE(L"Не удалось получить информацию о BLOB целиком.", L"");
        if (item == isc_info_error || p + 3 > sizeof(reply))
            V_THROW_SIMPLE(L"Не удалось получить информацию о BLOB.", L"");
        short length = static_cast<short>(isc_vax_integer(reply + p + 1, 2));
        if (length < 0 || length > 4 || p + 3 + length > sizeof(reply))
            V_THROW_SIMPLE(L"Не удалось получить информацию о BLOB.", L"");
        long value = isc_vax_integer(reply + p + 3, length);
        if (item == isc_info_blob_max_segment)
            maxSegment = value;
        else if (item == isc_info_blob_total_length)
            total = value;
        p += 3 + length;
    }
    if (total < 0 || maxSegment < 0)
        V_THROW_SIMPLE(L"Не удалось получить информацию о BLOB.", L"");

    std::vector<unsigned char> bytes(static_cast<size_t>(total));
    std::vector<char> segment(std::max<long>(maxSegment, 1));
    unsigned short segmentSize = static_cast<unsigned short>(std::min<long>(segment.size(), 0xFFFF));
    size_t read = 0;
    for (;;)
    {
        unsigned short got = 0;
        ISC_STATUS rc = isc_get_segment(status, &b.handle, &got, segmentSize, segment.data());
        if (rc != 0 && status[1] != isc_segment)
        {
            if (status[1] == isc_segstr_eof)
                break;
            V_THROW_SIMPLE(L"Не удалось прочитать BLOB.", GetErrorMessage());
        }
        // Never past the reported total.
        if (got > bytes.size() - read)
            V_THROW_SIMPLE(L"Не удалось прочитать BLOB.",
                           L"Сегменты длиннее заявленной длины BLOB.");
        std::memcpy(bytes.data() + read, segment.data(), got);
        read += got;
    }
    if (read != bytes.size())
        V_THROW_SIMPLE(L"Не удалось прочитать BLOB.", L"Сегменты короче заявленной длины BLOB.");
    ISC_STATUS_ARRAY st{};
    isc_close_blob(st, &b.handle);
    b.handle = 0;
    blob.bytes = std::move(bytes);
}
