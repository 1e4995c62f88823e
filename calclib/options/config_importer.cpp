/*
 * Reads a configuration file into a tree of keys and values and writes the entries back to the
 * same file. The constructor logs a failed parse instead of throwing, so Save checks the tree and
 * returns false rather than replace the file after an empty or failed import.
 */
#include "calclib/options/config_importer.h"

#include "baselib/log.h"
#include "baselib/text.h"
#include "baselib/utf8_writer.h"

#include <fstream>
#include <iterator>

VConfigImporter::VConfigImporter(const std::wstring& path) : fileName(path)
{
    VLog::Instance().Write(VLogRecord(L"Импорт конфигурации из файла " + path, 4));
    std::string bytes;
    {
        std::ifstream file(ToNarrow(path), std::ios::binary);
        if (file)
            bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // The text ends at a NUL byte, if any.
    const size_t nul = bytes.find('\0');
    if (nul != std::string::npos)
        bytes.resize(nul);
    // A file that did not open arrives here as empty text.
    if (!tree.FromIni(Utf8ToWide(bytes)))
    {
        VLog::Instance().Write(VLogRecord(L"Ошибка импорта файла " + path + L": " +
                                              tree.GetString(MULTIDATA_ERROR_MESSAGE, L""),
                                          1));
    }
}

bool VConfigImporter::Save() const
{
    if (tree.GetCount() == 0 || tree.Contains(MULTIDATA_ERROR_MESSAGE))
        return false;
    VUtf8Writer writer;
    for (const auto& [key, value] : tree.GetEntries())
    {
        if (key == MULTIDATA_ERROR_MESSAGE || key == MULTIDATA_FORMAT_IMPORTED)
            continue;
        writer << key << L"=";
        // An entry of another kind keeps its key with nothing after the "=".
        if (value.kind == VMultiData::TEXT)
            writer << value.text;
        writer << L"\n";
    }
    return writer.SaveToFile(fileName);
}
