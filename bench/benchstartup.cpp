// Start-up and peak memory of the program against a minimal Qt program, under an X server
// without a window manager (Xvfb). One launch is timed from just before fork until the X
// server reports the main window mapped, and until the first drawing in it (a window laid
// out at fixed places is mapped before its fonts are loaded, so the second is what the
// user waits for); the program then runs on for a moment and is ended. The two programs take
// turns, and each figure is the ratio of the two medians.
//
// With --instructions=FOLDER, each launch runs instead under callgrind (valgrind), which
// counts the instructions the program runs in user space from exec until it exits: the
// window is closed as a window manager's close box would close it, as soon as it is drawn.
// The counts, and callgrind's files to read where they go, are left in FOLDER.
//
// The goals printed beside the figures are the native program's: the mapped window and the
// first paint no later than the minimal program's, memory within 5 %. --goals=M,P,R gives
// others (mapped, painted, resident memory), for a program run in another way.
//
// Usage: benchstartup [--instructions=FOLDER] [--goals=M,P,R] ROUNDS PROGRAM TITLE
//                     BASELINE BASELINE_TITLE

#include <signal.h>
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

#include "windowwatch.h"

namespace {

using namespace std::chrono_literals;

struct Launch {
    double mapped;   // seconds from fork
    double painted;  // seconds from fork until the first drawing in the window
    long peakKiB;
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
                                Seconds(shown->painted - start).count(), usage.ru_maxrss});
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename Get>
double Median(const std::vector<Launch>& launches, Get get) {
    std::vector<double> values;
    for (const Launch& launch : launches) {
        values.push_back(static_cast<double>(get(launch)));
    }
    return Median(values);
}

void PrintRatio(const char* figure, double ours, double base, double goal, const char* unit,
                double scale) {
    const double ratio = ours / base;
    std::printf("%-34s %7.3f  <=%-5.2f %-6s %9.1f %s %9.1f %s\n", figure, ratio, goal,
                ratio <= goal ? "met" : "MISSED", ours * scale, unit, base * scale, unit);
}

}  // namespace

int main(int argc, char** argv) {
    std::string countIn;  // where callgrind's files go; counting instead of timing when set
    double goals[3] = {1.0, 1.0, 1.05};  // mapped, painted, resident memory
    for (; argc > 1 && std::strncmp(argv[1], "--", 2) == 0; ++argv, --argc) {
        if (std::strncmp(argv[1], "--instructions=", 15) == 0) {
            countIn = argv[1] + 15;
        } else if (std::strncmp(argv[1], "--goals=", 8) != 0 ||
                   std::sscanf(argv[1] + 8, "%lf,%lf,%lf", &goals[0], &goals[1], &goals[2]) != 3) {
            argc = 0;  // not an option this program knows
            break;
        }
    }
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: benchstartup [--instructions=FOLDER] [--goals=M,P,R] ROUNDS "
                     "PROGRAM TITLE BASELINE BASELINE_TITLE\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    Program ours{argv[2], argv[3], {}, {}};
    Program base{argv[4], argv[5], {}, {}};
    WindowWatch watch;

    if (!countIn.empty()) {
        for (int round = 0; round < rounds; ++round) {
            if (!CountOnce(watch, ours, countIn, round) ||
                !CountOnce(watch, base, countIn, round)) {
                return 1;
            }
        }
        std::printf("\n%d launches each under callgrind, medians:\n", rounds);
        std::printf("%-34s %7s %7s  %-6s %12s %12s\n", "figure", "ratio", "goal", "", "program",
                    "minimal Qt");
        PrintRatio("instructions from exec to exit", Median(ours.instructions),
                   Median(base.instructions), 1.1, "MIr", 1e-6);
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
    std::printf("\n%d launches each, medians:\n", rounds);
    std::printf("%-34s %7s %7s  %-6s %12s %12s\n", "figure", "ratio", "goal", "", "program",
                "minimal Qt");
    PrintRatio("start-up to mapped main window", Median(ours.launches, mapped),
               Median(base.launches, mapped), goals[0], "ms", 1e3);
    PrintRatio("start-up to first paint", Median(ours.launches, painted),
               Median(base.launches, painted), goals[1], "ms", 1e3);
    PrintRatio("peak resident memory", Median(ours.launches, peak), Median(base.launches, peak),
               goals[2], "MiB", 1.0 / 1024);
    std::printf("\n");
    return 0;
}
