#include "o5f_test_util.h"

#include "o5flib/base_data_file.h"
#include "o5flib/block_writer.h"
#include "o5flib/data_block.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace o5ftest;

namespace
{
// Data of three kinds: a slowly varying float signal (packs well), random
// bytes (do not pack) and the two in turns of 300 KB, which makes the
// packing look back across pieces.
Bytes WriterData(size_t n, int kind)
{
    Bytes b(n);
    std::mt19937 gen(static_cast<unsigned>(n));
    for (size_t i = 0; i < n; ++i)
    {
        const bool random = kind == 1 || (kind == 2 && (i / 300000) % 2 == 1);
        b[i] = random ? static_cast<uint8_t>(gen())
                      : static_cast<uint8_t>(static_cast<int>(100 * std::sin(i * 0.0003)) & 0xff);
    }
    return b;
}

VBlockHeaderFields FieldsOf(const VDataBlock& block)
{
    VBlockHeaderFields f;
    f.type = block.GetType();
    f.valueType = block.GetValueType();
    f.dataLength = block.GetDataLength();
    f.recordCount = block.GetRecordCount();
    f.recordSize = block.GetRecordSize();
    f.channel = block.GetChannel();
    f.hasAuxValue = block.HasAuxValue();
    f.auxValue = block.GetAuxValue();
    f.time1 = block.GetTime1();
    f.time2 = block.GetTime2();
    return f;
}

// Peak resident size of this process in KB.
long PeakKb()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}
} // namespace

// The block written piece by piece is byte for byte the block of one save,
// packed or not, whatever the pieces and however far the data run past the
// packing's window.
TEST(BlockWriter, WritesTheBytesOfOneSave)
{
    struct Case
    {
        size_t length;
        int kind;
        bool packed;
        size_t piece;
    };
    const Case cases[] = {
        {1, 0, true, 1},
        {1000, 0, true, 7},
        {1u << 20, 0, true, 1u << 20},
        {(1u << 20) + 1, 1, true, 4096},
        {3000001, 1, true, 65537},
        {12u << 20, 2, true, 777777},
        {12u << 20, 2, false, 777777},
        {(5u << 20) + 17, 0, true, 12u << 20},
        {1000, 1, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.length) + " bytes, kind " + std::to_string(c.kind) +
                     (c.packed ? ", packed" : "") + ", pieces of " + std::to_string(c.piece));
        const Bytes data = WriterData(c.length, c.kind);
        TempDir dir;
        VBaseDataFile whole, pieces;
        whole.Open(dir.WFile("whole.o5f"), 3);
        pieces.Open(dir.WFile("pieces.o5f"), 3);
        VDataBlock block;
        ASSERT_TRUE(block.Allocate(42, VALUE_UINT8, data.size(), data.size(), 1, 3, true,
                                   c.packed));
        block.SetAuxValue(5);
        std::memcpy(block.GetWritableData(), data.data(), data.size());
        ASSERT_TRUE(block.Save(whole));

        VBlockWriter writer(pieces);
        ASSERT_TRUE(writer.Begin(FieldsOf(block), c.packed));
        for (size_t at = 0; at < data.size(); at += c.piece)
            ASSERT_TRUE(writer.Write(data.data() + at, std::min(c.piece, data.size() - at)));
        ASSERT_TRUE(writer.Finish()) << writer.GetStatus();
        whole.Close();
        pieces.Close();
        EXPECT_TRUE(ReadAll(dir.File("whole.o5f")) == ReadAll(dir.File("pieces.o5f")));

        pieces.Open(dir.WFile("pieces.o5f"), 1);
        VDataBlock read;
        ASSERT_TRUE(read.Load(pieces, 42, true)) << read.GetStatus();
        ASSERT_EQ(read.GetDataLength(), data.size());
        EXPECT_EQ(std::memcmp(read.GetData(), data.data(), data.size()), 0);
    }
}

// A new block replaces the older one of its type only once it is whole; one
// with too few or too many bytes, one never finished and one that meets a
// full disk leave the file as it was.
TEST(BlockWriter, OnlyAWholeBlockChangesTheFile)
{
    TempDir dir;
    const std::wstring path = dir.WFile("f.o5f");
    {
        VBaseDataFile file;
        file.Open(path, 3);
        VDataBlock old;
        ASSERT_TRUE(old.Allocate(7, VALUE_OTHER, 1000, 0, 0, 0, false, false));
        std::memset(old.GetWritableData(), 1, 1000);
        ASSERT_TRUE(old.Save(file));
    }
    const Bytes before = ReadAll(dir.File("f.o5f"));
    VBlockHeaderFields fields;
    fields.type = 7;
    fields.valueType = VALUE_OTHER;
    fields.dataLength = 3u << 20;
    const Bytes data = WriterData(fields.dataLength, 2);
    for (bool packed : {false, true})
    {
        VBaseDataFile file;
        file.Open(path, 2);
        {
            VBlockWriter writer(file);
            ASSERT_TRUE(writer.Begin(fields, packed));
            ASSERT_TRUE(writer.Write(data.data(), data.size() - 1));
            EXPECT_FALSE(writer.Finish());
            EXPECT_FALSE(writer.Write(data.data(), 1));
        }
        {
            VBlockWriter writer(file);
            ASSERT_TRUE(writer.Begin(fields, packed));
            EXPECT_FALSE(writer.Write(data.data(), data.size() + 1));
        }
        {
            VBlockWriter writer(file);
            ASSERT_TRUE(writer.Begin(fields, packed));
            ASSERT_TRUE(writer.Write(data.data(), data.size() / 2));
        }
        EXPECT_EQ(file.GetBlockCount(), 1u);
        file.Close();
        EXPECT_TRUE(ReadAll(dir.File("f.o5f")) == before);
    }

    // The file may grow by little more than a header: the data meet the
    // limit on their way.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(before.size() + 4096),
                           static_cast<rlim_t>(before.size() + 4096)};
        setrlimit(RLIMIT_FSIZE, &limit);
        VBaseDataFile file;
        file.Open(path, 2);
        VBlockWriter writer(file);
        const bool begun = writer.Begin(fields, false);
        const bool written = writer.Write(data.data(), data.size()) && writer.Finish();
        _exit(begun && !written && writer.GetStatus() == L"Не удалось записать блок в файл" &&
                      file.GetBlockCount() == 1 && file.GetFileSize() == before.size()
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(ReadAll(dir.File("f.o5f")) == before);

    VBaseDataFile file;
    file.Open(path, 2);
    VBlockWriter writer(file);
    ASSERT_TRUE(writer.Begin(fields, true));
    ASSERT_TRUE(writer.Write(data.data(), data.size()));
    ASSERT_TRUE(writer.Finish());
    ASSERT_EQ(file.GetBlockCount(), 1u);
    VDataBlock read;
    ASSERT_TRUE(read.Load(file, 7, true));
    EXPECT_TRUE(read.IsPacked());
    EXPECT_EQ(read.GetDataLength(), data.size());
}

// Packing a block far longer than the packing's window takes memory for the
// window, not for the block (a whole-ride row took its whole length twice).
TEST(BlockWriter, APackedBlockTakesMemoryForItsWindowOnly)
{
    TempDir dir;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        VBaseDataFile file;
        file.Open(dir.WFile("f.o5f"), 3);
        VBlockHeaderFields fields;
        fields.type = 9;
        fields.valueType = VALUE_FLOAT;
        fields.dataLength = 160u << 20;
        fields.recordSize = 4;
        fields.recordCount = fields.dataLength / 4;
        const Bytes piece = WriterData(1u << 20, 2);
        const long before = PeakKb();
        VBlockWriter writer(file);
        bool ok = writer.Begin(fields, true);
        for (uint64_t at = 0; ok && at < fields.dataLength; at += piece.size())
            ok = writer.Write(piece.data(), piece.size());
        ok = ok && writer.Finish();
        // An address sanitizer keeps an eighth of the bytes written as its
        // own shadow, which says nothing of what the writer holds.
        long limit = 24 << 10;
#if defined(__SANITIZE_ADDRESS__)
        limit += static_cast<long>(fields.dataLength / 8 >> 10);
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        limit += static_cast<long>(fields.dataLength / 8 >> 10);
#endif
#endif
        const long grown = PeakKb() - before;
        if (!ok || grown >= limit)
            std::fprintf(stderr, "written %d, peak grown by %ld KB\n", ok ? 1 : 0, grown);
        _exit(ok && grown < limit ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
