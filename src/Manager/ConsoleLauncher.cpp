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

bool ConsoleLauncher::StartMarked(std::uint16_t id, std::uint64_t mark) {
    if (workers_.Start([this, id, mark] {
            platform::Thread::SetCurrentName("StartOrvo");
            RunStart(id, mark);
        })) {
        return true;
    }
    FinishStart(id, mark);
    return false;
}

void ConsoleLauncher::RunStart(std::uint16_t id, std::uint64_t mark) {
    InstanceRecord record;
    // The site as it is once its stop is over: a change made since the request is what starts, and
    // a site removed (or being removed) since then is not started.
    if (!AwaitStop(id) || !sites_.StartRecord(id, record)) {
        FinishStart(id, mark);
        return;
    }
    // Asked to stop since: nothing is launched (and a start asked after that stop, which finds
    // this one under way and withdraws the stop, is not lost).
    InstanceRecord stop;
    if (sites_.StopInsteadOfStart(id, mark, stop)) {
        StopAfterStartOnWorker(stop);
        return;
    }
    int processId = 0;
    if (!LaunchConsole(record, false, &processId)) {
        FinishStart(id, mark);
        return;
    }
    // The start is over once the console answers (from then on it is asked) or once its process
    // has ended; a worker waits for that.
    if (!workers_.Start([this, record, processId, mark] {
            platform::Thread::SetCurrentName("StatusPoll");
            WatchLaunch(record, processId, mark);
        })) {
        FinishStart(id, mark);
    }
}

void ConsoleLauncher::FinishStart(std::uint16_t id, std::uint64_t mark) {
    InstanceRecord stop;
    // A stop was asked during the start: done now, on a worker (the caller may be a server's
    // thread).
    if (sites_.EndStart(id, mark, &stop)) StopAfterStartOnWorker(stop);
}

void ConsoleLauncher::StopAfterStartOnWorker(const InstanceRecord& stop) {
    if (!workers_.Start([this, stop] { StopAfterStart(stop); })) sites_.EndStop(stop.id);
}

void ConsoleLauncher::StopAfterStart(const InstanceRecord& stop) {
    platform::Thread::SetCurrentName("StopOrvo");
    if (stopping_.IsSet()) {
        sites_.EndStop(stop.id);
        return;
    }
    DebugPrintf(
        "StopOrvo: o site %d, mandado parar durante seu in\xED"
        "cio, \xE9 parado\n",
        static_cast<int>(stop.id));
    StopMarked(stop, false);
}

void ConsoleLauncher::WatchLaunch(const InstanceRecord& record, int processId, std::uint64_t mark) {
    int state = INSTANCE_STATE_OFF;
    std::int32_t reported = 0;
    const bool answered = AwaitAnswer(record, processId, state, reported);
    // The start ends before its state is shown: whoever sees the site running may act on it.
    InstanceRecord stop;
    const bool stopNow = sites_.EndStart(record.id, mark, &stop);
    if (answered) sites_.UpdateStatus(record.id, static_cast<std::uint16_t>(state), reported);
    if (stopNow) {
        StopAfterStart(stop);
        return;
    }
    // A console that runs on: its state asked a few times more, as after any start.
    if (answered) StatusPollThread(record.id, record.rpcPort, pollTries_.load() - 1);
}

bool ConsoleLauncher::AwaitAnswer(const InstanceRecord& record, int processId, int& state,
                                  std::int32_t& reported) {
    const unsigned pauseMs = pollPauseMs_.load();
    for (bool first = true;; first = false) {
        if (!first) stopping_.PauseUnlessSet(pauseMs);
        if (stopping_.IsSet()) return false;
        state = AskStatus(record.rpcPort, reported);
        if (state > 0) return true;
        // Not listening yet, or too busy starting to answer: waited for while it runs.
        if (platform::Process::IsRunning(processId)) {
            DebugPrintf("StartOrvo: o console de %s (%d) ainda n\xE3o responde na porta %d\n",
                        record.name.c_str(), static_cast<int>(record.id),
                        static_cast<int>(record.rpcPort));
        } else {
            sites_.UpdateStatus(record.id, INSTANCE_STATE_OFF, 0);
            LogLine(LogLevel::Notice,
                    "StartOrvo: o console de %s (%d) terminou antes de responder na porta %d",
                    record.name.c_str(), static_cast<int>(record.id),
                    static_cast<int>(record.rpcPort));
            return false;
        }
    }
}

bool ConsoleLauncher::AwaitStop(std::uint16_t id) {
    // A stop asks for at most the stop request's time, then waits for the console's end.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(stopTimeoutMs_.load() +
                                                    consoleEndWaitMs_.load() + kConsoleEndPollMs);
    while (sites_.IsBeingStopped(id)) {
        if (stopping_.IsSet()) return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            LogLine(LogLevel::Warning,
                    "StartOrvo: o site %d n\xE3o foi iniciado: o console que parava n\xE3o "
                    "terminou",
                    static_cast<int>(id));
            return false;
        }
        stopping_.PauseUnlessSet(kConsoleEndPollMs);
    }
    return true;
}

bool ConsoleLauncher::StopMarked(const InstanceRecord& record, bool tellSilence) {
    const std::int32_t known = sites_.LastProcessId(record.id);
    if (!StopOrvoThread(record)) {
        if (tellSilence) {
            LogLine(
                LogLevel::Warning, "StopOrvo: o console de %s (%d) n\xE3o respondeu na porta %d",
                record.name.c_str(), static_cast<int>(record.id), static_cast<int>(record.rpcPort));
        }
        sites_.EndStop(record.id);
        return false;
    }
    const bool waiting = workers_.Start([this, record, known] {
        platform::Thread::SetCurrentName("StopOrvo");
        if (WaitForEnd(record, known)) {
            sites_.UpdateStatus(record.id, INSTANCE_STATE_OFF, 0);
        } else if (!stopping_.IsSet()) {
            LogLine(LogLevel::Warning,
                    "StopOrvo: o console de %s (%d) respondeu e n\xE3o terminou em %u ms",
                    record.name.c_str(), static_cast<int>(record.id), consoleEndWaitMs_.load());
        }
        sites_.EndStop(record.id);
    });
    if (!waiting) sites_.EndStop(record.id);
    return true;
}

bool ConsoleLauncher::StartAllOrvos(int group) {
    bool expected = false;
    if (!startAllRunning_.compare_exchange_strong(expected, true)) {
        LogLine(LogLevel::Notice,
                "StartAllOrvos recusado: o in\xED"
                "cio anterior de todos os sites ainda est\xE1 em "
                "andamento");
        return false;
    }
    // Its word is taken now: a stop asked of a site before its turn comes wins.
    const std::uint64_t word = sites_.NewWord();
    if (!workers_.Start([this, group, word] { StartAllOrvosThread(group, word); })) {
        startAllRunning_.store(false);
        return false;
    }
    return true;
}

bool ConsoleLauncher::StopAllOrvos(int group) {
    bool expected = false;
    if (!stopAllRunning_.compare_exchange_strong(expected, true)) {
        LogLine(LogLevel::Notice,
                "StopAllOrvos recusado: a parada anterior de todos os sites ainda est\xE1 em "
                "andamento");
        return false;
    }
    // Marked before the answer: a start asked right after waits for these consoles' end, and a
    // site being started stops the console it launched once it answers.
    InstanceTable instances;
    sites_.GetInstanceTable(instances);
    const std::uint64_t word = sites_.NewWord();
    std::vector<InstanceRecord> marked;
    int handed = 0;
    for (const auto& [id, record] : instances) {
        if (group != -1 && record.groupId != group) continue;
        InstanceRecord current;
        switch (sites_.BeginStop(id, current, word)) {
            case SiteTable::StopMark::kBegun:
                marked.push_back(current);
                break;
            case SiteTable::StopMark::kHandedToStart:
                ++handed;
                break;
            case SiteTable::StopMark::kUnknown:
                break;
        }
    }
    if (handed > 0) {
        LogLine(LogLevel::Notice,
                "StopAllOrvos: %d site(s) sendo iniciado(s); cada console ser\xE1 parado assim "
                "que responder",
                handed);
    }
    if (!workers_.Start([this, marked] { StopAllOrvosThread(marked); })) {
        for (const InstanceRecord& record : marked)
            sites_.EndStop(record.id);
        stopAllRunning_.store(false);
        return false;
    }
    return true;
}

void ConsoleLauncher::LaunchOrvoConsole(const InstanceRecord& request, bool versionMode) {
    if (versionMode) {
        LaunchConsole(request, true, nullptr);
        return;
    }
    InstanceRecord record;
    std::uint64_t mark = 0;
    const SiteTable::StartMark begun = sites_.BeginStart(request.id, record, 0, &mark);
    if (begun != SiteTable::StartMark::kBegun) {
        DebugPrintf("LaunchOrvoConsole: %s\n",
                    SiteTable::StartRefusal(request.id, begun).Text().c_str());
        return;
    }
    RunStart(request.id, mark);
}

bool ConsoleLauncher::LaunchConsole(const InstanceRecord& record, bool versionMode,
                                    int* processId) {
    BString directory;
    sites_.GetOrvoDirectory(directory, record.id, record.name.c_str());
    const BString program = GetConsoleProgram();
    // Name and directory travel in double quotes, which the console's parser removes; neither may
    // hold one (the name is checked when it is stored, the directory here).
    if (std::strchr(directory.c_str(), '"') != nullptr ||
        std::strchr(record.name.c_str(), '"') != nullptr) {
        DebugPrintf("LaunchOrvoConsole: caminho com aspas, console nao iniciado\n");
        return false;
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
        std::int32_t answered = 0;
        if (VerifyOrvoStatus(record.rpcPort, answered) != 0) return false;
        DebugPrintf("Launch  %s %s", program.c_str(), commandLine.c_str());
        platform::DebugOutput::Flush();
    }
    std::string error;
    if (!platform::Process::StartDetached(program.c_str(), args, processId, &error)) {
        LogLine(LogLevel::Error, "LaunchOrvoConsole: %s não iniciado: %s", program.c_str(),
                error.c_str());
        return false;
    }
    return true;
}

int ConsoleLauncher::VerifyOrvoStatus(std::uint16_t port, std::int32_t& processId) {
    const int result = AskStatus(port, processId);
    DebugPrintf("VerifyOrvoStatus: %d : %d\n", static_cast<int>(port), result);
    return result;
}

int ConsoleLauncher::AskStatus(std::uint16_t port, std::int32_t& processId) {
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
    client.close();
    return result;
}

bool ConsoleLauncher::AwaitStart(std::uint16_t id) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(consoleEndWaitMs_.load());
    while (sites_.IsBeingStarted(id)) {
        if (stopping_.IsSet() || std::chrono::steady_clock::now() >= deadline) return false;
        stopping_.PauseUnlessSet(kConsoleEndPollMs);
    }
    return true;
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
    if (WaitForEnd(record, pid)) return true;
    DebugPrintf("RemoveOrvo: o console da instancia %d nao parou\n", static_cast<int>(record.id));
    return false;
}

bool ConsoleLauncher::WaitForEnd(const InstanceRecord& record, std::int32_t processId) {
    std::int32_t pid = processId > 0 ? processId : 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(consoleEndWaitMs_.load());
    for (;;) {
        std::int32_t answered = 0;
        const bool portClosed = VerifyOrvoStatus(record.rpcPort, answered) == 0;
        if (pid == 0 && answered > 0) pid = answered;
        if (portClosed && (pid == 0 || !platform::Process::IsRunning(pid))) return true;
        if (std::chrono::steady_clock::now() >= deadline || stopping_.IsSet()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kConsoleEndPollMs));
    }
}

void ConsoleLauncher::StartStatusPollThread(std::uint16_t id, std::uint16_t port) {
    workers_.Start([this, id, port] {
        platform::Thread::SetCurrentName("StatusPoll");
        StatusPollThread(id, port, pollTries_.load());
    });
}

// Asks a console for its state a few times: a refused or failed call records OFF.
void ConsoleLauncher::StatusPollThread(std::uint16_t id, std::uint16_t port, int tries) {
    XmlRpcClient client(platform::Socket::kLoopback, port);
    int lastState = -1;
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
        } catch (const std::exception&) {
            sites_.UpdateStatus(id, INSTANCE_STATE_OFF, 0);
            lastState = INSTANCE_STATE_OFF;
        }
    }
    client.close();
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

void ConsoleLauncher::StartAllOrvosThread(int group, std::uint64_t word) {
    platform::Thread::SetCurrentName("StartAllOrvos");
    InstanceTable instances;
    sites_.GetInstanceTable(instances);
    int stopped = 0;
    for (const auto& [id, listed] : instances) {
        if (stopping_.IsSet()) break;
        if (group != -1 && listed.groupId != group) continue;
        InstanceRecord record;
        std::uint64_t mark = 0;
        const SiteTable::StartMark begun = sites_.BeginStart(id, record, word, &mark);
        if (begun == SiteTable::StartMark::kStopAsked) ++stopped;
        if (begun == SiteTable::StartMark::kResumed) {
            DebugPrintf("StartAllOrvos: o site %d segue sendo iniciado\n", static_cast<int>(id));
            continue;
        }
        if (begun != SiteTable::StartMark::kBegun) {
            DebugPrintf("StartAllOrvos: %s\n", SiteTable::StartRefusal(id, begun).Text().c_str());
            continue;
        }
        // A console that is being stopped still answers: its end is awaited first.
        std::int32_t processId = 0;
        if (!AwaitStop(id) || !sites_.StartRecord(id, record) ||
            VerifyOrvoStatus(record.rpcPort, processId) > 0) {
            FinishStart(id, mark);
            continue;
        }
        RunStart(id, mark);
    }
    if (stopped > 0) {
        LogLine(LogLevel::Notice,
                "StartAllOrvos: %d site(s) n\xE3o iniciado(s): uma parada foi pedida depois",
                stopped);
    }
    startAllRunning_.store(false);
}

void ConsoleLauncher::StopAllOrvosThread(const std::vector<InstanceRecord>& marked) {
    platform::Thread::SetCurrentName("StopAllOrvos");
    bool first = true;
    for (const InstanceRecord& record : marked) {
        if (stopping_.IsSet()) {
            sites_.EndStop(record.id);
            continue;
        }
        if (!first) stopping_.PauseUnlessSet(stopAllPauseMs_.load());
        first = false;
        // A site whose console does not run is not worth a line here.
        StopMarked(record, false);
    }
    stopAllRunning_.store(false);
}
