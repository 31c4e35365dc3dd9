#pragma once
// Starting other programs: never through a shell, each argument handed over as it stands.
//
// A program started detached runs in a session of its own (a stop signal for this program's
// terminal or process group does not reach it), with its standard input on /dev/null, its
// standard output and error shared with this program, no other descriptor of this program,
// the default signal mask and dispositions, and this program's environment and current
// directory. It is the child of a short-lived intermediate process, so this program never
// waits for it and it never lingers as a zombie here; it keeps running when this program ends.

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

class Process {
public:
    // Runs `program` (a path) with `args` (args[0] is the name the program sees) detached. True
    // when the program's image was loaded; then `pid` (when given) is its process id. False
    // when it could not be started; `error` (when given) is then the system's reason.
    static bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                              int* pid = nullptr, std::string* error = nullptr);
    // Runs `program` with `args` and waits for it. Its exit code, or -1 when it could not be
    // started or did not exit normally.
    static int Run(const std::string& program, const std::vector<std::string>& args);
    // This process's id.
    static int CurrentId();
    // True while a process of that id exists and has not ended (an ended process that its parent
    // has not yet reaped counts as ended).
    static bool IsRunning(int pid);
    // The user this process acts as.
    static unsigned EffectiveUserId();
    // Raises this process's limit of open descriptors to what the system allows it, up to
    // `wanted`; the limit it has now (0 when it cannot be read).
    static std::size_t RaiseDescriptorLimit(std::size_t wanted);
};

}  // namespace platform
