#pragma once
// The web console's pages. Each checks the login session (except where noted), reads its form
// variables, acts through MultiSiteApi and answers an XML document naming its style sheet, or
// plain text for scripts.
//
// Error pages (root Error, "error.xsl", element Number): 1 no such instance, 401 the console's
// state could not be read, 501 a document or the settings could not be built or read, 701 the
// instance was not removed, 1001 an incomplete group form. Form errors (element Errors): 1 group
// name refused, 100 group in use, 200 no such group, 201 settings refused, 301 instance refused,
// 601 a console setting refused or failed.

#include <atomic>
#include <string>

class HttpServer;

class WebPages {
public:
    static constexpr int kErrorNoInstance = 1;
    static constexpr int kErrorConsoleState = 401;
    static constexpr int kErrorDocument = 501;
    static constexpr int kErrorNotRemoved = 701;
    // A start or stop of every site asked while the previous one still runs.
    static constexpr int kErrorAllSitesBusy = 801;
    static constexpr int kErrorGroupForm = 1001;
    static constexpr int kFormGroupName = 1;
    static constexpr int kFormSettings = 201;
    static constexpr int kFormInstance = 301;
    static constexpr int kFormConsole = 601;
    // changePassword.xml's Ok: 0 the form, 1 not changed (no password, or the two entries
    // differ: ErrorText says so), 2 changed, 3 a password the rule refuses (ErrorText says why).
    static constexpr int kPasswordRefused = 3;
    // changePassword.xml's second field, the new password typed again. A post without it (a
    // script's) is taken as before.
    static constexpr const char* kPasswordAgain = "PasswordAgain";
    // The pages' own looks at the manager: the sites page asks for the states every
    // kRefreshMs, the removal page looks again kRemovalWaitMs after it said the removal runs.
    static constexpr unsigned kRefreshMs = 5000;
    static constexpr unsigned kRemovalWaitMs = 1000;
    // Both become `ms`, set once before the server starts (tests shorten them); the pages then
    // carry the period (element RefreshMs), which their style sheets take instead of their own.
    static void SetRefreshMs(unsigned ms) { refreshMs_.store(ms); }

    static void Index(HttpServer& http, std::string& out);
    static void Info(HttpServer& http, std::string& out);
    static void ConfigView(HttpServer& http, std::string& out);
    static void ConfigEdit(HttpServer& http, std::string& out);
    static void AddOrvo(HttpServer& http, std::string& out);
    static void RemoveOrvo(HttpServer& http, std::string& out);
    static void StartOrvo(HttpServer& http, std::string& out);
    static void StopOrvo(HttpServer& http, std::string& out);
    static void StartOrvos(HttpServer& http, std::string& out);
    static void StopOrvos(HttpServer& http, std::string& out);
    static void ResetServer(HttpServer& http, std::string& out);
    static void ChangePassword(HttpServer& http, std::string& out);
    static void OrvoConfigView(HttpServer& http, std::string& out);
    static void OrvoConfigBasicEdit(HttpServer& http, std::string& out);
    static void OrvoConfigAppEdit(HttpServer& http, std::string& out);
    static void OrvoConfigComEdit(HttpServer& http, std::string& out);
    static void GroupsView(HttpServer& http, std::string& out);
    static void GroupEdit(HttpServer& http, std::string& out);
    static void GroupRemove(HttpServer& http, std::string& out);
    // No session: the pages of the applications' state and the link's quality, which have
    // nothing to show yet and say so.
    static void AppStatusView(HttpServer& http, std::string& out);
    static void ComQualityView(HttpServer& http, std::string& out);
    // Plain text for scripts.
    static void OrvoStates(HttpServer& http, std::string& out);
    static void OrvoState(HttpServer& http, std::string& out);
    static void SerialPorts(HttpServer& http, std::string& out);

private:
    // 0: the pages' own periods.
    static std::atomic<unsigned> refreshMs_;
};
