// Runs one tag path a given number of times, for callgrind to count its instructions.
// Only MeasuredLoop is counted (scripts/bench.sh passes --toggle-collect), so the set-up
// and the first, cold call stay out of the figure.
//
// "save" is the editor's save: the write with the identity its load kept, which checks that
// the name still leads to the loaded file.
//
// Usage: countpaths read|read-floor|write|save|write-floor|write-floor-flushed|read-taglib|
//                   write-taglib COUNT

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "floorio.h"
#include "modulvask.h"
#include "scratchfiles.h"
#include "tagrecord.h"
#ifdef TOLVAREN_HAVE_TAGLIB
#include "peertaglib.h"
#endif

namespace {

struct Files {
    std::vector<std::string> paths;
    std::vector<std::u16string> paths16;
    std::vector<std::optional<tag::FileId>> loaded;  // for "save": each file loaded once
};

bool RunOnce(const std::string& op, const Files& files, std::size_t i) {
    static const tag::TagRecord record = [] {
        tag::TagRecord r;
        r.Title = u"Neuer Titel";
        r.Artist = u"Neuer Interpret";
        r.Track = u"\x07";
        return r;
    }();
    static std::uint8_t bytes[128];
    static const tag::RecordBytes encoded = tag::EncodeRecord(record);
    const std::string& path = files.paths[i];
    if (op == "read") {
        tag::TagRecord out;
        modUlvask::ReadTag(files.paths16[i], out);
        return out.Title[0] != 0;
    }
    if (op == "write") {
        modUlvask::WriteTag(files.paths16[i], record);
        return true;
    }
    if (op == "save") {
        modUlvask::WriteTag(files.paths16[i], record, files.loaded[i]);
        return files.loaded[i].has_value();
    }
    if (op == "read-floor") {
        return FloorRead(path.c_str(), bytes);
    }
    if (op == "write-floor" || op == "write-floor-flushed") {
        return FloorWrite(path.c_str(),
                          reinterpret_cast<const std::uint8_t(&)[125]>(*encoded.data()),
                          op == "write-floor-flushed");
    }
#ifdef TOLVAREN_HAVE_TAGLIB
    PeerTag peer{L"Neuer Titel", L"Neuer Interpret", L"", L"", L"Rock", 2025, 7};
    if (op == "read-taglib") {
        return PeerRead(path.c_str(), peer);
    }
    if (op == "write-taglib") {
        return PeerWrite(path.c_str(), peer);
    }
#endif
    return false;
}

// Not inlined: callgrind switches its counting on and off at this function's name.
[[gnu::noinline]] bool MeasuredLoop(const std::string& op, const Files& files, long count) {
    bool ok = true;
    for (long n = 0; n < count; ++n) {
        ok = RunOnce(op, files, static_cast<std::size_t>(n) % files.paths.size()) && ok;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: countpaths OPERATION COUNT\n";
        return 2;
    }
    const std::string op = argv[1];
    const long count = std::atol(argv[2]);
    ScratchFiles scratch;
    Files files;
    files.paths = scratch.AddMany(16, std::int64_t{4} << 20);
    files.paths16 = ToU16(files.paths);
    for (const std::u16string& path : files.paths16) {
        tag::TagRecord shown;
        files.loaded.push_back(modUlvask::ReadTag(path, shown));
    }
    if (!RunOnce(op, files, 0) || !MeasuredLoop(op, files, count)) {
        std::cerr << "countpaths: " << op << " failed\n";
        return 1;
    }
    return 0;
}
