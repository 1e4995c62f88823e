#include "rt/net/command_thread.h"

#include "baselib/log.h"
#include "baselib/text.h"
#include "rt/net/control_message.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address_v4.hpp>

wxDEFINE_EVENT(EVT_CONTROL_MESSAGE, wxThreadEvent);
wxDEFINE_EVENT(EVT_THREAD_LOG_ERROR, wxThreadEvent);
wxDEFINE_EVENT(EVT_THREAD_LOG_INFO, wxThreadEvent);

namespace
{
const wchar_t* const SOURCE = L"Приёмник управляющей информации: ";

void Log(int level, const std::wstring& text)
{
    VLog::Instance().Write(VLogRecord(text, level));
}

// The whole text up to 10 characters, else its first 5, "..." and last 5.
std::wstring ShortForm(const std::wstring& text)
{
    if (text.size() <= 10)
        return text;
    return text.substr(0, 5) + L"..." + text.substr(text.size() - 5);
}
} // namespace

command_thread::command_thread(wxEvtHandler* frame, unsigned short requestedPort,
                               const std::vector<std::wstring>& allowedSenders)
    : wxThread(wxTHREAD_JOINABLE), frame(frame), socket(io), buffer(MAX_MESSAGE + 1)
{
    for (const auto& text : allowedSenders)
    {
        checkSenders = true;
        boost::system::error_code error;
        const auto address = boost::asio::ip::make_address_v4(ToNarrow(text), error);
        if (error)
            Log(1, SOURCE + std::wstring(L"неверный адрес отправителя в настройке: ") + text);
        else
            allowed.push_back(address);
    }
    socket.open(boost::asio::ip::udp::v4());
    socket.bind(boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4::any(), requestedPort));
    port = socket.local_endpoint().port();

    const wxThreadError code = Run();
    started = code == wxTHREAD_NO_ERROR;
    Log(3, L"Запуск Приёмника управляющей информации: код возврата " +
               std::to_wstring(static_cast<int>(code)));
}

command_thread::~command_thread()
{
    io.stop();
    if (started)
        Wait();
    boost::system::error_code ignored;
    socket.close(ignored);
}

wxThread::ExitCode command_thread::Entry()
{
    try
    {
        StartReceive();
        Post(EVT_THREAD_LOG_INFO, L"Успешно запущен Приёмник управляющей информации");
        io.run();
    }
    catch (const std::exception& e)
    {
        // The receiver does not recover; the log says why it ended.
        Post(EVT_THREAD_LOG_ERROR, SOURCE + ToWide(e.what()));
    }
    return nullptr;
}

void command_thread::StartReceive()
{
    socket.async_receive_from(boost::asio::buffer(buffer), sender,
                              [this](const boost::system::error_code& error, size_t bytes)
                              { OnReceive(error, bytes); });
}

void command_thread::OnReceive(const boost::system::error_code& error, size_t bytes)
{
    if (error == boost::asio::error::operation_aborted)
        return;
    Log(4, SOURCE + std::wstring(L"Входящее соединение"));
    if (error)
        OnReceiveError(error);
    else if (bytes > MAX_MESSAGE)
        OnReceiveError(boost::asio::error::message_size);
    else if (!IsAllowed(sender.address()))
        Log(2, SOURCE + std::wstring(L"посылка от ") + ToWide(sender.address().to_string()) +
                   L" отклонена: отправитель не указан в настройке ControlMessageSenders");
    else
    {
        const std::wstring text = Utf8ToWide(std::string(buffer.data(), bytes));
        std::wstring previous;
        {
            std::lock_guard<std::mutex> guard(lastTextLock);
            previous = lastText;
        }
        const std::wstring length = L" (" + std::to_wstring(text.size()) + L" symbols)";
        if (text == previous)
            Log(4, L"Skipped: " + ShortForm(text) + length);
        else
        {
            Log(4, L"Received: " + text + length);
            {
                std::lock_guard<std::mutex> guard(lastTextLock);
                lastText = text;
            }
            int32_t flag = 0;
            if (ParseControlMessage(text, flag))
                Post(EVT_CONTROL_MESSAGE, text);
            else if (flag == 0)
                Post(EVT_THREAD_LOG_ERROR, L"data is not valid: " + text);
        }
    }
    StartReceive();
}

void command_thread::OnReceiveError(const boost::system::error_code& error)
{
    Post(EVT_THREAD_LOG_ERROR, ToWide(error.message()));
}

void command_thread::Post(wxEventType type, const std::wstring& text)
{
    auto* event = new wxThreadEvent(type);
    event->SetString(wxString(text));
    wxQueueEvent(frame, event);
}

bool command_thread::IsAllowed(const boost::asio::ip::address& address) const
{
    if (!checkSenders)
        return true;
    if (!address.is_v4())
        return false;
    for (const auto& a : allowed)
        if (a == address.to_v4())
            return true;
    return false;
}
