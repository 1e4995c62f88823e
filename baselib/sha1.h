// Incremental SHA-1 digest whose text is the checksum that generated reports
// carry.
//
// The text is the five state words, each in lower-case hexadecimal WITHOUT
// leading zeros, joined without separators: a word below 0x10000000 gives
// fewer than eight characters, so the text has 5 to 40 characters. Reports
// already written carry digests in this form, so it must stay so.
//
// One object serves for one digest: feed the message byte by byte with
// Update, then call Final once.
#pragma once

#include <cstdint>
#include <string>

class SHA1
{
public:
    SHA1();

    void Update(std::uint8_t byte);
    std::string Final();

    // Number of 64-byte blocks run through the compression function so far.
    std::uint64_t GetBlockCount() const { return blocks; }

private:
    void ProcessBlock();

    std::uint32_t state[5];
    std::string buffer;
    std::uint64_t bitCount = 0;
    std::uint64_t blocks = 0;
};
