// Starting programs: detached children in a session of their own that inherit nothing of ours
// but the standard output and error, with every argument passed as it stands.

#include "Platform/Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

using platform::Process;

namespace {

// The program path is passed apart from argv, whose first entry is the name the child sees.
constexpr const char* kPython = "/usr/bin/python3";
// Upper bound on waiting for a child's report before the test reads whatever is there.
constexpr auto kWait = std::chrono::seconds(30);

// Writes "key=value" lines about itself to argv[1], then its own arguments, one per line.
constexpr const char* kReporter = R"PY(
import os, sys
out = sys.argv[1]
lines = []
lines.append("pid=%d" % os.getpid())
lines.append("sid=%d" % os.getsid(0))
lines.append("pgid=%d" % os.getpgid(0))
lines.append("stdin=%s" % os.readlink("/proc/self/fd/0"))
open_fds = []
for fd in range(3, 1024):
    try:
        os.fstat(fd)
        open_fds.append(str(fd))
    except OSError:
        pass
lines.append("fds=%s" % ",".join(open_fds))
for line in open("/proc/self/status"):
    if line.startswith(("SigBlk:", "SigIgn:")):
        k, v = line.split(":")
        lines.append("%s=%s" % (k, v.strip()))
for a in sys.argv[2:]:
    lines.append("arg=" + a)
tmp = out + ".tmp"
with open(tmp, "w") as f:
    f.write("\n".join(lines) + "\n")
os.rename(tmp, out)
)PY";

// The report once it is complete, as (key, values) in the order written.
std::multimap<std::string, std::string> WaitForReport(const std::string& path) {
    // Polls every 20 ms; the script writes under a temporary name and renames it, so once the file
    // exists it is complete.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (access(path.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // After the deadline with no file, the report is empty and every One call answers "<missing>".
    std::multimap<std::string, std::string> report;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Split at the first '=' only; lines without one are skipped.
        const auto eq = line.find('=');
        if (eq != std::string::npos) report.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return report;
}

std::string One(const std::multimap<std::string, std::string>& r, const std::string& key) {
    const auto it = r.find(key);
    // An absent key answers "<missing>" rather than "", which keeps a missing fds line from
    // passing as the empty list expected.
    return it == r.end() ? std::string("<missing>") : it->second;
}

TEST(ProcessTest, DetachedProgramGetsItsOwnSessionAndNothingOfOurs) {
    TempDir dir;
    const std::string out = dir.Path() + "/report";
    // A descriptor without close-on-exec and a blocked and an ignored signal must not reach it.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigset_t old;
    // The SIGTERM block applies to this thread only; the mask and the SIGUSR2 disposition are
    // restored right after the start, before any ASSERT can return early.
    pthread_sigmask(SIG_BLOCK, &block, &old);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldUsr2 {};
    sigaction(SIGUSR2, &ignore, &oldUsr2);

    int pid = 0;
    std::string error;
    const bool started =
        Process::StartDetached(kPython, {"python3", "-c", kReporter, out}, &pid, &error);

    sigaction(SIGUSR2, &oldUsr2, nullptr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(leaky);

    ASSERT_TRUE(started) << error;
    const auto report = WaitForReport(out);
    EXPECT_EQ(One(report, "pid"), std::to_string(pid));
    // A session of its own, whose leader has already gone, so no terminal can become its own.
    EXPECT_NE(One(report, "sid"), std::to_string(getsid(0)));
    EXPECT_NE(One(report, "sid"), std::to_string(pid));
    EXPECT_NE(One(report, "pgid"), std::to_string(getpgrp()));
    EXPECT_EQ(One(report, "stdin"), "/dev/null");
    // Nothing from 3 to 1023 is open in the child, so the leaky descriptor did not get through.
    EXPECT_EQ(One(report, "fds"), "");
    EXPECT_EQ(One(report, "SigBlk"), "0000000000000000");
    // Python ignores SIGPIPE and SIGXFSZ by itself; SIGUSR2 (bit 11) came from us.
    const unsigned long ignored = std::stoul(One(report, "SigIgn"), nullptr, 16);
    EXPECT_EQ(ignored & (1UL << (SIGUSR2 - 1)), 0UL);
}

TEST(ProcessTest, ArgumentsArriveAsTheyStandWithoutAShell) {
    TempDir dir;
    const std::string out = dir.Path() + "/report";
    // Quotes, a command substitution, shell separators, a glob, an empty string and single quotes:
    // a shell would change or run each of them.
    const std::vector<std::string> odd = {
        "-name=\"Site 1\"", "$(touch " + dir.Path() + "/pwned)", "a;b|c&d", "*", "", "'q'"};
    std::vector<std::string> args = {"python3", "-c", kReporter, out};
    args.insert(args.end(), odd.begin(), odd.end());
    ASSERT_TRUE(Process::StartDetached(kPython, args));
    const auto report = WaitForReport(out);
    std::vector<std::string> got;
    for (auto [it, end] = report.equal_range("arg"); it != end; ++it)
        got.push_back(it->second);
    EXPECT_EQ(got, odd);
    // The substitution never ran, so the marker file was never created.
    EXPECT_NE(access((dir.Path() + "/pwned").c_str(), F_OK), 0);
}

TEST(ProcessTest, ProgramThatCannotRunIsReportedWithTheReason) {
    TempDir dir;
    const std::string notExecutable = dir.Path() + "/plain";
    // Created with no execute bit.
    std::ofstream(notExecutable) << "not a program\n";
    const struct {
        std::string program;
        const char* reason;
    } cases[] = {
        {dir.Path() + "/missing", "No such file or directory"},
        {notExecutable, "Permission denied"},
        {dir.Path(), "Permission denied"},
    };
    for (const auto& c : cases) {
        std::string error;
        int pid = -5;
        EXPECT_FALSE(Process::StartDetached(c.program, {"x"}, &pid, &error)) << c.program;
        EXPECT_EQ(error, c.reason) << c.program;
        // A failed start leaves the pid output as it was.
        EXPECT_EQ(pid, -5);
    }
    // An empty argument list is refused too.
    EXPECT_FALSE(Process::StartDetached(kPython, {}));
}

TEST(ProcessTest, RunWaitsAndAnswersTheExitCode) {
    // Run answers the exit status, 127 when the program could not be started, and -1 when a signal
    // ended the child, here SIGKILL.
    EXPECT_EQ(Process::Run(kPython, {"python3", "-c", "import sys; sys.exit(7)"}), 7);
    EXPECT_EQ(Process::Run(kPython, {"python3", "-c", "pass"}), 0);
    EXPECT_EQ(Process::Run("/nonexistent/program", {"x"}), 127);
    EXPECT_EQ(Process::Run(kPython, {"python3", "-c", "import os; os.kill(os.getpid(), 9)"}), -1);
}

}  // namespace
