// VConfigImporter: a settings file in ini form (".lavesta", ".databases")
// read into a key tree, and written back.
//
// The import never throws: a missing or empty file gives a tree without
// settings; a parse error leaves the parser's message under
// "<errorMessage>" and is logged at level 1 as "Ошибка импорта файла <path>:
// <message>". Keys of sections read as "section/key"; the written file holds
// those keys without section headers, so importing it again gives the same
// keys.
#pragma once

#include "baselib/file_name.h"
#include "calclib/options/multi_data.h"

#include <string>

class VConfigImporter
{
public:
    explicit VConfigImporter(const std::wstring& path);
    explicit VConfigImporter(const VFileName& file) : VConfigImporter(file.GetFullPath()) {}

    VMultiData& GetTree() { return tree; }
    const VMultiData& GetTree() const { return tree; }
    const std::wstring& GetFileName() const { return fileName; }

    // Writes every text value as "key=value" in ascending key order (UTF-8
    // with byte-order mark, CR LF), replacing the file whole. False, with the
    // file untouched, for an empty tree, a failed import or a failed write.
    bool Save() const;

private:
    VMultiData tree;
    std::wstring fileName;
};
