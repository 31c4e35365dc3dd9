/*
 * Turns the console's command line into its settings, runs a memory self-test, and starts and
 * stops the kernel (Orvo) while reporting status to the manager. ParseCommandLine splits the text
 * into -key=value words and hands each one to SetParameter, or to NoteSwitch when it has no value.
 * Start then builds the kernel from the parsed directory, name, id and port. Stop shuts the kernel
 * down, waits a bounded time for it to end, and always finishes with a final status report.
 */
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
#include "Util/LogLimiter.h"

namespace {

// Stop waits at most kStopTries × kStopWaitMs, that is 3 × 2000 = 6 s, for the kernel to end, then
// destroys it anyway.
constexpr int kStopTries = 3;
constexpr std::uint32_t kStopWaitMs = 2000;

// Only space and tab end a word for ParseCommandLine, while HasVersionWord uses isspace.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Lower(const std::string& text) {
    std::string lower;
    lower.reserve(text.size());
    for (const char c : text)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return lower;
}

// Removes a single trailing space, so "Site A  " becomes "Site A ".
std::string DropOneTrailingBlank(std::string value) {
    if (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

// "version" as a word of its own outside quotes (the probe may also come as -version=1).
bool HasVersionWord(const std::string& text) {
    // Quotes toggle a state and clear the current word, and quoted characters are never collected.
    // A word such as -version=1 does not match here; SetParameter's "version" key catches that
    // form.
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

ConsoleApp::ConsoleApp()
    : dir_(platform::FileSystem::CurrentDirectory()), logFlusher_(LogLimiter::Shared()) {}

ConsoleApp::~ConsoleApp() = default;

// Skips leading whitespace, reads an optional sign and then digits, and stops at the first
// non-digit. The result wraps to 16 bits: "70000" gives 4464, "-1" gives 65535, and "abc" gives 0.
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
    // Keys are matched in lower case, so -PortRpc=5 sets portRpc_. An unknown key is kept with its
    // own case, behind a dash, in unknownSwitches_.
    const std::string k = Lower(key);
    if (k == "name") {
        // The manager writes the name as the machine writes its words (UTF-8), as the directory.
        name_ = platform::FileSystem::TextFromName(DropOneTrailingBlank(value));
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
    } else if (k == "h" || k == "-help") {
        helpAsked_ = true;
    } else {
        unknownSwitches_.push_back("-" + key);
    }
}

// A word starts at an unquoted '-' at the beginning of the text or after a blank. Quotes are
// dropped and only stop '-', '=' and blanks from counting. For example, `-name="Site A" -id=3`
// hands name the value "Site A " (with the blank before -id, which SetParameter trims) and id the
// value "3".
bool ConsoleApp::ParseCommandLine(const std::string& text) {
    enum class Reading { kNothing, kKey, kValue };
    Reading reading = Reading::kNothing;
    bool quoted = false;
    std::string key;
    std::string value;
    // A word ends: its key and value are taken, or the switch without a value is noted.
    auto take = [&] {
        if (reading == Reading::kValue) {
            SetParameter(key, value);
        } else if (reading == Reading::kKey) {
            NoteSwitch(key);
        }
        key.clear();
        value.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // Only at the start of a word: an unquoted value such as /tmp/a-b is read whole.
        if (!quoted && c == '-' && (i == 0 || IsBlank(text[i - 1]))) {
            take();
            reading = Reading::kKey;
            continue;
        }
        // An unquoted '=' is never stored. The first one turns the key into a value; later ones in
        // the same value are skipped, so -dir=a=b gives "ab".
        if (!quoted && c == '=') {
            if (reading == Reading::kKey) reading = Reading::kValue;
            continue;
        }
        if (reading == Reading::kKey) {
            // A switch without a value ends at the blank after it.
            if (!quoted && IsBlank(c)) {
                take();
                reading = Reading::kNothing;
                continue;
            }
            key.push_back(c);
        } else if (reading == Reading::kValue) {
            value.push_back(c);
        }
    }
    // The last word has no following '-' to end it, so it is taken here.
    take();
    // HasVersionWord also catches a bare "version" word, which has no leading dash and so is never
    // read as a key.
    if (HasVersionWord(text)) versionProbe_ = true;
    // Succeeds only when a non-zero id was read; -id=0 and -id=65536 both fail.
    return id_ != 0;
}

// A switch without a value: "--help" arrives as key "-help" because the second dash does not
// follow a blank. A bare -version is accepted silently.
void ConsoleApp::NoteSwitch(const std::string& key) {
    const std::string k = Lower(key);
    if (k == "h" || k == "-help") {
        helpAsked_ = true;
    } else if (k != "version") {
        unknownSwitches_.push_back("-" + key);
    }
}

const char* ConsoleApp::Usage() {
    return "Usage: OrvoConsole -name=\"<site>\" -dir=\"<site directory>\" -portRpc=<port> "
           "-id=<site id> -serverRpcPort=<port>\n"
           "       OrvoConsole -version=1 -serverRpcPort=<port>\n"
           "       OrvoConsole --help | -h\n"
           "\n"
           "The per-site server; the multi-site manager starts one per site.\n"
           "  -name=<text>          the site's name (UTF-8)\n"
           "  -dir=<directory>      the site directory (Orvo.ini, Log, Mib); default: the current "
           "one\n"
           "  -portRpc=<port>       the console's XML-RPC port on 127.0.0.1 (0: any free port)\n"
           "  -id=<number>          the site id, 1 to 65535 (required)\n"
           "  -serverRpcPort=<port> the manager's XML-RPC port for reports (0: no reports)\n"
           "  -version=1            report the version to the manager and exit\n"
           "  --help, -h            print this text and exit\n"
           "Keys are compared in lower case; a value with blanks is quoted.\n";
}

// Starts kSelfTestThreads workers, spaced by selfTestGapMs_, and each one allocates and touches
// kSelfTestBytes. A flag holds 0 while pending, 1 once holding, 2 on failure and 255 to release.
// All blocks are held at the same time until every worker has reported; then they are released and
// joined. The result is false if any allocation failed.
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
        RTOS::Sleep(selfTestGapMs_);
    }
    bool ok = true;
    for (auto& flag : flags) {
        while (flag.load() == 0)
            RTOS::Sleep(5);
        if (flag.load() == 2) ok = false;
    }
    for (auto& flag : flags) {
        // Failed workers have already returned, so only those holding a block get 255.
        if (flag.load() != 2) flag.store(255);
    }
    for (auto& w : workers)
        w.join();
    return ok;
}

void ConsoleApp::Start() {
    BiosMonitor::ResetCounters();
    logFlusher_.Start();
    kernel_ = std::make_unique<Orvo>(dir_, this, name_, id_, portRpc_);
    kernel_->Start();
    kernel_->Wake();
}

void ConsoleApp::Stop() {
    // When there is no kernel, only the final status is sent.
    if (!kernel_) {
        SendFinalStatus();
        return;
    }
    // Exceptions from shutdown or waiting are logged and swallowed, and the second reset releases
    // the kernel even if one was thrown before the first. The final report is therefore always
    // sent.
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
    logFlusher_.Stop();
}

void ConsoleApp::SendFinalStatus() {
    ManagerReports::Stopping();
    // The final report carries 0, 0, the negated process id and the stop reason kept by
    // KernelControl, between Stopping and Finish.
    ManagerReports::SendStatus(id_, 0, 0, -static_cast<int>(::getpid()),
                               KernelControl::StopReason());
    ManagerReports::Finish();
}

void ConsoleApp::Close(const char* /*name*/) {
    platform::MainLoop::Quit();
}

void ConsoleApp::SetLinkStatus(bool pabxUp) {
    // Sends 1 and then 1 or 0 according to pabxUp, with the same negated process id as the final
    // report.
    ManagerReports::SendStatus(id_, 1, pabxUp ? 1 : 0, -static_cast<int>(::getpid()));
}

void ConsoleApp::RepeatLinkStatus(std::uint32_t periodMs) {
    ManagerReports::RepeatStatus(periodMs);
}
