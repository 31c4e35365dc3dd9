#include "Platform/MainLoop.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>

namespace platform {

namespace {

// Quit uses SIGUSR1 directed at the main thread, which waits for it with the stop signals.
std::atomic<bool> g_haveMain{false};
pthread_t g_main;

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR1);
    return set;
}

}  // namespace

void MainLoop::BlockSignals() {
    signal(SIGPIPE, SIG_IGN);
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    g_main = pthread_self();
    g_haveMain.store(true);
}

int MainLoop::Run() {
    const sigset_t set = StopSignals();
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    return 0;
}

void MainLoop::Quit() {
    if (g_haveMain.load()) pthread_kill(g_main, SIGUSR1);
}

}  // namespace platform
