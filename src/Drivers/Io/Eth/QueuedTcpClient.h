#pragma once
// An accepted TCP connection whose output goes through a queue of its own (ClientOutputQueue),
// written by the queue's writer thread: a server's router thread, which serves every client,
// only queues, and never waits on one client's socket. Used by the CSTA server's and the tool
// servers' connections.
//
//     router thread --Enqueue(bytes)--> [ output queue, at most maxQueuedBytes ]
//                                            |
//                                      writer thread --Send--> socket (kernel buffer bounded)
//
// A peer that does not read what it is sent is shut down, and its reader then ends (its
// OnDisconnect follows, as for a peer that closed): when its queue passes the bound (the queue's
// log line names the connection), or when a write makes no progress for sendTimeoutMs (a
// partial frame is left on the stream; the line "<client>: parou de ler: nada enviado em <n> ms,
// <m> octetos na fila de saída, cliente desconectado"). A write that fails for another reason (the
// peer reset the connection) says "<client>: envio falhou (<error>), conexão encerrada".
// The lines are written at the default level, name the connection and, once it has logged in,
// its user (SetClientUser), and are counted per kind of client (ClientOutputQueue.h).
//
// So each connection has two threads: the reader (TcpClient) and the writer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Drivers/Io/Eth/ClientOutputQueue.h"
#include "Drivers/Io/Eth/TcpClient.h"

class QueuedTcpClient : public TcpClient {
public:
    // Octets a connection may have waiting to be written before it is taken as not reading.
    static constexpr std::size_t kMaxQueuedBytes = 256 * 1024;
    // The kernel's send buffer of the connection: without a bound of its own it would grow to
    // megabytes for a peer that does not read, ahead of the output queue and its bound.
    static constexpr std::uint32_t kSocketSendBytes = 64 * 1024;

    // `name` names the connection in the log lines of its output queue.
    QueuedTcpClient(Handle accepted, std::string name, std::size_t maxQueuedBytes,
                    std::uint32_t socketSendBytes, std::uint32_t sendTimeoutMs);
    ~QueuedTcpClient() override;

    // "<kind> <id> <address>:<port>", how the log lines name a connection.
    static std::string NameOf(const char* kind, std::uint16_t id, Handle socket);

    // Queues the bytes to be written as one piece; false when they were not queued (the
    // connection failed or is closed, or its queue overflowed).
    bool Enqueue(std::vector<std::uint8_t> bytes);
    // The user the connection logged in as, for the lines that say why it was cut off.
    void SetClientUser(std::string user);
    // Shuts the socket down, ends the reader, then the writer.
    int Stop() override;

    const ClientOutputQueue& Output() const { return output_; }

private:
    bool Write(const std::uint8_t* data, std::size_t n);

    std::uint32_t sendTimeoutMs_;
    ClientOutputQueue output_;
};
