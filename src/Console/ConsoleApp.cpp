#include "Console/ConsoleApp.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

#include "Aplicativos/Ferramentas/BiosMonitor.h"
#include "Console/ManagerReports.h"
#include "Console/Orvo.h"
#include "Platform/FileSystem.h"
#include "Platform/MainLoop.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/RTOS.h"
#include "Util/KernelControl.h"

namespace {

constexpr int kStopTries = 3;
constexpr std::uint32_t kStopWaitMs = 2000;

std::string DropOneTrailingBlank(std::string value) {
    if (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

// "version" as a word of its own outside quotes (the probe may also come as -version=1).
bool HasVersionWord(const std::string& text) {
    bool quoted = false;
    std::string word;
    auto check = [&word] { return word == "version" || word == "-version"; };
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            word.clear();
            continue;
        }
        if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
            if (check()) return true;
            word.clear();
        } else if (!quoted) {
            word.push_back(c);
        }
    }
    return check();
}

}  // namespace

ConsoleApp::ConsoleApp() : dir_(platform::FileSystem::CurrentDirectory()) {}

ConsoleApp::~ConsoleApp() = default;

std::uint16_t ConsoleApp::ReadNumber(const std::string& value) {
    std::size_t i = 0;
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i])))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    std::uint32_t n = 0;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
        n = n * 10u + static_cast<std::uint32_t>(value[i] - '0');
        ++i;
    }
    if (negative) n = 0u - n;
    return static_cast<std::uint16_t>(n);
}

void ConsoleApp::SetParameter(const std::string& key, const std::string& value) {
    std::string k;
    k.reserve(key.size());
    for (const char c : key)
        k.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (k == "name") {
        name_ = DropOneTrailingBlank(value);
    } else if (k == "dir") {
        dir_ = DropOneTrailingBlank(value);
    } else if (k == "portrpc") {
        portRpc_ = ReadNumber(value);
    } else if (k == "id") {
        id_ = ReadNumber(value);
    } else if (k == "serverrpcport") {
        serverRpcPort_ = ReadNumber(value);
    } else if (k == "version") {
        versionProbe_ = true;
    }
}

bool ConsoleApp::ParseCommandLine(const std::string& text) {
    enum class Reading { kNothing, kKey, kValue };
    Reading reading = Reading::kNothing;
    bool quoted = false;
    std::string key;
    std::string value;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && c == '-') {
            if (reading == Reading::kValue) SetParameter(key, value);
            key.clear();
            value.clear();
            reading = Reading::kKey;
            continue;
        }
        if (!quoted && c == '=') {
            if (reading == Reading::kKey) reading = Reading::kValue;
            continue;
        }
        if (reading == Reading::kKey) {
            key.push_back(c);
        } else if (reading == Reading::kValue) {
            value.push_back(c);
        }
    }
    if (reading == Reading::kValue) SetParameter(key, value);
    if (HasVersionWord(text)) versionProbe_ = true;
    return id_ != 0;
}

bool ConsoleApp::SelfTest() {
    std::vector<std::atomic<std::uint8_t>> flags(kSelfTestThreads);
    std::vector<std::thread> workers;
    workers.reserve(kSelfTestThreads);
    for (int i = 0; i < kSelfTestThreads; ++i) {
        flags[static_cast<std::size_t>(i)].store(0);
        workers.emplace_back([&flag = flags[static_cast<std::size_t>(i)]] {
            void* block = std::malloc(kSelfTestBytes);
            if (block == nullptr) {
                flag.store(2);
                return;
            }
            // Touch the block so that the memory is really there.
            static_cast<volatile char*>(block)[0] = 1;
            static_cast<volatile char*>(block)[kSelfTestBytes - 1] = 1;
            flag.store(1);
            while (flag.load() != 255)
                RTOS::Sleep(5);
            std::free(block);
        });
        RTOS::Sleep(10);
    }
    bool ok = true;
    for (auto& flag : flags) {
        while (flag.load() == 0)
            RTOS::Sleep(5);
        if (flag.load() == 2) ok = false;
    }
    for (auto& flag : flags) {
        if (flag.load() != 2) flag.store(255);
    }
    for (auto& w : workers)
        w.join();
    return ok;
}

void ConsoleApp::Start() {
    BiosMonitor::ResetCounters();
    kernel_ = std::make_unique<Orvo>(dir_, this, name_, id_, portRpc_);
    kernel_->Start();
    kernel_->Wake();
}

void ConsoleApp::Stop() {
    if (!kernel_) {
        SendFinalStatus();
        return;
    }
    try {
        kernel_->ShutDown();
        for (int i = 0; i < kStopTries; ++i) {
            if (kernel_->WaitEnded(kStopWaitMs)) break;
        }
        kernel_.reset();
    } catch (const std::exception& e) {
        TracerPrintf("ConsoleApp::Stop: %s", e.what());
    } catch (...) {
        TracerPrintf("ConsoleApp::Stop: erro");
    }
    kernel_.reset();
    SendFinalStatus();
}

void ConsoleApp::SendFinalStatus() {
    ManagerReports::SendStatus(id_, 0, 0, -static_cast<int>(::getpid()),
                               KernelControl::StopReason());
    ManagerReports::Finish();
}

void ConsoleApp::Close(const char* /*name*/) {
    platform::MainLoop::Quit();
}

void ConsoleApp::SetLinkStatus(bool pabxUp) {
    ManagerReports::SendStatus(id_, 1, pabxUp ? 1 : 0, -static_cast<int>(::getpid()));
}
