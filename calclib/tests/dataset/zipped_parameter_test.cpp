#include "calclib/tests/dataset/parameter_test_util.h"
#include "calclib/tests/test_profile.h"

#include "baselib/text.h"
#include "calclib/dataset/parameter.h"

#include <gtest/gtest.h>

using namespace paramtest;

namespace
{
const char* FileVariable = "ZIPPED_PARAMETER_TEST_FILE";
}

// Runs in a child process whose ".debug" sets ZIPPED_PARAMETER: the value is
// read once per process. The file already holds block 104, written unpacked.
TEST(ZippedParameterChild, DISABLED_NewBlocksArePacked)
{
    const char* path = std::getenv(FileVariable);
    ASSERT_NE(path, nullptr);
    VBaseDataFile file;
    file.Open(ToWide(path), 2);
    ASSERT_TRUE(ZIPPED_PARAMETER::Instance().value);
    // A saved ride's header gives its frame count, which bounds what a
    // packed parameter block may unpack to.
    SetHeaderU32(file.GetHeaderRecord(), 0, 5000);
    VParameter p;
    p.Create(5000, 0, 0.0f);
    for (uint64_t i = 0; i < p.GetCount(); ++i)
        p.GetValues()[i] = static_cast<float>(i % 50);
    ASSERT_TRUE(p.Save(file, 105));
    EXPECT_TRUE(ShapeOf(file, 105).packed);
    EXPECT_FALSE(ShapeOf(file, 104).packed) << "the older block stays as written";
    VParameter back;
    ASSERT_TRUE(back.Load(file, 105));
    EXPECT_EQ(back.GetValues(), p.GetValues());
    testprofile::MarkChildRan();
}

TEST(ZippedParameter, TuningFileSwitchesPackingOfNewBlocks)
{
    TestFile f;
    VParameter old;
    old.Create(100, 0, 1.5f);
    ASSERT_TRUE(old.Save(f.file, 104));
    EXPECT_FALSE(ShapeOf(f.file, 104).packed) << "off by default";
    f.file.Close();

    const auto root = testprofile::MakeTempFolder("profile");
    testprofile::WriteFile(root / "Kolvet3" / "config" / ".debug", "ZIPPED_PARAMETER=1\r\n");
    setenv(FileVariable, ToNarrow(f.Path()).c_str(), 1);
    EXPECT_EQ(testprofile::RunChildTest("ZippedParameterChild.DISABLED_NewBlocksArePacked", root),
              0);
    unsetenv(FileVariable);
    std::filesystem::remove_all(root);
}
