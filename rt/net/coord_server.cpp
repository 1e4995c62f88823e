/*
 * Runs the coordinate server's worker from start to shutdown. LogStarted makes the I/O context and
 * starts the worker; Run opens the port, arms the first accept and stays in the loop. Shutdown
 * stops the loop, joins the worker and only then destroys the context and reads the statistics. A
 * port that cannot be opened, or an exception in the loop, is logged and ends the worker.
 */
#include "rt/net/coord_server.h"

#include "baselib/log.h"
#include "calclib/options/rt_debug_values.h"
#include "rt/net/coord_connection.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

VRtCoordServer::VRtCoordServer(uint16_t port) : port(port)
{
    // A request with count 0 and offset 0 that comes before anything was published gets these
    // zeroed records.
    answerSlot.Set(VCxAnswer{});
    answerXSlot.Set(VCxAnswerX{});
}

VRtCoordServer::~VRtCoordServer()
{
    Shutdown();
}

bool VRtCoordServer::LogStarted()
{
    // On a stopped context run would return at once, so a restart needs a new one.
    if (!io || io->stopped())
        io.emplace();
    shutDown = false;
    if (start([this](threads::basic_thread&) { Run(); }))
    {
        VLogMessage(3) << L"Успешно запущен Сервер Координат ID=" << workerTid.load();
        return true;
    }
    VLogMessage(1) << L"Ошибка при запуске сервера координат";
    // The worker has returned; join it so that a later start can try again.
    stop();
    io.reset();
    return false;
}

void VRtCoordServer::Run()
{
    workerTid = static_cast<long>(gettid());
    workerHandle = static_cast<unsigned long>(pthread_self());
    VLogMessage(4) << L"Сообщение Сервера Координат: запущен с TID=" << workerTid.load();
    const int32_t verbose = COORDSRV_VERBOSE::Instance().value;
    VLogMessage(4) << L"Сообщение Сервера Координат: COORDSRV_VERBOSE=" << verbose;
    try
    {
        std::unique_ptr<VRtCoordServerState> state;
        try
        {
            state = std::make_unique<VRtCoordServerState>(*this, *io, port, verbose);
            boundPort = state->acceptor.local_endpoint().port();
            // The accept must be pending before the loop starts: run returns at once when it has
            // no work.
            state->StartAccept();
        }
        catch (const boost::system::system_error& e)
        {
            VLogMessage(1) << L"Сообщение Сервера Координат: порт " << port << L" недоступен: "
                           << ToWide(e.code().message());
            failed.set();
            return;
        }
        started.set();
        io->run();
        VLogMessage(3) << L"Сервер координат завершил цикл";
        // The sockets go while their context still exists, and the reply count is added before the
        // join, in time for Shutdown to read it.
        state.reset();
        boundPort = 0;
    }
    catch (const std::exception& e)
    {
        // A failure inside the loop ends the server, not the program.
        VLogMessage(1) << L"Сообщение Сервера Координат: " << ToWide(e.what());
        failed.set();
    }
}

void VRtCoordServer::Shutdown()
{
    if (shutDown)
        return;
    shutDown = true;
    if (io && !io->stopped())
        io->stop();
    const unsigned long handle = workerHandle.load();
    const bool ran = stop();
    io.reset();
    if (!ran)
        return;
    char pointer[32];
    std::snprintf(pointer, sizeof(pointer), "%016lX", handle);
    VLogMessage(3) << L"Успешно остановлен Сервер Координат 0x" << pointer;
    VLogMessage(3) << L"Сервер Координат: обработано " << replyCount.load() << L" запросов от "
                   << clientAddresses.size() << L" клиентов";
    for (uint32_t stored : clientAddresses)
    {
        uint8_t b[4];
        std::memcpy(b, &stored, 4);
        VLogMessage(3) << L"Сервер Координат: IP клиента: " << int(b[0]) << L"." << int(b[1])
                       << L"." << int(b[2]) << L"." << int(b[3]);
    }
}

void VRtCoordServer::ResetPublished()
{
    // An empty object rather than null, because Refresh ignores a null pointer and would keep the
    // previous information.
    aprinfoSlot.Set(std::make_shared<const VAprinfo>());
    pairSlot.Set(VRtDppPair{});
    rideTimeSlot.Set(0);
    rideDirectionSlot.Set(0);
    stationSlot.Set(VRtStationTexts{});
    rideIdSlot.Set(VRtRideId());
    answerSlot.Set(VCxAnswer{});
    answerXSlot.Set(VCxAnswerX{});
}
