/*
 * Loads a tuning value in two steps: Load gathers the lines of the file and picks one with
 * FindKeyLine, then ParseValue converts the text behind its "=". The member is assigned in the
 * last step, so each earlier return leaves the constructor's default in place.
 */
#include "calclib/options/debug_value.h"

#include "baselib/folders.h"
#include "baselib/key_line.h"
#include "baselib/log.h"
#include "baselib/text.h"

#include <fstream>
#include <locale>
#include <sstream>
#include <vector>

const wchar_t* const DEBUG_FILE_NAME = L".debug";
const wchar_t* const RTDEBUG_FILE_NAME = L".rtdebug";

std::string GetTuningFilePath(const std::wstring& fileName)
{
    return ToNarrow(VFileName(VFolders::Instance().GetConfigFolder(), fileName).GetFullPath());
}

template <class T> void VDebugValue<T>::Load()
{
    std::ifstream file(filePath);
    if (!file.is_open())
        return;
    // A folder opens but gives no line; so does a file that cannot be read.
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(std::move(line));
    const auto found = FindKeyLine(lines.begin(), lines.end(), key);
    if (found != lines.end())
        ParseValue(*found);
}

template <class T> void VDebugValue<T>::ParseValue(const std::string& line)
{
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
        return;
    std::istringstream stream(line.substr(equals + 1));
    stream.imbue(std::locale::classic());
    // Extraction goes into a separate variable because a failed numeric read writes to its target,
    // which would wipe out the default.
    T parsed{};
    stream >> parsed;
    if (stream.fail())
    {
        // The line counts but says nothing usable: keep the default and say so.
        VLogMessage(2) << L"Настроечное значение " << key << L" в файле " << filePath
                       << L" не распознано, оставлено значение по умолчанию: " << line;
        return;
    }
    value = parsed;
}

// The member templates are defined in this source file, so a further value type needs an
// instantiation here and its extern line in the header.
template class VDebugValue<bool>;
template class VDebugValue<int32_t>;
template class VDebugValue<uint64_t>;
template class VDebugValue<double>;
template class VDebugValue<std::string>;
