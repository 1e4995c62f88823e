// The operator's notices of output files that cannot be written: the cause
// in words, the raw-ride folder, and one notice per kind of output.
#include "baselib/output_notices.h"

#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <utility>
#include <vector>

namespace
{
// Stands in for the operator's window: it keeps the texts for the test to compare, and checks the
// kind and caption on the spot with each notice.
struct VKeptNotices : VNoticeInterface
{
    void Notify(VNoticeKind kind, const std::wstring& caption, const std::wstring& text) override
    {
        EXPECT_EQ(kind, VNoticeKind::Error);
        EXPECT_EQ(caption, L"Ошибка");
        texts.push_back(text);
    }
    std::vector<std::wstring> texts;
};
} // namespace

TEST(OutputNotices, CauseSaysWhatTheFolderAndTheErrorTell)
{
    TempFolder dir;
    std::filesystem::create_directories(dir.path / "there");
    { std::ofstream(dir.path / "file") << "x"; }
    struct Case
    {
        std::wstring path;
        int error;
        std::wstring fallback;
        std::wstring cause;
    };
    // The folder itself is examined, not just the error code: the file/sub row has error 0 and
    // still names the obstacle. A missing folder is named as the direct parent of the output,
    // gone/deeper, though gone is missing as well; a file in the way is named where it stands,
    // file rather than file/sub.
    const std::vector<Case> cases = {
        {dir.Wide("gone/deeper/a.pdf"), ENOENT, L"", L"нет папки " + dir.Wide("gone/deeper")},
        // A file standing in for the folder, also higher up the path.
        {dir.Wide("file/a.pdf"), ENOTDIR, L"", L"на месте папки " + dir.Wide("file") + L" находится файл"},
        {dir.Wide("file/sub/a.pdf"), 0, L"", L"на месте папки " + dir.Wide("file") + L" находится файл"},
        {dir.Wide("there/a.pdf"), ENOSPC, L"", L"нет места на диске"},
        {dir.Wide("there/a.pdf"), EFBIG, L"", L"файл превысил допустимый размер"},
        {dir.Wide("there/a.pdf"), EROFS, L"", L"диск доступен только для чтения"},
        // Nothing tells more: the library's own text, else the plain words.
        {dir.Wide("there/a.pdf"), 0, L"cairo: write error", L"cairo: write error"},
        {dir.Wide("there/a.pdf"), 0, L"", L"ошибка записи"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeWriteFailure(c.path, c.error, c.fallback), c.cause) << c.path;
}

TEST(OutputNotices, EachKeyIsToldOnceWithTheFileTheCauseAndTheRideFolder)
{
    TempFolder dir;
    VKeptNotices window;
    VOutputNotices notices(&window, L"/home/car/Kolvet3/temp/lavesta.7.0");
    const std::wstring pdf = dir.Wide("gone/ride_G.pdf");
    notices.Failed(L"ленты", L"PDF поездки ленты ГРК", pdf, ENOENT);
    // The first argument is the key. This call repeats it with another description and path, so no
    // second notice follows; the next call brings a new key and is told.
    notices.Failed(L"ленты", L"PDF км ленты ДОП_436р", dir.Wide("gone/pdf/km.pdf"), ENOENT);
    notices.Failed(L"отчеты XLSX", L"отчет XLSX", dir.Wide("ride_km.xlsx"), ENOSPC);
    ASSERT_EQ(window.texts.size(), 2u);
    EXPECT_EQ(window.texts[0], L"Не удалось записать PDF поездки ленты ГРК " + pdf + L": нет папки " +
                                   dir.Wide("gone") +
                                   L".\nДанные поездки по-прежнему записываются в папку "
                                   L"/home/car/Kolvet3/temp/lavesta.7.0.");
    // Only the beginning is compared, up to the line break; the line about the ride folder was
    // checked in full above.
    EXPECT_EQ(window.texts[1].rfind(L"Не удалось записать отчет XLSX " + dir.Wide("ride_km.xlsx") +
                                        L": нет места на диске.\n",
                                    0),
              0u)
        << window.texts[1];

    // Without a window nothing is told, and nothing fails.
    VOutputNotices silent(nullptr, L"");
    // Returning without a crash is the whole check here, since there is no window to ask.
    silent.Failed(L"ленты", L"PDF", pdf, ENOENT);
}
