/*
 * Accepts clients and answers their position requests on the one thread that runs the I/O loop, so
 * the state and its connections share data without locks. A connection cycles through signature,
 * body, reply and back to the signature, each step started by the completion handler of the one
 * before. For every request the changed slots of the server are first copied into the state. The
 * reply is then a position on the line through two sensor points, a status record, or the record
 * published last. An error removes the connection from the state's list, which destroys it.
 */
#include "rt/net/coord_connection.h"

#include "baselib/date_time.h"
#include "baselib/geometry.h"
#include "baselib/log.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>

namespace asio = boost::asio;
using asio::ip::tcp;

namespace
{
const wchar_t* const PREFIX = L"Сообщение Сервера Координат: ";

// Body lengths of the request kinds 0, 1 and 2.
constexpr size_t BODY_LENGTH[] = {4, 8, 56};

// The result is also the index into BODY_LENGTH, so a new kind needs an entry in both. Exactly 8
// bytes are compared; the input has no terminating zero.
int SignatureKind(const uint8_t* bytes)
{
    if (std::memcmp(bytes, "CXQUESTI", 8) == 0)
        return 0;
    if (std::memcmp(bytes, "CXQUESTJ", 8) == 0)
        return 1;
    if (std::memcmp(bytes, "CXQUEST2", 8) == 0)
        return 2;
    return -1;
}

std::wstring ErrorText(const boost::system::error_code& error)
{
    return ToWide(error.message());
}

// Bytes of an IPv4 address as they lie in memory, as one number.
uint32_t StoredAddress(const asio::ip::address_v4& address)
{
    // Copying keeps the first octet in the first byte whatever the machine's byte order; Shutdown
    // copies the number back to bytes to print it.
    const auto bytes = address.to_bytes();
    uint32_t value;
    std::memcpy(&value, bytes.data(), sizeof(value));
    return value;
}
} // namespace

VRtCoordServerState::VRtCoordServerState(VRtCoordServer& server, asio::io_context& io,
                                         uint16_t port, int32_t verbose)
    : io(io), acceptor(io), acceptRetry(io), server(&server), verbose(verbose)
{
    const tcp::endpoint endpoint(tcp::v4(), port);
    acceptor.open(endpoint.protocol());
    // Has to come before bind to take effect: it lets a restarted server have the port while
    // connections of the previous run linger in TIME_WAIT.
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
}

VRtCoordServerState::~VRtCoordServerState()
{
    server->replyCount += static_cast<int32_t>(repliesSent);
}

void VRtCoordServerState::StartAccept()
{
    // The connection is made before its client exists because the accept needs its socket to fill.
    // The list, and the count in the log, therefore include one connection that is still waiting.
    connections.push_back(std::make_unique<VRtCoordConnection>(*this));
    VRtCoordConnection* connection = connections.back().get();
    // A list iterator stays valid while other connections come and go, so Remove needs no search.
    connection->self = std::prev(connections.end());
    VLogMessage(4) << PREFIX << L"Добавлен обработчик входящего соединения, всего "
                   << connections.size();
    acceptor.async_accept(connection->socket, [this, connection](const boost::system::error_code& e)
                          { OnAccept(connection, e); });
}

void VRtCoordServerState::OnAccept(VRtCoordConnection* connection,
                                   const boost::system::error_code& error)
{
    if (error)
    {
        connection->LogError(std::wstring(PREFIX) + L"Ошибка входящего соединения", error);
        Remove(connection);
        // Out of descriptors the accept fails at once: a pause keeps the
        // loop from spinning and the log from flooding.
        acceptRetry.expires_after(std::chrono::milliseconds(100));
        acceptRetry.async_wait(
            [this](const boost::system::error_code& e)
            {
                if (!e)
                    StartAccept();
            });
        return;
    }
    // The client may be gone already. The form with an error code is needed because an exception
    // here would leave the I/O loop and end the whole server in Run.
    boost::system::error_code peerError;
    const tcp::endpoint peer = connection->socket.remote_endpoint(peerError);
    if (peerError)
    {
        VLogMessage(4) << PREFIX << L"входящее соединение: адрес клиента недоступен: "
                       << ErrorText(peerError);
        Remove(connection);
    }
    else
    {
        connection->peer = ToWide(peer.address().to_string());
        VLogMessage(4) << PREFIX << L"входящее соединение " << connection->peer;
        if (peer.address().is_v4())
            server->clientAddresses.insert(StoredAddress(peer.address().to_v4()));
        connection->ReadSignature();
    }
    StartAccept();
}

void VRtCoordServerState::Remove(VRtCoordConnection* connection)
{
    // Frees the object and closes its socket. A connection's own handlers call this, so they must
    // return at once afterwards without touching a member.
    connections.erase(connection->self);
}

void VRtCoordServerState::Refresh()
{
    const bool log = verbose >= 1;
    // The container is large: shared with the ride, never copied.
    std::shared_ptr<const VAprinfo> fresh;
    // A null pointer is dropped and the previous information kept, so aprinfo is never null and
    // HandleRequest can use it unchecked.
    if (server->aprinfoSlot.ReadIfChanged(fresh) && fresh)
    {
        aprinfo = std::move(fresh);
        if (log)
            VLogMessage(3) << PREFIX << L"априорная информация " << aprinfo->GetWayDescription()
                           << L" " << aprinfo->GetSectionDescription();
    }
    // The slot is read before log is tested; the other way round, a server with logging off would
    // never take the new value. The same order matters for the ride time, direction and station.
    if (server->pairSlot.ReadIfChanged(pair) && log)
    {
        VLogMessage m(3);
        m << std::setprecision(0) << PREFIX << L"пара точек " << L" dpp1=" << pair.dpp1 << L" abs1="
          << pair.abs1 << L" dpp2=" << pair.dpp2 << L" abs2=" << pair.abs2;
    }
    if (server->rideTimeSlot.ReadIfChanged(rideTime) && log)
    {
        const VDateTime t(rideTime);
        wchar_t text[64];
        std::swprintf(text, 64, L"%04i-%02i-%02i %02i:%02i:%02i", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
        VLogMessage(3) << PREFIX << L"время поездки " << text;
    }
    if (server->rideDirectionSlot.ReadIfChanged(rideDirection) && log)
        VLogMessage(3) << PREFIX << L"направление поездки " << rideDirection;
    VRtRideId id(L"", L"", L"");
    if (server->rideIdSlot.ReadIfChanged(id))
    {
        machineId = id.machineId;
        fragmentId = id.fragmentId;
        if (log)
            VLogMessage(3) << PREFIX << L"ID " << machineId << L":" << fragmentId;
    }
    if (server->stationSlot.ReadIfChanged(station) && log)
        VLogMessage(3) << PREFIX << L"ВПС " << station.vps << L" (ФОРСАТ " << station.vpsForsat
                       << L")";
}

VRtCoordConnection::VRtCoordConnection(VRtCoordServerState& state) : state(state), socket(state.io)
{
}

void VRtCoordConnection::ReadSignature()
{
    asio::async_read(socket, asio::buffer(input.data(), 8),
                     [this](const boost::system::error_code& e, size_t) { OnSignature(e); });
}

void VRtCoordConnection::OnSignature(const boost::system::error_code& error)
{
    if (error)
    {
        LogError(std::wstring(PREFIX) + L"Ошибка чтения сигнатуры", error);
        state.Remove(this);
        return;
    }
    kind = SignatureKind(input.data());
    // Without a known kind the length of the body is unknown too, so the start of the next request
    // cannot be found and the connection is given up.
    if (kind < 0)
    {
        LogError(L"Некорректная сигнатура", error);
        state.Remove(this);
        return;
    }
    asio::async_read(socket, asio::buffer(input.data() + 8, BODY_LENGTH[kind]),
                     [this](const boost::system::error_code& e, size_t) { OnRequest(e); });
}

void VRtCoordConnection::OnRequest(const boost::system::error_code& error)
{
    if (error)
    {
        LogError(std::wstring(PREFIX) + L"Ошибка чтения запроса", error);
        state.Remove(this);
        return;
    }
    // The body holds the count at 0, from kind 1 on the offset at 4, and in kind 2 the format at
    // 8. The other 44 bytes of kind 2 are read but not used, which leaves the stream at the next
    // signature.
    const uint8_t* body = input.data() + 8;
    uint32_t dpp = 0;
    float offset = 0.0f;
    int32_t format = 0;
    std::memcpy(&dpp, body, 4);
    if (kind >= 1)
        std::memcpy(&offset, body + 4, 4);
    if (kind == 2)
        std::memcpy(&format, body + 8, 4);

    const bool extended = HandleRequest(kind, dpp, offset, format);
    if (state.verbose >= 2)
    {
        VLogMessage m(4);
        m << PREFIX << L"DPP=" << dpp << L"; координата ";
        if (extended)
            m << wire::Get<int32_t>(replyX, 21) << L"km "
              << TruncToInt32(wire::Get<float>(replyX, 25)) << L"m ("
              << TruncToInt32(wire::Get<double>(replyX, 13)) << L"); новый формат ответа";
        else
            m << wire::Get<int32_t>(reply, 21) << L"km "
              << TruncToInt32(wire::Get<float>(reply, 25)) << L"m ("
              << TruncToInt32(wire::Get<double>(reply, 13)) << L")";
    }
    // The asio buffers only refer to reply and replyX, so these are members and must stay
    // unchanged until OnReplySent; no further request is read before that.
    auto done = [this](const boost::system::error_code& e, size_t) { OnReplySent(e); };
    if (extended)
        asio::async_write(socket, asio::buffer(replyX), done);
    else
        asio::async_write(socket, asio::buffer(reply), done);
}

bool VRtCoordConnection::HandleRequest(int requestKind, uint32_t dpp, float offset, int32_t format)
{
    const bool extended = requestKind == 1 || (requestKind == 2 && format > 0);
    state.Refresh();
    if (state.verbose >= 2)
    {
        VLogMessage m(4);
        m << PREFIX << L"входящий запрос: DPP=" << dpp << L"; IP=" << peer << L"; смещение "
          << offset << (extended ? L"; новый формат ответа" : L"; старый формат ответа");
    }
    const VRtDppPair& p = state.pair;
    // Two equal points define no line and count as no pair.
    const bool pairPresent = !(p.dpp1 == p.dpp2 && IsEqual(p.abs1, p.abs2));
    const bool aprinfoPresent = state.aprinfo->isLoaded;
    if (state.verbose >= 2)
    {
        if (!pairPresent)
            VLogMessage(3) << PREFIX << L"нулевой DPP";
        if (!aprinfoPresent)
            VLogMessage(3) << PREFIX << L"отсутствует Априорная информаци";
    }

    // A NaN offset is not 0.0.
    if (dpp != 0 || !(offset == 0.0f))
    {
        if (pairPresent && aprinfoPresent)
        {
            uint32_t at = dpp;
            // With count 0 and an offset, the position is taken relative to the count in the last
            // published answer. Only x uses it: the reply still carries the client's 0.
            if (at == 0)
                state.server->answerSlot.Read([&at](const VCxAnswer& published)
                                              { at = wire::Get<uint32_t>(published, 8); });
            // Coefficients of A*dpp + B*abs + C = 0 through both points. For (100, 1000) and (200,
            // 1050) they are -50, 100 and -95000, so count 150 gives 1025, and an offset of 5
            // makes x 1030.
            const VLine line(p.abs1 - p.abs2, p.dpp2 - p.dpp1, p.dpp1 * p.abs2 - p.abs1 * p.dpp2);
            const double x = line.GetY(static_cast<double>(at)) + static_cast<double>(offset);
            if (extended)
                replyX = VRtCoordServer::BuildPositionAnswerX(
                    dpp, x, state.rideTime, state.rideDirection, *state.aprinfo, state.station,
                    state.machineId, state.fragmentId);
            else
                reply = VRtCoordServer::BuildPositionAnswer(dpp, x, state.rideTime,
                                                            state.rideDirection, *state.aprinfo);
        }
        else if (extended)
            replyX = VRtCoordServer::GetStatusTextX(dpp, pairPresent, aprinfoPresent);
        else
            reply = VRtCoordServer::GetStatusText(dpp, pairPresent, aprinfoPresent);
        return extended;
    }

    // Count and offset are both 0 here: the client gets the record published last, whether or not
    // there is a pair or a-priori information.
    if (extended)
    {
        state.server->answerXSlot.Read([this](const VCxAnswerX& published) { replyX = published; });
        wire::PutText(replyX, 445, 32, state.station.vps);
        wire::PutText(replyX, 477, 32, state.station.vpsForsat);
    }
    else
        state.server->answerSlot.Read([this](const VCxAnswer& published) { reply = published; });
    return extended;
}

void VRtCoordConnection::OnReplySent(const boost::system::error_code& error)
{
    if (error)
    {
        LogError(std::wstring(PREFIX) + L"Ошибка отправки ответа", error);
        state.Remove(this);
        return;
    }
    // Counted only once the whole reply is written. The next request is read only now, so requests
    // sent ahead wait in the socket.
    ++state.repliesSent;
    ReadSignature();
}

void VRtCoordConnection::LogError(const std::wstring& text, const boost::system::error_code& error)
{
    // A client that leaves is normal, even in the middle of a request, and is logged at level 4;
    // other errors go to level 1.
    if (error == asio::error::connection_reset || error == asio::error::connection_aborted ||
        error == asio::error::eof)
        VLogMessage(4) << text << L": соединение закрыто";
    else
        VLogMessage(1) << text << L": " << ErrorText(error);
}
