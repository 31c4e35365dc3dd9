#pragma once
// The console program: its command line, self-test, the kernel's start and stop, and the
// reports of its state to the manager.
//
// Command line: words -key=value, keys compared in lower case: name, dir, portRpc, id,
// serverRpcPort, and version (a probe: report the version and exit); --help or -h asks for the
// usage text. A '-' starts a key only at the start of a word (the line's start or after a blank),
// so an unquoted value keeps its hyphens; a '"' opens or closes a quoted stretch in which '-',
// '=' and blanks are plain characters. Any other switch is noted as unknown.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Util/ConsoleAppInterface.h"
#include "Util/LogFlusher.h"

class Orvo;

class ConsoleApp final : public ConsoleAppInterface {
public:
    static constexpr std::uint16_t kDefaultPortRpc = 59000;
    static constexpr std::uint16_t kDefaultServerRpcPort = 8181;
    static constexpr int kSelfTestThreads = 30;
    static constexpr std::size_t kSelfTestBytes = 250000;
    // The pause between the starts of two self-test threads.
    static constexpr std::uint32_t kSelfTestGapMs = 10;

    ConsoleApp();
    ~ConsoleApp() override;

    // True when an id other than 0 was given.
    bool ParseCommandLine(const std::string& text);
    void SetParameter(const std::string& key, const std::string& value);
    // --help or -h was given.
    bool HelpAsked() const { return helpAsked_; }
    // Switches the console does not know, as written (for example "-x" or "--verbose").
    const std::vector<std::string>& UnknownSwitches() const { return unknownSwitches_; }
    // The usage text: the switches the console knows.
    static const char* Usage();

    // Proves that 30 blocks of 250,000 bytes can be held at once.
    static bool SelfTest();
    // The pause between the self-test's thread starts from now on; tests that start many
    // consoles shorten it.
    static void SetSelfTestGapMs(std::uint32_t ms) { selfTestGapMs_ = ms; }
    void Start();
    void Stop();

    void Close(const char* name) override;
    void SetLinkStatus(bool pabxUp) override;
    void RepeatLinkStatus(std::uint32_t periodMs) override;

    bool IsVersionProbe() const { return versionProbe_; }
    const std::string& Dir() const { return dir_; }
    const std::string& Name() const { return name_; }
    std::uint16_t PortRpc() const { return portRpc_; }
    std::uint16_t ServerRpcPort() const { return serverRpcPort_; }
    std::uint16_t Id() const { return id_; }
    Orvo* Kernel() const { return kernel_.get(); }

    // Reads a decimal number the way the command line does: leading blanks and a sign allowed,
    // reading stops at the first other character, no digits gives 0; kept in 16 bits.
    static std::uint16_t ReadNumber(const std::string& value);

private:
    static inline std::uint32_t selfTestGapMs_ = kSelfTestGapMs;
    void SendFinalStatus();
    // A switch without a value.
    void NoteSwitch(const std::string& key);

    std::string dir_;
    std::string name_ = "ORVO";
    std::uint16_t portRpc_ = kDefaultPortRpc;
    std::uint16_t serverRpcPort_ = kDefaultServerRpcPort;
    std::uint16_t id_ = 0;
    bool versionProbe_ = false;
    bool helpAsked_ = false;
    std::vector<std::string> unknownSwitches_;
    std::unique_ptr<Orvo> kernel_;
    // Writes the counts of repeated log lines when their minute is over, while the kernel runs.
    LogFlusher logFlusher_;
};
