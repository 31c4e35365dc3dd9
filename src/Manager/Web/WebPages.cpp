#include "Manager/Web/WebPages.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Manager/MultiSiteApi.h"
#include "Manager/Web/FormCheck.h"
#include "Manager/Web/HttpServer.h"
#include "Manager/Web/WebServer.h"
#include "Manager/XmlDocument.h"
#include "Platform/DebugOutput.h"
#include "Util/LogLimiter.h"
#include "XmlRpc/XmlRpcValue.h"

namespace {

constexpr const char* kTrue = "TRUE";
constexpr const char* kFalse = "FALSE";
constexpr const char* kPlainText = "text/plain; charset=ISO-8859-1";
// The longest exchange host name or address a form may give.
constexpr std::size_t kMaxHostBytes = 53;

// One page's XML answer: the root element, the page's elements, then the text with the style
// sheet's header.
class PageDocument {
public:
    explicit PageDocument(const char* rootName) {
        BString start;
        WebServer::MakeRootElementText(start, rootName);
        if (document_.LoadBuffer(start.c_str(), start.Length()) != 0) {
            root_ = document_.GetRootElement();
        }
    }
    XmlNode* Root() const { return root_; }
    bool Ok() const { return root_ != nullptr; }
    void Write(std::string& out, const char* sheet) const {
        std::string text;
        document_.SaveToString(text);
        WebServer::AddStylesheetHeader(text, sheet);
        out += text;
    }

private:
    XmlDocument document_;
    XmlNode* root_ = nullptr;
};

bool InSession(HttpServer& http, std::string& out) {
    WebServer* server = WebServer::GetInstance();
    if (server == nullptr) {
        out += WebServer::LoginForm();
        return false;
    }
    return server->CheckSession(http, out) != 0;
}

const char* Action(HttpServer& http, const char* button) {
    return WebServer::GetActionVar(http, button);
}

bool Present(HttpServer& http, const char* name) {
    return http.GetVar(name) != nullptr;
}

bool NonEmpty(const char* text) {
    return text != nullptr && text[0] != '\0';
}

// A number a page reads (a site or group id, a port): the whole text, within the setting's
// range; false for anything else, which names nothing.
bool NumberOf(const char* text, SettingsCheck::Field field, std::int64_t& value) {
    std::int64_t read = 0;
    if (!SettingsCheck::NumberFromText(text, read) ||
        !SettingsCheck::CheckRange(field, read).Ok()) {
        return false;
    }
    value = read;
    return true;
}

// The site id a page names, or 0 for none.
std::uint16_t SiteIdOf(const char* text) {
    std::int64_t id = 0;
    return NumberOf(text, SettingsCheck::kSiteId, id) ? static_cast<std::uint16_t>(id) : 0;
}

void AddGroupsElement(XmlNode* node, int selected) {
    GroupTable groups;
    MultiSiteApi::GetGroupTable(groups);
    XmlNode* list = node->AddElement("Grupos");
    for (const auto& [id, name] : groups) {
        XmlNode* group = list->AddElement("Grupo");
        group->AddIntElement("Id", id);
        group->AddTextElement("Nome", name.c_str());
        if (id == selected) group->AddTextElement("GroupSelected", "");
    }
}

// The instance named by the variable Id; without one (or with an id of no instance) the answer
// sends the browser to the index and the page stops.
struct Instance {
    std::uint16_t id = 0;
    std::uint16_t port = 0;
    BString name;
    std::uint8_t group = 0;
};

bool LookupInstance(HttpServer& http, std::string& out, Instance& instance) {
    const char* idText = http.GetVar("Id");
    if (idText == nullptr) {
        WebServer::PageRedirect(out, "index.xml");
        return false;
    }
    // An id that names no site (a site removed meanwhile, a link typed by hand) is said so.
    const std::uint16_t id = SiteIdOf(idText);
    if (id == 0 ||
        MultiSiteApi::GetInstanceInfo(id, instance.port, instance.name, instance.group) == 0) {
        WebServer::PageError(out, WebPages::kErrorNoInstance);
        return false;
    }
    instance.id = id;
    return true;
}

void AddBasic(XmlNode* root, const Instance& instance) {
    XmlNode* basic = root->AddElement("Basic");
    basic->AddIntElement("Id", instance.id);
    basic->AddIntElement("RpcPort", instance.port);
    basic->AddTextElement("Name", instance.name.c_str());
}

const XmlRpcValue& Member(const XmlRpcValue& value, const char* name) {
    if (!value.hasMember(name)) throw std::runtime_error("missing member");
    return value.asStruct().at(name);
}

const char* Switch(const XmlRpcValue& value, const char* name) {
    return Member(value, name).asInt() != 0 ? kTrue : kFalse;
}

struct AppPort {
    const char* element;
    const char* name;
    const char* portId;
    int (*get)(std::uint16_t, std::uint16_t&);
};

constexpr AppPort kAppPorts[] = {
    {"Prog", "Programador", "portProg", MultiSiteApi::GetProgPort},
    {"Csta", "CSTA", "portCsta", MultiSiteApi::GetCstaPort},
    {"Bil", "Bilhetagem", "portBil", MultiSiteApi::GetBilPort},
    {"E1", "Monitor de E1", "portE1", MultiSiteApi::GetMonitorE1Port},
    {"Man", "Gerenciador", "portGer", MultiSiteApi::GetManagerPort},
    {"Roxa", "ROXA", "portRoxa", MultiSiteApi::GetSystemTesterPort},
    {"Tracer", "Remote Tracer", "portTracer", MultiSiteApi::GetRemoteTracerPort},
};

// Reads the console's link and/or port settings and writes them under the node, then Error 0.
// 0 at the first read that fails, or when an answer lacks what the page shows.
int AddOrvoConfigXml(std::uint16_t port, XmlNode* node, bool link, bool apps) {
    XmlRpcValue ethernet;
    XmlRpcValue serial;
    std::uint16_t ports[sizeof kAppPorts / sizeof kAppPorts[0]] = {};
    if (link && (MultiSiteApi::GetEthernetConectionConfig(port, ethernet) == 0 ||
                 MultiSiteApi::GetSerialConectionConfig(port, serial) == 0)) {
        return 0;
    }
    if (apps) {
        for (std::size_t i = 0; i < sizeof kAppPorts / sizeof kAppPorts[0]; ++i) {
            if (kAppPorts[i].get(port, ports[i]) == 0) return 0;
        }
    }
    try {
        if (link) {
            XmlNode* com = node->AddElement("Com");
            XmlNode* s = com->AddElement("Serial");
            s->AddTextElement("Enabled", Switch(serial, "ServerEnabled"));
            s->AddTextElement("Port", Member(serial, "ComPort").asString().c_str());
            s->AddTextElement("Log", Switch(serial, "Trace"));
            s->AddTextElement("LogHdlc", Switch(serial, "TraceHdlc"));
            XmlNode* e = com->AddElement("EthernetSerial");
            e->AddTextElement("Enabled", Switch(ethernet, "ServerEnabled"));
            e->AddIntElement("Port", Member(ethernet, "Porta").asInt());
            e->AddTextElement("EnderecoIp", Member(ethernet, "Ip").asString().c_str());
            e->AddTextElement("Log", Switch(ethernet, "Trace"));
            e->AddTextElement("LogHdlc", Switch(ethernet, "TraceHdlc"));
        }
        if (apps) {
            XmlNode* list = node->AddElement("Aplicacoes");
            for (std::size_t i = 0; i < sizeof kAppPorts / sizeof kAppPorts[0]; ++i) {
                XmlNode* app = list->AddElement(kAppPorts[i].element);
                app->AddIntElement("Port", ports[i]);
                app->AddTextElement("Name", kAppPorts[i].name);
                app->AddTextElement("PortId", kAppPorts[i].portId);
            }
        }
    } catch (const std::exception&) {
        return 0;
    }
    node->AddIntElement("Error", 0);
    return 1;
}

// Group documents (root Config).
void GroupsDocument(PageDocument& page) {
    AddGroupsElement(page.Root(), -1);
}

void GroupOkDocument(PageDocument& page) {
    page.Root()->AddTextElement("Ok", "Ok");
    page.Root()->AddTextElement("Redirect", "groupsView.xml");
}

void GroupErrorDocument(PageDocument& page, int code) {
    page.Root()->AddTextElement("Ok", "");
    page.Root()->AddIntElement("Errors", code);
    page.Root()->AddTextElement("Redirect", "groupsView.xml");
}

// A form refused by the pages' own checks has its line in the log, as a change the manager
// refuses has there (`logged`). Each page and field is a cause of its own, so a flood of one
// form is counted while every other refusal is still said.
void LogRefusal(HttpServer& http, const FormCheck::Refusal& why) {
    if (why.logged || why.text.empty()) return;
    const HttpRequest& request = http.Request();
    LimitedPeerLogLine("web form " + request.path + " " + why.field, request.peer, LogLevel::Notice,
                       "WebServer: %s de %s recusado: %s", request.path.c_str(),
                       request.peer.c_str(), platform::DebugOutput::Latin1ToUtf8(why.text).c_str());
}

// A refused form: its code, the field and the text that says what is wrong; logged.
void AddRefusal(HttpServer& http, XmlNode* root, int code, const FormCheck::Refusal& why) {
    LogRefusal(http, why);
    root->AddIntElement("Errors", code);
    if (!why.text.empty()) {
        root->AddTextElement("ErrorField", why.field.c_str());
        root->AddTextElement("ErrorText", why.text.c_str());
    }
}

// A form refused for several values at once: each is logged, the page names the first field and
// says every refusal.
void AddRefusals(HttpServer& http, XmlNode* root, int code,
                 const std::vector<FormCheck::Refusal>& refusals) {
    FormCheck::Refusal all;
    for (const FormCheck::Refusal& why : refusals) {
        LogRefusal(http, why);
        if (all.field.empty()) all.field = why.field;
        if (!all.text.empty()) all.text += ' ';
        all.text += why.text;
    }
    all.logged = true;
    AddRefusal(http, root, code, all);
}

const char* Typed(const char* text) {
    return text != nullptr ? text : "";
}

// The text of a child element, replaced by what the user typed (as the browser sent it, a
// character the page's charset lacks as a reference, which the page shows as that character).
void SetChildText(XmlNode* node, const char* name, const char* text) {
    if (XmlNode* child = node->FindChildElement(name); child != nullptr) {
        child->SetPostedText(Typed(text));
    } else {
        node->AddPostedTextElement(name, Typed(text));
    }
}

// A group number from a form: within the groups' range, else -1.
int GroupOf(const char* text) {
    std::int64_t group = 0;
    return NumberOf(text, SettingsCheck::kSiteGroup, group) ? static_cast<int>(group) : -1;
}

// The start of an edit page of a site's console: the site and the settings the page shows, read
// from its console. False, with the page written with the error, when they could not be read.
bool ConsoleEditPage(HttpServer& http, std::string& out, PageDocument& page, Instance& instance,
                     bool link, bool apps, const char* sheet) {
    if (!InSession(http, out)) return false;
    if (!LookupInstance(http, out, instance)) return false;
    AddBasic(page.Root(), instance);
    if (AddOrvoConfigXml(instance.port, page.Root(), link, apps) == 0) {
        page.Root()->AddIntElement("Error", WebPages::kErrorDocument);
        page.Write(out, sheet);
        return false;
    }
    return true;
}

// A value the console did not take, as the page says it: `reason` (a sentence that names the
// field) when the manager knows why, else whether the console refused it or did not answer; the
// values after it were not sent.
FormCheck::Refusal ConsoleStepRefused(std::uint16_t port, const FormCheck::Field& field,
                                      std::string reason) {
    FormCheck::Refusal why;
    why.field = field.var;
    if (reason.empty()) {
        BString state;
        std::int32_t processId = 0;
        const bool answers =
            MultiSiteApi::GetOrvoStatus(port, state, processId) != 0 && !(state == "OFF");
        reason = std::string(field.label) +
                 (answers ? ": o console recusou o valor" : ": o console n\xE3o respondeu");
    }
    while (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    why.text = reason + "; este e os seguintes n\xE3o foram gravados.";
    return why;
}

// A saved edit of a site: the page sends the browser back to the site's view.
void AddSaved(XmlNode* root, std::uint16_t id) {
    root->AddTextElement("Ok", "Ok");
    root->AddTextElement("Redirect", ("orvoConfigView.xml?Id=" + std::to_string(id)).c_str());
}

// The manager's settings as its pages show them. False, with the answer written, without a
// session or a page.
bool SettingsPage(HttpServer& http, std::string& out, PageDocument& page) {
    if (!InSession(http, out)) return false;
    std::uint16_t rpcPort = 0, webPort = 0;
    int autoStart = 0;
    if (!page.Ok() || MultiSiteApi::GetConfig(rpcPort, webPort, autoStart) == 0) {
        WebServer::PageError(out, WebPages::kErrorDocument);
        return false;
    }
    page.Root()->AddIntElement("WebPort", webPort);
    page.Root()->AddIntElement("RpcPort", rpcPort);
    page.Root()->AddTextElement("AutoStart", autoStart != 0 ? kTrue : kFalse);
    return true;
}

// A site's start or stop page: the site, and once its button is pressed, `act` done on it and
// the browser sent back to the index; when `act` could not be done, the page says `failed` (with
// the site's port in place of %d) instead.
void SitePage(HttpServer& http, std::string& out, const char* button, const char* sheet,
              bool (*act)(const Instance&), const char* failed) {
    if (!InSession(http, out)) return;
    Instance instance;
    if (!LookupInstance(http, out, instance)) return;
    PageDocument page("Orvo");
    if (Action(http, button) != nullptr) {
        if (act(instance)) {
            page.Root()->AddTextElement("Redirect", "index.xml");
        } else {
            char text[256];
            std::snprintf(text, sizeof text, failed, static_cast<int>(instance.port));
            page.Root()->AddTextElement("Failed", text);
        }
    }
    AddBasic(page.Root(), instance);
    page.Root()->AddIntElement("Error", 0);
    page.Write(out, sheet);
}

// The page that starts or stops every site of a group (all sites when none is chosen):
// "<sheet>.xsl" with the groups, "<sheet>Ok.xsl" once `act` is done.
void AllSitesPage(HttpServer& http, std::string& out, const char* rootName, const char* button,
                  const std::string& sheet, bool (*act)(int group)) {
    if (!InSession(http, out)) return;
    PageDocument page(rootName);
    AddGroupsElement(page.Root(), -1);
    const char* group = http.GetVar("Grupo");
    if (Action(http, button) != nullptr && (!NonEmpty(group) || GroupOf(group) >= 0)) {
        if (!act(GroupOf(group))) {
            WebServer::PageError(out, WebPages::kErrorAllSitesBusy);
            return;
        }
        page.Write(out, (sheet + "Ok.xsl").c_str());
        return;
    }
    page.Write(out, (sheet + ".xsl").c_str());
}

// The pages' own period, when one is set.
void AddRefresh(XmlNode* root, unsigned ms) {
    if (ms != 0) root->AddIntElement("RefreshMs", static_cast<int>(ms));
}

}  // namespace

std::atomic<unsigned> WebPages::refreshMs_{0};

void WebPages::Index(HttpServer& http, std::string& out) {
    if (!InSession(http, out)) return;
    int selected = 0;
    bool remember = false;
    BString cookieValue;
    if (const char* chosen = http.GetVar("GroupSelected"); chosen != nullptr) {
        selected = std::max(GroupOf(chosen), 0);
        remember = true;
    } else if (WebServer::GetCookieValue(cookieValue, "GroupSelected", http.GetHeader("Cookie")) !=
               0) {
        selected = std::max(GroupOf(cookieValue.c_str()), 0);
    }
    // A group removed since the browser chose it (its cookie outlives it) is group 0 again, and
    // the browser is told so.
    GroupTable groups;
    MultiSiteApi::GetGroupTable(groups);
    if (selected != 0 && groups.count(static_cast<std::uint16_t>(selected)) == 0) {
        selected = 0;
        remember = true;
    }
    if (remember) http.SetHeader("Set-Cookie", "GroupSelected=" + std::to_string(selected));
    PageDocument page("Index");
    if (!page.Ok()) {
        WebServer::PageError(out, kErrorDocument);
        return;
    }
    StatusTable statuses;
    MultiSiteApi::GetStatusTable(statuses);
    XmlNode* list = page.Root()->AddElement("OrvoInstances");
    for (const auto& [id, status] : statuses) {
        if (status.groupId != selected) continue;
        XmlNode* orvo = list->AddElement("Orvo");
        orvo->AddIntElement("Identity", id);
        orvo->AddTextElement("State", status.GetStateName());
        orvo->AddTextElement("Name", status.name.c_str());
        // A console reports minus its process id, a probe the id itself; a stopped console has
        // none, whatever it last reported.
        const std::int32_t pid = status.processId < 0 ? -status.processId : status.processId;
        orvo->AddIntElement("ProcessId", status.state == INSTANCE_STATE_OFF ? 0 : pid);
        if (!status.reason.IsEmpty()) orvo->AddTextElement("Reason", status.reason.c_str());
    }
    AddGroupsElement(page.Root(), selected);
    AddRefresh(page.Root(), refreshMs_.load());
    page.Write(out, "index.xsl");
}

void WebPages::Info(HttpServer& http, std::string& out) {
    if (!InSession(http, out)) return;
    PageDocument page("Info");
    if (!page.Ok()) {
        WebServer::PageError(out, kErrorDocument);
        return;
    }
    BString manager, console;
    MultiSiteApi::GetVersions(manager, console);
    page.Root()->AddTextElement("VMultiSite", manager.c_str());
    page.Root()->AddTextElement("VConsole", console.c_str());
    page.Write(out, "info.xsl");
}

void WebPages::ConfigView(HttpServer& http, std::string& out) {
    PageDocument page("Config");
    if (!SettingsPage(http, out, page)) return;
    page.Write(out, "configView.xsl");
}

void WebPages::ConfigEdit(HttpServer& http, std::string& out) {
    PageDocument page("Config");
    if (!SettingsPage(http, out, page)) return;
    if (Action(http, "btn_save") != nullptr) {
        const char* rpcText = http.GetVar("RpcPort");
        const char* webText = http.GetVar("WebPort");
        FormCheck::Refusal why;
        SettingsCheck::Result refused;
        std::int64_t rpc = 0, web = 0;
        if (FormCheck::Number(webText, SettingsCheck::kManagerWebPort, web, why) &&
            FormCheck::Number(rpcText, SettingsCheck::kManagerRpcPort, rpc, why) &&
            FormCheck::Done(MultiSiteApi::SetConfig(rpcText, webText,
                                                    Present(http, "AutoStart") ? 1 : 0, &refused),
                            refused, why)) {
            page.Write(out, "configEditOk.xsl");
            return;
        }
        SetChildText(page.Root(), "WebPort", webText);
        SetChildText(page.Root(), "RpcPort", rpcText);
        SetChildText(page.Root(), "AutoStart", Present(http, "AutoStart") ? kTrue : kFalse);
        AddRefusal(http, page.Root(), kFormSettings, why);
    }
    page.Write(out, "configEdit.xsl");
}

void WebPages::AddOrvo(HttpServer& http, std::string& out) {
    if (!InSession(http, out)) return;
    std::uint16_t port = 0, id = 0;
    MultiSiteApi::GetOrvoDefaultConfig(port, id);
    PageDocument page("AddOrvo");
    if (!page.Ok()) {
        WebServer::PageError(out, kErrorDocument);
        return;
    }
    if (Action(http, "btn_add") != nullptr) {
        const char* idText = http.GetVar("OrvoId");
        const char* name = http.GetVar("Name");
        const char* portText = http.GetVar("RpcPort");
        const char* groupText = http.GetVar("Grupo");
        FormCheck::Refusal why;
        SettingsCheck::Result refused;
        std::int64_t newId = 0, newPort = 0, group = 0;
        if (FormCheck::Number(idText, SettingsCheck::kSiteId, newId, why) &&
            FormCheck::Name(name, SettingsCheck::kSiteName, why) &&
            FormCheck::Number(portText, SettingsCheck::kSitePort, newPort, why) &&
            FormCheck::Number(groupText, SettingsCheck::kSiteGroup, group, why) &&
            FormCheck::Done(MultiSiteApi::AddOrvo(portText, idText, name, groupText, &refused),
                            refused, why)) {
            page.Root()->AddIntElement("Id", id);
            page.Root()->AddIntElement("RpcPort", port);
            AddGroupsElement(page.Root(), -1);
            page.Write(out, "addOrvoOk.xsl");
            return;
        }
        // The form comes back with what was typed.
        SetChildText(page.Root(), "Id", idText);
        SetChildText(page.Root(), "RpcPort", portText);
        SetChildText(page.Root(), "Name", name);
        AddGroupsElement(page.Root(), GroupOf(groupText));
        AddRefusal(http, page.Root(), kFormInstance, why);
        page.Write(out, "addOrvo.xsl");
        return;
    }
    page.Root()->AddIntElement("Id", id);
    page.Root()->AddIntElement("RpcPort", port);
    AddGroupsElement(page.Root(), -1);
    page.Write(out, "addOrvo.xsl");
}

void WebPages::RemoveOrvo(HttpServer& http, std::string& out) {
    if (!InSession(http, out)) return;
    const char* idText = http.GetVar("Id");
    if (idText == nullptr) {
        WebServer::PageRedirect(out, "index.xml");
        return;
    }
    PageDocument page("Orvo");
    const std::uint16_t id = SiteIdOf(idText);
    // The removal runs aside (stopping a console takes a while); the page looks again every
    // kRemovalWaitMs until it is over.
    const bool begun = Action(http, "btn_remove") != nullptr;
    if (begun || Present(http, "Removal")) {
        if (begun && (id == 0 || MultiSiteApi::BeginRemoveOrvo(id) == 0)) {
            WebServer::PageError(out, kErrorNotRemoved);
            return;
        }
        switch (MultiSiteApi::RemovalOf(id)) {
            case MultiSiteManager::kRemovalRunning: {
                Instance instance;
                instance.id = id;
                MultiSiteApi::GetInstanceInfo(id, instance.port, instance.name, instance.group);
                AddBasic(page.Root(), instance);
                page.Root()->AddTextElement(
                    "Wait", ("removeOrvo.xml?Removal=1&Id=" + std::to_string(id)).c_str());
                AddRefresh(page.Root(), refreshMs_.load());
                page.Write(out, "removeOrvo.xsl");
                return;
            }
            case MultiSiteManager::kRemovalDone:
                page.Root()->AddTextElement("Ok", "Ok");
                page.Root()->AddTextElement("Redirect", "index.xml");
                page.Write(out, "removeOrvo.xsl");
                return;
            case MultiSiteManager::kRemovalRefused:
                WebServer::PageError(out, kErrorNotRemoved);
                return;
            case MultiSiteManager::kNoRemoval:
                break;
        }
        WebServer::PageRedirect(out, "index.xml");
        return;
    }
    Instance instance;
    instance.id = id;
    if (instance.id == 0 || MultiSiteApi::GetInstanceInfo(instance.id, instance.port, instance.name,
                                                          instance.group) == 0) {
        WebServer::PageError(out, kErrorNoInstance);
        return;
    }
    AddBasic(page.Root(), instance);
    page.Root()->AddIntElement("Error", 0);
    page.Write(out, "removeOrvo.xsl");
}

void WebPages::StartOrvo(HttpServer& http, std::string& out) {
    SitePage(
        http, out, "btn_start", "startOrvo.xsl",
        [](const Instance& site) {
            MultiSiteApi::StartOrvo(site.id);
            return true;
        },
        "");
}

void WebPages::StopOrvo(HttpServer& http, std::string& out) {
    SitePage(
        http, out, "btn_stop", "stopOrvo.xsl",
        [](const Instance& site) { return MultiSiteApi::StopSite(site.id) != 0; },
        "Nenhum console respondeu na porta %d: o site j\xE1 estava parado (ou seu console n\xE3o "
        "responde); nada foi feito.");
}

void WebPages::StartOrvos(HttpServer& http, std::string& out) {
    AllSitesPage(http, out, "start", "btn_start", "startOrvos", MultiSiteApi::StartAllOrvos);
}

void WebPages::StopOrvos(HttpServer& http, std::string& out) {
    AllSitesPage(http, out, "stop", "btn_stop", "stopOrvos", MultiSiteApi::StopAllOrvos);
}

void WebPages::ResetServer(HttpServer& http, std::string& out) {
    if (!InSession(http, out)) return;
    PageDocument page("reset");
    if (Action(http, "btn_stop") != nullptr) {
        MultiSiteApi::StopServer();
        page.Root()->AddIntElement("Ok", 1);
    } else {
        page.Root()->AddIntElement("Ok", 0);
    }
    page.Write(out, "resetServer.xsl");
}

void WebPages::ChangePassword(HttpServer& http, std::string& out) {
    if (!InSession(http, out)) return;
    PageDocument page("Password");
    int ok = 0;
    FormCheck::Refusal why;
    if (Action(http, "btn_save") != nullptr) {
        const char* password = http.GetFormVar("Password");
        // The page asks for the password twice, so that a typo cannot set a password nobody
        // knows; a script that posts only Password sets it as before.
        const char* again = http.GetFormVar(kPasswordAgain);
        SettingsCheck::Result refused;
        if (password != nullptr && again != nullptr && std::strcmp(password, again) != 0) {
            ok = 1;
            why.field = kPasswordAgain;
            why.text =
                "As duas senhas digitadas s\xE3o diferentes; digite a mesma senha nos dois "
                "campos.";
            LogRefusal(http, why);
        } else {
            ok = MultiSiteApi::SetAdminPassword(password, &refused) != 0 ? 2 : 1;
        }
        if (refused.field == SettingsCheck::kAdminPassword) {
            // A password the rule refuses: the page says which rule.
            FormCheck::Accepted(refused, why);
            ok = kPasswordRefused;
        } else if (!refused.Ok()) {
            // Not the password's rule: the manager's refusal (a file that could not be written).
            FormCheck::Accepted(refused, {"Password", "Senha nova"}, why);
        }
    }
    page.Root()->AddIntElement("Ok", ok);
    page.Root()->AddIntElement("MaxChars", static_cast<int>(SettingsCheck::kMaxPasswordChars));
    if (!why.text.empty()) {
        page.Root()->AddTextElement("ErrorField", why.field.c_str());
        page.Root()->AddTextElement("ErrorText", why.text.c_str());
    }
    page.Write(out, "changePassword.xsl");
}

void WebPages::OrvoConfigView(HttpServer& http, std::string& out) {
    if (!InSession(http, out)) return;
    Instance instance;
    if (!LookupInstance(http, out, instance)) return;
    BString groupName;
    MultiSiteApi::GetGroupName(instance.group, groupName);
    BString state;
    std::int32_t processId = 0;
    if (MultiSiteApi::GetOrvoStatus(instance.port, state, processId) == 0) {
        WebServer::PageError(out, kErrorConsoleState);
        return;
    }
    PageDocument page("Orvo");
    XmlNode* root = page.Root();
    if (Present(http, "Reset")) root->AddIntElement("Reset", 1);
    root->AddTextElement("State", state.c_str());
    root->AddIntElement("ProcessId", state == "OFF" ? 0 : processId);
    AddBasic(root, instance);
    root->FindChildElement("Basic")->AddTextElement("NomeGrupo", groupName.c_str());
    if (state == "OFF") {
        root->AddIntElement("Error", 0);
    } else {
        if (AddOrvoConfigXml(instance.port, root, true, true) == 0) {
            root->AddIntElement("Error", kErrorDocument);
        }
        if (const char* table = http.GetVar("TableSelected"); table != nullptr) {
            root->AddTextElement("VisibleTable", table);
        }
    }
    page.Write(out, "orvoConfigView.xsl");
}

void WebPages::OrvoConfigBasicEdit(HttpServer& http, std::string& out) {
    if (!InSession(http, out)) return;
    Instance instance;
    if (!LookupInstance(http, out, instance)) return;
    PageDocument page("Orvo");
    XmlNode* root = page.Root();
    AddBasic(root, instance);
    XmlNode* basic = root->FindChildElement("Basic");
    basic->AddIntElement("GroupId", instance.group);
    int selectedGroup = instance.group;
    if (Action(http, "btn_save") != nullptr) {
        const char* name = http.GetVar("Name");
        const char* portText = http.GetVar("RpcPort");
        const char* groupText = http.GetVar("Grupo");
        FormCheck::Refusal why;
        SettingsCheck::Result refused;
        std::int64_t newPort = 0, group = 0;
        // An empty group files the site under group 0.
        const char* groupChecked = groupText != nullptr && groupText[0] == '\0' ? "0" : groupText;
        if (FormCheck::Name(name, SettingsCheck::kSiteName, why) &&
            FormCheck::Number(portText, SettingsCheck::kSitePort, newPort, why) &&
            FormCheck::Number(groupChecked, SettingsCheck::kSiteGroup, group, why) &&
            FormCheck::Done(MultiSiteApi::OrvoBasicConfigChange(portText, http.GetVar("Id"), name,
                                                                groupText, &refused),
                            refused, why)) {
            AddSaved(root, instance.id);
        } else {
            // The form comes back with what was typed; Basic stays the site as it is stored.
            XmlNode* typed = root->AddElement("Typed");
            SetChildText(typed, "Name", name);
            SetChildText(typed, "RpcPort", portText);
            selectedGroup = GroupOf(groupChecked);
            AddRefusal(http, root, kFormConsole, why);
        }
    } else {
        root->AddTextElement("Ok", "");
    }
    AddGroupsElement(root, selectedGroup);
    page.Write(out, "orvoConfigBasicEdit.xsl");
}

void WebPages::OrvoConfigAppEdit(HttpServer& http, std::string& out) {
    Instance instance;
    PageDocument page("Orvo");
    if (!ConsoleEditPage(http, out, page, instance, false, true, "orvoConfigAppEdit.xsl")) return;
    XmlNode* root = page.Root();
    if (Action(http, "btn_save") != nullptr) {
        static constexpr struct {
            const char* var;
            const char* method;
        } kSetters[] = {
            {"portProg", "SetProgPort"},
            {"portCsta", "SetCstaPort"},
            {"portBil", "SetBilPort"},
            {"portE1", "SetMonitorE1Port"},
            {"portMan", "SetManagerPort"},
            {"portRoxa", "SetSystemTesterPort"},
            {"portTracer", "SetRemoteTracerPort"},
        };
        // Every port given is checked before the first is sent: a value that does not fit (out of
        // range, one of the manager's ports or a site's console port, or given twice) changes
        // nothing. (A form that lacks a port still stops at it, the ones before it applied.)
        InstanceTable sites;
        MultiSiteApi::GetInstanceTable(sites);
        std::uint16_t managerRpc = 0, managerWeb = 0;
        int autoStart = 0;
        MultiSiteApi::GetConfig(managerRpc, managerWeb, autoStart);
        // Every port that does not fit is said at once.
        std::vector<FormCheck::Refusal> refusals;
        std::map<std::int64_t, const char*> taken;
        for (std::size_t i = 0; i < sizeof kSetters / sizeof kSetters[0]; ++i) {
            if (http.GetVar(kSetters[i].var) == nullptr) continue;
            const FormCheck::Field field{kSetters[i].var, kAppPorts[i].name};
            FormCheck::Refusal why;
            std::int64_t value = 0;
            bool fits = FormCheck::Number(http.GetVar(field.var), SettingsCheck::kSitePort, field,
                                          value, why) &&
                        FormCheck::Accepted(
                            SettingsCheck::CheckPortFree(value, -1, sites, managerRpc, managerWeb),
                            field, why);
            if (fits && taken.count(value) != 0) {
                why = FormCheck::SamePort(field, value, taken[value]);
                fits = false;
            }
            if (fits) {
                taken.emplace(value, field.label);
            } else {
                refusals.push_back(why);
            }
        }
        if (!refusals.empty()) {
            // The form comes back with what was typed.
            XmlNode* list = root->FindChildElement("Aplicacoes");
            for (std::size_t i = 0; list != nullptr && i < sizeof kSetters / sizeof kSetters[0];
                 ++i) {
                if (XmlNode* app = list->FindChildElement(kAppPorts[i].element); app != nullptr) {
                    SetChildText(app, "Port", http.GetVar(kSetters[i].var));
                }
            }
            AddRefusals(http, root, kFormConsole, refusals);
            page.Write(out, "orvoConfigAppEdit.xsl");
            return;
        }
        for (std::size_t i = 0; i < sizeof kSetters / sizeof kSetters[0]; ++i) {
            const char* value = http.GetVar(kSetters[i].var);
            if (MultiSiteApi::SetAppPort(instance.port, kSetters[i].method, value) == 0) {
                const FormCheck::Field field{kSetters[i].var, kAppPorts[i].name};
                AddRefusal(http, root, kFormConsole,
                           ConsoleStepRefused(
                               instance.port, field,
                               value == nullptr
                                   ? std::string(field.label) + ": a porta n\xE3o foi informada"
                                   : std::string()));
                page.Write(out, "orvoConfigAppEdit.xsl");
                return;
            }
        }
        AddSaved(root, instance.id);
    } else {
        root->AddTextElement("Ok", "");
    }
    page.Write(out, "orvoConfigAppEdit.xsl");
}

namespace {

// The link form as it was posted: the refused form comes back with what was typed.
void KeepTypedLink(HttpServer& http, XmlNode* root, bool ethernet) {
    XmlNode* com = root->FindChildElement("Com");
    if (com == nullptr) return;
    const auto flag = [&http](const char* var) { return Present(http, var) ? "TRUE" : "FALSE"; };
    if (XmlNode* serial = com->FindChildElement("Serial"); serial != nullptr) {
        SetChildText(serial, "Enabled", ethernet ? "FALSE" : "TRUE");
        SetChildText(serial, "Port", http.GetVar("PortSerial"));
        SetChildText(serial, "Log", flag("LogSerial"));
        SetChildText(serial, "LogHdlc", flag("LogSerialHdlc"));
    }
    if (XmlNode* tcp = com->FindChildElement("EthernetSerial"); tcp != nullptr) {
        SetChildText(tcp, "Enabled", ethernet ? "TRUE" : "FALSE");
        SetChildText(tcp, "Port", http.GetVar("Porta"));
        SetChildText(tcp, "EnderecoIp", http.GetVar("Ip"));
        SetChildText(tcp, "Log", flag("LogEthernet"));
        SetChildText(tcp, "LogHdlc", flag("LogEthernetHdlc"));
    }
}

}  // namespace

void WebPages::OrvoConfigComEdit(HttpServer& http, std::string& out) {
    Instance instance;
    PageDocument page("Orvo");
    if (!ConsoleEditPage(http, out, page, instance, true, false, "orvoConfigComEdit.xsl")) return;
    XmlNode* root = page.Root();
    if (Action(http, "btn_save") != nullptr) {
        const char* active = http.GetVar("ComEnabled");
        const bool ethernet = active != nullptr && std::strcmp(active, "Serial") != 0;
        // What the manager can check is checked before anything is sent, and every value that
        // does not fit is said at once.
        std::vector<FormCheck::Refusal> refusals;
        FormCheck::Refusal why;
        std::int64_t linkPort = 0;
        const FormCheck::Field host = FormCheck::FieldOf(SettingsCheck::kLinkHost);
        if (!FormCheck::Number(http.GetVar("Porta"), SettingsCheck::kSitePort,
                               {"Porta", "Porta da central"}, linkPort, why)) {
            refusals.push_back(why);
        }
        if (!FormCheck::Latin1(http.GetVar("Ip"), host, why) ||
            !FormCheck::Accepted(SettingsCheck::CheckLinkHost(http.GetVar("Ip"), kMaxHostBytes),
                                 host, why)) {
            refusals.push_back(why);
        }
        if (!refusals.empty()) {
            // The serial port, which the console checks itself, is named too when this machine
            // has no such port.
            if (!FormCheck::Accepted(SettingsCheck::CheckSerialPort(http.GetVar("PortSerial")),
                                     why)) {
                refusals.push_back(why);
            }
            KeepTypedLink(http, root, ethernet);
            AddRefusals(http, root, kFormConsole, refusals);
            page.Write(out, "orvoConfigComEdit.xsl");
            return;
        }
        // The console checks the values itself (a serial port of its machine, a host it can
        // reach by name or address): each call names the field it carries.
        const std::uint16_t p = instance.port;
        const auto flag = [&http](const char* var) { return Present(http, var) ? 1 : 0; };
        const FormCheck::Field serialPort = FormCheck::FieldOf(SettingsCheck::kSerialPort);
        const struct {
            FormCheck::Field field;
            std::function<int()> set;
        } steps[] = {
            {serialPort,
             [&] { return MultiSiteApi::SetSerialConectionPort(p, http.GetVar("PortSerial")); }},
            {host,
             [&] {
                 return MultiSiteApi::SetEthernetConectionIp(p, http.GetVar("Ip"),
                                                             http.GetVar("Porta"));
             }},
            {{"LogEthernet", "Log da conex\xE3o Ethernet"},
             [&] { return MultiSiteApi::SetEthernetConectionTrace(p, flag("LogEthernet")); }},
            {{"LogEthernetHdlc", "Log HDLC da conex\xE3o Ethernet"},
             [&] {
                 return MultiSiteApi::SetEthernetConectionTraceHdlc(p, flag("LogEthernetHdlc"));
             }},
            {{"LogSerial", "Log da conex\xE3o serial"},
             [&] { return MultiSiteApi::SetSerialConectionTrace(p, flag("LogSerial")); }},
            {{"LogSerialHdlc", "Log HDLC da conex\xE3o serial"},
             [&] { return MultiSiteApi::SetSerialConectionTraceHdlc(p, flag("LogSerialHdlc")); }},
            {{"ComEnabled", "Conex\xE3o ativa"},
             [&] {
                 return ethernet ? MultiSiteApi::SetSerialConectionServerEnabled(p, 0) != 0 &&
                                       MultiSiteApi::SetEthernetConectionServerEnabled(p, 1) != 0
                                 : MultiSiteApi::SetEthernetConectionServerEnabled(p, 0) != 0 &&
                                       MultiSiteApi::SetSerialConectionServerEnabled(p, 1) != 0;
             }},
        };
        for (const auto& step : steps) {
            if (step.set() != 0) continue;
            // The console's reason, where the manager can tell it: its serial port is one of
            // this machine's.
            FormCheck::Refusal reason;
            if (step.field.var == serialPort.var) {
                FormCheck::Accepted(SettingsCheck::CheckSerialPort(http.GetVar("PortSerial")),
                                    reason);
            }
            KeepTypedLink(http, root, ethernet);
            AddRefusal(http, root, kFormConsole, ConsoleStepRefused(p, step.field, reason.text));
            page.Write(out, "orvoConfigComEdit.xsl");
            return;
        }
        AddSaved(root, instance.id);
    } else {
        root->AddTextElement("Ok", "");
    }
    page.Write(out, "orvoConfigComEdit.xsl");
}

void WebPages::GroupsView(HttpServer& http, std::string& out) {
    if (!InSession(http, out)) return;
    PageDocument page("Config");
    if (!page.Ok()) {
        WebServer::PageError(out, kErrorDocument);
        return;
    }
    GroupsDocument(page);
    page.Write(out, "groupsView.xsl");
}

void WebPages::GroupEdit(HttpServer& http, std::string& out) {
    if (!InSession(http, out)) return;
    PageDocument page("Config");
    if (!page.Ok()) {
        WebServer::PageError(out, kErrorGroupForm);
        return;
    }
    const char* id = http.GetVar("Id");
    const char* name = http.GetVar("Nome");
    if (Action(http, "btn_save") != nullptr) {
        const bool rename = NonEmpty(id);
        FormCheck::Refusal why;
        std::int64_t group = 0;
        const bool fits = FormCheck::Name(name, SettingsCheck::kGroupName, why) &&
                          (!rename || FormCheck::Number(id, SettingsCheck::kSiteGroup,
                                                        {"Id", "Grupo"}, group, why));
        SettingsCheck::Result refused;
        const int done = !fits ? 0
                         : rename
                             ? MultiSiteApi::RenameGroup(static_cast<int>(group), name, &refused)
                             : MultiSiteApi::AddGroup(name, &refused);
        if (done != 0) {
            GroupOkDocument(page);
        } else {
            // The manager's refusal says which rule: a name already a group's, 20 groups, ...
            if (fits) FormCheck::Done(done, refused, why);
            LogRefusal(http, why);
            GroupErrorDocument(page, kFormGroupName);
            if (!why.text.empty()) {
                page.Root()->AddTextElement("ErrorField", why.field.c_str());
                page.Root()->AddTextElement("ErrorText", why.text.c_str());
            }
            SetChildText(page.Root(), "EditId", rename ? id : "");
            SetChildText(page.Root(), "EditName", name);
        }
        page.Write(out, "groupEdit.xsl");
        return;
    }
    const char* editId = http.GetVar("EditId");
    const char* editName = http.GetVar("EditName");
    if (NonEmpty(editId)) {
        if (editName == nullptr) {
            WebServer::PageError(out, kErrorGroupForm);
            return;
        }
        GroupsDocument(page);
        page.Root()->AddTextElement("Ok", "");
        SetChildText(page.Root(), "EditId", editId);
        SetChildText(page.Root(), "EditName", editName);
    } else {
        GroupsDocument(page);
        page.Root()->AddTextElement("Ok", "");
        page.Root()->AddTextElement("EditId", "");
    }
    page.Write(out, "groupEdit.xsl");
}

void WebPages::GroupRemove(HttpServer& http, std::string& out) {
    if (!InSession(http, out)) return;
    PageDocument page("Config");
    const char* id = http.GetVar("Id");
    if (Action(http, "btn_remove") != nullptr) {
        if (!NonEmpty(id)) {
            WebServer::PageError(out, kErrorGroupForm);
            return;
        }
        const int group = GroupOf(id);
        const int result =
            group >= 0 ? MultiSiteApi::RemoveGroup(group) : MultiSiteManager::kGroupMissing;
        if (result == MultiSiteManager::kGroupRemoved) {
            GroupOkDocument(page);
        } else {
            FormCheck::Refusal why;
            why.field = "Id";
            why.text = result == MultiSiteManager::kGroupInUse
                           ? "Grupo " + std::to_string(group) + ": o grupo tem sites."
                       : result == MultiSiteManager::kGroupMissing
                           ? std::string("Grupo: o grupo n\xE3o existe.")
                           : std::string(
                                 "O arquivo de configura\xE7\xE3o n\xE3o p\xF4"
                                 "de ser gravado; o grupo n\xE3o foi removido.");
            LogRefusal(http, why);
            GroupErrorDocument(page, result);
        }
        page.Write(out, "groupRemove.xsl");
        return;
    }
    const char* editId = http.GetVar("EditId");
    const char* editName = http.GetVar("EditName");
    if (editId == nullptr) {
        // No group named: the groups' list, where each group's removal begins.
        WebServer::PageRedirect(out, "groupsView.xml");
        return;
    }
    if (!NonEmpty(editId) || editName == nullptr) {
        WebServer::PageError(out, kErrorGroupForm);
        return;
    }
    // The question names the group the removal acts on: the one of that id, whatever name the
    // link carried.
    BString name;
    std::int64_t group = 0;
    if (SettingsCheck::NumberFromText(editId, group) && group >= 0 &&
        group <= SettingsCheck::kMaxGroupId) {
        MultiSiteApi::GetGroupName(static_cast<std::uint8_t>(group), name);
    }
    if (name.IsEmpty()) {
        GroupErrorDocument(page, MultiSiteManager::kGroupMissing);
        page.Write(out, "groupRemove.xsl");
        return;
    }
    GroupsDocument(page);
    page.Root()->AddTextElement("Ok", "");
    page.Root()->AddTextElement("EditId", editId);
    page.Root()->AddTextElement("EditName", name.c_str());
    page.Write(out, "groupRemove.xsl");
}

void WebPages::AppStatusView(HttpServer&, std::string& out) {
    PageDocument page("Orvo");
    page.Write(out, "orvoAppStatusView.xsl");
}

void WebPages::ComQualityView(HttpServer&, std::string& out) {
    PageDocument page("Orvo");
    page.Write(out, "orvoComQualityView.xsl");
}

void WebPages::OrvoStates(HttpServer& http, std::string& out) {
    if (!InSession(http, out)) return;
    http.SetHeader("Content-Type", kPlainText);
    StatusTable statuses;
    MultiSiteApi::GetStatusTable(statuses);
    bool first = true;
    for (const auto& [id, status] : statuses) {
        if (!first) out += ';';
        first = false;
        out += std::to_string(id) + "," + status.GetStateName();
    }
}

void WebPages::OrvoState(HttpServer& http, std::string& out) {
    if (!InSession(http, out)) return;
    http.SetHeader("Content-Type", kPlainText);
    const char* portText = http.GetVar("RpcPort");
    // Only a console port of this manager is asked.
    bool known = false;
    std::int64_t port = 0;
    if (NumberOf(portText, SettingsCheck::kSitePort, port)) {
        InstanceTable instances;
        MultiSiteApi::GetInstanceTable(instances);
        for (const auto& [id, record] : instances)
            known = known || record.rpcPort == port;
    }
    BString state("OFF");
    std::int32_t processId = 0;
    if (known &&
        MultiSiteApi::GetOrvoStatus(static_cast<std::uint16_t>(port), state, processId) == 0) {
        state = "OFF";
    }
    out += state.c_str();
}

void WebPages::SerialPorts(HttpServer& http, std::string& out) {
    if (!InSession(http, out)) return;
    http.SetHeader("Content-Type", kPlainText);
    BString ports;
    MultiSiteApi::GetSerialPorts(ports);
    out += ports.c_str();
}
