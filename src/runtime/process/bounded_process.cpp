/*
 * Starts a child program with its output on two pipes and follows it to its end without a thread
 * of its own. The constructor forks, and the child limits itself before it becomes the new
 * program. Each Poll then empties the pipes, asks whether the child has ended and compares the
 * clock with the deadline. ending_ steers all of this: once it leaves Running, Poll just returns
 * it and the destructor has nothing left to kill.
 */
#include "runtime/process/bounded_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace Engine::Process {

namespace {

// Resetting to -1 makes a second close harmless, so CloseReaders can run after Kill or Reap and
// again in the destructor.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Runs in the forked child, so only async-signal-safe calls: the parent may have other threads, whose
// locks the child inherits held.
[[noreturn]] void BecomeChild(char* const* argv, int outFd, int errFd, const Bounds& bounds, pid_t parent) {
    ::setpgid(0, 0);
    // It ends with the program that watches it, even one killed before it could kill the child.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    const int nullFd = ::open("/dev/null", O_RDONLY);
    // The copies made by dup2 lack the close-on-exec flag, so they survive execve. A setup step
    // that fails exits with 127, which the parent sees as Exited with that code, not as
    // NotStarted.
    if (nullFd < 0 || ::dup2(nullFd, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) ::_exit(127);
    if (bounds.addressSpaceBytes > 0) {
        const rlimit limit{bounds.addressSpaceBytes, bounds.addressSpaceBytes};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
    }
    // A child killed at a limit leaves no core file behind.
    const rlimit noCore{0, 0};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0) ::_exit(127);
    if (bounds.cpuSeconds > 0) {
        // SIGXCPU at the soft limit, SIGKILL a second later for a child that catches it.
        const rlimit limit{bounds.cpuSeconds, bounds.cpuSeconds + 1};
        if (::setrlimit(RLIMIT_CPU, &limit) != 0) ::_exit(127);
    }
    // No descriptor of the parent (its sockets, its databases) reaches the child.
    if (::close_range(3, ~0U, 0) != 0) {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        // Used when close_range fails; the cap keeps the loop short where the descriptor limit is
        // huge.
        for (rlim_t fd = 3; fd < files.rlim_cur && fd < 65536; ++fd) ::close(static_cast<int>(fd));
    }
    ::execve(argv[0], argv, environ);
    ::_exit(127);
}

}  // namespace

BoundedChild::BoundedChild(const std::vector<std::string>& argv, const Bounds& bounds) : bounds_(bounds) {
    if (argv.empty() || argv[0].empty()) {
        error_ = "no program to run";
        return;
    }
    if (::access(argv[0].c_str(), X_OK) != 0) {
        error_ = "cannot run " + argv[0] + ": " + std::strerror(errno);
        return;
    }
    // Built before the fork: the child may not allocate.
    std::vector<std::string> args = argv;
    // execve wants a null-terminated array of writable pointers. These point into args, which must
    // stay unchanged until the fork.
    std::vector<char*> pointers;
    pointers.reserve(args.size() + 1);
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps these ends out of a program that another thread may start at the same
    // moment.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) BecomeChild(pointers.data(), outPipe[1], errPipe[1], bounds_, parent);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // Only the read ends stay open here. If the parent kept a write end, read would never report
    // end of file.
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    if (pid < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        CloseReaders();
        return;
    }
    pid_ = pid;
    ::fcntl(outFd_, F_SETFL, O_NONBLOCK);
    ::fcntl(errFd_, F_SETFL, O_NONBLOCK);
    deadline_ = std::chrono::steady_clock::now() + bounds_.wallTime;
    // Set last: each earlier return leaves NotStarted, so Poll and the destructor never act on a
    // child that does not exist.
    ending_ = Ending::Running;
}

BoundedChild::~BoundedChild() {
    if (ending_ == Ending::Running) Kill(Ending::Signalled, "stopped");
    CloseReaders();
}

void BoundedChild::CloseReaders() {
    CloseFd(outFd_);
    CloseFd(errFd_);
}

void BoundedChild::Drain() {
    char buffer[4096];
    auto readInto = [&](int& fd, std::string& into, std::size_t cap, bool capIsFatal) {
        while (fd >= 0) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                // With a cap of 4096 and 4000 bytes held, a read of 200 finds room for 96 and
                // drops 104. For stdout that excess ends the reading with false; filling the cap
                // exactly does not.
                const std::size_t room = cap > into.size() ? cap - into.size() : 0;
                into.append(buffer, std::min(room, static_cast<std::size_t>(n)));
                if (capIsFatal && static_cast<std::size_t>(n) > room) return false;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // Zero means all writers have closed. An empty pipe gives EAGAIN instead, which leaves
            // the descriptor open for the next Poll.
            if (n == 0) CloseFd(fd);
            break;
        }
        return true;
    };
    // Stderr goes first because a kill over stdout closes both pipes, and its text would be lost.
    readInto(errFd_, err_, bounds_.stderrBytes, false);
    if (!readInto(outFd_, out_, bounds_.stdoutBytes, true))
        Kill(Ending::OutputTooLarge,
             "it printed more than " + std::to_string(bounds_.stdoutBytes) + " bytes to its standard output");
}

Ending BoundedChild::Poll() {
    if (ending_ != Ending::Running) return ending_;
    Drain();
    if (ending_ != Ending::Running) return ending_;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        // The child may have printed between the first drain and its end, and Reap closes the
        // pipes.
        Drain();
        if (ending_ == Ending::Running) Reap(status);
    } else if (std::chrono::steady_clock::now() >= deadline_) {
        // Reached only if the child has not ended, so one that finished before a late Poll still
        // counts as Exited.
        Kill(Ending::TimedOut,
             "it was still running after " + std::to_string(bounds_.wallTime.count()) + " ms");
    }
    return ending_;
}

void BoundedChild::Kill(Ending why, std::string error) {
    if (pid_ > 0 && ending_ == Ending::Running) {
        // The whole group: anything the child started goes with it.
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        int status = 0;
        // Collects the killed child so that no zombie stays behind, retrying when a signal
        // interrupts the wait.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    ending_ = why;
    error_ = std::move(error);
    CloseReaders();
}

void BoundedChild::Reap(int status) {
    // Once reaped, the number may be given to another process, so it is forgotten.
    pid_ = -1;
    CloseReaders();
    if (WIFEXITED(status)) {
        ending_ = Ending::Exited;
        exitCode_ = WEXITSTATUS(status);
        return;
    }
    ending_ = Ending::Signalled;
    signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    error_ = std::string("ended by signal ") + std::to_string(signal_) + " (" + ::strsignal(signal_) + ")";
}

}  // namespace Engine::Process
