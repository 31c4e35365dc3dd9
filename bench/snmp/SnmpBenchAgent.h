/*
 * Builds a whole agent inside the benchmark process. The constructor opens the message pool, sets
 * the kernel running and starts the timer, then writes the MIB modules into a per-process
 * temporary directory and points the site setting at it. It then starts the router, attaches both
 * BlockOwner objects and the SnmpServer, gives the server its account and port blocks, and logs
 * the manager socket in. Ask sends one encoded request from Request and keeps the reply in a
 * buffer that ErrorStatus decodes. The destructor tears everything down in reverse order and
 * deletes the directory.
 */
#pragma once
// The SNMP agent of the benchmarks, in a middleware of its own: a router, two applications
// whose blocks 0x4000 are described by modules in a temporary MIB directory and answered at
// once (application 10150: a group of three fields; application 10151: kLargeObjects scalars,
// object k holding k), the agent on a free loopback port with the account "public" / "secret",
// and one manager socket that has logged in.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Snmp/SnmpMessage.h"
#include "Aplicativos/Interfaces/Snmp/SnmpServer.h"
#include "Aplicativos/Interfaces/ToolAccount.h"
#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/Mensagens.h"
#include "MiddleWare/Objeto.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Timer.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/Socket.h"
#include "RTOS/KernelState.h"
#include "Util/SiteGlobals.h"

namespace snmpbench {

using platform::Socket;

constexpr std::uint16_t kAgentId = 10130;
constexpr std::uint16_t kOwnerId = 10150;
constexpr std::uint16_t kBlock = 0x4000;
// Ask waits up to this long for a reply before reporting that none came.
constexpr int kAnswerWaitMs = 5000;

inline constexpr const char* kModule = R"(ORVO-BENCH-MIB DEFINITIONS ::= BEGIN
IMPORTS MODULE-IDENTITY, OBJECT-TYPE, Integer32 FROM SNMPv2-SMI DisplayString FROM SNMPv2-TC;
orvoBench MODULE-IDENTITY DESCRIPTION "bench" ::= { enterprises 500 1 10150 16384 }
settings OBJECT-TYPE SYNTAX Settings MAX-ACCESS not-accessible STATUS current
    DESCRIPTION "group" ::= { orvoBench 1 }
Settings ::= SEQUENCE { port INTEGER, limit Integer32, name DisplayString }
port OBJECT-TYPE SYNTAX INTEGER MAX-ACCESS read-write STATUS current
    DESCRIPTION "port" ::= { settings 1 }
limit OBJECT-TYPE SYNTAX Integer32 MAX-ACCESS read-write STATUS current
    DESCRIPTION "limit" ::= { settings 2 }
name OBJECT-TYPE SYNTAX DisplayString (SIZE (0..20)) MAX-ACCESS read-write STATUS current
    DESCRIPTION "name" ::= { settings 3 }
END
)";

constexpr std::uint16_t kLargeOwnerId = 10151;
constexpr int kLargeObjects = 1000;
inline constexpr const char* kLargeModuleOid = "iso.3.6.1.4.1.500.1.10151.16384";

// A module of kLargeObjects INTEGER scalars at the top of block `block` of application `app`,
// object k at app.block.k over the block's word k - 1.
inline std::string LargeModule(std::uint16_t app = kLargeOwnerId, std::uint16_t block = kBlock) {
    // With the defaults the module is rooted at enterprises 500 1 10151 16384, and objects
    // o1..o1000 follow, one OBJECT-TYPE line each.
    std::string text =
        "ORVO-BENCH-LARGE-MIB DEFINITIONS ::= BEGIN\n"
        "IMPORTS MODULE-IDENTITY, OBJECT-TYPE FROM SNMPv2-SMI;\n"
        "orvoLarge MODULE-IDENTITY DESCRIPTION \"bench\" "
        "::= { enterprises 500 1 " +
        std::to_string(app) + " " + std::to_string(block) + " }\n";
    // Starting k at 1 makes object k line up with LargeBlock's word k - 1, which holds k.
    for (int k = 1; k <= kLargeObjects; ++k)
        text += "o" + std::to_string(k) +
                " OBJECT-TYPE SYNTAX INTEGER MAX-ACCESS read-only STATUS current "
                "DESCRIPTION \"\" ::= { orvoLarge " +
                std::to_string(k) + " }\n";
    return text + "END\n";
}

// Answers a read of its block at once, as an application with a loaded block does.
class BlockOwner : public Objeto {
public:
    BlockOwner(std::uint16_t id, Bridge* host, std::vector<std::uint16_t> block)
        : Objeto(id, host), block_(std::move(block)) {}
    ~BlockOwner() override { SetHost(nullptr); }
    // The reply is status OK, this object's id, the block number asked for, the word count, and
    // then the words. The same block_ is returned whatever bloco is asked for.
    void OnReadMemoria(std::uint16_t origin, std::uint16_t bloco) override {
        std::vector<std::uint16_t> p = {Status::STATUS_OK, GetId(), bloco,
                                        static_cast<std::uint16_t>(block_.size())};
        p.insert(p.end(), block_.begin(), block_.end());
        SendAplicacao(origin, Status::AnswerOf(Apl::APL_READ), p.data(),
                      static_cast<std::uint16_t>(p.size()));
    }

    // Port 161, limit 1, name "be".
    static std::vector<std::uint16_t> SmallBlock() {
        // 23 zeroed words. The name's text starts at word 3, two characters per word with the low
        // byte first, and zeros fill the rest.
        std::vector<std::uint16_t> b(23, 0);
        b[0] = 161;
        b[1] = 1;
        b[3] = 'b' | ('e' << 8);
        return b;
    }
    static std::vector<std::uint16_t> LargeBlock() {
        std::vector<std::uint16_t> b;
        for (int k = 1; k <= kLargeObjects; ++k)
            b.push_back(static_cast<std::uint16_t>(k));
        return b;
    }

private:
    std::vector<std::uint16_t> block_;
};

class Agent {
public:
    std::uint16_t Port() const { return server_->Port(); }
    // The id range, pool, running flag and timer are all set up before any router or object
    // exists.
    Agent() : ids_(ObjectId::APP_DYNAMIC_FIRST, ObjectId::APP_DYNAMIC_LAST) {
        pool_.Open();
        KernelState::SetRunning(true);
        timer_.Start();
        // The pid in the directory name keeps concurrent runs from sharing or deleting each
        // other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("orvo-snmp-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "Mib" / "Trap");
        std::ofstream(dir_ / "Mib" / "iso.3.6.1.4.1.500.1.10150.16384.mib") << kModule;
        std::ofstream(dir_ / "Mib" / (std::string(kLargeModuleOid) + ".mib")) << LargeModule();
        SiteGlobals::Set(3, 0, dir_.string() + "/");
        router_ = std::make_unique<Router>("RTR:Geral");
        router_->Start();
        owner_ = std::make_unique<BlockOwner>(kOwnerId, router_.get(), BlockOwner::SmallBlock());
        largeOwner_ =
            std::make_unique<BlockOwner>(kLargeOwnerId, router_.get(), BlockOwner::LargeBlock());
        // The server is created last on the router, after both block owners are attached.
        server_ = std::make_unique<SnmpServer>(kAgentId, router_.get());
        // The blocks as the store would give them (the router has nothing to do yet).
        const auto account = ToolAccount::Words(0, "public", "secret");
        server_->SetMemoria(ParamKey::PARAM_CONTAS, account.data(), 16);
        const std::uint16_t port[] = {0};
        // The port block holds 0. The real bound port is read back through server_->Port() each
        // time Ask sends.
        server_->SetMemoria(ParamKey::PARAM_PORTA, port, 1);
        socket_ = Socket::CreateUdp();
        // Binding to port 0 lets the system pick a free loopback port for the manager.
        Socket::Bind(socket_, "127.0.0.1", 0);
        // This must come last: it needs both the server and the bound socket.
        Login();
    }
    // The socket is closed and the objects are released while their router still exists; then the
    // router is stopped and destroyed, and the timer last. The error_code overload keeps a failed
    // removal from throwing.
    ~Agent() {
        Socket::Close(socket_);
        server_.reset();
        owner_.reset();
        largeOwner_.reset();
        router_->Stop();
        router_.reset();
        timer_.Stop();
        KernelState::SetRunning(false);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // One request and its answer; false when none came.
    bool Ask(const std::vector<std::uint8_t>& request) {
        Socket::SendTo(socket_, request.data(), request.size(), "127.0.0.1", server_->Port());
        Socket::PollItem item{socket_, Socket::kReadable, 0};
        // On a timeout or poll error this returns false without touching answer_ or answerBytes_,
        // so ErrorStatus still sees the previous reply.
        if (Socket::Poll(&item, 1, kAnswerWaitMs) <= 0) return false;
        std::string from;
        std::uint16_t fromPort = 0;
        const long n = Socket::RecvFrom(socket_, answer_, sizeof answer_, from, fromPort);
        // A failed receive (n <= 0) records zero bytes, which makes ErrorStatus return -1.
        answerBytes_ = n > 0 ? static_cast<std::uint32_t>(n) : 0;
        return n > 0;
    }

    // type goes straight to SetType; the callers use 0, 1 and 3. The request-id is always 1, so a
    // reply cannot be matched to its request by id.
    static std::vector<std::uint8_t> Request(std::uint32_t type, const char* oid,
                                             const char* setText = nullptr) {
        SnmpMessage m;
        m.community.Set("public");
        m.pdu.SetType(type);
        m.pdu.requestId.Set(1);
        auto b = std::make_unique<SnmpVarBind>();
        b->name.Set(oid);
        if (setText != nullptr) b->value.SetString(setText);
        m.pdu.bindings.PushFront(std::move(b));
        std::uint32_t n = 0;
        const std::uint8_t* p = m.Encode(n);
        return std::vector<std::uint8_t>(p, p + n);
    }

    // The answer's error status; -1 when it does not decode.
    std::int32_t ErrorStatus() const {
        if (answerBytes_ < 2) return -1;
        // Skips the outer tag and length octet, plus the long-form length octets when bit 0x80 is
        // set. For example, answer_[1] = 0x82 gives a header of 4, and FromContents gets the bytes
        // after it.
        const std::uint32_t header = 2 + ((answer_[1] & 0x80) != 0 ? (answer_[1] & 0x7F) : 0);
        if (answerBytes_ <= header) return -1;
        auto m = SnmpMessage::FromContents(answer_ + header, answerBytes_ - header);
        return m == nullptr ? -1 : m->pdu.errorStatus.Get();
    }

private:
    // The reply to the login is neither checked nor kept beyond answer_.
    void Login() { Ask(Request(3, SnmpClient::kLoginOid, "secret")); }

    Mensagens pool_;
    ControleDeId ids_;
    Timer timer_;
    std::filesystem::path dir_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<BlockOwner> owner_;
    std::unique_ptr<BlockOwner> largeOwner_;
    std::unique_ptr<SnmpServer> server_;
    Socket::Handle socket_ = Socket::kInvalid;
    std::uint8_t answer_[2048] = {};
    std::uint32_t answerBytes_ = 0;
};

}  // namespace snmpbench
