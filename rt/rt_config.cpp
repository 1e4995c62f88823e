/*
 * Turns stored texts into typed settings and back. Loading begins with a config of defaults and
 * replaces each listed setting by an option that reads its key from one shared reader; saving has
 * the options write into that reader's tree before the reader writes its file. The database text
 * goes its own way: it comes from a second reader and is parsed into the current entry.
 */
#include "rt/rt_config.h"

#include "baselib/log.h"
#include "baselib/text.h"

#include <locale>
#include <sstream>

namespace
{
// Preferred to the template for strings: stream extraction would stop at the first blank and cut
// "my file" to "my".
bool Parse(const std::wstring& text, std::wstring& out)
{
    out = text;
    return true;
}

template <class T> bool Parse(const std::wstring& text, T& out)
{
    std::wistringstream stream(text);
    stream.imbue(std::locale::classic());
    T v{};
    if (!(stream >> v))
    {
        // A failed extraction can leave something in v: "2" read as bool sets it to true, an
        // overflowing integer to the type's limit. So the result is T{}, not v.
        out = T{};
        return false;
    }
    out = v;
    return true;
}

std::wstring Format(const std::wstring& v)
{
    return v;
}
std::wstring Format(bool v)
{
    return v ? L"1" : L"0";
}
std::wstring Format(int32_t v)
{
    return std::to_wstring(v);
}

std::wstring TrimBlanks(const std::wstring& text)
{
    const auto first = text.find_first_not_of(L" \t");
    // Without this exit, substr would throw on an empty or all-blank text.
    if (first == std::wstring::npos)
        return L"";
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}
} // namespace

template <class T>
VRtOption<T>::VRtOption(const std::wstring& key, const T& def, const VConfigSource& source,
                        bool store)
    : key(key), source(source), value(def)
{
    if (source && !key.empty() && source->GetTree().IsString(key))
    {
        // A text that fails to parse replaces the default too: Maximized, true by default, becomes
        // false for "yes".
        Parse(source->GetTree().GetString(key), value);
        found = true;
    }
    if (!store)
        this->key.clear();
}

template <class T> bool VRtOption<T>::Write() const
{
    if (key.empty() || !source)
        return false;
    source->GetTree().SetString(key, Format(value));
    return true;
}

// The constructor and Write have their bodies in this source file, so other files can link them
// only for the types instantiated here; a new type also needs a Format overload.
template class VRtOption<bool>;
template class VRtOption<int32_t>;
template class VRtOption<std::wstring>;

VRtConfig::VRtConfig()
    :
#define V_RT_CONFIG_DEFAULT(kind, name, def) name(L"", def, nullptr),
      V_RT_CONFIG_SETTINGS(V_RT_CONFIG_DEFAULT)
#undef V_RT_CONFIG_DEFAULT
          AutoStartFlag(L"", false, nullptr),
      database(std::make_shared<VDatabaseEntry>())
{
}

VRtConfig VRtConfig::Load(const VConfigSource& source)
{
    VRtConfig config;
// The member's name becomes the key: WindowWidth turns into config.WindowWidth =
// VRtIntOption(L"WindowWidth", -1, source), so renaming a member loses its stored value.
#define V_RT_CONFIG_LOAD(kind, name, def) config.name = VRt##kind##Option(L## #name, def, source);
    V_RT_CONFIG_SETTINGS(V_RT_CONFIG_LOAD)
#undef V_RT_CONFIG_LOAD
    config.source = source;
    return config;
}

VRtConfig VRtConfig::Load(const std::wstring& path)
{
    return Load(std::make_shared<VConfigImporter>(path));
}

std::vector<std::wstring> VRtConfig::GetReceivers() const
{
    std::vector<std::wstring> out;
    for (const VRtStringOption* recv : {&Recv1, &Recv2, &Recv3, &Recv4, &Recv5, &Recv6})
        if (!recv->Get().empty())
            out.push_back(recv->Get());
    return out;
}

std::vector<std::wstring> VRtConfig::GetControlMessageSenders() const
{
    std::vector<std::wstring> out;
    std::wistringstream stream(ControlMessageSenders.Get());
    std::wstring part;
    while (std::getline(stream, part, L';'))
    {
        part = TrimBlanks(part);
        if (!part.empty())
            out.push_back(part);
    }
    return out;
}

bool VRtConfig::Save()
{
    VLogMessage(4) << (source ? L"RT CONFIG = NOT NULL" : L"RT CONFIG = NULL");
    if (!source)
    {
        VLogMessage(2) << L"Настройки не сохранены: нет файла настроек";
        return false;
    }
#define V_RT_CONFIG_WRITE(kind, name, def) name.Write();
    V_RT_CONFIG_SETTINGS(V_RT_CONFIG_WRITE)
#undef V_RT_CONFIG_WRITE
    if (!source->Save())
    {
        VLogMessage(2) << L"Настройки не сохранены в файл " << source->GetFileName();
        return false;
    }
    return true;
}

bool VRtConfig::SelectDatabase(const std::wstring& path, std::wstring* error)
{
    // Found only when this reading had the key; the earlier text stays
    // otherwise. Read without store flag, so the text never writes back.
    databaseText = VRtStringOption(L"", databaseText.Get(), nullptr);
    const auto list = std::make_shared<VConfigImporter>(path);
    if (list->GetTree().IsString(L"Database"))
        databaseText = VRtStringOption(L"Database", L"", list, false);
    try
    {
        // A new object is put in place rather than the old one changed, so config copies made
        // earlier keep their entry.
        database = std::make_shared<VDatabaseEntry>(ParseDatabaseEntry(databaseText.Get()));
        return true;
    }
    catch (const std::exception& e)
    {
        const std::wstring message = Utf8ToWide(e.what());
        VLogMessage(1) << message;
        if (error)
            *error = message;
        database = std::make_shared<VDatabaseEntry>();
        return false;
    }
}

void VRtConfig::DumpToLog() const
{
#define V_RT_CONFIG_DUMP(kind, name, def) VLogMessage(3) << L## #name L"=" << Format(name.Get());
    V_RT_CONFIG_SETTINGS(V_RT_CONFIG_DUMP)
#undef V_RT_CONFIG_DUMP
}
