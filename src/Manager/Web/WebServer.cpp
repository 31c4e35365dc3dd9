/*
 * Runs the web console on a thread of its own. Start takes the base directory and the port (the
 * manager's, or the override), loads the addresses in good standing beside the manager's
 * configuration, then waits on a promise until Thread has tried to listen. Thread owns the
 * HttpServer and PageRenderer, registers the pages and files, and polls until Stop sets
 * stopRequested_ and signals wake_. PageLogin checks the guard and the password digest, then hands
 * out one random session shared by every browser and tied to the stored digest, which CheckSession
 * compares on each page. GetActionVar releases a form variable only to a same-origin POST.
 */
#include "Manager/Web/WebServer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>

#include "Manager/MultiSiteApi.h"
#include "Manager/MultiSiteManager.h"
#include "Manager/Web/HttpServer.h"
#include "Manager/Web/PageRenderer.h"
#include "Manager/Web/WebPages.h"
#include "Manager/XmlDocument.h"
#include "Platform/FileSystem.h"
#include "Platform/Random.h"
#include "Platform/Socket.h"
#include "Platform/Thread.h"
#include "RTOS/DebugPrint.h"
#include "Util/LogLimiter.h"

namespace {

// HeldOffForm finds the text "size= '40'/></p>" in this string and inserts after it, so that text
// must stay exactly as written here.
constexpr const char* kLoginForm =
    "<html><head><title>Maldren  OrvoMultisite  </title><link rel='STYLESHEET' "
    "HREF='style.css' type='text/css'/></head><body class='bodyPassword' ><form "
    "id='frmPassword' method='post' action='login.html'><div "
    "class='divPasswordContainer'><div class='divPassword'><br><h2 align='center'>Orvo "
    "MultiSite</h2><p width='100%'>&#160;Senha:&#160;<input type='password' class='text' "
    "id='Password' name='Password' maxlength='30' size= '40'/></p><p  align='right' ><input "
    "type='submit' class='button' id='btnPassword' name='btnPassword' "
    "value='Enviar'/>&#160;&#160;&#160;&#160;&#160;</p><br/></div></div></form></body>";

// The same form with the invalid-password line after the paragraph of the password field
// (the text is ISO-8859-1: "Senha Inválida.").
constexpr const char* kInvalidLoginForm =
    "<html><head><title>Maldren  OrvoMultisite  </title><link rel='STYLESHEET' "
    "HREF='style.css' type='text/css'/></head><body class='bodyPassword' ><form "
    "id='frmPassword' method='post' action='login.html'><div "
    "class='divPasswordContainer'><div class='divPassword'><br><h2 align='center'>Orvo "
    "MultiSite</h2><p width='100%'>&#160;Senha:&#160;<input type='password' class='text' "
    "id='Password' name='Password' maxlength='30' size= '40'/></p><p align='center' "
    "style='color:red;'>Senha Inv\xE1lida.</p><p  align='right' ><input "
    "type='submit' class='button' id='btnPassword' name='btnPassword' "
    "value='Enviar'/>&#160;&#160;&#160;&#160;&#160;</p><br/></div></div></form></body>";

// The form again, saying that this address is held off after wrong passwords and for how long
// (ISO-8859-1); %d: whole seconds left.
constexpr const char* kHeldOffLine =
    "<p align='center' style='color:red;' id='HeldOff'>Muitas senhas erradas deste "
    "endere\xE7o: novas tentativas s\xF3 daqui a %d s.</p>";

// Sent after a good login: the zero delay sends the browser straight to index.xml, which now
// carries the new cookie.
constexpr const char* kRefreshPage =
    "<html><head><meta http-equiv='Refresh' content='0; url=index.xml'></head><body></body>"
    "</html>";

// The charset has to match the ISO-8859-1 bytes in the forms, or the accented letters come out
// garbled.
constexpr const char* kHtmlType = "text/html; charset=ISO-8859-1";

// The pages' files, registered under their own names.
constexpr const char* kFiles[] = {
    "configView.xsl",
    "configEdit.xsl",
    "index.xsl",
    "addOrvo.xsl",
    "startOrvos.xsl",
    "stopOrvos.xsl",
    "operationOk.xsl",
    "stopOrvosOk.xsl",
    "startOrvosOk.xsl",
    "addOrvoOk.xsl",
    "configEditOk.xsl",
    "resetServer.xsl",
    "menu.xsl",
    "header.xsl",
    "changePassword.xsl",
    "error.xsl",
    "orvoAppStatusView.xsl",
    "orvoComQualityView.xsl",
    "orvoConfigAppEdit.xsl",
    "orvoConfigBasicEdit.xsl",
    "orvoConfigComEdit.xsl",
    "orvoConfigView.xsl",
    "removeOrvo.xsl",
    "stopOrvo.xsl",
    "startOrvo.xsl",
    "redirect.xsl",
    "groupsView.xsl",
    "groupEdit.xsl",
    "groupRemove.xsl",
    "ajuda.html",
    "index.html",
    "default.html",
    "style.css",
    "img/orvoOff.png",
    "img/orvoOk.png",
    "img/pabxOff.png",
    "img/ajuda.png",
    "img/comQuality.png",
    "img/edit.png",
    "img/estadoApp.png",
    "img/comRefresh.png",
    "img/appConfig.png",
    "img/basicConfig.png",
    "img/connectConfig.png",
    "img/appConfigSel.png",
    "img/basicConfigSel.png",
    "img/connectConfigSel.png",
    "img/trash.png",
};

// Compares without stopping at the first difference.
bool SameText(const std::string& a, const std::string& b) {
    // A difference in length returns at once, so only the contents are compared in even time. Each
    // byte's XOR is ORed into diff, and one differing bit is enough: "AB" against "AC" leaves diff
    // at 1, which gives false.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

// The WebServer built last; the destructor clears it only if it still points at that object.
std::atomic<WebServer*> WebServer::instance_{nullptr};
// kNoOverride means Start uses the manager's port.
std::atomic<int> WebServer::portOverride_{WebServer::kNoOverride};
// How long Stop sleeps between its checks that the thread has ended.
std::atomic<unsigned> WebServer::stopPollMs_{WebServer::kStopPollMs};
std::atomic<std::size_t> WebServer::loginBudget_{WebServer::kLoginBudget};
// Copied into the HttpServer's limits when the thread starts, so a change affects only a later
// Start.
std::atomic<double> WebServer::idleSeconds_{HttpLimits::kIdleSeconds};

// A second WebServer replaces the first in instance_.
WebServer::WebServer() {
    instance_.store(this);
}

// Stop runs first so the thread no longer touches this object. The compare-exchange leaves a newer
// instance registered.
WebServer::~WebServer() {
    Stop();
    WebServer* self = this;
    instance_.compare_exchange_strong(self, nullptr);
}

WebServer* WebServer::GetInstance() {
    return instance_.load();
}

const char* WebServer::LoginForm() {
    return kLoginForm;
}

const char* WebServer::InvalidLoginForm() {
    return kInvalidLoginForm;
}

std::string WebServer::HeldOffForm(double seconds) {
    // The time left of a hold just begun may come out a hair above the hold ("until" minus
    // "now" in floating point): it reads as the hold itself.
    constexpr double kNoise = 1e-6;
    // seconds is rounded up and never shown as less than 1. 30.0000001 gives ceil(29.9999991) =
    // 30; 0.2 gives 1; 0 gives ceil(-1e-6) = 0, which the max raises to 1.
    const int whole = std::max(1, static_cast<int>(std::ceil(seconds - kNoise)));
    char line[256];
    std::snprintf(line, sizeof line, kHeldOffLine, whole);
    // After the paragraph of the password field, where the invalid-password line stands.
    std::string form = kLoginForm;
    static const std::string kAfter = "size= '40'/></p>";
    const std::size_t at = form.find(kAfter);
    // If the marker is missing, the line goes at the very end, after </body>.
    form.insert(at == std::string::npos ? form.size() : at + kAfter.size(), line);
    return form;
}

const char* WebServer::RefreshPage() {
    return kRefreshPage;
}

// A thread that is still joinable means the server is already running: the call returns true and
// changes nothing.
bool WebServer::Start(const char* baseDirectory) {
    if (thread_.Joinable()) return true;
    baseDirectory_ = baseDirectory != nullptr ? baseDirectory : "";
    if (!baseDirectory_.empty() && baseDirectory_.back() != '/') baseDirectory_.push_back('/');
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    // Without a manager the port is 0, and Thread then serves nothing.
    port_ = manager != nullptr ? manager->GetHttpServerPort() : 0;
    if (portOverride_.load() != kNoOverride)
        port_ = static_cast<std::uint16_t>(portOverride_.load());
    MultiSiteApi::SetLoopbackPort(manager != nullptr ? manager->GetXmlRpcPort() : 0);
    // The addresses in good standing are kept beside the manager's configuration.
    if (manager != nullptr) {
        const std::string config = manager->GetConfigPath().c_str();
        const std::size_t slash = config.rfind('/');
        // For a configuration path such as "conf/manager.xml" the prefix is "conf/". With no slash
        // the prefix is empty, so the path is relative to the working directory.
        guard_.Keep(config.substr(0, slash == std::string::npos ? 0 : slash + 1) +
                        GoodStanding::kDirectory + kStandingFile,
                    Now());
    }
    // A new run forgets the old session, so every browser has to log in again.
    session_.clear();
    sessionDigest_.clear();
    // Both flags are reset before the thread exists, so Stop waits for this run and not the last
    // one.
    stopRequested_.store(false);
    stopped_.store(false);
    // Shared with the thread, which may still be inside set_value when this returns.
    auto bound = std::make_shared<std::promise<bool>>();
    std::future<bool> listening = bound->get_future();
    // On failure stopped_ is set so that a later Stop (the destructor's as well) does not wait
    // forever.
    if (!thread_.Start([this, bound] { Thread(*bound); })) {
        stopped_.store(true);
        LogLine(LogLevel::Error, "WebServer: não foi possível criar a thread do servidor");
        return false;
    }
    // Blocks until Thread fills the promise. It is true both when the port is bound and when the
    // port is 0 (the console is off and the thread has already ended). It is false after a failed
    // Init, and the Join then collects that thread.
    if (listening.get()) return true;
    thread_.Join();
    return false;
}

void WebServer::Stop() {
    stopRequested_.store(true);
    // The signal ends the Poll(-1) wait. Only then can the loop see stopRequested_.
    wake_.Signal();
    while (!stopped_.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(stopPollMs_.load()));
    thread_.Join();
}

// Without its style sheets every page reaches the browser blank: said once, at the start.
void WebServer::ReportMissingPages(const std::string& directory) {
    std::size_t missing = 0;
    const char* first = nullptr;
    for (const char* file : kFiles) {
        if (platform::FileSystem::Exists(directory + "/" + file)) continue;
        if (first == nullptr) first = file;
        ++missing;
    }
    if (missing == 0) return;
    LogLine(LogLevel::Warning,
            "WebServer: faltam %zu dos %zu arquivos das páginas em %s (%s%s); as páginas ficam "
            "em branco até que o diretório %s esteja ao lado do programa",
            missing, sizeof kFiles / sizeof kFiles[0], directory.c_str(), first,
            missing > 1 ? " e outros" : "", kPagesDirectory);
}

// Does nothing unless Thread's HttpServer is alive, because http_ is null outside its run.
void WebServer::AddFile(const char* url, const char* relativePath) {
    if (http_ != nullptr) http_->File(url, baseDirectory_ + relativePath);
}

// Each way out fills bound exactly once before Start's wait could hang: true for port 0, false for
// a failed Init, true once listening.
void WebServer::Thread(std::promise<bool>& bound) {
    platform::Thread::SetCurrentName("WebServer");
    HttpServer http;
    // Port 0 means no web console (a free port nobody knows would be no use).
    if (port_ == 0) {
        stopped_.store(true);
        bound.set_value(true);
        return;
    }
    if (!http.Init(port_)) {
        // The socket layer keeps the failed call's error for this thread.
        LogLine(LogLevel::Error, "WebServer: não foi possível escutar na porta %d (%s)", port_,
                platform::Socket::LastErrorText().c_str());
        stopped_.store(true);
        bound.set_value(false);
        return;
    }
    // Both objects live on this thread's stack. http_ and renderer_ point at them only until the
    // loop ends, and are cleared before stopped_ lets Stop go on.
    PageRenderer renderer(baseDirectory_ + kPagesDirectory);
    http_ = &http;
    renderer_ = &renderer;
    listeningPort_.store(http.Port());
    // Start returns as soon as the port is bound. The limits and registrations below still come
    // before the first Poll, so no request is served without them.
    bound.set_value(true);
    HttpLimits limits;
    limits.idleSeconds = idleSeconds_.load();
    http.SetLimits(limits);
    // An address that logged in within the trust keeps its connections whatever strangers open.
    http.SetKnown([this](const std::string& address) { return guard_.Known(address, "", Now()); });
    http.Directory(baseDirectory_ + kPagesDirectory);
    http.Title(kTitle);
    RegisterPages();
    for (const char* file : kFiles)
        AddFile(file, (std::string(kPagesDirectory) + "/" + file).c_str());
    ReportMissingPages(baseDirectory_ + kPagesDirectory);

    http.SetWake(&wake_);
    // An exception from Poll ends the loop for good: the server shuts down and stays stopped until
    // Start is called again.
    while (!stopRequested_.load()) {
        try {
            // Asleep until a browser, a connection's time-out or the stop.
            http.Poll(-1);
        } catch (const std::exception&) {
            DebugPrintf("WebServer error\n");
            break;
        }
    }
    http.Shutdown();
    DebugPrintf("WebServer parou\n");
    http_ = nullptr;
    renderer_ = nullptr;
    listeningPort_.store(0);
    stopped_.store(true);
}

// The XML pages are wrapped so that RenderPage can turn them into HTML. The three script pages and
// login.html answer directly. index.html and default.html both serve Index.
void WebServer::RegisterPages() {
    HttpServer& h = *http_;
    // Every page goes out as HTML to a browser (see RenderPage).
    const auto page = [this](HttpServer::Handler handler) {
        return [this, handler](HttpServer& http, std::string& out) {
            handler(http, out);
            RenderPage(http, out);
        };
    };
    h.Handle("configView.xml", page(WebPages::ConfigView));
    h.Handle("configEdit.xml", page(WebPages::ConfigEdit));
    h.Handle("index.xml", page(WebPages::Index));
    h.Handle("info.xml", page(WebPages::Info));
    h.Handle("index.html", page(WebPages::Index));
    h.Handle("default.html", page(WebPages::Index));
    h.Handle("addOrvo.xml", page(WebPages::AddOrvo));
    h.Handle("startOrvos.xml", page(WebPages::StartOrvos));
    h.Handle("stopOrvos.xml", page(WebPages::StopOrvos));
    h.Handle("operationOk.xml", page(PageOperationOk));
    h.Handle("resetServer.xml", page(WebPages::ResetServer));
    h.Handle("changePassword.xml", page(WebPages::ChangePassword));
    h.Handle("orvoAppStatusView.xml", page(WebPages::AppStatusView));
    h.Handle("orvoComQualityView.xml", page(WebPages::ComQualityView));
    h.Handle("orvoConfigAppEdit.xml", page(WebPages::OrvoConfigAppEdit));
    h.Handle("orvoConfigBasicEdit.xml", page(WebPages::OrvoConfigBasicEdit));
    h.Handle("orvoConfigComEdit.xml", page(WebPages::OrvoConfigComEdit));
    h.Handle("orvoConfigView.xml", page(WebPages::OrvoConfigView));
    h.Handle("removeOrvo.xml", page(WebPages::RemoveOrvo));
    h.Handle("stopOrvo.xml", page(WebPages::StopOrvo));
    h.Handle("startOrvo.xml", page(WebPages::StartOrvo));
    h.Handle("redirect.xml",
             page([](HttpServer&, std::string& out) { PageRedirect(out, nullptr); }));
    h.Handle("groupsView.xml", page(WebPages::GroupsView));
    h.Handle("groupEdit.xml", page(WebPages::GroupEdit));
    h.Handle("groupRemove.xml", page(WebPages::GroupRemove));
    h.Handle("orvoStates.html", WebPages::OrvoStates);
    h.Handle("orvoState.html", WebPages::OrvoState);
    h.Handle("serialPorts.html", WebPages::SerialPorts);
    h.Handle("login.html", [this](HttpServer& http, std::string& out) { PageLogin(http, out); });
}

// Only XML answers are transformed, so the login form that CheckSession puts out passes through
// untouched. Every path sets Vary: Accept because one URL gives XML or HTML depending on that
// header.
void WebServer::RenderPage(HttpServer& http, std::string& out) {
    if (renderer_ == nullptr || out.compare(0, 5, "<?xml") != 0 ||
        !PageRenderer::WantsHtml(http.GetHeader("Accept"),
                                 http.GetVar(PageRenderer::kXmlVariable) != nullptr)) {
        http.SetHeader("Vary", "Accept");
        return;
    }
    std::string html, type, error;
    if (!renderer_->Render(out, html, type, error)) {
        // The browser still gets the document, which one with XSLT can show.
        DebugPrintf("WebServer: pagina %s nao formatada: %s\n", http.Request().path.c_str(),
                    error.c_str());
        http.SetHeader("Vary", "Accept");
        return;
    }
    out = std::move(html);
    http.SetHeader("Content-Type", type);
    http.SetHeader("Vary", "Accept");
}

// ---- answers ----

void WebServer::MakeRootElementText(BString& out, const char* name) {
    // For "Error" it writes "<Error></Error>", the empty root each document is loaded from.
    out.AppendFormat("<%s></%s>", name, name);
}

// Puts the declaration and the style-sheet instruction in front of the saved document, so it must
// be called after SaveToString.
void WebServer::AddStylesheetHeader(std::string& text, const char* sheet) {
    std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    head += "<?xml-stylesheet type=\"text/xsl\" href=\"";
    head += sheet;
    head += "\"?>";
    text.insert(0, head);
}

// Appends to out, so anything already there stays in front. The codes are the ones listed in
// WebPages.h.
void WebServer::PageError(std::string& out, std::uint16_t code) {
    BString start;
    MakeRootElementText(start, "Error");
    XmlDocument document;
    document.LoadBuffer(start.c_str(), start.Length());
    XmlNode* root = document.GetRootElement();
    root->AddIntElement("Number", code);
    root->AddTextElement("Msg", "Erro");
    std::string text;
    document.SaveToString(text);
    AddStylesheetHeader(text, "error.xsl");
    out += text;
}

// A null url sends the browser to index.xml.
void WebServer::PageRedirect(std::string& out, const char* url) {
    BString start;
    MakeRootElementText(start, "Redirect");
    XmlDocument document;
    document.LoadBuffer(start.c_str(), start.Length());
    document.GetRootElement()->AddTextElement("Url", url != nullptr ? url : "index.xml");
    std::string text;
    document.SaveToString(text);
    AddStylesheetHeader(text, "redirect.xsl");
    out += text;
}

void WebServer::PageOperationOk(HttpServer&, std::string& out) {
    BString start;
    MakeRootElementText(start, "Ok");
    XmlDocument document;
    document.LoadBuffer(start.c_str(), start.Length());
    std::string text;
    document.SaveToString(text);
    AddStylesheetHeader(text, "operationOk.xsl");
    out += text;
}

// Finds the first "name=" in the header and takes the value up to the next ';' or the end. With
// the name "S", "a=1; S=abc; b=2" gives "abc". It returns 0, leaving value as it was, when either
// pointer is null or the name is not found.
int WebServer::GetCookieValue(BString& value, const char* name, const char* header) {
    if (name == nullptr || header == nullptr) return 0;
    const std::string key = std::string(name) + "=";
    const char* at = std::strstr(header, key.c_str());
    if (at == nullptr) return 0;
    at += key.size();
    const char* end = std::strchr(at, ';');
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
    value = BString(at, 0, length);
    return 1;
}

// Returns 1 on a valid session. Otherwise it puts out the login form as HTML and returns 0, and
// the caller must put out nothing more. Comparing sessionDigest_ with the stored password means a
// password change logs every browser out.
int WebServer::CheckSession(HttpServer& http, std::string& out) {
    const char* cookie = http.GetHeader("Cookie");
    BString value;
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (cookie != nullptr && GetCookieValue(value, kSessionCookie, cookie) != 0 &&
        !session_.empty() && manager != nullptr && SameText(value.c_str(), session_) &&
        SameText(manager->PasswordEncrypted().c_str(), sessionDigest_)) {
        return 1;
    }
    http.SetHeader("Content-Type", kHtmlType);
    out += kLoginForm;
    return 0;
}

// Seconds since epoch_ on the steady clock, so changes to the wall clock do not move the guard's
// holds.
double WebServer::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
}

// A GET, or a POST without Password, only shows the form. While an address is held off its
// password is never hashed. A failure can itself begin a hold, and then the hold page is shown
// instead of the invalid-password one. An empty stored digest refuses every password.
void WebServer::PageLogin(HttpServer& http, std::string& out) {
    http.SetHeader("Content-Type", kHtmlType);
    const char* password = http.Request().method == "POST" ? http.GetFormVar("Password") : nullptr;
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (password == nullptr || manager == nullptr) {
        out += kLoginForm;
        return;
    }
    const std::string& address = http.Request().peer;
    const double now = Now();
    // While held off the password is not looked at, and the page says why it was refused.
    // The login has no user name: the address alone is held.
    if (const LoginGuard::Answer answer = guard_.Ask(address, "", now); answer.Refused()) {
        LimitedPeerLogLine(answer.Cause("login"), address, LogLevel::Notice,
                           "login: senha de %s recusada sem verificar (%s)", address.c_str(),
                           answer.text.c_str());
        out += HeldOffForm(answer.wait);
        return;
    }
    BString digest;
    MultiSiteManager::EncryptPassword(digest, password);
    const std::string stored = manager->PasswordEncrypted().c_str();
    if (stored.empty() || !SameText(digest.c_str(), stored)) {
        const LoginGuard::Answer answer = guard_.Failed(address, "", now);
        LimitedPeerLogLine(answer.Cause("login"), address, LogLevel::Notice,
                           "login: senha errada de %s%s%s%s", address.c_str(),
                           answer.text.empty() ? "" : " (", answer.text.c_str(),
                           answer.text.empty() ? "" : ")");
        out += answer.Refused() ? HeldOffForm(answer.wait) : kInvalidLoginForm;
        return;
    }
    guard_.Succeeded(address, "", now);
    // An existing session is reused while the password stays the same, so every browser that logs
    // in gets the same cookie value.
    if (session_.empty() || !SameText(sessionDigest_, stored)) {
        // Each random byte becomes two hex digits, high nibble first: 0x3C gives "3C". If the
        // random source fails, no session is made and the login reads as invalid.
        unsigned char bytes[kSessionBytes];
        if (!platform::Random::Fill(bytes, sizeof bytes)) {
            out += kInvalidLoginForm;
            return;
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        session_.clear();
        for (const unsigned char b : bytes) {
            session_.push_back(kHex[b >> 4]);
            session_.push_back(kHex[b & 0x0F]);
        }
        sessionDigest_ = stored;
    }
    // HttpOnly keeps page scripts from reading the cookie, and SameSite=Strict keeps browsers from
    // sending it on requests from other sites.
    http.SetHeader("Set-Cookie",
                   std::string(kSessionCookie) + "=" + session_ + "; HttpOnly; SameSite=Strict");
    out += kRefreshPage;
}

const char* WebServer::GetActionVar(HttpServer& http, const char* name) {
    const char* value = http.GetVar(name);
    if (value == nullptr || http.Request().method != "POST") return nullptr;
    const char* host = http.GetHeader("Host");
    if (host == nullptr || host[0] == '\0') return nullptr;
    const std::string self = std::string("http://") + host;
    const char* origin = http.GetHeader("Origin");
    if (origin != nullptr) return self == origin ? value : nullptr;
    const char* referer = http.GetHeader("Referer");
    if (referer == nullptr) return nullptr;
    const std::string from(referer);
    return from.compare(0, self.size() + 1, self + "/") == 0 ? value : nullptr;
}
