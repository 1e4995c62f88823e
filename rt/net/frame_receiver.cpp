#include "rt/net/frame_receiver.h"

#include "baselib/log.h"
#include "baselib/log_repeat.h"
#include "baselib/text.h"
#include "calclib/options/rt_debug_values.h"
#include "rt/net/frame_sync.h"
#include "rt/net/inm_dump.h"
#include "rt/ride/side_way_flag.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <memory>
#include <stdexcept>

using boost::asio::ip::tcp;

namespace
{
int32_t DumpLevel()
{
    return DUMP_INM::Instance().value;
}
} // namespace

// One TCP connection to the measuring computer: its socket and the buffer
// of one read. A new object for every attempt, so that every connection
// starts with the status "no frame yet".
class VRtReceiverConnection
{
public:
    static constexpr size_t READ_SIZE = 64 * 1024;

    VRtReceiverConnection(boost::asio::io_context& io, VRtReceiverASIO& owner) : socket(io)
    {
        owner.SetStatus(0);
    }
    ~VRtReceiverConnection()
    {
        boost::system::error_code ignored;
        socket.close(ignored);
    }

    tcp::socket socket;
    std::array<uint8_t, READ_SIZE> buffer;
};

// What the network thread owns: its I/O loop, the resolver and retry timer,
// the current connection and the dump files. Every handler runs on that
// thread.
class VRtNetworkSession
{
public:
    explicit VRtNetworkSession(VRtReceiverASIO& owner)
        : owner(owner), resolver(io), timer(io), holdTimer(io), work(io.get_executor()),
          dump(DumpLevel()), lostLog(2, L"NetworkReceiver: поток кадров нарушен"),
          foundLog(2, L"NetworkReceiver: приём кадров продолжен")
    {
    }

    void Run()
    {
        Connect();
        // Only Stop ends the loop; whatever escapes a handler is logged and
        // answered with a new connection.
        for (;;)
        {
            try
            {
                io.run();
                return;
            }
            catch (const std::exception& e)
            {
                VLogMessage(1) << L"NetworkReceiver: " << ToWide(e.what());
                RetryLater();
            }
        }
    }

    void StopLoop() { io.stop(); }

private:
    void Connect()
    {
        connection = std::make_unique<VRtReceiverConnection>(io, owner);
        sync.Restart();
        lostSaid = false;
        resolver.async_resolve(ToNarrow(owner.host), std::to_string(owner.port),
                               [this](const boost::system::error_code& error,
                                      const tcp::resolver::results_type& endpoints)
                               { OnResolve(error, endpoints); });
    }

    void OnResolve(const boost::system::error_code& error,
                   const tcp::resolver::results_type& endpoints)
    {
        if (error == boost::asio::error::operation_aborted)
            return;
        if (error)
        {
            // Logged once until a connection succeeds, then retried quietly.
            if (!resolveReported)
                VLogMessage(1) << L"NetworkReceiver: " << owner.host << L": "
                               << ToWide(error.message());
            resolveReported = true;
            RetryLater();
            return;
        }
        boost::asio::async_connect(connection->socket, endpoints,
                                   [this](const boost::system::error_code& e, const tcp::endpoint&)
                                   { OnConnect(e); });
    }

    void OnConnect(const boost::system::error_code& error)
    {
        if (error == boost::asio::error::operation_aborted)
            return;
        if (error)
        {
            RetryLater();
            return;
        }
        resolveReported = false;
        VLogMessage(3) << L"NetworkReceiver: соединение установлено";
        StartRead();
    }

    void StartRead()
    {
        // A ride that falls behind holds the reading: the measuring computer
        // waits on the full connection and no frame is lost.
        if (owner.HoldForQueue())
        {
            holdTimer.expires_after(std::chrono::milliseconds(VRtReceiverASIO::HOLD_CHECK_MS));
            holdTimer.async_wait(
                [this](const boost::system::error_code& e)
                {
                    if (!e && connection)
                        StartRead();
                });
            return;
        }
        connection->socket.async_read_some(
            boost::asio::buffer(connection->buffer.data(), connection->buffer.size()),
            [this](const boost::system::error_code& e, size_t bytes) { OnReceive(e, bytes); });
    }

    void OnReceive(const boost::system::error_code& error, size_t bytes)
    {
        // Only this thread aborts operations, and then it has already
        // started the next connection.
        if (error == boost::asio::error::operation_aborted)
            return;
        if (error)
        {
            if (error == boost::asio::error::eof)
                VLogMessage(3) << L"NetworkReceiver: соединение прекращено";
            else
                VLogMessage(1) << L"NetworkReceiver: " << ToWide(error.message());
            // The bytes of an unfinished frame go with the connection.
            const size_t cut = sync.Finish([this](const VRtRawFrame& raw) { OnFrame(raw); });
            if (cut > 0)
                VLogMessage(2) << L"NetworkReceiver: неполный кадр в конце соединения пропущен ("
                               << uint64_t(cut) << L" байт)";
            ReportSync();
            if (const uint64_t open = sync.GetOpenRun(); open > 0)
            {
                owner.skippedBytes.fetch_add(open);
                lostLog.Write(L"NetworkReceiver: соединение прекращено во время поиска кадра, "
                              L"пропущено " +
                              std::to_wstring(open) + L" байт, не составляющих кадров");
            }
            boost::system::error_code ignored;
            connection->socket.cancel(ignored);
            connection->socket.close(ignored);
            Connect();
            return;
        }
        sync.Put(connection->buffer.data(), bytes,
                 [this](const VRtRawFrame& raw) { OnFrame(raw); });
        ReportSync();
        StartRead();
    }

    void OnFrame(const VRtRawFrame& raw)
    {
        // Decoded without a lock, copied into the queue under it.
        const bool decoded = owner.Decode(raw, decodedFrame);
        if (decoded)
            owner.SetStatus(decodedFrame.back().hadrware ? 1 : 2);
        if (dump.GetLevel() >= 1)
        {
            const std::wstring folder = owner.GetDumpFolder();
            dump.AddRow(raw);
            dump.WriteText(folder, GetRawFrameVersion(raw));
            dump.WriteRaw(folder, raw);
        }
        if (decoded)
        {
            {
                std::lock_guard<std::mutex> lock(owner.queueMutex);
                owner.queue.push_back(decodedFrame.back());
            }
            decodedFrame.clear();
        }
    }

    // Bytes that are no frames are said once per run, and runs that follow
    // each other fast are summed up.
    void ReportSync()
    {
        if (!sync.IsAligned() && !lostSaid)
        {
            lostSaid = true;
            lostLog.Write(L"NetworkReceiver: поток кадров нарушен, поиск следующего кадра");
        }
        const uint64_t run = sync.TakeEndedRun();
        if (run > 0)
        {
            lostSaid = !sync.IsAligned();
            owner.skippedBytes.fetch_add(run);
            foundLog.Write(L"NetworkReceiver: приём кадров продолжен, пропущено " +
                           std::to_wstring(run) + L" байт, не составляющих кадров");
        }
    }

    // A pause before the next attempt that Stop cuts short.
    void RetryLater()
    {
        resolver.cancel();
        holdTimer.cancel();
        connection.reset();
        timer.expires_after(std::chrono::milliseconds(VRtReceiverASIO::RECONNECT_DELAY_MS));
        timer.async_wait(
            [this](const boost::system::error_code& e)
            {
                if (!e)
                    Connect();
            });
    }

    VRtReceiverASIO& owner;
    // Declared first, destroyed last: pending handlers go with it unrun.
    boost::asio::io_context io;
    tcp::resolver resolver;
    boost::asio::steady_timer timer;
    // Paces the looks at a queue that holds the reading.
    boost::asio::steady_timer holdTimer;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
    std::unique_ptr<VRtReceiverConnection> connection;
    VRtFrameDump dump;
    // Cuts the connection's bytes into frames; restarted with every connection.
    VRtFrameSync sync;
    VLogRepeat lostLog;
    VLogRepeat foundLog;
    // The loss of the current run has been said.
    bool lostSaid = false;
    // The frame just decoded, before it is copied into the queue.
    std::deque<VRtImportedParameter> decodedFrame;
    bool resolveReported = false;
};

VRtReceiverASIO::VRtReceiverASIO(uint16_t port) : port(port)
{
    inmFile.recordDate.SetCurrentTime();
    VLogMessage(4) << L"Отладочная опция DUMP_INM = " << DumpLevel();
}

VRtReceiverASIO::~VRtReceiverASIO()
{
    Stop();
}

bool VRtReceiverASIO::Start(const VRtStartRideData& data, const std::wstring& sourceHost)
{
    // The running thread reads what Start would overwrite.
    if (started.is_set())
        throw std::logic_error("VRtReceiverASIO::Start: the receiver is running");
    dataSource = data.dataSource;
    skippedBytes.store(0);
    if (dataSource == SOURCE_NETWORK)
    {
        host = sourceHost;
        return start([this](threads::basic_thread&) { RunNetwork(); });
    }
    inmFile = data.inmFile;
    return start([this](threads::basic_thread&) { ReplayFile(); });
}

void VRtReceiverASIO::SetDumpFolder(const std::wstring& folder)
{
    std::lock_guard<std::mutex> lock(dumpFolderMutex);
    dumpFolder = folder;
}

std::wstring VRtReceiverASIO::GetDumpFolder() const
{
    std::lock_guard<std::mutex> lock(dumpFolderMutex);
    return dumpFolder;
}

void VRtReceiverASIO::Stop()
{
    {
        std::lock_guard<std::mutex> lock(networkMutex);
        if (network)
            network->StopLoop();
    }
    stop();
    paused.store(false);
    pause.reset();
    endOfFile.reset();
}

int32_t VRtReceiverASIO::GetStatus() const
{
    std::lock_guard<std::mutex> lock(statusMutex);
    return status;
}

void VRtReceiverASIO::SetStatus(int32_t value)
{
    std::lock_guard<std::mutex> lock(statusMutex);
    status = value;
}

void VRtReceiverASIO::SetDecoder(Decoder replacement)
{
    decoder = std::move(replacement);
}

bool VRtReceiverASIO::Decode(const VRtRawFrame& raw, std::deque<VRtImportedParameter>& into)
{
    try
    {
        // Built in place: the record is large and a replay decodes a
        // thousand of them per chunk.
        if (decoder)
            into.emplace_back(decoder(raw));
        else
            into.emplace_back(raw);
    }
    catch (const std::exception& e)
    {
        if (!decodeFailing)
            VLogMessage(1) << L"Кадр не расшифрован и пропущен: " << ToWide(e.what());
        decodeFailing = true;
        return false;
    }
    catch (...)
    {
        if (!decodeFailing)
            VLogMessage(1) << L"Кадр не расшифрован и пропущен";
        decodeFailing = true;
        return false;
    }
    decodeFailing = false;
    into.back().sideway = SideWayFlag().load(std::memory_order_relaxed);
    return true;
}

void VRtReceiverASIO::SetQueueLimit(size_t limit)
{
    queueLimit.store(std::max<size_t>(limit, 2));
}

bool VRtReceiverASIO::HoldForQueue()
{
    size_t size;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        size = queue.size();
    }
    const size_t limit = queueLimit.load();
    const auto now = std::chrono::steady_clock::now();
    if (!holding.load())
    {
        if (size < limit)
            return false;
        holdStart = now;
        VLogMessage(2) << L"NetworkReceiver: обработка отстаёт от приёма: в очереди "
                       << uint64_t(size)
                       << L" кадров, приём приостановлен до её разбора (кадры не теряются)";
        // Set once the line is in the log: whoever sees the reading held
        // (the window's status, a test) finds its reason written.
        holding.store(true);
        return true;
    }
    // Taken up again at half the bound, so that a ride running just at the
    // bound does not hold and resume at every frame.
    if (size > limit / 2)
        return true;
    holding.store(false);
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(now - holdStart);
    VLogMessage(3) << L"NetworkReceiver: приём кадров возобновлён после ожидания "
                   << static_cast<double>(held.count()) / 1000.0 << L" с";
    return false;
}

void VRtReceiverASIO::RunNetwork()
{
    decodeFailing = false;
    holding.store(false);
    try
    {
        VRtNetworkSession session(*this);
        {
            std::lock_guard<std::mutex> lock(networkMutex);
            network = &session;
        }
        started.set();
        session.Run();
        std::lock_guard<std::mutex> lock(networkMutex);
        network = nullptr;
    }
    catch (const std::exception& e)
    {
        {
            std::lock_guard<std::mutex> lock(networkMutex);
            network = nullptr;
        }
        VLogMessage(1) << L"NetworkReceiver: " << ToWide(e.what());
        if (!started.is_set())
            failed.set();
    }
}
