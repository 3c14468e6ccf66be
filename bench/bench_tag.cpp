// The tag operations against the system-call floor, across file sizes and against TagLib.
// Reads are Google Benchmark's repetitions, interleaved at random with each other; writes,
// which wait for the disk, are timed one by one, one of each side a round. Each figure is the
// median of ratios taken repetition by repetition or round by round, with their middle half,
// so that a loaded machine or a busy disk moves both sides alike.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "figures.h"
#include "floorio.h"
#include "messages.h"
#include "modulvask.h"
#include "ratioreporter.h"
#include "scratchfiles.h"
#include "tagrecord.h"
#include "text.h"
#ifdef TOLVAREN_HAVE_TAGLIB
#include "peertaglib.h"
#endif

namespace {

struct Settings {
    int files = 2000;
    std::int64_t fileBytes = std::int64_t{4} << 20;
    int rounds = 401;  // of the interleaved writes
};

// Takes --files=N, --file-mib=N and --rounds=N out of the command line; the rest is Google
// Benchmark's.
Settings TakeSettings(std::vector<char*>& args) {
    Settings settings;
    for (auto it = args.begin() + 1; it != args.end();) {
        if (std::strncmp(*it, "--files=", 8) == 0) {
            settings.files = std::atoi(*it + 8);
        } else if (std::strncmp(*it, "--file-mib=", 11) == 0) {
            settings.fileBytes = std::int64_t{std::atoi(*it + 11)} << 20;
        } else if (std::strncmp(*it, "--rounds=", 9) == 0) {
            settings.rounds = std::max(1, std::atoi(*it + 9));
        } else {
            ++it;
            continue;
        }
        it = args.erase(it);
    }
    return settings;
}

tag::TagRecord SampleRecord() {
    tag::TagRecord record;
    record.Title = u"Neuer Titel";
    record.Artist = u"Neuer Interpret";
    record.Album = u"Neues Album";
    record.Year = u"2025";
    record.Comment = u"gespeichert";
    record.Track = u"\x07";
    record.Genre = 17;
    return record;
}

bool writeFailed = false;

// Runs op on the files in turn, one file an iteration.
template <typename Paths, typename Op>
void OverFiles(benchmark::State& state, const Paths& paths, Op op) {
    std::size_t i = 0;
    for (auto _ : state) {
        if (!op(paths[i])) {
            state.SkipWithError("the operation failed");
            break;
        }
        i = i + 1 == paths.size() ? 0 : i + 1;
    }
}

bool OurRead(const std::u16string& path) {
    tag::TagRecord record;
    try {
        modUlvask::ReadTag(path, record);
    } catch (const std::exception&) {
        return false;
    }
    benchmark::DoNotOptimize(record);
    return true;
}

// The editor's save: the write, with the identity the load kept.
bool OurSave(const std::u16string& path, const std::optional<tag::FileId>& loaded) {
    static const tag::TagRecord record = SampleRecord();
    modUlvask::WriteTag(path, record, loaded);
    return loaded.has_value() && !writeFailed;
}

bool FloorReadOp(const std::string& path) {
    std::uint8_t tagBytes[128];
    const bool ok = FloorRead(path.c_str(), tagBytes);
    benchmark::DoNotOptimize(tagBytes);
    return ok;
}

template <bool flush>
bool FloorWriteOp(const std::string& path) {
    static const auto bytes = [] {
        const tag::RecordBytes encoded = tag::EncodeRecord(SampleRecord());
        std::array<std::uint8_t, 125> out;
        std::memcpy(out.data(), encoded.data(), out.size());
        return out;
    }();
    return FloorWrite(path.c_str(), reinterpret_cast<const std::uint8_t(&)[125]>(*bytes.data()),
                      flush);
}

#ifdef TOLVAREN_HAVE_TAGLIB
bool PeerReadOp(const std::string& path) {
    PeerTag tag;
    const bool ok = PeerRead(path.c_str(), tag);
    benchmark::DoNotOptimize(tag);
    return ok;
}

bool PeerWriteOp(const std::string& path) {
    static const PeerTag tag{
        L"Neuer Titel", L"Neuer Interpret", L"Neues Album", L"gespeichert", L"Rock", 2025, 7};
    return PeerWrite(path.c_str(), tag);
}
#endif

void Register(const char* name, auto body) {
    benchmark::RegisterBenchmark(name, body)->UseRealTime()->Unit(benchmark::kMicrosecond);
}

// One side of an interleaved figure: an operation on the file a round gives it.
using Operation = std::function<bool(std::size_t file)>;

// Runs the sides in rounds, each round one operation of each side on a file of its own, in an
// order that moves on by one each round; the time of each operation, by side and round. Meant
// for what waits for the disk: a flush takes as long as the disk is busy at that moment, so
// only operations taken close together compare. A few rounds first warm both sides up.
std::vector<std::vector<double>> Interleaved(const std::vector<Operation>& sides, int rounds) {
    using Clock = std::chrono::steady_clock;
    std::vector<std::vector<double>> seconds(sides.size());
    const int warm = 8;
    std::size_t file = 0;
    for (int round = -warm; round < rounds; ++round) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const std::size_t side = (static_cast<std::size_t>(round + warm) + k) % sides.size();
            const auto start = Clock::now();
            if (!sides[side](file++)) {
                std::cerr << "an interleaved operation failed\n";
                std::exit(1);
            }
            const double took = std::chrono::duration<double>(Clock::now() - start).count();
            if (round >= 0) {
                seconds[side].push_back(took);
            }
        }
    }
    return seconds;
}

void PrintTimeFigure(const char* figure, const std::vector<double>& ours,
                     const std::vector<double>& base, double goal) {
    const figures::Unit unit = figures::UnitFor(figures::Median(base));
    figures::PrintFigure(figure, ours, base, goal, unit.scale, unit.name);
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults first, so that the same flags on the command line win. Every repetition is
    // reported, so that the figures can pair them; the console shows their aggregates.
    std::vector<char*> args{argv[0]};
    static char repetitions[] = "--benchmark_repetitions=15";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char minTime[] = "--benchmark_min_time=0.2";
    for (char* arg : {repetitions, interleave, minTime}) {
        args.push_back(arg);
    }
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    const Settings settings = TakeSettings(args);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 2;
    }

    tag::SetMessageFunction([](const std::string& text, const std::string&, tag::MessageIcon) {
        std::cerr << "WriteTag: " << text << '\n';
        writeFailed = true;
    });

    // Each file is held open once loaded, as the editor holds the file it shows: as many as
    // the system lets this process have.
    rlimit open{};
    if (getrlimit(RLIMIT_NOFILE, &open) == 0 && open.rlim_cur < open.rlim_max) {
        open.rlim_cur = open.rlim_max;
        setrlimit(RLIMIT_NOFILE, &open);
    }
    if (getrlimit(RLIMIT_NOFILE, &open) == 0 && open.rlim_cur != RLIM_INFINITY &&
        open.rlim_cur < static_cast<rlim_t>(settings.files) + 64) {
        std::cerr << "bench_tag: " << settings.files << " files held open need a limit of "
                  << settings.files + 64 << " open files (ulimit -n), not " << open.rlim_cur
                  << "; or fewer files (--files=N)\n";
        return 2;
    }

    ScratchFiles scratch;
    std::cout << "Files: " << settings.files << " of " << (settings.fileBytes >> 20)
              << " MiB (sparse) in " << scratch.folder() << '\n';
    const std::vector<std::string> files = scratch.AddMany(settings.files, settings.fileBytes);
    const std::vector<std::u16string> files16 = ToU16(files);
    const std::vector<std::string> small{scratch.Add("small.mp3", 1024)};
    const std::vector<std::string> large{scratch.Add("large.mp3", std::int64_t{1} << 30)};
    const std::vector<std::u16string> small16 = ToU16(small);
    const std::vector<std::u16string> large16 = ToU16(large);

    // Reads take a microsecond or two and meet no disk: Google Benchmark's repetitions,
    // interleaved at random, time them.
    Register("read/floor", [&](auto& s) { OverFiles(s, files, FloorReadOp); });
    Register("read/ReadTag", [&](auto& s) { OverFiles(s, files16, OurRead); });
    Register("size/read 1 KiB", [&](auto& s) { OverFiles(s, small16, OurRead); });
    Register("size/read 1 GiB", [&](auto& s) { OverFiles(s, large16, OurRead); });
    std::vector<Ratio> ratios{
        {"read: ReadTag / floor", "read/ReadTag", "read/floor", 1.15},
        {"read: 1 GiB / 1 KiB", "size/read 1 GiB", "size/read 1 KiB", 1.1},
    };
#ifdef TOLVAREN_HAVE_TAGLIB
    Register("peer/read TagLib", [&](auto& s) { OverFiles(s, files, PeerReadOp); });
    ratios.push_back({"read: ReadTag / TagLib", "read/ReadTag", "peer/read TagLib", 0.5});
    ratios.push_back({"read: TagLib / floor", "peer/read TagLib", "read/floor", 0});
#else
    std::cout << "TagLib not found at configure time: no peer figures.\n";
#endif

    RatioReporter reporter(ratios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();

    // Writes wait for the disk: timed one by one, interleaved, each round one write of each
    // side. Each file is loaded once first, as the editor loads it, and saved with the
    // identity the load kept.
    std::vector<std::optional<tag::FileId>> loaded;
    for (const std::u16string& path : files16) {
        tag::TagRecord shown;
        loaded.push_back(modUlvask::ReadTag(path, shown));
    }
    const auto onFiles = [&](auto op) {
        return [&files, op](std::size_t n) { return op(n % files.size()); };
    };
    std::vector<Operation> writes{
        onFiles([&](std::size_t i) { return OurSave(files16[i], loaded[i]); }),
        onFiles([&](std::size_t i) { return FloorWriteOp<true>(files[i]); }),
        onFiles([&](std::size_t i) { return FloorWriteOp<false>(files[i]); }),
    };
#ifdef TOLVAREN_HAVE_TAGLIB
    writes.push_back(onFiles([&](std::size_t i) { return PeerWriteOp(files[i]); }));
#endif
    const auto written = Interleaved(writes, settings.rounds);

    // Files of both sizes, a few of each, so that each round writes to files of its own.
    std::vector<std::string> sized[2];
    std::vector<std::optional<tag::FileId>> sizedLoaded[2];
    for (int n = 0; n < 8; ++n) {
        for (int big = 0; big < 2; ++big) {
            const std::string path =
                scratch.Add((big ? "large-" : "small-") + std::to_string(n) + ".mp3",
                            big ? std::int64_t{1} << 30 : 1024);
            tag::TagRecord shown;
            sized[big].push_back(path);
            sizedLoaded[big].push_back(modUlvask::ReadTag(tag::FromUtf8(path), shown));
        }
    }
    const auto sizedSave = [&](int big) {
        return [&, big](std::size_t n) {
            const std::size_t i = n % sized[big].size();
            return OurSave(tag::FromUtf8(sized[big][i]), sizedLoaded[big][i]);
        };
    };
    const auto bySize = Interleaved({sizedSave(0), sizedSave(1)}, settings.rounds);

    std::cout << "\n"
              << settings.rounds
              << " rounds of writes, one of each side a round, in turn; medians:\n";
    figures::PrintHeading("numerator", "denominator");
    // A save counts once it is on the device: the floor that flushes is the one to meet.
    PrintTimeFigure("write: WriteTag / flushed floor", written[0], written[1], 1.1);
    PrintTimeFigure("write: WriteTag / unflushed floor", written[0], written[2], 0);
    PrintTimeFigure("write: 1 GiB / 1 KiB", bySize[1], bySize[0], 1.1);
#ifdef TOLVAREN_HAVE_TAGLIB
    // No goal: TagLib does not flush, so this weighs a save on the disk against one in the
    // cache. Against the flushed floor, and in instructions, the comparison is fair.
    PrintTimeFigure("write: WriteTag / TagLib", written[0], written[3], 0);
    PrintTimeFigure("write: TagLib / floor", written[3], written[2], 0);
#endif
    // The peer does not flush: beside it, what the flush costs.
    PrintTimeFigure("write: flushed floor / floor", written[1], written[2], 0);
    std::cout << '\n';
    return 0;
}
