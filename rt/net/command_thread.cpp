/*
 * Receives control messages as UDP datagrams on a thread of its own and hands the accepted ones to
 * the frame as wx events. The constructor binds the socket and starts the thread. One receive is
 * pending at a time, and its handler checks the datagram, posts or logs the result and starts the
 * next receive. The destructor stops the loop and joins the thread before it touches the socket or
 * the logs.
 */
#include "rt/net/command_thread.h"

#include "baselib/log.h"
#include "baselib/log_repeat.h"
#include "baselib/text.h"
#include "rt/net/control_message.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address_v4.hpp>

// These events carry their text in the event string.
wxDEFINE_EVENT(EVT_CONTROL_MESSAGE, wxThreadEvent);
wxDEFINE_EVENT(EVT_THREAD_LOG_ERROR, wxThreadEvent);
wxDEFINE_EVENT(EVT_THREAD_LOG_INFO, wxThreadEvent);

namespace
{
// A plain pointer, so one side of each "+" with a literal has to be made a std::wstring first.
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
    // More than 10 characters are left here, so the two ends never overlap: "abcdefghijk" gives
    // "abcde...ghijk".
    return text.substr(0, 5) + L"..." + text.substr(text.size() - 5);
}
} // namespace

// The buffer is one byte longer than the largest message, so an oversized datagram shows up as
// MAX_MESSAGE + 1 bytes instead of passing for a full-sized one. Opening or binding the socket
// throws on failure, before the thread is started.
command_thread::command_thread(wxEvtHandler* frame, unsigned short requestedPort,
                               const std::vector<std::wstring>& allowedSenders)
    : wxThread(wxTHREAD_JOINABLE), frame(frame), socket(io), buffer(MAX_MESSAGE + 1),
      arrivalLog(4, L"Приёмник управляющей информации: входящие посылки", LOG_BURST),
      refusedLog(2, L"Приёмник управляющей информации: посылки чужих отправителей", LOG_BURST),
      receivedLog(4, L"Приёмник управляющей информации: посылки", LOG_BURST),
      problemLog(1, L"Приёмник управляющей информации: ошибки посылок", LOG_BURST),
      invalidLog(1, L"Приёмник управляющей информации: неверные посылки", LOG_BURST,
                 VLogRepeat::DEFAULT_INTERVAL, {},
                 [this](int level, const std::wstring& text) { PostError(level, text); }),
      errorLog(1, L"Приёмник управляющей информации: ошибки приёма", LOG_BURST,
               VLogRepeat::DEFAULT_INTERVAL, {},
               [this](int level, const std::wstring& text) { PostError(level, text); })
{
    for (const auto& text : allowedSenders)
    {
        // Set even when the address does not parse, so a list with only bad entries refuses every
        // sender instead of letting all in.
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
    // Asks the socket for the port, because a requested port of 0 lets the system choose one.
    port = socket.local_endpoint().port();

    const wxThreadError code = Run();
    started = code == wxTHREAD_NO_ERROR;
    Log(3, L"Запуск Приёмника управляющей информации: код возврата " +
               std::to_wstring(static_cast<int>(code)));
}

command_thread::~command_thread()
{
    // The stop holds even if the thread has not reached io.run() yet: run() then returns at once.
    // Wait() is called only for a thread that did start.
    io.stop();
    if (started)
        Wait();
    boost::system::error_code ignored;
    socket.close(ignored);
    // The frame may be going away: the last count goes to the log itself.
    postToFrame = false;
    invalidLog.Flush();
    errorLog.Flush();
}

wxThread::ExitCode command_thread::Entry()
{
    try
    {
        // The first receive must be pending before io.run(), which returns as soon as it has no
        // work.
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

// The buffer and the sender are members because the receive fills them after this call returns.
// They are shared by all receives, so the next one may start only when the handler has finished
// with them.
void command_thread::StartReceive()
{
    socket.async_receive_from(boost::asio::buffer(buffer), sender,
                              [this](const boost::system::error_code& error, size_t bytes)
                              { OnReceive(error, bytes); });
}

void command_thread::OnReceive(const boost::system::error_code& error, size_t bytes)
{
    // Returning without a new receive leaves the loop without work, so it ends.
    if (error == boost::asio::error::operation_aborted)
        return;
    arrivalLog.Write(SOURCE + std::wstring(L"Входящее соединение"));
    if (error)
        OnReceiveError(error);
    else if (bytes > MAX_MESSAGE)
        OnReceiveError(boost::asio::error::message_size);
    else if (!IsAllowed(sender.address()))
        refusedLog.Write(SOURCE + std::wstring(L"посылка от ") +
                         ToWide(sender.address().to_string()) +
                   L" отклонена: отправитель не указан в настройке ControlMessageSenders");
    else
    {
        const std::wstring text = Utf8ToWide(std::string(buffer.data(), bytes));
        std::wstring previous;
        {
            // The lock covers only the copy, not the logging and parsing below.
            std::lock_guard<std::mutex> guard(lastTextLock);
            previous = lastText;
        }
        // Counts the decoded characters, not the bytes received.
        const std::wstring length = L" (" + std::to_wstring(text.size()) + L" symbols)";
        // Outside bytes reach the log escaped and cut, and a flood of
        // datagrams reaches it as a count: the lines are made only when
        // written.
        if (text == previous)
            receivedLog.Write([&]
                              { return L"Skipped: " + LogSafeText(ShortForm(text)) + length; });
        else
        {
            receivedLog.Write([&] { return L"Received: " + LogSafeText(text) + length; });
            {
                // The text is remembered before it is parsed, so an invalid message that repeats
                // is also skipped. Only the last text counts: A, B, A posts A twice if it is
                // valid.
                std::lock_guard<std::mutex> guard(lastTextLock);
                lastText = text;
            }
            int32_t flag = 0;
            std::vector<std::wstring> problems;
            // A text that fails to parse but sets a nonzero flag is dropped here without a log
            // line.
            if (ParseControlMessage(text, flag,
                                    [&problems](const std::wstring& line)
                                    { problems.push_back(line); }))
                Post(EVT_CONTROL_MESSAGE, text);
            else if (flag == 0)
            {
                for (const std::wstring& line : problems)
                    problemLog.Write([&] { return LogSafeText(line, 300); });
                invalidLog.Write([&] { return L"data is not valid: " + LogSafeText(text); });
            }
        }
    }
    // Reached after errors and refusals too, so one bad datagram does not end the reception.
    StartReceive();
}

void command_thread::OnReceiveError(const boost::system::error_code& error)
{
    errorLog.Write(ToWide(error.message()));
}

// Called by the two repeat logs as their output: through the frame while the thread runs, straight
// to the log once the destructor has cleared postToFrame.
void command_thread::PostError(int level, const std::wstring& text)
{
    if (postToFrame)
        Post(EVT_THREAD_LOG_ERROR, text);
    else
        Log(level, text);
}

void command_thread::Post(wxEventType type, const std::wstring& text)
{
    auto* event = new wxThreadEvent(type);
    event->SetString(wxString(text));
    // The queue takes ownership of the event and the frame handles it later in its own thread, so
    // nothing is deleted here. The frame must outlive the thread.
    wxQueueEvent(frame, event);
}

bool command_thread::IsAllowed(const boost::asio::ip::address& address) const
{
    if (!checkSenders)
        return true;
    // to_v4() throws for an address that is not IPv4, so this check has to come first.
    if (!address.is_v4())
        return false;
    for (const auto& a : allowed)
        if (a == address.to_v4())
            return true;
    return false;
}
