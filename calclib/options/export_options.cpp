/*
 * Builds the export option group from defaults written in the code and site defaults read from a
 * text file, then loads the user's own option file over them. The public constructors narrow down
 * to one that takes both paths. It reads the defaults file into a temporary map, fills a table of
 * titles and options in order, registers the table in the group and opens the option file last.
 * Groups share only the record of missing defaults files that were already reported, which a mutex
 * guards.
 */
#include "calclib/options/export_options.h"

#include "baselib/log.h"
#include "baselib/text.h"
#include "calclib/options/option_table.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace
{
// Every group object reads the defaults (start-up, each reload, the
// dialog): a missing file is said once per path and process, at the first
// read, not at each of them.
void WarnMissingExportDefaults(const std::wstring& path)
{
    static std::mutex lock;
    static std::set<std::wstring> reported;
    {
        // The inner block releases the lock before the message is logged, so a slow log write
        // holds up no other thread. The path is recorded first, so of two threads missing the same
        // file only one gets past the insert.
        std::lock_guard<std::mutex> guard(lock);
        if (!reported.insert(path).second)
            return;
    }
    VLogMessage(2) << L"Не найден файл настроек экспорта по умолчанию: " << path;
}

// The site defaults: (name, value) pairs of an option text.
class VSiteDefaults
{
public:
    explicit VSiteDefaults(const std::wstring& path)
    {
        // An empty path means the caller wants no site defaults, so nothing is opened and no
        // warning is given.
        if (path.empty())
            return;
        std::ifstream file(ToNarrow(path), std::ios::binary);
        if (!file)
        {
            WarnMissingExportDefaults(path);
            return;
        }
        const std::string text{std::istreambuf_iterator<char>(file),
                               std::istreambuf_iterator<char>()};
        // A key that comes twice in the parsed pairs keeps the later value.
        for (auto& [name, value] : ParseOptionText(text))
            values[name] = value;
    }

    // The site's value of the key; none when the file or the key is missing.
    std::optional<std::wstring> Find(const std::wstring& key) const
    {
        // Looking up without inserting keeps a key that is present with an empty text apart from a
        // key that is absent; the constructor treats the two differently.
        const auto found = values.find(key);
        if (found == values.end())
            return std::nullopt;
        return found->second;
    }

private:
    std::map<std::wstring, std::wstring> values;
};
} // namespace

std::wstring GetExportDefaultsPath()
{
    // With the error code the failed link read does not throw; the bare file name returned then is
    // resolved against the current directory.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return L"exportoptions.defaults";
    return ToWide((exe.parent_path() / "exportoptions.defaults").string());
}

// The empty first path leaves the group at its defaults, bound to no file.
VExportOptions::VExportOptions() : VExportOptions(std::wstring(), GetExportDefaultsPath()) {}

VExportOptions::VExportOptions(const std::wstring& path)
    : VExportOptions(path, GetExportDefaultsPath())
{
}

VExportOptions::VExportOptions(const std::wstring& path, const std::wstring& defaultsPath)
{
    // Set before Open, so the mode is already in place when the group is bound to its file.
    SetFileMode(0600);
    const VSiteDefaults defaults(defaultsPath);
    VOptionTable table;
    // An option whose default the site gives; without it the default is
    // unknown, and the option is not written back until it gets a value, so
    // that a start without the site's file blanks nothing for good.
    auto site = [&](const wchar_t* key, const wchar_t* description)
    {
        // A key given as empty in the defaults file is a known default of empty text; only a
        // missing key makes the default unknown.
        const std::optional<std::wstring> value = defaults.Find(key);
        table.Add(key, value.value_or(std::wstring()), description, OPTION_ANY);
        // The call names no key, so it has to follow directly on the Add of the option it marks.
        if (!value)
            table.DefaultUnknown();
    };
    table.Title(L"Общие настройки");
    table.Add(L"SAVE_MODE", L"В пользовательскую папку", L"Сохранять в ...",
              {L"В пользовательскую папку", L"В произвольную папку", L"Спрашивать при сохранении"});
    table.Folder(L"SAVE_FOLDER", L"", L"Произвольная папка", OPTION_ANY);
    table.Add(L"UPLOAD_PREVIEW", L"Да", L"Предварительный просмотр", {L"Да", L"Нет", L"авто"});
    table.Add(L"MAX_EXPORT_FILE_SIZE", L"30", L"Максимальный размер файла (Мб)", OPTION_ANY);
    table.Title(L"Экспорт отступлений, кривых и зазоров");
    table.Add(L"HTTP_SERVER", L"", L"Адрес веб-службы", OPTION_ANY);
    table.Add(L"FTP_SERVER", L"", L"Сервер FTP", OPTION_ANY);
    table.Add(L"FTP_USER", L"", L"Пользователь FTP", OPTION_ANY);
    table.Add(L"FTP_PASSWORD", L"", L"Пароль FTP", OPTION_ANY);
    table.Add(L"FTP_DIRECTORY", L"", L"Каталог FTP", OPTION_ANY);
    table.Title(L"Экспорт рубок и стыков");
    table.Add(L"RAILS_HTTP_ADDRESS", L"", L"Адрес веб-службы", OPTION_ANY);
    site(L"RAILS_FTP_ADDRESS", L"Сервер FTP");
    site(L"RAILS_FTP_USER", L"Пользователь FTP");
    site(L"RAILS_FTP_PASSWORD", L"Пароль FTP");
    // Keys added directly are never looked up in the site file: a RAILS_FTP_DIRECTORY entry there
    // changes nothing, and the default stays "GAPS". To let the site set such a key, register it
    // through site instead.
    table.Add(L"RAILS_FTP_DIRECTORY", L"GAPS", L"Каталог FTP", OPTION_ANY);
    table.Title(L"Экспорт отступлений");
    site(L"OVERSTEPS_HTTP_ADDRESS", L"Адрес веб-службы");
    site(L"OVERSTEPS_FTP_ADDRESS", L"Сервер FTP");
    site(L"OVERSTEPS_FTP_USER", L"Пользователь FTP");
    site(L"OVERSTEPS_FTP_PASSWORD", L"Пароль FTP");
    table.Add(L"OVERSTEPS_FTP_DIRECTORY", L"", L"Каталог FTP", OPTION_ANY);
    table.Title(L"Экспорт балловой оценки");
    table.Add(L"PU32_HTTP_ADDRESS", L"", L"Адрес веб-службы", OPTION_ANY);
    site(L"PU32_FTP_ADDRESS", L"Сервер FTP");
    site(L"PU32_FTP_USER", L"Пользователь FTP");
    site(L"PU32_FTP_PASSWORD", L"Пароль FTP");
    table.Add(L"PU32_FTP_DIRECTORY", L"", L"Каталог FTP", OPTION_ANY);
    table.Title(L"Экспорт бокового износа в кривых");
    table.Add(L"CURVE_WEAR_HTTP_ADDRESS", L"", L"Адрес веб-службы", OPTION_ANY);
    site(L"CURVE_WEAR_FTP_ADDRESS", L"Сервер FTP");
    site(L"CURVE_WEAR_FTP_USER", L"Пользователь FTP");
    site(L"CURVE_WEAR_FTP_PASSWORD", L"Пароль FTP");
    table.Add(L"CURVE_WEAR_FTP_DIRECTORY", L"INTEGRATION/Bok_iznos", L"Каталог FTP", OPTION_ANY);
    table.Title(L"Экспорт отступлений в ЛС для АСУ ВОП");
    site(L"LAVESTA_HTTP_ADDRESS", L"Адрес веб-службы");
    site(L"LAVESTA_FTP_ADDRESS", L"Сервер FTP");
    site(L"LAVESTA_FTP_USER", L"Пользователь FTP");
    site(L"LAVESTA_FTP_PASSWORD", L"Пароль FTP");
    table.Add(L"LAVESTA_FTP_DIRECTORY", L"", L"Каталог FTP", OPTION_ANY);
    table.Folder(L"LAVESTA_LOCAL_DIRECTORY", L"", L"Локальный каталог", OPTION_ANY);
    table.Title(L"Экспорт в СДМИ");
    table.Add(L"SDMI_DEVIATIONS_IGNORE_UNSUPPORTED_BY_SDMI", L"Да",
              L"Игнорировать отступления, не поддерживаемые СДМИ", OPTION_YES_NO);
    table.Add(L"SDMI_DEVIATIONS_FORCE_BALL_FOR_ZAZOR_25_30", L"Да",
              L"Принудительно записывать балл для зазоров 25-30 мм", OPTION_YES_NO);
    table.Add(L"SDMI_KAPS_ZV_RAILGAP", L"Да",
              L"Экспортировать дополнительные данные по зазорам от Зивертона (при наличии)",
              OPTION_YES_NO);
    // The group gets its options only here, so this must come after the last Add and before Open,
    // which loads values into them.
    table.RegisterIn(*this);
    if (!path.empty())
        Open(path);
}
