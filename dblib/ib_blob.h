// A BLOB read whole into memory (VIBDatabase::ReadBlob).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VIBBlob
{
public:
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
