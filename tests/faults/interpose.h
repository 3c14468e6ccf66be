#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Link-time interposition of the file calls the core makes (-Wl,--wrap=NAME in the test
// executable only; the core itself carries no seam). While armed, every call is traced and
// the planned faults fire; while disarmed, the calls pass straight through.
namespace faults {

enum class Call {
#define INTERPOSED(call, function) call,
#include "interposed_calls.def"
#undef INTERPOSED
};
inline constexpr int kCalls = 0
#define INTERPOSED(call, function) +1
#include "interposed_calls.def"
#undef INTERPOSED
    ;
const char* Name(Call call);

struct Fault {
    enum class Kind {
        Fail,   // return -1 with `error`
        Zero,   // transfer nothing and return 0 (pread: end of file)
        Short,  // transfer only `keep` bytes
        Kill,   // the process is killed (SIGKILL) instead of making the call
    };
    Call call;
    int nth;  // which call of this kind, counting from 0 while armed
    Kind kind = Kind::Fail;
    int error = 0;
    std::size_t keep = 0;
    bool persistent = false;  // also every later call of this kind: a state, not an event

    std::string Describe() const;
};

// A call that fails every time with `error` while armed: a platform or file system
// without a feature (renameat2 without RENAME_NOREPLACE, a file system without hard links).
struct Unsupported {
    Call call;
    int error;
};

void Arm(std::vector<Fault> plan, std::vector<Unsupported> unsupported = {});
// Disarms and returns the calls made while armed, in order.
std::vector<Call> Disarm();
// How many of the planned faults fired during the last armed run.
int Fired();

}  // namespace faults
