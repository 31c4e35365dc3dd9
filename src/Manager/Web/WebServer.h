#pragma once
// The web console's thread: it owns the HTTP server, registers the pages and the files of the
// "PagesXsl" directory, and serves them until the manager stops. Pages build XML documents that
// name an XSL style sheet; the server applies the sheet (PageRenderer) and sends the browser
// HTML. A client that asks for the document itself (an Accept header without text/html, or the
// variable "xml", as in "index.xml?xml=1") gets the XML with its style sheet instruction, and
// the style sheets are served as files too.
//
// Login: "login.html" checks the administrator password against the stored digest and hands out
// the session cookie "Password=<32 hexadecimal digits>" (128 bits from the system's random
// source, HttpOnly, SameSite=Strict). The session ends when the password changes and when the
// manager restarts. A page request that does not carry it gets the login form. The password is
// taken only from a posted form, never from a URL; an address that keeps guessing wrong is held
// off for a while (LoginGuard, as the console's servers: kLoginFreeFailures wrong passwords in a
// row, then kLoginHoldSeconds for each further one until a right one), and past the budget
// (kLoginBudget, or the manager's setting) of wrong passwords a minute from every address together
// (at most LoginGuard::kPerAddressInBudget from one) only addresses that logged in within the last
// day are checked; those are kept in kStandingFile across restarts. Either refusal shows the page
// that says how long to wait; every wrong password and every refusal has a line.
//
// Actions (the form buttons btn_save, btn_add, btn_remove, btn_start, btn_stop) are taken only
// from a POST whose Origin (or, without one, Referer) is this server itself, so that no other
// site can make a logged-in browser change anything; any other request only shows the page.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "Platform/Thread.h"
#include "Platform/WakeEvent.h"
#include "Util/BString.h"
#include "Util/LoginGuard.h"

class HttpServer;
class PageRenderer;

class WebServer {
public:
    static constexpr const char* kTitle = "Maldren Orvo MultiSite";
    static constexpr const char* kPagesDirectory = "PagesXsl";
    static constexpr const char* kSessionCookie = "Password";
    static constexpr std::size_t kSessionBytes = 16;
    static constexpr unsigned kStopPollMs = 200;
    // The stop's pause instead of kStopPollMs, set once before a server starts (tests shorten
    // it).
    static void SetStopPollMs(unsigned ms) { stopPollMs_.store(ms); }
    // The login's hold-off: wrong passwords in a row from one address before it is held off,
    // how long each hold lasts, and how many addresses are remembered.
    static constexpr int kLoginFreeFailures = 4;
    static constexpr double kLoginHoldSeconds = 30.0;
    static constexpr std::size_t kLoginMaxAddresses = 256;
    static constexpr std::size_t kLoginBudget = 30;
    // The addresses in good standing, under Conhecidos/ beside the configuration file.
    static constexpr const char* kStandingFile = "web.txt";
    // The budget in place of kLoginBudget for the servers made from now on (0: no budget); the
    // manager's setting.
    static void SetLoginBudget(std::size_t budget) { loginBudget_.store(budget); }
    // The web connections' time to begin a request in place of HttpLimits::kIdleSeconds, for the
    // servers made from now on (the manager's setting).
    static void SetIdleSeconds(double seconds) { idleSeconds_.store(seconds); }

    WebServer();
    virtual ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // The latest server made, or null.
    static WebServer* GetInstance();

    // Starts the thread on the manager's web port (0: no web console); the pages' loopback port
    // becomes the manager's XML-RPC port. Waits until the thread listens: false (and a log line
    // naming the port and the error) when the port cannot be bound; the thread has then ended.
    bool Start(const char* baseDirectory);
    void Stop();
    // A port in place of the manager's setting for the servers started from now on (0: no web
    // console), so that tests of the start sequence do not need the default port; kNoOverride
    // restores the setting.
    static constexpr int kNoOverride = -1;
    static void OverridePort(int port) { portOverride_.store(port); }
    // The port it listens on, 0 while it does not.
    int ListeningPort() const { return listeningPort_.load(); }

    // Registers the file base directory + relativePath under url.
    void AddFile(const char* url, const char* relativePath);

    // The answers every page uses.
    static void MakeRootElementText(BString& out, const char* name);
    static void AddStylesheetHeader(std::string& text, const char* sheet);
    static void PageError(std::string& out, std::uint16_t code);
    static void PageRedirect(std::string& out, const char* url);
    static void PageOperationOk(HttpServer& http, std::string& out);
    // 1 when the request carries the session; else the login form has been written: 0.
    int CheckSession(HttpServer& http, std::string& out);
    // The value of `name` in a Cookie header: 1 found, 0 not.
    static int GetCookieValue(BString& value, const char* name, const char* header);
    void PageLogin(HttpServer& http, std::string& out);
    // A form button, when the request may act (see above); else null.
    static const char* GetActionVar(HttpServer& http, const char* name);

    static const char* LoginForm();
    static const char* InvalidLoginForm();
    // The login form saying that this address may try again only in that many seconds.
    static std::string HeldOffForm(double seconds);
    static const char* RefreshPage();

private:
    static void ReportMissingPages(const std::string& directory);
    void Thread(std::promise<bool>& bound);
    void RegisterPages();
    // Sends an XML page as HTML when the request wants HTML (see above).
    void RenderPage(HttpServer& http, std::string& out);

    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> stopped_{true};
    static std::atomic<unsigned> stopPollMs_;
    std::atomic<int> listeningPort_{0};
    std::uint16_t port_ = 0;
    std::string baseDirectory_;
    HttpServer* http_ = nullptr;        // while the thread runs
    PageRenderer* renderer_ = nullptr;  // while the thread runs
    // The session value and the digest it was issued for (web thread only).
    std::string session_;
    std::string sessionDigest_;
    static LoginGuard::Policy LoginGuardPolicy() {
        return {{kLoginFreeFailures, kLoginHoldSeconds, kLoginHoldSeconds, kLoginMaxAddresses},
                loginBudget_.load(),
                LoginGuard::kTrustSeconds,
                LoginGuard::kMaxTrusted};
    }
    LoginGuard guard_{LoginGuardPolicy()};
    // Seconds of the steady clock since the server was made (the guard's clock).
    double Now() const;
    const std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
    platform::Thread thread_;
    platform::WakeEvent wake_;  // ends the server's wait for a stop

    static std::atomic<WebServer*> instance_;
    static std::atomic<int> portOverride_;
    static std::atomic<std::size_t> loginBudget_;
    static std::atomic<double> idleSeconds_;
};
