/*
 * Ties one CSTA connection's agent to its server and socket. The constructor takes the server's
 * devices, shared make-call gate and operation timeout, records the peer address and tells the
 * manager the client connected. The destructor stops the reader first, closes the trace, sends the
 * disconnected notice and closes. Frames read are traced with the password masked, then decoded by
 * OnApdu; APDUs are traced only once sent. Login, password and refusal decisions go to the server,
 * keyed by this peer address and the user.
 */
#include "Aplicativos/Interfaces/Csta/CstaClient.h"

#include <string>
#include <vector>

#include "Aplicativos/Cti/CtiRequest.h"
#include "Aplicativos/Interfaces/Csta/CstaServer.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseAARQ.h"
#include "MiddleWare/Mensagens.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/Socket.h"
#include "Platform/TickCount.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/KernelState.h"
#include "Util/BString.h"
#include "Util/LogLimiter.h"

CstaClient::CstaClient(std::uint16_t id, CstaServer& server, Handle socket,
                       std::size_t maxQueuedBytes, std::uint32_t socketSendBytes)
    : CstaAgente(id, server.GetRouter()),
      CstaFramer(socket, CstaFramer::kCapacity, NameOf("CstaClient", id, socket), maxQueuedBytes,
                 socketSendBytes),
      server_(server),
      unassociatedSince_(platform::TickCount::Now()) {
    SetDevices(&server.Devices());
    // From here the make calls ask the server's gate, which every client shares, instead of the
    // agent's own.
    ShareMakeCalls(&server.MakeCalls());
    // Set before any service exists, since only services started afterwards take this timeout.
    SetOperationTimeoutMs(server.OperationTimeoutMs());
    BString peer;
    GetPeerAddress(peer);
    address_ = peer.c_str();
    // address_ has to be filled first: the notice carries it.
    SendManagerNotice(true);
}

CstaClient::~CstaClient() {
    // The reader calls into the agent: it ends before anything of the client goes.
    CstaFramer::Stop();
    SetTrace(0);
    SendManagerNotice(false);
    Close();
}

void CstaClient::SendManagerNotice(bool connected) {
    // Byte layout: client id at 0, server id at 2, connected flag at 4, then 40 address bytes from
    // 5; 45 bytes plus a pad byte make the 23 words.
    CtiRequest notice(kNoticeWords);
    notice.PutU16(0, GetId());
    notice.PutU16(2, ObjectId::APP_CSTA_SERVER);
    notice.PutByte(4, connected ? 1 : 0);
    notice.PutText(5, kAddressBytes, address_.c_str());
    const auto words = notice.ToWords();
    if (Objeto::GetHost() != nullptr) {
        SendManager(ObjectId::APP_MANAGER_SERVER, OtherCode::MANAGER_CLIENT_NOTICE, words.data(),
                    kNoticeWords);
    } else if (KernelState::IsRunning()) {
        // Detached by the server before it is deleted: the notice goes straight into the pool.
        Mensagens::Send(nullptr, GetId(), ObjectId::APP_MANAGER_SERVER, MSG_MANAGER,
                        OtherCode::MANAGER_CLIENT_NOTICE, words.data(), kNoticeWords);
    }
}

bool CstaClient::SendApdu(const std::uint8_t* data, std::uint32_t length) {
    const bool sent = SendFrame(data, length);
    // A frame that could not be sent never shows in the trace.
    if (sent) TraceDump('>', data, length);
    return sent;
}

void CstaClient::OnFrame(const std::uint8_t* data, std::uint32_t length) {
    {
        // An association request carries the password: the trace shows it masked.
        std::lock_guard<std::mutex> guard(traceLock_);
        if (trace_) {
            const std::vector<std::uint8_t> shown = MaskedForTrace(data, length);
            trace_->Dump('<', shown.data(), length, Trace::kWholeLine);
        }
    }
    OnApdu(data, length);
}

void CstaClient::OnDisconnect() {
    // IOCTRL_DISCONNECT makes the server delete this client, so the trace is closed before it is
    // sent.
    OnAssociationEnd();
    const std::uint16_t id = GetId();
    SendIoCtrl(ObjectId::APP_CSTA_SERVER, IoCtrl::IOCTRL_DISCONNECT, &id, 1);
}

int CstaClient::CheckLogin(std::uint16_t /*associationType*/, const std::string& user) {
    // Disabled CTI is checked before the link; either refusal closes the trace first.
    if (!server_.IsCtiEnabled()) {
        OnAssociationEnd();
        return kLoginCtiDisabled;
    }
    if (!server_.IsPabxLinkUp()) {
        OnAssociationEnd();
        return kLoginAbort;
    }
    const int level = server_.TraceLevelOf(user);
    // Level 0 leaves any open trace as it is.
    if (level > 0) SetTrace(static_cast<std::uint16_t>(level));
    SetLoginOk();
    return kLoginAccept;
}

void CstaClient::OnAssociationEnd() {
    SetTrace(0);
}

std::string CstaClient::AssociationPassword() const {
    return server_.AssociationPassword();
}

bool CstaClient::AssociationHeldOff(const std::string& user) {
    return server_.AssociationHeldOff(address_, user);
}

void CstaClient::OnWrongPassword(const std::string& user) {
    server_.AssociationRefused(address_, user);
}

void CstaClient::OnAssociationRefused(bool /*heldOff*/) {
    // Counts refusals in a row: with a limit of 3, the third refusal closes the connection, while
    // an acceptance resets the count.
    if (++refusals_ < CstaServer::kMaxRefusalsPerConnection) return;
    LimitedLogLine("CstaClient refusals", LogLevel::Notice,
                   "%s: %d associações recusadas, conexão encerrada", Output().Name().c_str(),
                   refusals_);
    // The refusal goes out first; then the reader ends and the server removes the client.
    Output().WaitEmpty(kLastAnswerMs);
    Shutdown();
}

void CstaClient::OnAssociationAccepted() {
    refusals_ = 0;
    SetClientUser(User());
    server_.AssociationAccepted(address_, User());
}

void CstaClient::SetTrace(std::uint16_t level) {
    std::unique_ptr<Trace> old;
    {
        std::lock_guard<std::mutex> guard(traceLock_);
        // The old trace is moved out and deleted when `old` leaves scope, after the lock is
        // released.
        old = std::move(trace_);
        if (level != 0) trace_ = std::make_unique<Trace>("ORVO", User().c_str(), "Csta");
    }
}

bool CstaClient::IsTracing() const {
    std::lock_guard<std::mutex> guard(traceLock_);
    return trace_ != nullptr;
}

void CstaClient::TraceDump(char direction, const std::uint8_t* data, std::uint32_t length) {
    std::lock_guard<std::mutex> guard(traceLock_);
    if (trace_) trace_->Dump(direction, data, length, Trace::kWholeLine);
}
