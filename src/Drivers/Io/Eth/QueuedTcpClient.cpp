/*
 * Wraps an accepted connection so that its output goes through a ClientOutputQueue: callers only
 * push bytes, and the queue's writer thread hands each piece to Write. The constructor gives the
 * queue two callbacks bound to this object, one that sends a piece and one that shuts the socket
 * down. Stop shuts the socket before stopping the queue, so a writer blocked in a send can return.
 * Write turns a failed send into one rate-limited log line and a shutdown.
 */
#include "Drivers/Io/Eth/QueuedTcpClient.h"

#include <utility>

#include "Platform/Socket.h"
#include "Util/LogLimiter.h"

QueuedTcpClient::QueuedTcpClient(Handle accepted, std::string name, std::size_t maxQueuedBytes,
                                 std::uint32_t socketSendBytes, std::uint32_t sendTimeoutMs)
    : TcpClient(accepted),
      sendTimeoutMs_(sendTimeoutMs),
      output_(
          std::move(name), maxQueuedBytes,
          [this](const std::uint8_t* data, std::size_t n) { return Write(data, n); },
          [this] { Shutdown(); }) {
    SetSendTimeout(sendTimeoutMs);
    platform::Socket::SetSendBuffer(accepted, socketSendBytes);
    // The writer starts last, so its first send already has the send time-out and the bounded
    // kernel buffer set above.
    output_.Start();
}

QueuedTcpClient::~QueuedTcpClient() {
    // Called here, while output_ still exists, so the writer thread ends before the queue and its
    // callbacks into this object are destroyed.
    QueuedTcpClient::Stop();
}

int QueuedTcpClient::Stop() {
    // A write blocked on a peer that does not read returns once the socket is shut down.
    const int r = TcpClient::Stop();
    // Comes after the shutdown: a writer stuck in Send has returned by then.
    output_.Stop();
    return r;
}

std::string QueuedTcpClient::NameOf(const char* kind, std::uint16_t id, Handle socket) {
    return std::string(kind) + " " + std::to_string(id) + " " +
           platform::Socket::PeerAddress(socket) + ":" +
           std::to_string(platform::Socket::PeerPort(socket));
}

void QueuedTcpClient::SetClientUser(std::string user) {
    output_.SetUser(std::move(user));
}

bool QueuedTcpClient::Enqueue(std::vector<std::uint8_t> bytes) {
    // Bytes for a connection no longer marked connected are refused before the queue sees them.
    if (!IsConnected()) return false;
    return output_.Push(std::move(bytes));
}

bool QueuedTcpClient::Write(const std::uint8_t* data, std::size_t n) {
    if (Send(data, static_cast<std::uint32_t>(n))) return true;
    // Only a connection still marked connected is logged and shut down; once the reader has seen
    // the end, a failed send just answers false.
    if (IsConnected()) {
        // The writer's own error: a send that gave up after its time-out is a peer that stopped
        // reading.
        if (platform::Socket::LastErrorWouldBlock()) {
            // The count adds the piece being written to what waits, e.g. 1000 octets in the write
            // and 5000 queued log as 6000.
            LimitedLogLine(output_.Cause("stopped reading"), LogLevel::Notice,
                           "%s: parou de ler: nada enviado em %u ms, %zu octetos na fila de "
                           "saída, cliente desconectado%s",
                           output_.Name().c_str(), sendTimeoutMs_, n + output_.QueuedBytes(),
                           output_.UserNote().c_str());
        } else {
            LimitedLogLine(output_.Cause("send failed"), LogLevel::Notice,
                           "%s: envio falhou (%s), conexão encerrada%s", output_.Name().c_str(),
                           platform::Socket::LastErrorText().c_str(), output_.UserNote().c_str());
        }
        // The shutdown makes the reader's receive return, so OnDisconnect follows as for a peer
        // that closed.
        Shutdown();
    }
    return false;
}
