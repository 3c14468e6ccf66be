// The tag operations against the system-call floor, across file sizes and against TagLib.
// Every benchmark repeats, interleaved at random with the others; the figures printed at the
// end are ratios of medians from this one run, so a loaded machine moves both sides alike.

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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
};

// Takes --files=N and --file-mib=N out of the command line; the rest is Google Benchmark's.
Settings TakeSettings(std::vector<char*>& args) {
    Settings settings;
    for (auto it = args.begin() + 1; it != args.end();) {
        if (std::strncmp(*it, "--files=", 8) == 0) {
            settings.files = std::atoi(*it + 8);
        } else if (std::strncmp(*it, "--file-mib=", 11) == 0) {
            settings.fileBytes = std::int64_t{std::atoi(*it + 11)} << 20;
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

bool OurWrite(const std::u16string& path) {
    static const tag::TagRecord record = SampleRecord();
    modUlvask::WriteTag(path, record);
    return !writeFailed;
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

}  // namespace

int main(int argc, char** argv) {
    // Defaults first, so that the same flags on the command line win.
    std::vector<char*> args{argv[0]};
    static char repetitions[] = "--benchmark_repetitions=15";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    static char minTime[] = "--benchmark_min_time=0.2";
    args.insert(args.end(), {repetitions, interleave, aggregates, minTime});
    args.insert(args.end(), argv + 1, argv + argc);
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

    ScratchFiles scratch;
    std::cout << "Files: " << settings.files << " of " << (settings.fileBytes >> 20)
              << " MiB (sparse) in " << scratch.folder() << '\n';
    const std::vector<std::string> files = scratch.AddMany(settings.files, settings.fileBytes);
    const std::vector<std::u16string> files16 = ToU16(files);
    const std::vector<std::string> small{scratch.Add("small.mp3", 1024)};
    const std::vector<std::string> large{scratch.Add("large.mp3", std::int64_t{1} << 30)};
    const std::vector<std::u16string> small16 = ToU16(small);
    const std::vector<std::u16string> large16 = ToU16(large);

    Register("read/floor", [&](auto& s) { OverFiles(s, files, FloorReadOp); });
    Register("read/ReadTag", [&](auto& s) { OverFiles(s, files16, OurRead); });
    Register("write/floor", [&](auto& s) { OverFiles(s, files, FloorWriteOp<false>); });
    Register("write/floor, flushed", [&](auto& s) { OverFiles(s, files, FloorWriteOp<true>); });
    Register("write/WriteTag", [&](auto& s) { OverFiles(s, files16, OurWrite); });
    Register("size/read 1 KiB", [&](auto& s) { OverFiles(s, small16, OurRead); });
    Register("size/read 1 GiB", [&](auto& s) { OverFiles(s, large16, OurRead); });
    Register("size/write 1 KiB", [&](auto& s) { OverFiles(s, small16, OurWrite); });
    Register("size/write 1 GiB", [&](auto& s) { OverFiles(s, large16, OurWrite); });
    std::vector<Ratio> ratios{
        {"read: ReadTag / floor", "read/ReadTag", "read/floor", 1.15},
        // A save counts once it is on the device: the floor that flushes is the one to meet.
        {"write: WriteTag / flushed floor", "write/WriteTag", "write/floor, flushed", 1.1},
        {"write: WriteTag / unflushed floor", "write/WriteTag", "write/floor", 0},
        {"read: 1 GiB / 1 KiB", "size/read 1 GiB", "size/read 1 KiB", 1.1},
        {"write: 1 GiB / 1 KiB", "size/write 1 GiB", "size/write 1 KiB", 1.1},
    };
#ifdef TOLVAREN_HAVE_TAGLIB
    Register("peer/read TagLib", [&](auto& s) { OverFiles(s, files, PeerReadOp); });
    Register("peer/write TagLib", [&](auto& s) { OverFiles(s, files, PeerWriteOp); });
    ratios.push_back({"read: ReadTag / TagLib", "read/ReadTag", "peer/read TagLib", 0.5});
    // No goal: TagLib does not flush, so this weighs a save on the disk against one in the
    // cache. Against the flushed floor, and in instructions, the comparison is fair.
    ratios.push_back({"write: WriteTag / TagLib", "write/WriteTag", "peer/write TagLib", 0});
    ratios.push_back({"read: TagLib / floor", "peer/read TagLib", "read/floor", 0});
    ratios.push_back({"write: TagLib / floor", "peer/write TagLib", "write/floor", 0});
    // The peer does not flush: beside it, what the flush costs.
    ratios.push_back({"write: flushed floor / floor", "write/floor, flushed", "write/floor", 0});
#else
    std::cout << "TagLib not found at configure time: no peer figures.\n";
#endif

    RatioReporter reporter(ratios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(std::cout);
    benchmark::Shutdown();
    return 0;
}
