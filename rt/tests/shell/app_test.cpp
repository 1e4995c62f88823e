/*
 * Tests the application's screen size check and its handling of exceptions that reach the main
 * loop. Known exception types end in an error box and the loop goes on; others pass through the
 * handler and are reported by a separate call. Scripted dialogs answer the boxes and record what
 * they showed.
 */
#include "rt/shell/app.h"

#include "baselib/exception.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(RtApp, ScreenSizeChecks)
{
    struct Case
    {
        int width, height;
        const wchar_t* message;
    };
    // The limits are inclusive, so 1024 by 600 passes with an empty message. Width is tested
    // first: 1023 by 500 fails both limits but reports only the width.
    const Case cases[] = {
        {1023, 500, L"Минимальная допустимая ширина экрана 1024px"},
        {1023, 768, L"Минимальная допустимая ширина экрана 1024px"},
        {1024, 599, L"Минимальная допустимая высота экрана 600px"},
        {1024, 600, L""},
        {1920, 1080, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VRtApp::CheckScreenSize(c.width, c.height), c.message)
            << c.width << "x" << c.height;
}

TEST(RtApp, ExceptionsInTheMainLoop)
{
    struct Case
    {
        const char* name;
        std::function<void()> raise;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"VException", [] { throw VException(L"Сбой", L"подробно"); }, L"Сбой"},
        {"standard", [] { throw std::runtime_error("standard failure"); }, L"standard failure"},
        {"wide C string", [] { throw L"широкая строка"; }, L"широкая строка"},
        {"wide string", [] { throw std::wstring(L"строка"); }, L"строка"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The script must exist before the handler opens its box, as it supplies the OK answer.
        uitest::VDialogScript boxes({wxID_OK});
        bool goesOn = false;
        try
        {
            c.raise();
        }
        catch (...)
        {
            // The handler takes no argument and works on the exception being handled, so it has to
            // be called inside a catch block.
            goesOn = VRtApp::HandleMainLoopException();
        }
        EXPECT_TRUE(goesOn);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, L"Ошибка");
        // Only containment is checked, so the box may say more than the exception's text.
        EXPECT_NE(boxes.shown[0].message.find(c.text), std::wstring::npos)
            << boxes.shown[0].message;
    }

    // Anything else leaves the loop and ends the program after one message.
    uitest::VDialogScript boxes({wxID_OK});
    bool rethrown = false;
    try
    {
        try
        {
            throw 42;
        }
        catch (...)
        {
            // The int leaves the handler with its type intact, which the outer catch proves.
            VRtApp::HandleMainLoopException();
        }
    }
    catch (int)
    {
        rethrown = true;
    }
    EXPECT_TRUE(rethrown);
    // The handler shows nothing for an unknown type; the single box comes from
    // ShowUnknownException.
    EXPECT_TRUE(boxes.shown.empty());
    VRtApp::ShowUnknownException();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].message, L"Неизвестное исключение. Приложение будет закрыто");
    EXPECT_TRUE(boxes.shown[0].style & wxICON_ERROR);
}
