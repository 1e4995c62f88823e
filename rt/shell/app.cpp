#include "rt/shell/app.h"

#include "baselib/exception.h"
#include "baselib/file_name.h"
#include "baselib/folders.h"
#include "baselib/log.h"
#include "rt/rt_utils.h"
#include "uilib/common/functions.h"
#include "uilib/common/ui_language.h"

#include <dlfcn.h>
#include <pthread.h>
#include <glib-unix.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/msgdlg.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <string>

int VRtApp::initExitCode = -1;

bool VRtApp::OnInit()
{
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    // The toolkit's own buttons and dialogs speak Russian even when the
    // process locale is C.UTF-8; numbers keep the C locale set just above.
    const VRussianTexts russian = UseRussianTexts();

    const wxSize display = wxGetDisplaySize();
    const std::wstring refusal = CheckScreenSize(display.GetWidth(), display.GetHeight());
    if (!refusal.empty())
    {
        wxMessageBox(refusal, L"Недопустимое разрешение экрана", wxOK | wxCENTRE);
        initExitCode = 0;
        return false;
    }

    wxInitAllImageHandlers();
    // A second program on the same folders would fail on the database and
    // the ports with nothing but log lines to show for it, and would take
    // the running program's ride for an unfinished one: it says so first.
    VRtFrameSetup setup = SetupFromEnvironment();
    instanceLock = std::make_unique<VRtInstanceLock>(
        VFileName(VFolders::Instance().GetConfigFolder(), L".lavesta.lock").GetFullPath());
    if (instanceLock->IsAnotherRunning())
    {
        setup.anotherProgram = true;
        setup.anotherProcess = instanceLock->GetOtherProcess();
        wxMessageBox(AnotherProgramText(setup.anotherProcess, setup.ports.coordServer,
                                        setup.controlPort),
                     L"Программа уже запущена", wxOK | wxICON_WARNING | wxCENTRE);
    }
    // The database client catches SIGTERM and SIGINT from its first use on
    // (the frame connects while it is built) and only notes them, so an end
    // asked for while the frame was built was lost and the program ran on.
    // Until the signal sources below take the two signals over, they wait
    // here; threads started meanwhile keep them blocked, and the signals go
    // to this thread.
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    sigaddset(&terminate, SIGINT);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &terminate, &previous);
    try
    {
        ApplyAppearance(ReadAppearance());
        frame = new VRtMainFrame(nullptr, wxID_ANY, wxGetTranslation(L"Лавеста"),
                                 wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, setup);
        SetTopWindow(frame);
        frame->Show();
        // The log is open once the frame stands.
        if (russian.messageLocale.empty())
            VLogMessage(2) << L"Локаль ru_RU.UTF-8 не установлена: стандартные кнопки и диалоги "
                              L"показываются на языке системы";
        if (!russian.catalogue)
            VLogMessage(2) << L"Русский каталог wxWidgets не найден: стандартные тексты "
                              L"библиотеки показываются по-английски";
    }
    catch (const VException& e)
    {
        // Without a frame there is nothing to run: the process ends.
        ShowException(e, nullptr);
        initExitCode = 1;
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return false;
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, nullptr);
        initExitCode = 1;
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return false;
    }
    // The toolkit's main loop is GLib's: its signal sources call back on
    // this thread, where closing the frame is safe. A signal that came
    // while the frame was built is handed to them as the mask lifts.
    g_unix_signal_add(SIGTERM, &VRtApp::OnTerminateSignal, this);
    g_unix_signal_add(SIGINT, &VRtApp::OnTerminateSignal, this);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return true;
}

void VRtApp::OnEventLoopEnter(wxEventLoopBase* loop)
{
    wxApp::OnEventLoopEnter(loop);
    if (frame && loop && loop->IsMain())
        frame->WatchOptionFiles();
}

int VRtApp::OnTerminateSignal(void* data)
{
    // The path of "Выход", a close of the frame; a running ride is stopped
    // and saved first, since the window would refuse to close under it.
    auto* app = static_cast<VRtApp*>(data);
    if (app->frame && app->GetTopWindow() == app->frame)
        app->frame->Terminate();
    else if (wxWindow* top = app->GetTopWindow())
        top->Close();
    else
        app->ExitMainLoop();
    // The frame goes at the next idle time; a signal source is no event
    // of the toolkit's, so nothing else would bring that time.
    app->WakeUpIdle();
    return 1; // keep the source: a second signal closes again
}

bool VRtApp::OnExceptionInMainLoop()
{
    return HandleMainLoopException();
}

void VRtApp::OnUnhandledException()
{
    ShowUnknownException();
}

std::wstring VRtApp::CheckScreenSize(int width, int height)
{
    if (width < 1024)
        return L"Минимальная допустимая ширина экрана 1024px";
    if (height < 600)
        return L"Минимальная допустимая высота экрана 600px";
    return L"";
}

bool VRtApp::HandleMainLoopException()
{
    try
    {
        throw;
    }
    catch (const VException& e)
    {
        ShowException(e, nullptr);
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, nullptr);
    }
    catch (const wchar_t* text)
    {
        wxMessageBox(text, L"Ошибка", wxOK | wxICON_ERROR);
    }
    catch (const std::wstring& text)
    {
        wxMessageBox(text, L"Ошибка", wxOK | wxICON_ERROR);
    }
    return true;
}

void VRtApp::ShowUnknownException()
{
    wxMessageBox(L"Неизвестное исключение. Приложение будет закрыто", L"Ошибка",
                 wxOK | wxICON_ERROR);
}

void VRtApp::ApplyAppearance(int appearance)
{
    if (appearance != 1 && appearance != 2)
        return;
    // The toolkit's settings object, looked up at run time: the program
    // links the toolkit only through wxWidgets.
    using SettingsFn = void* (*)();
    using SetFn = void (*)(void*, const char*, ...);
    auto settings = reinterpret_cast<SettingsFn>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
    auto set = reinterpret_cast<SetFn>(dlsym(RTLD_DEFAULT, "g_object_set"));
    if (!settings || !set)
        return;
    if (void* object = settings())
        set(object, "gtk-application-prefer-dark-theme", appearance == 2 ? 1 : 0, nullptr);
}

namespace
{
unsigned short RtAppPortFromEnvironment(const char* name, unsigned short def)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return def;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end || value > 65535)
        return def;
    return static_cast<unsigned short>(value);
}
} // namespace

VRtFrameSetup VRtApp::SetupFromEnvironment()
{
    VRtFrameSetup setup;
    setup.ports.coordServer = RtAppPortFromEnvironment("LAVESTA_COORD_PORT", setup.ports.coordServer);
    setup.ports.receiver = RtAppPortFromEnvironment("LAVESTA_RECEIVER_PORT", setup.ports.receiver);
    setup.ports.broadcast = RtAppPortFromEnvironment("LAVESTA_BROADCAST_PORT", setup.ports.broadcast);
    setup.controlPort = RtAppPortFromEnvironment("LAVESTA_CONTROL_PORT", setup.controlPort);
    if (const char* address = std::getenv("LAVESTA_BROADCAST_ADDRESS"); address && *address)
        setup.ports.broadcastAddress = address;
    return setup;
}
