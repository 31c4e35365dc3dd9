#pragma once
// The numbers that the console's objects and the exchange's applications share: object ids,
// loader types, message codes per kind, statuses, parameter keys and ports.
//
// Object ids, loader types and parameter keys are separate number spaces, kept in separate
// namespaces: loader type 10107 (the E1-monitor server) is not object id 10107 (the start-up
// sequencer's origin), and parameter key 0x4000 has a different name in each owner.
//
// Rules every sender and receiver relies on:
// - Destination 0 is a broadcast; 0xFFFF is no object (never attached, never addressed).
// - An answer has the request's kind and the request's code with bit 15 set; its first payload
//   word is a status.
// - Ids below 10000 are the exchange's applications, reached through the bridge link.

#include <cstdint>

#include "MiddleWare/TipoDeMensagem.h"

namespace ObjectId {
// System ids.
constexpr std::uint16_t APP_BROADCAST = 0;
constexpr std::uint16_t APP_NONE = 0xFFFF;
constexpr std::uint16_t APP_CONSOLE_FIRST = 10000;  // first id of the console's own objects
constexpr std::uint16_t APP_STORE = 102;            // origin of the parameter store's answers
constexpr std::uint16_t APP_SYS_NOTICE = 899;       // origin of undeliverable notices

// The console's objects.
constexpr std::uint16_t APP_LOADER = 10001;
constexpr std::uint16_t APP_DRV_LOADER = 10002;
constexpr std::uint16_t APP_RELOGIO = 10004;
constexpr std::uint16_t APP_DATABANK_REMOTE = 10007;  // held by no console object
constexpr std::uint16_t APP_PROG_SERVER = 10100;
constexpr std::uint16_t APP_CSTA_SERVER = 10102;
constexpr std::uint16_t APP_MONITORE1_SERVER = 10106;
constexpr std::uint16_t APP_STARTUP = 10107;     // origin of the sequencer's messages; no object
constexpr std::uint16_t APP_TIMER = 10109;       // origin of timer expiries; no object
constexpr std::uint16_t APP_RELOGIO_PC = 10111;  // destination of the clock's PC-time message
constexpr std::uint16_t APP_MANAGER_SERVER = 10113;
constexpr std::uint16_t APP_REMOTE_TRACER_SERVER = 10114;
constexpr std::uint16_t APP_BILHET_SERVER = 10116;
constexpr std::uint16_t APP_XMLRPC = 10117;
constexpr std::uint16_t APP_SYSTEM_TESTER_SERVER = 10119;
constexpr std::uint16_t APP_PONTE_SERIAL = 10200;
constexpr std::uint16_t APP_PONTE_ETH = 10201;
constexpr std::uint16_t APP_PONTE_ETHHDLC = 10202;
constexpr std::uint16_t APP_PONTE_STATUS = 10204;
constexpr std::uint16_t APP_DYNAMIC_FIRST = 10300;  // ids of per-client objects
constexpr std::uint16_t APP_DYNAMIC_LAST = 10600;

// The exchange's applications that the console addresses.
constexpr std::uint16_t APP_PABX_BILHETAGEM = 3;
constexpr std::uint16_t APP_PABX_BILHET_CONFIG = 10;  // its block 7 holds the billing login
constexpr std::uint16_t APP_PABX_STATUS = 101;
constexpr std::uint16_t APP_PABX_E1 = 111;
constexpr std::uint16_t APP_PABX_PROG = 118;
constexpr std::uint16_t APP_PABX_CTI = 135;
constexpr std::uint16_t APP_PABX_E1_MONITOR = 301;
constexpr std::uint16_t APP_PABX_POLL = 499;
constexpr std::uint16_t APP_PABX_MONITOR = 2000;

constexpr bool IsPabx(std::uint16_t id) {
    return id != APP_BROADCAST && id < APP_CONSOLE_FIRST;
}
constexpr bool IsConsole(std::uint16_t id) {
    return id >= APP_CONSOLE_FIRST && id != APP_NONE;
}
}  // namespace ObjectId

// The factory key of a loader's stored application list.
namespace LoaderType {
constexpr std::uint16_t TYPE_PROG_SERVER = 10100;
constexpr std::uint16_t TYPE_MAIL_SERVER = 10101;
constexpr std::uint16_t TYPE_CSTA_SERVER = 10102;
constexpr std::uint16_t TYPE_TAPI_SERVER = 10103;
constexpr std::uint16_t TYPE_SNMP_SERVER = 10104;
constexpr std::uint16_t TYPE_BIOS_MONITOR = 10105;
constexpr std::uint16_t TYPE_BILHET_SERVER = 10106;
constexpr std::uint16_t TYPE_MONITORE1_SERVER = 10107;
constexpr std::uint16_t TYPE_MANAGER_SERVER = 10108;
constexpr std::uint16_t TYPE_REMOTE_TRACER_SERVER = 10109;
constexpr std::uint16_t TYPE_SYSTEM_TESTER_SERVER = 10111;
constexpr std::uint16_t TYPE_XMLRPC_APP = 10112;
constexpr std::uint16_t TYPE_RELOGIO = 300;
constexpr std::uint16_t TYPE_PONTE_SERIAL = 400;   // "Com Ponte 232"
constexpr std::uint16_t TYPE_PONTE_ETH = 402;      // "Com Ponte Eth"
constexpr std::uint16_t TYPE_PONTE_ETHHDLC = 404;  // "Com Ponte EthHdlc"
constexpr std::uint16_t TYPE_PONTE_STATUS = 405;   // always object id 10204
}  // namespace LoaderType

// Kind 3 (MSG_APLICACAO) codes.
namespace Apl {
constexpr std::uint16_t APL_START = 1;
constexpr std::uint16_t APL_GET_DEFAULT = 2;
constexpr std::uint16_t APL_CLEAR = 3;
constexpr std::uint16_t APL_READ = 4;
constexpr std::uint16_t APL_WRITE = 5;
constexpr std::uint16_t APL_RESET = 7;
constexpr std::uint16_t APL_SET = 8;
constexpr std::uint16_t APL_CHANGED = 9;
constexpr std::uint16_t APL_SUBSCRIBE = 10;
constexpr std::uint16_t APL_UNSUBSCRIBE = 11;
constexpr std::uint16_t APL_ERROR = 0xFFFE;
// Exchange programming operations relayed by the programming and system tester tools.
constexpr std::uint16_t APL_PROG_FIRST = 12;
constexpr std::uint16_t APL_PROG_LAST = 21;
// APL_START payload word 0.
constexpr std::uint16_t START_NOW = 0;
constexpr std::uint16_t START_GAVE_UP = 1;
}  // namespace Apl

// Kind 6 (MSG_IOCTRL) codes.
namespace IoCtrl {
constexpr std::uint16_t IOCTRL_START = 1;
constexpr std::uint16_t IOCTRL_SET = 2;
constexpr std::uint16_t IOCTRL_STATE = 3;
constexpr std::uint16_t IOCTRL_SHUTDOWN = 4;
constexpr std::uint16_t IOCTRL_CONNECTED = 5;
constexpr std::uint16_t IOCTRL_LIST_CLIENTS = 7;
constexpr std::uint16_t IOCTRL_DISCONNECT = 8;
constexpr std::uint16_t IOCTRL_PRINT_CLIENTS = 9;
constexpr std::uint16_t IOCTRL_LIST_COMPORTS = 10;
constexpr std::uint16_t GET_APP_TO_REGISTER = 160;
constexpr std::uint16_t IOCTRL_APP_REGISTER = 161;
constexpr std::uint16_t IOCTRL_APP_UNREGISTER = 162;
constexpr std::uint16_t IOCTRL_MONITOR_DEVICE = 0xAA01;
constexpr std::uint16_t IOCTRL_ERROR = 0xFFFE;  // undeliverable notice from APP_SYS_NOTICE
}  // namespace IoCtrl

// Kind 7 (MSG_TRAP) codes and values; traps always go to destination 0.
namespace Trap {
constexpr std::uint16_t TRAP_ERROR = 1;
constexpr std::uint16_t TRAP_STATE = 2;
constexpr std::uint16_t TRAP_CLIENT_LIST = 3;
constexpr std::uint16_t TRAP_CONNECT = 4;
constexpr std::uint16_t TRAP_PROG_CLIENTS = 6;
constexpr std::uint16_t TRAP_BILHET_CLIENTS = 8;
constexpr std::uint16_t TRAP_MANAGER_CLIENTS = 101;
constexpr std::uint16_t TRAP_TRACER_CLIENTS = 102;
constexpr std::uint16_t TRAP_CTI_CLIENTS = 103;
constexpr std::uint16_t TRAP_TESTER_CLIENTS = 104;

// TRAP_STATE values.
constexpr std::uint16_t STATE_GONE = 0;
constexpr std::uint16_t STATE_STOPPED = 1;
constexpr std::uint16_t STATE_STARTING = 2;
constexpr std::uint16_t STATE_RUNNING = 3;
constexpr std::uint16_t STATE_REFUSED = 4;

// TRAP_CONNECT values.
constexpr std::uint16_t TRAP_OFFLINE = 0;
constexpr std::uint16_t TRAP_ONLINE = 1;

// TRAP_ERROR values.
constexpr std::uint16_t LINK_ERR_UART_OPEN = 2000;
constexpr std::uint16_t LINK_ERR_PASSWORD = 2001;
constexpr std::uint16_t LINK_ERR_TCP_CONNECT = 2002;
constexpr std::uint16_t LINK_ERR_UART_INVALID = 2003;
// Serial link events sent by the bridge status application to the manager tool server.
constexpr std::uint16_t LINK_EVT_RESENT = 3000;
constexpr std::uint16_t LINK_EVT_REJECTED = 3001;
constexpr std::uint16_t LINK_EVT_BAD_CRC = 3002;
}  // namespace Trap

// Codes of the other kinds.
namespace OtherCode {
constexpr std::uint16_t BROADCAST_PABX_CLOCK = 1;     // kind 1: [u32 time, u32 offset]
constexpr std::uint16_t TIMER_EXPIRED = 1;            // kind 2: [timerId]
constexpr std::uint16_t TIMER_EXPIRED_VALUE = 2;      // kind 2: [timerId, value]
constexpr std::uint16_t PROG_MEM_REQUEST = 78;        // kind 5, to APP_PABX_PROG
constexpr std::uint16_t PABX_MONITOR_SYNC = 170;      // kind 5, to 2000 or 301
constexpr std::uint16_t CTI_DEVICE_NOTICE = 177;      // kind 5, to a device number
constexpr std::uint16_t PING = 1;                     // kind 8
constexpr std::uint16_t PING_ANSWER = 2;              // kind 8
constexpr std::uint16_t MANAGER_CLIENT_NOTICE = 100;  // kind 11, to APP_MANAGER_SERVER
constexpr std::uint16_t PABX_TRACE_DATA = 1;          // kind 30, to APP_REMOTE_TRACER_SERVER
}  // namespace OtherCode

// Answer codes and the status word that starts every answer.
namespace Status {
constexpr std::uint16_t ANSWER_BIT = 0x8000;
constexpr std::uint16_t STATUS_OK = 1;
constexpr std::uint16_t STATUS_ERROR = 2;
constexpr std::uint16_t STATUS_EMPTY = 3;        // unknown or empty
constexpr std::uint16_t STATUS_UNREACHABLE = 5;  // made from an undeliverable notice

constexpr std::uint16_t AnswerOf(std::uint16_t code) {
    return static_cast<std::uint16_t>(code | ANSWER_BIT);
}
constexpr bool IsAnswer(std::uint16_t code) {
    return (code & ANSWER_BIT) != 0;
}
}  // namespace Status

// Parameter keys (block numbers), per application. The range decides where a key is stored:
// 0x4000-0x7FFF in the site INI file, 0x0000-0x3FFF and 0x8000-0xBFFF by messages to
// APP_DATABANK_REMOTE, 0xC000-0xFFFF nowhere.
namespace ParamKey {
constexpr std::uint16_t LOCAL_FIRST = 0x4000;
constexpr std::uint16_t LOCAL_LAST = 0x7FFF;

// Both loaders.
constexpr std::uint16_t PARAM_BLOCO_UM = 0x0001;  // empty, a change has no effect
constexpr std::uint16_t PARAM_APP_LIST = 0x4000;  // (type, id) pairs
// Driver loader.
constexpr std::uint16_t PARAM_IDENTIFICACAO = 0x400B;
// Bridge servers.
constexpr std::uint16_t PARAM_TRACE = 0x4000;
constexpr std::uint16_t PARAM_SENHA = 0x4001;
constexpr std::uint16_t PARAM_COM_PORT = 0x4002;
constexpr std::uint16_t PARAM_IP_PORTA = 0x4003;
constexpr std::uint16_t PARAM_TRACE_HDLC = 0x4004;
constexpr std::uint16_t PARAM_SERVER_ENABLED = 0x4005;
// Every TCP or UDP interface server.
constexpr std::uint16_t PARAM_PORTA = 0x4000;
// Tool servers and the SNMP agent.
constexpr std::uint16_t PARAM_CONTAS = 0x4001;
// CSTA server.
constexpr std::uint16_t PARAM_TRACE_CLIENTES = 0x4001;
// SNMP agent.
constexpr std::uint16_t PARAM_TRAP_DESTINOS = 0x4002;
constexpr std::uint16_t PARAM_TRAP_COMUNIDADE = 0x4003;  // community of traps before a request
// Mail server.
constexpr std::uint16_t PARAM_MAIL_CONFIG = 0x4000;
constexpr std::uint16_t PARAM_MAIL_CONTAS = 0x4001;
constexpr std::uint16_t PARAM_MAIL_ALARMES = 0x4002;
}  // namespace ParamKey

// Listening ports. The interface servers listen on base + site id, computed in 16 bits.
namespace Porta {
constexpr std::uint16_t CSTA_BASE = 7000;
constexpr std::uint16_t PROG_BASE = 51000;
constexpr std::uint16_t BILHET_BASE = 52000;
constexpr std::uint16_t MONITORE1_BASE = 53000;
constexpr std::uint16_t MANAGER_BASE = 54000;
constexpr std::uint16_t REMOTE_TRACER_BASE = 55000;
constexpr std::uint16_t SYSTEM_TESTER_BASE = 56000;
constexpr std::uint16_t SNMP = 161;       // UDP
constexpr std::uint16_t SNMP_TRAP = 162;  // UDP
constexpr std::uint16_t CONSOLE_RPC_DEFAULT = 59000;
constexpr std::uint16_t MANAGER_RPC_DEFAULT = 8181;
constexpr std::uint16_t MANAGER_CONSOLE_BASE = 50000;
constexpr std::uint16_t PONTE_ETH_DEFAULT = 61070;
constexpr std::uint16_t PONTE_ETHHDLC_DEFAULT = 61000;
constexpr std::uint16_t POP3 = 110;
constexpr std::uint16_t SMTP = 25;

constexpr std::uint16_t ForSite(std::uint16_t base, std::uint16_t siteId) {
    return static_cast<std::uint16_t>(base + siteId);
}
}  // namespace Porta

// A console's state as the manager sees it.
namespace InstanceState {
constexpr int INSTANCE_STATE_OFF = 0;   // console not running
constexpr int INSTANCE_STATE_HALF = 1;  // running, exchange link down
constexpr int INSTANCE_STATE_ON = 2;    // running, link up
}  // namespace InstanceState
