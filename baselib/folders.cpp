/*
 * Builds the complete set of folder paths once, when Instance is first called, and creates the
 * per-user ones on disk. The paths hang on two roots: the profile folder with the program's own
 * sub-folder, and the folder of the running program.
 */
#include "baselib/folders.h"

#include "baselib/platform/file_system.h"

namespace
{

const wchar_t root_name[] = L"Kolvet3";

VFileName ProfileFolder()
{
    // Starts from an empty path, as the default constructor would look up the profile itself;
    // SetFolder then takes the whole text as folder parts.
    VFileName profile(std::wstring{});
    profile.SetFolder(platform::GetProfileFolder().value_or(std::wstring()));
    return profile;
}

VFileName ProgramFolder()
{
    VFileName folder = GetProgramFileName();
    folder.SetName(std::wstring());
    return folder;
}

} // namespace

VFolders& VFolders::Instance()
{
    static VFolders folders;
    return folders;
}

VFolders::VFolders()
    : data_root(ProfileFolder(), root_name), user_root(ProfileFolder(), root_name),
      config(user_root, L"config"), log(user_root, L"log"), log_backup(user_root, L"logbackup"),
      backup(data_root, L"backup"), report(data_root, L"report"), spooler(data_root, L"spooler"),
      routes(data_root, L"routes"), video(data_root, L"video"), temp(user_root, L"temp"),
      debug(user_root, L"debug"), forsat(data_root, L"forsat"),
      forsat_sdmi(data_root, L"forsat_sdmi"), user_template(data_root, L"template"),
      graphics(data_root, L"graphics"), export_folder(data_root, L"export"),
      program_folder(ProgramFolder()), program_template(program_folder, L"template"),
      program_export(program_folder, L"export"), program_graphics(program_folder, L"graphics"),
      sql(program_folder, L"sql")
{
    // A folder that cannot be created is not an error here: whoever opens a
    // file in it later reports that (the log then keeps its entries in
    // memory).
    for (const VFileName* folder :
         {&config, &log, &log_backup, &backup, &report, &spooler, &routes, &video, &temp, &debug,
          &forsat, &forsat_sdmi, &user_template, &export_folder, &graphics})
        folder->CreateDirectories();
}
