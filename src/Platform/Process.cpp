#include "Platform/Process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

// What the processes between fork and exec tell the starter through the report pipe: pairs of
// ints {kind, value}, each written in one call (atomic on a pipe).
enum Report : int {
    kReportPid = 1,         // value: the started program's process id
    kReportExecFailed = 2,  // value: errno of execve
    kReportForkFailed = 3,  // value: errno of the second fork
};

// Highest descriptor number to mark close-on-exec when close_range is missing.
constexpr int kFallbackMaxDescriptors = 65536;

struct ExecPlan {
    std::string program;
    std::vector<char*> argv;
    int devNull = -1;
    int maxDescriptors = kFallbackMaxDescriptors;
};

// Everything below runs between fork and exec: only async-signal-safe calls.

void WriteReport(int fd, int kind, int value) {
    const int message[2] = {kind, value};
    while (::write(fd, message, sizeof message) < 0 && errno == EINTR) {
    }
}

void ResetSignals() {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Caught signals go back to their defaults on exec by themselves; ignored ones do not.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            ::sigaction(sig, &dfl, nullptr);
        }
    }
}

// Every descriptor from 3 up is closed by the exec, whatever its own flag says.
void CloseOnExecFrom3(int maxDescriptors) {
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    for (int fd = 3; fd < maxDescriptors; ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void ExecChild(const ExecPlan& plan, int reportFd) {
    if (plan.devNull >= 0) ::dup2(plan.devNull, STDIN_FILENO);
    ResetSignals();
    CloseOnExecFrom3(plan.maxDescriptors);
    ::execve(plan.program.c_str(), plan.argv.data(), environ);
    if (reportFd >= 0) WriteReport(reportFd, kReportExecFailed, errno);
    ::_exit(127);
}

// End of the async-signal-safe part.

bool PreparePlan(ExecPlan& plan, const std::string& program, const std::vector<std::string>& args,
                 std::string* error) {
    if (program.empty() || args.empty()) {
        if (error != nullptr) *error = "no program";
        return false;
    }
    plan.program = program;
    for (const std::string& a : args)
        plan.argv.push_back(const_cast<char*>(a.c_str()));
    plan.argv.push_back(nullptr);
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < static_cast<rlim_t>(kFallbackMaxDescriptors)) {
        plan.maxDescriptors = static_cast<int>(limit.rlim_cur);
    }
    return true;
}

pid_t WaitFor(pid_t pid, int* status) {
    for (;;) {
        const pid_t r = ::waitpid(pid, status, 0);
        if (r >= 0 || errno != EINTR) return r;
    }
}

}  // namespace

bool Process::StartDetached(const std::string& program, const std::vector<std::string>& args,
                            int* pid, std::string* error) {
    ExecPlan plan;
    if (!PreparePlan(plan, program, args, error)) return false;

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        if (error != nullptr) *error = std::strerror(errno);
        return false;
    }
    plan.devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    const pid_t intermediate = ::fork();
    if (intermediate == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t started = ::fork();
        if (started == 0) ExecChild(plan, report[1]);
        if (started < 0) {
            WriteReport(report[1], kReportForkFailed, errno);
            ::_exit(1);
        }
        WriteReport(report[1], kReportPid, static_cast<int>(started));
        ::_exit(0);
    }
    const int forkErrno = errno;
    ::close(report[1]);
    if (plan.devNull >= 0) ::close(plan.devNull);
    if (intermediate < 0) {
        ::close(report[0]);
        if (error != nullptr) *error = std::strerror(forkErrno);
        return false;
    }
    int status = 0;
    WaitFor(intermediate, &status);

    // The pipe reaches its end once the intermediate process has gone and the program's exec
    // has closed the last writer (or the program has failed and exited).
    int startedPid = 0;
    int failure = 0;
    for (;;) {
        int message[2];
        const ssize_t n = ::read(report[0], message, sizeof message);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof message)) break;
        if (message[0] == kReportPid) {
            startedPid = message[1];
        } else {
            failure = message[1] != 0 ? message[1] : EIO;
        }
    }
    ::close(report[0]);
    if (startedPid <= 0 && failure == 0) failure = ECHILD;
    if (failure != 0) {
        if (error != nullptr) *error = std::strerror(failure);
        return false;
    }
    if (pid != nullptr) *pid = startedPid;
    return true;
}

int Process::Run(const std::string& program, const std::vector<std::string>& args) {
    ExecPlan plan;
    if (!PreparePlan(plan, program, args, nullptr)) return -1;
    const pid_t child = ::fork();
    if (child == 0) ExecChild(plan, -1);
    if (child < 0) return -1;
    int status = 0;
    if (WaitFor(child, &status) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Process::CurrentId() {
    return static_cast<int>(::getpid());
}

bool Process::IsRunning(int pid) {
    if (pid <= 0) return false;
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    // "pid (name) S ...": the state follows the last ')', since the name may hold one.
    const char* close = std::strrchr(text, ')');
    if (close == nullptr || close[1] != ' ' || close[2] == '\0') return false;
    const char state = close[2];
    return state != 'Z' && state != 'X' && state != 'x';
}

unsigned Process::EffectiveUserId() {
    return static_cast<unsigned>(::geteuid());
}

std::size_t Process::RaiseDescriptorLimit(std::size_t wanted) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    rlim_t target = static_cast<rlim_t>(wanted);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < target) target = limit.rlim_max;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
        limit.rlim_cur = target;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur == RLIM_INFINITY ? wanted : static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace platform
