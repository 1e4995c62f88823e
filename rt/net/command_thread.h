// command_thread: the receiver of control messages ("Приёмник управляющей
// информации"). A toolkit thread that listens on a UDP port (2424), drops a
// datagram equal to the previous one, checks the rest with
// ParseControlMessage and hands them to its target as thread events:
//   EVT_CONTROL_MESSAGE   the accepted message text
//   EVT_THREAD_LOG_ERROR  a line for the log at level 1
//   EVT_THREAD_LOG_INFO   a line for the log at level 3
// It touches nothing else; the target acts on the events in its own thread.
//
// Senders: when the list of allowed IPv4 addresses is not empty, a datagram
// from any other address is dropped with one level-2 log line.
// A datagram over 4096 bytes is never cut to size: it takes the path of a
// failed receive (an error event), and receiving goes on.
// A datagram's text reaches the log escaped and cut (LogSafeText), and
// every kind of line about datagrams is bounded per interval (VLogRepeat):
// a flood of datagrams leaves counts, not copies, in the log.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <wx/event.h>
#include <wx/thread.h>

#include "baselib/log_repeat.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

wxDECLARE_EVENT(EVT_CONTROL_MESSAGE, wxThreadEvent);
wxDECLARE_EVENT(EVT_THREAD_LOG_ERROR, wxThreadEvent);
wxDECLARE_EVENT(EVT_THREAD_LOG_INFO, wxThreadEvent);

class command_thread : public wxThread
{
public:
    static constexpr unsigned short DEFAULT_PORT = 2424;
    static constexpr size_t MAX_MESSAGE = 4096;
    // Lines of one kind written per interval before a flood is only counted.
    static constexpr size_t LOG_BURST = 20;

    // Binds the socket to the port on all IPv4 interfaces (0 takes a free
    // one) and starts the thread. The socket layer's error (the port is
    // taken) leaves the constructor; no thread is started then.
    explicit command_thread(wxEvtHandler* frame, unsigned short port = DEFAULT_PORT,
                            const std::vector<std::wstring>& allowedSenders = {});
    // Stops the loop and waits for the thread before the members go.
    ~command_thread() override;

    command_thread(const command_thread&) = delete;
    command_thread& operator=(const command_thread&) = delete;

    unsigned short GetPort() const { return port; }

protected:
    ExitCode Entry() override;

private:
    void StartReceive();
    void OnReceive(const boost::system::error_code& error, size_t bytes);
    void OnReceiveError(const boost::system::error_code& error);
    void Post(wxEventType type, const std::wstring& text);
    // An error line for the frame, or for the log once the thread has ended.
    void PostError(int level, const std::wstring& text);
    bool IsAllowed(const boost::asio::ip::address& sender) const;

    wxEvtHandler* frame;
    // Guards lastText; taken by the receiver thread only, kept so that any
    // later reader stays safe.
    std::mutex lastTextLock;
    std::wstring lastText;
    boost::asio::io_context io;
    boost::asio::ip::udp::socket socket;
    boost::asio::ip::udp::endpoint sender;
    // One byte more than a message may have, to see a longer datagram.
    std::vector<char> buffer;
    bool checkSenders = false;
    std::vector<boost::asio::ip::address_v4> allowed;
    unsigned short port = 0;
    bool started = false;
    // The receiver thread's lines about datagrams, each kind bounded.
    VLogRepeat arrivalLog;
    VLogRepeat refusedLog;
    VLogRepeat receivedLog;
    VLogRepeat problemLog;
    VLogRepeat invalidLog;
    VLogRepeat errorLog;
    // Cleared when the thread has ended: no more events to the frame.
    std::atomic<bool> postToFrame{true};
};
