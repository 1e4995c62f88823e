// VRtApp: the application object of the live program. It refuses screens
// that are too small, applies the chosen appearance, creates and shows the
// main frame (whose constructor is the start-up), turns SIGTERM and SIGINT
// into a close of the frame, and is the last barrier for exceptions that
// escape event handlers.
#pragma once

#include "rt/shell/instance_lock.h"
#include "rt/shell/main_frame.h"

#include <wx/app.h>

#include <memory>
#include <string>

class VRtMainFrame;

class VRtApp : public wxApp
{
public:
    bool OnInit() override;
    // The main loop installs the option-file watcher; the nested loops of
    // modal dialogs do nothing here.
    void OnEventLoopEnter(wxEventLoopBase* loop) override;
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;

    VRtMainFrame* GetMainFrame() const { return frame; }

    // The exit code that OnInit chose when it refused to run (0 for a
    // screen too small, 1 for a frame that could not be built), -1 else;
    // the toolkit's entry itself answers -1 for both.
    static int initExitCode;

    // The message for a display too small to work on, empty when it will do:
    // the width is checked first.
    static std::wstring CheckScreenSize(int width, int height);
    // Handles the exception in flight: the program's and the standard
    // exceptions and thrown wide texts are shown and answer true (the loop
    // goes on); any other exception is rethrown.
    static bool HandleMainLoopException();
    // The last message before the process ends on an unknown exception.
    static void ShowUnknownException();
    // Prefer-dark of the toolkit for 1 (light) and 2 (dark); 0 follows the
    // system.
    static void ApplyAppearance(int appearance);
    // The network of the frame: the defaults, or the variables
    // LAVESTA_COORD_PORT, LAVESTA_RECEIVER_PORT, LAVESTA_CONTROL_PORT,
    // LAVESTA_BROADCAST_PORT and LAVESTA_BROADCAST_ADDRESS of the environment,
    // which tests set to loopback ones.
    static VRtFrameSetup SetupFromEnvironment();

private:
    static int OnTerminateSignal(void* data);

    VRtMainFrame* frame = nullptr;
    // Held for the program's life: one program per configuration folder.
    std::unique_ptr<VRtInstanceLock> instanceLock;
};
