/*
 * Runs the bridge client over the serial framer. StartLink checks and opens the port under
 * LinkLock, publishes the start's traps and starts the framer's tasks once. Stop marks the client
 * as stopping before it closes the framer under the same lock, so a start racing it gives up. Link
 * callbacks from the framer go on to the bridge protocol.
 */
#include "Drivers/Io/UartClient.h"

#include "Drivers/Io/PonteServer.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/Task.h"

UartClient::UartClient(std::uint16_t id, PonteServer& server, const UartSetting& setting)
    : UartFramer(setting), PonteClient(id, server) {
    // Replaces the whole setting, speed included, since the base kept only the name.
    SetConfig(setting);
    if (!IsValidPort(setting.name.c_str()))
        server.Publish(Trap::TRAP_ERROR, Trap::LINK_ERR_UART_INVALID);
}

UartClient::~UartClient() {
    // Stops the framer's tasks while this client's own members still exist, as the base asks of a
    // derived owner.
    CloseFramer();
}

bool UartClient::SendFrame(std::uint16_t code, const std::uint16_t* words, std::uint16_t count) {
    return UartFramer::Send(code, words, count);
}

void UartClient::Reset() {
    Close();
    PonteClient::Reset();
}

int UartClient::Stop() {
    // Marked first: a StartLink that takes LinkLock after this returns without opening the port or
    // starting tasks.
    MarkStopping();
    {
        std::lock_guard<std::mutex> guard(LinkLock());
        CloseFramer();
    }
    PonteClient::Stop();
    // Waits up to 50 × 100 ms, 5 s in all, for the reader and worker to finish; the answer is 1
    // whether or not they did.
    for (int i = 0; i < kStopWaits && Framer() != nullptr &&
                    (Framer()->ReaderRunning() || Framer()->WorkerRunning());
         ++i) {
        Task::Sleep(kStopWaitMs);
    }
    return 1;
}

void UartClient::StartLink() {
    std::uint16_t failure = 0;
    {
        std::lock_guard<std::mutex> guard(LinkLock());
        if (Stopping()) return;
        if (!IsValidPort(Config().name.c_str())) {
            failure = Trap::LINK_ERR_UART_INVALID;
        } else if (!IsOpen() && !OpenConfigured()) {
            failure = Trap::LINK_ERR_UART_OPEN;
        }
    }
    // The start is asked again every few seconds while the port cannot be opened (a machine
    // without the exchange's cable): a try that fails as the last one did, on the same port, has
    // nothing new to say, and its traps would wake every application for nothing.
    if (failure != 0 && failure == lastFailure_ && Config().name == lastFailedPort_) return;
    // A success clears the record, so the next failure publishes again, as does a failure on
    // another port, such as COM4 after COM3.
    lastFailure_ = failure;
    lastFailedPort_ = failure != 0 ? Config().name : std::string();
    Server().Publish(Trap::TRAP_CONNECT, Trap::TRAP_OFFLINE);
    Server().Publish(Trap::TRAP_STATE, Trap::STATE_STOPPED);
    Server().Publish(Trap::TRAP_STATE, Trap::STATE_STARTING);
    if (failure != 0) {
        Server().Publish(Trap::TRAP_ERROR, failure);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(LinkLock());
        // The lock was let go while publishing, so a Stop that came meanwhile is checked again
        // here.
        if (Stopping()) return;
        // The framer's tasks start once per client; later starts only send a login.
        if (!tasksStarted_) {
            tasksStarted_ = true;
            UartFramer::Start();
        }
    }
    TryLogin();
}

void UartClient::OnLinkMessage(std::uint16_t code, const std::uint16_t* words,
                               std::uint16_t count) {
    PonteClient::OnLinkMessage(code, words, count);
}

void UartClient::OnLinkLost(const char* cause) {
    PonteClient::OnLinkLost(cause);
}

void UartClient::OnLinkUp() {
    OnConnected();
}
