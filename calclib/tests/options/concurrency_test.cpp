// Runs in the ThreadSanitizer build of scripts/test as well.
#include "calclib/options/detect_options.h"
#include "calclib/tests/options/options_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace optest;

TEST(OptionsConcurrency, PerFrameLookupsDuringReloadsSeeOnlyWholeStates)
{
    TempDir dir;
    // The two values differ in both letter and length, so a value caught halfway through a
    // replacement would equal neither.
    const std::wstring chiefA(200, L'А');
    const std::wstring chiefB(300, L'Б');
    WriteAll(dir.File("a"), OptionText({"USE_WIDTH=Да", "EXPRESS_WIDEN_THRESHOLD=1500.0",
                                        "CHIEF=" + ToUtf8(chiefA)}));
    WriteAll(dir.File("b"), OptionText({"USE_WIDTH=Нет", "EXPRESS_WIDEN_THRESHOLD=1600.0",
                                        "CHIEF=" + ToUtf8(chiefB)}));
    VDetectOptions group(dir.WFile("a"));

    // Atomic, so that the test's own counters are not data races that ThreadSanitizer would
    // report.
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<long> reads{0};
    // Two ride threads; each keeps the option it found first through all
    // the reloads, while its cache of states moves on.
    auto read = [&]
    {
        // The pointer is held through the whole run while a copy of its value is kept beside it;
        // the comparison after the loop shows whether a reload touched an option still in use.
        const VOptionPtr first = group.GetOption(L"CHIEF");
        const std::wstring firstValue = first->GetValue();
        while (!done.load())
        {
            // A reload may fall between these separate lookups, so their values are not compared
            // with each other, only with what either file holds.
            const bool width = group.GetOption(L"USE_WIDTH")->IsYes();
            const float threshold = group.GetOption(L"EXPRESS_WIDEN_THRESHOLD")->GetFloat();
            if (threshold != 1500.0f && threshold != 1600.0f)
                ++bad;
            const VOptionPtr chief = group.GetOption(L"CHIEF");
            if (chief->GetValue() != chiefA && chief->GetValue() != chiefB)
                ++bad;
            // One state holds one file's values, never a mix.
            const auto state = group.GetState();
            // In file "a" both flags are true and in file "b" both are false, so unequal flags
            // mean a mixed state.
            const bool sWidth = state->options[state->index.at(Fnv1aHash(L"USE_WIDTH"))].Is(L"Да");
            const bool sChiefA =
                state->options[state->index.at(Fnv1aHash(L"CHIEF"))].GetValue() == chiefA;
            if (sWidth != sChiefA)
                ++bad;
            (void)width;
            ++reads;
        }
        if (first->GetValue() != firstValue)
            ++bad;
    };
    std::thread reader(read);
    std::thread secondReader(read);
    // Starts with "b", since "a" is already open, so the first reload already changes the values.
    for (int i = 0; i < 1000; ++i)
        group.Open(dir.WFile(i % 2 ? "a" : "b"));
    // The reloads may finish before a reader completes one round; stopping then would leave
    // nothing checked.
    while (reads.load() == 0)
        std::this_thread::yield();
    done = true;
    reader.join();
    secondReader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
}
