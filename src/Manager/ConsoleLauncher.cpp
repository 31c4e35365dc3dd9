#include "Manager/ConsoleLauncher.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "Manager/SiteTable.h"
#include "Manager/StatusRecord.h"
#include "Manager/StoppingFlag.h"
#include "Manager/WorkerThreads.h"
#include "Platform/DebugOutput.h"
#include "Platform/FileSystem.h"
#include "Platform/Process.h"
#include "Platform/Socket.h"
#include "Platform/Thread.h"
#include "RTOS/DebugPrint.h"
#include "XmlRpc/XmlRpcClient.h"
#include "XmlRpc/XmlRpcValue.h"

void ConsoleLauncher::SetPauses(unsigned pauseMs, unsigned pollSpanMs) {
    // The most pauses a status poll makes, however short they are.
    constexpr std::uint64_t kMaxPollPauses = 1000000;
    startPauseMs_.store(pauseMs);
    stopPauseMs_.store(pauseMs);
    stopAllPauseMs_.store(pauseMs);
    pollPauseMs_.store(pauseMs);
    // The first try comes at once, every other one after a pause.
    const std::uint64_t pauses =
        pauseMs == 0 ? kPollTries - 1 : (std::uint64_t{pollSpanMs} + pauseMs - 1) / pauseMs;
    pollTries_.store(static_cast<int>(std::min<std::uint64_t>(pauses, kMaxPollPauses)) + 1);
}

void ConsoleLauncher::ResetPauses() {
    startPauseMs_.store(kStartPauseMs);
    stopPauseMs_.store(kStopPauseMs);
    stopAllPauseMs_.store(kStopAllPauseMs);
    pollPauseMs_.store(kPollPauseMs);
    pollTries_.store(kPollTries);
}

ConsoleLauncher::ConsoleLauncher(SiteTable& sites, WorkerThreads& workers,
                                 const StoppingFlag& stopping)
    : sites_(sites), workers_(workers), stopping_(stopping) {}

BString ConsoleLauncher::GetConsoleProgram() const {
    BString program = sites_.GetBaseDirectory();
    program += kConsoleProgram;
    return program;
}

void ConsoleLauncher::StartOrvoInstance(const InstanceRecord& record) {
    if (sites_.IsOrvoRunning(record.id) != 0) return;
    workers_.Start([this, record] {
        platform::Thread::SetCurrentName("StartOrvo");
        LaunchOrvoConsole(record, false);
    });
}

bool ConsoleLauncher::StopConsole(const InstanceRecord& record) {
    const bool answered = StopOrvoThread(record);
    if (!answered) {
        LogLine(LogLevel::Warning, "StopOrvo: o console de %s (%d) não respondeu na porta %d",
                record.name.c_str(), static_cast<int>(record.id), static_cast<int>(record.rpcPort));
    }
    return answered;
}

void ConsoleLauncher::StopOrvoInstance(const InstanceRecord& record) {
    workers_.Start([this, record] {
        platform::Thread::SetCurrentName("StopOrvo");
        StopOrvoThread(record);
    });
}

void ConsoleLauncher::StartAllOrvos(int group) {
    bool expected = false;
    if (!startAllRunning_.compare_exchange_strong(expected, true)) return;
    if (!workers_.Start([this, group] { StartAllOrvosThread(group); })) {
        startAllRunning_.store(false);
    }
}

void ConsoleLauncher::StopAllOrvos(int group) {
    bool expected = false;
    if (!stopAllRunning_.compare_exchange_strong(expected, true)) return;
    if (!workers_.Start([this, group] { StopAllOrvosThread(group); })) {
        stopAllRunning_.store(false);
    }
}

void ConsoleLauncher::LaunchOrvoConsole(const InstanceRecord& request, bool versionMode) {
    InstanceRecord record = request;
    // The site as it is now: a change made since the request was queued is what starts. A site
    // removed (or being removed) since then is not started. From here until the poll that follows
    // the launch has ended, its port and name stay as they are.
    if (!versionMode && !sites_.BeginStart(request.id, record)) return;
    bool launched = false;
    LaunchConsole(record, versionMode, launched);
    if (!versionMode && !launched) sites_.EndStart(record.id);
}

void ConsoleLauncher::LaunchConsole(const InstanceRecord& record, bool versionMode,
                                    bool& launched) {
    BString directory;
    sites_.GetOrvoDirectory(directory, record.id, record.name.c_str());
    const BString program = GetConsoleProgram();
    // Name and directory travel in double quotes, which the console's parser removes; neither may
    // hold one (the name is checked when it is stored, the directory here).
    if (std::strchr(directory.c_str(), '"') != nullptr ||
        std::strchr(record.name.c_str(), '"') != nullptr) {
        DebugPrintf("LaunchOrvoConsole: caminho com aspas, console nao iniciado\n");
        return;
    }

    std::vector<std::string> args;
    args.emplace_back(kConsoleProgram);
    BString arg;
    // The name as the console reads it and as the directory is written: UTF-8.
    arg.Format("-name=\"%s\"", platform::FileSystem::NameFromText(record.name.c_str()).c_str());
    args.emplace_back(arg.c_str());
    arg.Format("-dir=\"%s\"", directory.c_str());
    args.emplace_back(arg.c_str());
    arg.Format("-portRpc=%d", static_cast<int>(record.rpcPort));
    args.emplace_back(arg.c_str());
    arg.Format("-id=%d", static_cast<int>(record.id));
    args.emplace_back(arg.c_str());
    arg.Format("-serverRpcPort=%d", static_cast<int>(sites_.GetXmlRpcPort()));
    args.emplace_back(arg.c_str());
    if (versionMode) args.emplace_back("-version=1");
    std::string commandLine;
    for (const std::string& a : args) {
        if (!commandLine.empty()) commandLine += ' ';
        commandLine += a;
    }

    if (!versionMode) {
        // An instance taken from the file may not have its directory yet.
        platform::FileSystem::CreatePath(directory.c_str());
        DebugPrintf("Executing %s %s\n", program.c_str(), commandLine.c_str());
        std::int32_t processId = 0;
        if (VerifyOrvoStatus(record.rpcPort, processId) != 0) return;
        DebugPrintf("Launch  %s %s", program.c_str(), commandLine.c_str());
        platform::DebugOutput::Flush();
    }
    std::string error;
    if (!platform::Process::StartDetached(program.c_str(), args, nullptr, &error)) {
        LogLine(LogLevel::Error, "LaunchOrvoConsole: %s não iniciado: %s", program.c_str(),
                error.c_str());
        return;
    }
    if (versionMode) return;
    // The start is over once the console answers (from then on it is asked), or once the poll gives
    // up.
    launched = workers_.Start([this, id = record.id, port = record.rpcPort] {
        StatusPollThread(id, port, [this, id] { sites_.EndStart(id); });
    });
}

int ConsoleLauncher::VerifyOrvoStatus(std::uint16_t port, std::int32_t& processId) {
    int result = 0;
    XmlRpcClient client(platform::Socket::kLoopback, port);
    try {
        XmlRpcValue none;
        XmlRpcValue answer;
        if (client.execute("GetOrvoStatus", none, answer, StatusTimeoutSeconds())) {
            const XmlRpcValue& reply = answer;
            const int state = reply[0].asInt();
            processId = reply[1].asInt();
            result = state;
        } else {
            const auto state = client.state();
            result = state == XmlRpcClient::NO_CONNECTION || state == XmlRpcClient::WRITE_REQUEST
                         ? 0
                         : -1;
        }
    } catch (const std::exception&) {
        result = 0;
    }
    DebugPrintf("VerifyOrvoStatus: %d : %d\n", static_cast<int>(port), result);
    client.close();
    return result;
}

bool ConsoleLauncher::StopConsoleAndWait(const InstanceRecord& record) {
    std::int32_t processId = 0;
    if (VerifyOrvoStatus(record.rpcPort, processId) == 0) return true;
    DebugPrintf("RemoveOrvo: parando o console da instancia %d\n", static_cast<int>(record.id));
    StopOrvoThread(record);
    // A console reports its own process id; another number (a stand-in's report of something else)
    // is not waited for beyond its port. A console too busy to answer the first question may still
    // be known by the last id it gave, or give it while it stops.
    std::int32_t pid = processId > 0 ? processId : 0;
    if (pid == 0) pid = sites_.LastProcessId(record.id);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(consoleEndWaitMs_.load());
    for (;;) {
        std::int32_t answered = 0;
        const bool portClosed = VerifyOrvoStatus(record.rpcPort, answered) == 0;
        if (pid == 0 && answered > 0) pid = answered;
        if (portClosed && (pid == 0 || !platform::Process::IsRunning(pid))) return true;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kConsoleEndPollMs));
    }
    DebugPrintf("RemoveOrvo: o console da instancia %d nao parou\n", static_cast<int>(record.id));
    return false;
}

void ConsoleLauncher::StartStatusPollThread(std::uint16_t id, std::uint16_t port) {
    workers_.Start([this, id, port] { StatusPollThread(id, port); });
}

// Asks a console for its state a few times after its start. A console that has only just been
// started may not listen yet: a refused or failed call records OFF and the next try follows.
void ConsoleLauncher::StatusPollThread(std::uint16_t id, std::uint16_t port,
                                       const std::function<void()>& answered) {
    platform::Thread::SetCurrentName("StatusPoll");
    XmlRpcClient client(platform::Socket::kLoopback, port);
    int lastState = -1;
    bool told = false;
    const int tries = pollTries_.load();
    const unsigned pauseMs = pollPauseMs_.load();
    for (int attempt = 0; attempt < tries && !stopping_.IsSet(); ++attempt) {
        if (attempt > 0) stopping_.PauseUnlessSet(pauseMs);
        if (stopping_.IsSet()) break;
        try {
            XmlRpcValue none;
            XmlRpcValue answer;
            if (!client.execute("GetOrvoStatus", none, answer, StatusTimeoutSeconds())) {
                if (lastState != INSTANCE_STATE_OFF) sites_.UpdateStatus(id, INSTANCE_STATE_OFF, 0);
                lastState = INSTANCE_STATE_OFF;
                continue;
            }
            const XmlRpcValue& reply = answer;
            const int state = reply[0].asInt();
            const std::int32_t processId = reply[1].asInt();
            if (state != lastState) {
                sites_.UpdateStatus(id, static_cast<std::uint16_t>(state), processId);
            }
            lastState = state;
            if (!told && answered) answered();
            told = true;
        } catch (const std::exception&) {
            sites_.UpdateStatus(id, INSTANCE_STATE_OFF, 0);
            lastState = INSTANCE_STATE_OFF;
        }
    }
    client.close();
    if (!told && answered) answered();
}

bool ConsoleLauncher::StopOrvoThread(const InstanceRecord& record) {
    XmlRpcClient client(platform::Socket::kLoopback, record.rpcPort);
    bool answered = false;
    try {
        XmlRpcValue none;
        XmlRpcValue answer;
        answered =
            client.execute("StopOrvo", none, answer, StopTimeoutSeconds()) && !client.isFault();
    } catch (const std::exception&) {
    }
    client.close();
    return answered;
}

void ConsoleLauncher::StartAllOrvosThread(int group) {
    platform::Thread::SetCurrentName("StartAllOrvos");
    InstanceTable instances;
    sites_.GetInstanceTable(instances);
    for (const auto& [id, record] : instances) {
        if (stopping_.IsSet()) break;
        if (group != -1 && record.groupId != group) continue;
        std::int32_t processId = 0;
        if (VerifyOrvoStatus(record.rpcPort, processId) <= 0) LaunchOrvoConsole(record, false);
    }
    startAllRunning_.store(false);
}

void ConsoleLauncher::StopAllOrvosThread(int group) {
    platform::Thread::SetCurrentName("StopAllOrvos");
    InstanceTable instances;
    sites_.GetInstanceTable(instances);
    for (const auto& [id, record] : instances) {
        if (stopping_.IsSet()) break;
        if (group != -1 && record.groupId != group) continue;
        StopOrvoThread(record);
        stopping_.PauseUnlessSet(stopAllPauseMs_.load());
    }
    stopAllRunning_.store(false);
}
