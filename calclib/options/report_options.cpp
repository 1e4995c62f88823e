/*
 * Offers the choices for written statements as one option table and turns the chosen texts into a
 * folder or a command template. The choices are told apart by their wording, so a text compared in
 * the getters must match the one registered in the constructor. Registration comes first and the
 * file second.
 */
#include "calclib/options/report_options.h"

#include "calclib/options/option_table.h"

#include "baselib/folders.h"

VBuildReportOptions::VBuildReportOptions()
{
    VOptionTable table;
    table.Title(L"Ведомости");
    table.Add(L"SAVE_MODE", L"В пользовательскую папку", L"Сохранять ведомости в ...",
              {L"В пользовательскую папку", L"В произвольную папку", L"Спрашивать при сохранении"});
    table.Folder(L"SAVE_FOLDER", L"", L"Произвольная папка", OPTION_ANY);
    table.Add(L"OPEN_MODE", L"Определяется ОС", L"Открывать ведомости в ...",
              {L"Встроенный просмотр", L"Определяется ОС", L"В Microsoft Internet Explorer",
               L"В Microsoft Word", L"В Microsoft Excel", L"Произвольная команда"});
    table.Add(L"OPEN_COMMAND", L"", L"Произвольная команда", OPTION_ANY);
    table.Add(L"CHART_IMAGE_FORMAT", L"PNG", L"Формат графиков", {L"SVG", L"PNG"});
    table.Add(L"REPORT_FILE_FORMAT", L"HTML", L"Формат файла", {L"HTML", L"XML"});
    table.RegisterIn(*this);
}

VBuildReportOptions::VBuildReportOptions(const std::wstring& path) : VBuildReportOptions()
{
    // The delegated constructor has already registered the options; names unknown at loading
    // change nothing, so values read before registration would be lost.
    Open(path);
}

std::wstring VBuildReportOptions::GetOpenCommand() const
{
    const VOptionPtr mode = GetOption(L"OPEN_MODE");
    if (mode->Is(L"Определяется ОС"))
        return L"xdg-open \"%f\"";
    if (mode->Is(L"В Microsoft Internet Explorer"))
        return L"x-www-browser \"%f\"";
    if (mode->Is(L"В Microsoft Word"))
        return L"libreoffice --writer \"%f\"";
    if (mode->Is(L"В Microsoft Excel"))
        return L"libreoffice --calc \"%f\"";
    if (mode->Is(L"Произвольная команда"))
        return GetOption(L"OPEN_COMMAND")->GetValue();
    // Reached for the built-in viewer and for a mode text that matches none of the cases above.
    return std::wstring();
}

std::wstring VBuildReportOptions::GetSaveFolder() const
{
    // Mode and folder are read from one state, so a reload on another thread cannot pair an old
    // mode with a new folder.
    const auto state = GetState();
    const VOption& mode = state->options[state->index.at(Fnv1aHash(L"SAVE_MODE"))];
    if (mode.Is(L"В пользовательскую папку"))
        return VFolders::Instance().GetReportFolder().GetFullPath();
    return state->options[state->index.at(Fnv1aHash(L"SAVE_FOLDER"))].GetValue();
}
