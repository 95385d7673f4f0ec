#pragma once
// A child program run inside bounds, for work the process must not trust or wait on: started from an
// argument vector (no shell ever reads it), with stdin on /dev/null, no other inherited descriptor,
// an address-space and a CPU-time limit (and no core file) set before it runs, a wall-clock deadline
// and a cap on what it may print; it dies with the program that started it. Nothing here blocks: Poll() looks
// at the child and returns at once, so a frame loop can watch it. A child that passes a bound is killed;
// destroying the watcher kills one still running.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace Engine::Process {

struct Bounds {
    // Wall-clock time from the start until the child is killed.
    std::chrono::milliseconds wallTime{30'000};
    // RLIMIT_CPU, whole seconds; 0: none.
    unsigned cpuSeconds = 20;
    // RLIMIT_AS, bytes; 0: none.
    std::uint64_t addressSpaceBytes = 1ull << 30;
    // Bytes kept of stdout; more kills the child.
    std::size_t stdoutBytes = 64 * 1024;
    // Bytes kept of stderr; the rest is read and dropped, so a chatty child cannot stall.
    std::size_t stderrBytes = 4 * 1024;
};

enum class Ending {
    Running,
    Exited,          // exitCode holds its status
    Signalled,       // killed by a signal it did not get from us (a crash, or a limit: SIGXCPU, SIGKILL)
    TimedOut,        // killed at the deadline
    OutputTooLarge,  // killed for printing more than stdoutBytes
    NotStarted,      // could not be started: error says why
};

class BoundedChild {
public:
    // Starts argv[0] (a path, not looked up in PATH) with argv and the process's environment.
    BoundedChild(const std::vector<std::string>& argv, const Bounds& bounds);
    ~BoundedChild();
    BoundedChild(const BoundedChild&) = delete;
    BoundedChild& operator=(const BoundedChild&) = delete;

    // Reads what the child printed, enforces the bounds and reaps it once it has ended.
    Ending Poll();

    Ending ending() const { return ending_; }
    int exitCode() const { return exitCode_; }
    int signal() const { return signal_; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }
    // Why it did not start, or what ended it other than its own exit, for a log line.
    const std::string& error() const { return error_; }

private:
    void Drain();
    void Kill(Ending why, std::string error);
    void Reap(int status);
    void CloseReaders();

    Bounds bounds_;
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::chrono::steady_clock::time_point deadline_;
    Ending ending_ = Ending::NotStarted;
    int exitCode_ = -1;
    int signal_ = 0;
    std::string out_;
    std::string err_;
    std::string error_;
};

}  // namespace Engine::Process
