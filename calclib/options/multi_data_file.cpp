// The standalone file and the HTML file of a key tree.
#include "calclib/options/multi_data.h"

#include "baselib/file_name.h"
#include "baselib/platform/file_system.h"
#include "baselib/text.h"
#include "o5flib/data_block.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
// Stores a key tree as a standalone file, reads one back, and writes the tree as an HTML page.
// Export and Import share a 16-byte head: the signature at its start, zero padding, then the entry
// count in bytes 12 to 15. The entries follow as Save lays them out, so Import rebuilds a block
// around them and leaves the parsing to Load.
constexpr size_t STANDALONE_HEAD_SIZE = 16;

bool WriteWhole(const VFileName& path, const char* bytes, size_t size)
{
    std::ofstream file(platform::ToNativePath(path.GetFullPath()),
                       std::ios::binary | std::ios::trunc);
    if (!file.is_open())
        return false;
    file.write(bytes, static_cast<std::streamsize>(size));
    // Closed before the check, since buffered bytes may reach the disk only here and a failed
    // flush shows in the stream state.
    file.close();
    return !file.fail();
}
} // namespace

bool VMultiData::Export(const VFileName& path) const
{
    std::string bytes(MULTIDATA_SIGNATURE, sizeof(MULTIDATA_SIGNATURE));
    bytes.resize(STANDALONE_HEAD_SIZE, '\0');
    VDataBlock block;
    if (Save(block, 0, 0))
    {
        // Save skips entries of kind UNDEFINED, so this can be less than the size of the tree.
        const uint32_t count = static_cast<uint32_t>(block.GetRecordCount());
        std::memcpy(&bytes[12], &count, 4);
        bytes.append(reinterpret_cast<const char*>(block.GetData()), block.GetDataLength());
    }
    // A tree with nothing to write keeps the head with count 0.
    return WriteWhole(path, bytes.data(), bytes.size());
}

// A file refused by its head leaves the tree as it was; a failure after Clear leaves it empty or
// holding the entries read so far.
bool VMultiData::Import(const VFileName& path)
{
    std::string bytes;
    try
    {
        std::ifstream file(platform::ToNativePath(path.GetFullPath()), std::ios::binary);
        if (!file.is_open())
            return false;
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    catch (const std::exception&)
    {
        // A folder opens and then fails to read; so does a file that cannot be read.
        return false;
    }
    if (bytes.size() < STANDALONE_HEAD_SIZE ||
        bytes.compare(0, sizeof(MULTIDATA_SIGNATURE), MULTIDATA_SIGNATURE,
                      sizeof(MULTIDATA_SIGNATURE)) != 0)
        return false;
    uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 12, 4);
    Clear();
    const uint64_t size = bytes.size() - STANDALONE_HEAD_SIZE;
    if (count == 0)
        return true;
    // A 16-byte file with count 3 ends here: entries are promised but none follow.
    if (size == 0)
        return false;
    VDataBlock block;
    if (!block.Allocate(0, VALUE_OTHER, size, count, 0, 0, false, false))
        return false;
    std::memcpy(block.GetWritableData(), bytes.data() + STANDALONE_HEAD_SIZE, size);
    // Load reads as many entries as the head's count; bytes after the last one are ignored.
    return Load(block);
}

bool VMultiData::WriteHtml(const VFileName& path, const std::wstring& title, int32_t dataType) const
{
    // WriteWhole opens in binary mode, so the line ends made here are not translated again.
    const std::string page = ToCrLf(ToHtml(title, dataType, true));
    return WriteWhole(path, page.data(), page.size());
}
