/*
 * Checks how errors are worded and which handlers catch them, and then the lazily created single
 * instance. An exception joins its message, its details and the short file name with the line of
 * the throw, and the exact blanks between them are part of the contract. User cancellation is a
 * separate type that handlers for errors must let pass. The two singleton tests share one object
 * for the whole process, so each sets or expects only state that holds whichever runs first.
 */
#include "baselib/exception.h"
#include "baselib/singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(ShortFileName, SplitsOnBothSeparators)
{
    // Both kinds of slash separate folders, even mixed in one path. A path that ends in a
    // separator has an empty name.
    struct Case
    {
        std::string path, expected;
    } cases[] = {{"D:\\a/b\\c.cpp", "c.cpp"},
                 {"c.cpp", "c.cpp"},
                 {"D:\\src\\", ""},
                 {"/usr/src/x.h", "x.h"}};
    for (const auto& c : cases)
        EXPECT_EQ(ShortFileName(c.path), c.expected) << c.path;
}

TEST(VException, TextsKeepTheirBlanks)
{
    VSimpleException located(L"Ошибка", L"", L"D:\\src\\table.cpp", 12);
    EXPECT_EQ(located.GetLocation(), L"table.cpp:12");
    // The blank after the message is added even when the details are empty. The full text adds
    // another before the location, hence the two blanks in the next check.
    EXPECT_EQ(located.GetText(), L"Ошибка ");
    EXPECT_EQ(located.GetFullText(), L"Ошибка  table.cpp:12");

    VSimpleException bare(L"m", L"d");
    EXPECT_EQ(bare.GetLocation(), L"");
    EXPECT_EQ(bare.GetText(), L"m d");
    // Without a file there is no location, but the blank before it stays.
    EXPECT_EQ(bare.GetFullText(), L"m d ");

    VSimpleException trailing(L"m", L"d", L"/src/dir/", 7);
    // The empty file name does not suppress the location: the colon and the number remain.
    EXPECT_EQ(trailing.GetLocation(), L":7");
}

namespace
{
class VOverridden : public VSimpleException
{
public:
    VOverridden() : VSimpleException(L"m", L"d") {}
    const std::wstring& GetDetails() const override
    {
        // The getter returns a reference, so the string has to outlive the call; a plain local
        // would dangle.
        static const std::wstring other = L"x";
        return other;
    }
};
} // namespace

// The texts are put together through the virtual getters when asked for, so an override shows up
// in both of them although the base was built with other details.
TEST(VException, TextsReadThroughTheGetters)
{
    VOverridden e;
    const VException& base = e;
    EXPECT_EQ(base.GetText(), L"m x");
    EXPECT_EQ(base.GetFullText(), L"m x ");
}

TEST(VException, UserExceptionIsNotCaughtAsAnError)
{
    bool caughtAsUser = false;
    try
    {
        try
        {
            // Neither inner handler may match: the type derives from neither VException nor
            // std::exception. A cancelled job therefore passes through code that reports errors
            // and reaches the handler that expects it.
            throw VUserException(L"Построение ведомости прервано пользователем");
        }
        catch (const VException&)
        {
            FAIL();
        }
        catch (const std::exception&)
        {
            FAIL();
        }
    }
    catch (const VUserException& e)
    {
        caughtAsUser = e.GetReason() == L"Построение ведомости прервано пользователем";
    }
    EXPECT_TRUE(caughtAsUser);
}

TEST(Faults, PositionalTexts)
{
    try
    {
        // The message holds the short file name and the given number, not the full path.
        ThrowOutOfBounds("C:\\src\\graph.cpp", 41);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Out of bounds graph.cpp:41");
    }
    EXPECT_EQ(FormatFault("Not enough data points.", "/a/b/func.cpp", 9),
              "Not enough data points. func.cpp:9");
}

namespace
{
std::atomic<int> constructed{0};

// Has what the singleton's check needs: a class name for the message and an IsInitialized query.
struct VDetectOptions
{
    static std::string ClassName() { return "VDetectOptions"; }
    VDetectOptions()
    {
        ++constructed;
        // Keeps the constructor busy long enough for the other threads to arrive while the object
        // is still being made; without the pause the race would seldom happen.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool IsInitialized() const { return initialized; }
    bool initialized = false;
};
} // namespace

TEST(VSingleton, RacingThreadsGetOneObject)
{
    std::vector<std::thread> threads;
    // Sized before any thread starts, so each thread writes its own element and no lock is needed.
    // They are read only after the joins.
    std::vector<VDetectOptions*> seen(8, nullptr);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = &VSingleton<VDetectOptions>::Instance(); });
    for (auto& t : threads)
        t.join();
    for (auto* p : seen)
        EXPECT_EQ(p, seen[0]);
    // Counts constructions in the whole process, and stays 1 even if another test made the
    // instance first.
    EXPECT_EQ(constructed.load(), 1);
}

TEST(VSingleton, CheckInitializedThrowsUntilTheFlagIsSet)
{
    auto& options = VSingleton<VDetectOptions>::Instance();
    // The instance is shared and may still carry the flag from an earlier run of this test, so it
    // is cleared first.
    options.initialized = false;
    try
    {
        VSingleton<VDetectOptions>::CheckInitialized(options);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        std::string text = e.what();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test that leaves the number after the colon open.
        EXPECT_EQ(text.rfind("Object class VDetectOptions is not initialaized. singleton.h:", 0),
                  0u)
            << text;
    }
    options.initialized = true;
    // A successful check returns the very object it was given, so it can be used within an
    // expression.
    EXPECT_EQ(&VSingleton<VDetectOptions>::CheckInitialized(options), &options);
}

// A handler written for the standard errors alone let ours through before.
TEST(VException, StandardHandlersStopItWithTheFullText)
{
    std::string text;
    try
    {
        // The macro records the place of this statement, and the expected text below counts seven
        // lines back to it. Adding or removing a line between the two breaks the test. The empty
        // details again leave two blanks before the location.
        V_THROW_SIMPLE(L"Не удалось загрузить блок данных", L"");
    }
    catch (const std::exception& e)
    {
        text = e.what();
    }
    EXPECT_EQ(text, std::string("Не удалось загрузить блок данных  exception_test.cpp:") +
                        std::to_string(__LINE__ - 7));

    // A handler for ours placed first still takes it, with the wide texts.
    bool ours = false;
    // Handlers are tried in order, so the one for VException has to stand before the one for
    // std::exception, which would otherwise take the object first.
    try
    {
        throw VSimpleException(L"m", L"d");
    }
    catch (const VException& e)
    {
        ours = e.GetText() == L"m d";
    }
    catch (const std::exception&)
    {
    }
    EXPECT_TRUE(ours);
}
