/*
 * Replaces file calls of the C library so that a test can make a chosen one fail, fall short or
 * kill the process. A test passes its plan to Arm, runs the code to be tested and gets the trace
 * back from Disarm. In between, each __wrap_ function asks Next first, then either acts out the
 * fault it is given or goes on to its __real_ counterpart. They all share one State, whose
 * counters decide which call a fault meets.
 */
#include "interpose.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>

namespace faults {
namespace {

struct State {
    bool armed = false;
    std::vector<Fault> plan;
    std::vector<Unsupported> unsupported;
    std::vector<Call> trace;
    // Indexed by the value of Call: each kind of call has its own count.
    int counts[kCalls] = {};
    int fired = 0;
};

State& Now() {
    // Constructed on first use, so a wrapped call made during another file's static initialisation
    // finds it ready.
    static State state;
    return state;
}

// What the call must do instead of its real work, or nullptr to do its real work.
const Fault* Next(Call call, int& unsupportedError) {
    State& s = Now();
    // Callers pass an uninitialised variable and read it when no fault comes back, so it is set on
    // every path, disarmed included.
    unsupportedError = 0;
    if (!s.armed) {
        return nullptr;
    }
    // Traced before any fault is looked up, so calls that are made to fail appear too.
    s.trace.push_back(call);
    const int nth = s.counts[static_cast<int>(call)]++;
    for (const Fault& fault : s.plan) {
        // With nth 2 and persistent, calls 0 and 1 pass, call 2 matches the equality and 3 onwards
        // the second test. The first match in plan order wins.
        if (fault.call == call && (fault.nth == nth || (fault.persistent && nth > fault.nth))) {
            if (fault.kind == Fault::Kind::Kill) {
                kill(getpid(), SIGKILL);
            }
            ++s.fired;
            // Points into the plan, so it holds only until the next Arm.
            return &fault;
        }
    }
    // Reached only when no planned fault matched, so a planned fault takes precedence. These
    // failures do not add to fired.
    for (const Unsupported& u : s.unsupported) {
        if (u.call == call) {
            unsupportedError = u.error;
        }
    }
    return nullptr;
}

int Fail(int error) {
    errno = error;
    return -1;
}

// pread and pwrite: fail, transfer nothing, or transfer only part.
template <typename Buffer, typename Real>
ssize_t Transfer(Call call, int fd, Buffer buffer, size_t n, off_t offset, Real real) {
    int unsupported;
    if (const Fault* fault = Next(call, unsupported)) {
        switch (fault->kind) {
            case Fault::Kind::Zero:
                return 0;
            case Fault::Kind::Short:
                // A real transfer, so the bytes do reach the file or buffer: keep 3 of n 128 moves
                // 3, while keep 200 moves all 128. A caller's retry for the rest counts as a new
                // call.
                return real(fd, buffer, fault->keep < n ? fault->keep : n, offset);
            case Fault::Kind::Fail:
            case Fault::Kind::Kill:  // never comes back
                return Fail(fault->error);
        }
    }
    return real(fd, buffer, n, offset);
}

}  // namespace

const char* Name(Call call) {
    // Built from the same list as the enum, in the same order, so the value of a Call is its index
    // here.
    static const char* const names[] = {
#define INTERPOSED(call, function) #function,
#include "interposed_calls.def"
#undef INTERPOSED
    };
    return names[static_cast<int>(call)];
}

std::string Fault::Describe() const {
    std::string text = std::string(Name(call)) + " #" + std::to_string(nth) + " ";
    switch (kind) {
        case Kind::Fail:
            text += std::strerror(error);
            break;
        case Kind::Zero:
            text += "returns 0";
            break;
        case Kind::Short:
            text += "transfers " + std::to_string(keep) + " bytes";
            break;
        case Kind::Kill:
            text += "kills the process";
            break;
    }
    return persistent ? text + " (and every later one)" : text;
}

void Arm(std::vector<Fault> plan, std::vector<Unsupported> unsupported) {
    State& s = Now();
    // Starts the counts again from 0 and drops the previous run's trace and fired total.
    s = State{};
    s.plan = std::move(plan);
    s.unsupported = std::move(unsupported);
    s.armed = true;
}

std::vector<Call> Disarm() {
    State& s = Now();
    // Only the flag is cleared and the trace handed over; fired stays for Fired to report.
    s.armed = false;
    return std::move(s.trace);
}

int Fired() {
    return Now().fired;
}

}  // namespace faults

using faults::Call;
using faults::Fault;

extern "C" {

// With --wrap, the linker binds __real_open to the library's open and sends calls of open to
// __wrap_open. Both names must be unmangled, hence extern "C".
int __real_open(const char* path, int flags, ...);
int __real_statx(int dir, const char* path, int flags, unsigned mask, struct statx* info);
ssize_t __real_pread(int fd, void* buffer, size_t n, off_t offset);
ssize_t __real_pwrite(int fd, const void* buffer, size_t n, off_t offset);
int __real_ftruncate(int fd, off_t length);
int __real_fdatasync(int fd);
int __real_fsync(int fd);
int __real_close(int fd);
ssize_t __real_readlink(const char* path, char* buffer, size_t size);
int __real_stat(const char* path, struct stat* info);
int __real_lstat(const char* path, struct stat* info);
int __real_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
int __real_link(const char* from, const char* to);
int __real_unlink(const char* path);
int __real_rename(const char* from, const char* to);

// For the calls that either fail or do their real work.
#define FAIL_OR(call, ...)                                      \
    int unsupported;                                            \
    if (const Fault* fault = faults::Next(call, unsupported)) { \
        return faults::Fail(fault->error);                      \
    }                                                           \
    if (unsupported) {                                          \
        return faults::Fail(unsupported);                       \
    }                                                           \
    return __VA_ARGS__

int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    // The caller passes a mode only with these flags, and reading an absent argument is undefined.
    // O_TMPFILE includes the O_DIRECTORY bit, so all its bits are compared; a plain directory open
    // would otherwise match.
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    FAIL_OR(Call::Open, __real_open(path, flags, mode));
}

int __wrap_statx(int dir, const char* path, int flags, unsigned mask, struct statx* info) {
    FAIL_OR(Call::Statx, __real_statx(dir, path, flags, mask, info));
}

ssize_t __wrap_pread(int fd, void* buffer, size_t n, off_t offset) {
    return faults::Transfer(Call::Pread, fd, buffer, n, offset, __real_pread);
}

ssize_t __wrap_pwrite(int fd, const void* buffer, size_t n, off_t offset) {
    return faults::Transfer(Call::Pwrite, fd, buffer, n, offset, __real_pwrite);
}

int __wrap_ftruncate(int fd, off_t length) {
    FAIL_OR(Call::Ftruncate, __real_ftruncate(fd, length));
}

int __wrap_fdatasync(int fd) {
    FAIL_OR(Call::Fdatasync, __real_fdatasync(fd));
}

int __wrap_fsync(int fd) {
    FAIL_OR(Call::Fsync, __real_fsync(fd));
}

ssize_t __wrap_readlink(const char* path, char* buffer, size_t size) {
    FAIL_OR(Call::Readlink, __real_readlink(path, buffer, size));
}

// Linux releases the descriptor even when close reports an error; so does this.
int __wrap_close(int fd) {
    int unsupported;
    if (const Fault* fault = faults::Next(Call::Close, unsupported)) {
        // Closed before Fail sets errno, so the caller sees the planned error and not one from the
        // real close.
        __real_close(fd);
        return faults::Fail(fault->error);
    }
    return __real_close(fd);
}

int __wrap_stat(const char* path, struct stat* info) {
    FAIL_OR(Call::Stat, __real_stat(path, info));
}

int __wrap_lstat(const char* path, struct stat* info) {
    FAIL_OR(Call::Lstat, __real_lstat(path, info));
}

int __wrap_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    FAIL_OR(Call::Renameat2, __real_renameat2(fromDir, from, toDir, to, flags));
}

int __wrap_link(const char* from, const char* to) {
    FAIL_OR(Call::Link, __real_link(from, to));
}

int __wrap_unlink(const char* path) {
    FAIL_OR(Call::Unlink, __real_unlink(path));
}

// Counted apart from renameat2, so a plan can fail that call and let a later rename through.
int __wrap_rename(const char* from, const char* to) {
    FAIL_OR(Call::Rename, __real_rename(from, to));
}

}  // extern "C"
