// Start-up and peak memory of the program against a minimal Qt program, under an X server
// without a window manager (Xvfb). One launch is timed from just before fork until the X
// server reports the main window mapped, and until the first drawing in it (a window laid
// out at fixed places is mapped before its fonts are loaded, so the second is what the
// user waits for); the program then runs on for a moment and is ended. The two programs take
// turns, and each figure is the median of the ratios round by round. Whatever the launches
// leave running is named at the end, and ended.
//
// With --instructions=FOLDER, each launch runs instead under callgrind (valgrind), which
// counts the instructions the program runs in user space from exec until it exits: the
// window is closed as a window manager's close box would close it, as soon as it is drawn.
// The counts, and callgrind's files to read where they go, are left in FOLDER.
//
// The goals printed beside the figures are the native program's: the mapped window and the
// first paint no later than the minimal program's, memory within 3 %, instructions within
// 5 %. --goals=M,P,R,I gives others (mapped, painted, resident memory, instructions), for a
// program run in another way.
//
// Usage: benchstartup [--instructions=FOLDER] [--goals=M,P,R,I] ROUNDS PROGRAM TITLE
//                     BASELINE BASELINE_TITLE

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "windowwatch.h"

namespace {

using namespace std::chrono_literals;

struct Launch {
    double mapped;   // seconds from fork
    double painted;  // seconds from fork until the first drawing in the window
    long peakKiB;
    double cpu;  // seconds of processor time, user and system, until it was ended
};

struct Program {
    std::string path;
    std::string title;
    std::vector<Launch> launches;
    std::vector<double> instructions;
};

// Waits for the child to end by itself, up to the deadline; true when it did.
bool WaitForExit(pid_t pid, WindowWatch::Clock::time_point deadline) {
    while (WindowWatch::Clock::now() < deadline) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (done < 0) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

// The instructions a callgrind file counts in all: its "summary:" or "totals:" line.
double CountedInstructions(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        for (const char* key : {"summary: ", "totals: "}) {
            if (line.rfind(key, 0) == 0) {
                return std::atof(line.c_str() + std::strlen(key));
            }
        }
    }
    return -1;
}

// One launch under callgrind: from exec until the program has ended after its window was
// drawn and closed.
bool CountOnce(WindowWatch& watch, Program& program, const std::string& folder, int number) {
    const std::string out = folder + "/" + program.title + "." + std::to_string(number) + ".out";
    const std::string outArg = "--callgrind-out-file=" + out;
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        execlp("valgrind", "valgrind", "--tool=callgrind", "--quiet", outArg.c_str(),
               program.path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        return false;
    }
    const auto start = WindowWatch::Clock::now();
    const auto shown = watch.WaitForWindow(program.title, start + 120s);
    if (!shown) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::fprintf(stderr, "%s: no window \"%s\" under callgrind within 120 s\n",
                     program.path.c_str(), program.title.c_str());
        return false;
    }
    watch.Close(shown->window);
    const double counted =
        WaitForExit(pid, WindowWatch::Clock::now() + 60s) ? CountedInstructions(out) : -1;
    if (counted <= 0) {
        std::fprintf(stderr, "%s: did not end by itself after its window was closed\n",
                     program.path.c_str());
        return false;
    }
    program.instructions.push_back(counted);
    return true;
}

double CpuSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool LaunchOnce(WindowWatch& watch, Program& program) {
    const auto start = WindowWatch::Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        execl(program.path.c_str(), program.path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        return false;
    }
    const auto shown = watch.WaitForWindow(program.title, start + 20s);
    if (shown) {
        std::this_thread::sleep_for(300ms);
    }
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!shown) {
        std::fprintf(stderr, "%s: no window \"%s\" drawn within 20 s\n", program.path.c_str(),
                     program.title.c_str());
        return false;
    }
    using Seconds = std::chrono::duration<double>;
    program.launches.push_back({Seconds(shown->mapped - start).count(),
                                Seconds(shown->painted - start).count(), usage.ru_maxrss,
                                CpuSeconds(usage)});
    return true;
}

template <typename Get>
std::vector<double> Each(const std::vector<Launch>& launches, Get get) {
    std::vector<double> values;
    for (const Launch& launch : launches) {
        values.push_back(static_cast<double>(get(launch)));
    }
    return values;
}

// The processes whose parent is this one: launched programs' children that outlived them
// come here, this being their subreaper.
std::vector<std::pair<pid_t, std::string>> Children() {
    std::vector<std::pair<pid_t, std::string>> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (pid <= 0 || !std::getline(stat, line)) {
            continue;
        }
        // pid (name) state ppid ...: the name may hold spaces and brackets.
        const std::size_t close = line.rfind(')');
        const std::size_t open = line.find('(');
        if (close == std::string::npos || open == std::string::npos) {
            continue;
        }
        int parent = 0;
        char state = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == getpid() && state != 'Z') {
            found.emplace_back(pid, line.substr(open + 1, close - open - 1));
        }
    }
    closedir(proc);
    return found;
}

// Says which processes the launches left running, and ends them.
void ReportLeftBehind() {
    const auto left = Children();
    std::printf("processes left behind by the launches: %s", left.empty() ? "none" : "");
    for (const auto& [pid, name] : left) {
        std::printf("%s (%d) ", name.c_str(), static_cast<int>(pid));
        kill(pid, SIGTERM);
    }
    std::printf("\n");
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string countIn;  // where callgrind's files go; counting instead of timing when set
    double goals[4] = {1.0, 1.0, 1.03, 1.05};  // mapped, painted, resident memory, instructions
    for (; argc > 1 && std::strncmp(argv[1], "--", 2) == 0; ++argv, --argc) {
        if (std::strncmp(argv[1], "--instructions=", 15) == 0) {
            countIn = argv[1] + 15;
        } else if (std::strncmp(argv[1], "--goals=", 8) != 0 ||
                   std::sscanf(argv[1] + 8, "%lf,%lf,%lf,%lf", &goals[0], &goals[1], &goals[2],
                               &goals[3]) != 4) {
            argc = 0;  // not an option this program knows
            break;
        }
    }
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: benchstartup [--instructions=FOLDER] [--goals=M,P,R,I] ROUNDS "
                     "PROGRAM TITLE BASELINE BASELINE_TITLE\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    Program ours{argv[2], argv[3], {}, {}};
    Program base{argv[4], argv[5], {}, {}};
    // Whatever a launched program leaves running (a bus daemon it started, say) becomes a
    // child of this one, to be found and ended at the end.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    WindowWatch watch;

    if (!countIn.empty()) {
        for (int round = 0; round < rounds; ++round) {
            if (!CountOnce(watch, ours, countIn, round) ||
                !CountOnce(watch, base, countIn, round)) {
                return 1;
            }
        }
        std::printf("\n%d launches each under callgrind, one of each a round; medians:\n", rounds);
        figures::PrintHeading("program", "minimal Qt");
        figures::PrintFigure("instructions from exec to exit", ours.instructions, base.instructions,
                             goals[3], 1e-6, "MIr");
        ReportLeftBehind();
        std::printf("\n");
        return 0;
    }

    // One launch each first, so that both start from a warm file cache.
    Program warmOurs = ours, warmBase = base;
    if (!LaunchOnce(watch, warmOurs) || !LaunchOnce(watch, warmBase)) {
        return 1;
    }
    for (int round = 0; round < rounds; ++round) {
        Program& first = round % 2 ? base : ours;
        Program& second = round % 2 ? ours : base;
        if (!LaunchOnce(watch, first) || !LaunchOnce(watch, second)) {
            return 1;
        }
    }

    const auto mapped = [](const Launch& l) { return l.mapped; };
    const auto painted = [](const Launch& l) { return l.painted; };
    const auto peak = [](const Launch& l) { return l.peakKiB; };
    const auto cpu = [](const Launch& l) { return l.cpu; };
    std::printf("\n%d launches each, one of each a round, in turn; medians:\n", rounds);
    figures::PrintHeading("program", "minimal Qt");
    figures::PrintFigure("start-up to mapped main window", Each(ours.launches, mapped),
                         Each(base.launches, mapped), goals[0], 1e3, "ms");
    figures::PrintFigure("start-up to first paint", Each(ours.launches, painted),
                         Each(base.launches, painted), goals[1], 1e3, "ms");
    figures::PrintFigure("peak resident memory", Each(ours.launches, peak),
                         Each(base.launches, peak), goals[2], 1.0 / 1024, "MiB");
    // Less moved by the machine's load than the times: what the launch itself ran, its
    // window shown and left for a moment.
    figures::PrintFigure("processor time of a launch", Each(ours.launches, cpu),
                         Each(base.launches, cpu), 0, 1e3, "ms");
    ReportLeftBehind();
    std::printf("\n");
    return 0;
}
