// Every fuzz target over its corpus (corpus/<reader>/: the seeds and the
// inputs that fuzzing once found faults with), compiled without libFuzzer
// so that the sanitizer build of the suite runs the same entry code. A
// crash, a sanitizer report or a trap of the target's own checks fails the
// target's test; each target is a test (and a process) of its own, so that
// one target's set-up does not meet another's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#define FUZZ_TARGET(reader)                                                                       \
    extern "C" int FuzzOne_##reader(const uint8_t*, size_t);                                      \
    extern "C" int FuzzInit_##reader(int*, char***) __attribute__((weak));
#include "fuzz_targets.inc"
#undef FUZZ_TARGET

namespace
{
struct FuzzCorpusTarget
{
    const char* reader;
    int (*one)(const uint8_t*, size_t);
    int (*init)(int*, char***);
};

const FuzzCorpusTarget fuzzCorpusTargets[] = {
#define FUZZ_TARGET(reader) {#reader, FuzzOne_##reader, FuzzInit_##reader},
#include "fuzz_targets.inc"
#undef FUZZ_TARGET
};

// The reader's name, not the pointers, in the names of the test cases.
void PrintTo(const FuzzCorpusTarget& target, std::ostream* out)
{
    *out << target.reader;
}

class FuzzCorpus : public testing::TestWithParam<FuzzCorpusTarget>
{
};

std::string FuzzCorpusName(const testing::TestParamInfo<FuzzCorpusTarget>& info)
{
    return info.param.reader;
}
} // namespace

TEST_P(FuzzCorpus, EveryInputRunsThroughTheReader)
{
    const FuzzCorpusTarget& target = GetParam();
    const std::filesystem::path folder = std::filesystem::path(FUZZ_CORPUS_DIR) / target.reader;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    ASSERT_FALSE(inputs.empty()) << "no seeds in " << folder;
    std::sort(inputs.begin(), inputs.end());

    if (target.init)
    {
        int argc = 1;
        char name[] = "fuzz_corpus_tests";
        char* args[] = {name, nullptr};
        char** argv = args;
        ASSERT_EQ(target.init(&argc, &argv), 0);
    }
    for (const std::filesystem::path& input : inputs)
    {
        SCOPED_TRACE(input.string());
        std::ifstream file(input, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
        // A target that rejects an input answers -1; the seeds are all taken.
        EXPECT_EQ(target.one(bytes.data(), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, testing::ValuesIn(fuzzCorpusTargets),
                         FuzzCorpusName);

int main(int argc, char** argv)
{
    // A profile of its own, so that no option file of the user is read.
    char profile[] = "/tmp/fuzz_corpus_profileXXXXXX";
    if (!mkdtemp(profile))
        return 1;
    setenv("USERPROFILE", profile, 1);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(profile);
    return result;
}
