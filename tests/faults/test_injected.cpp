// Every file call that WriteTag, ReadTag and the rename make is made to fail in turn, with
// the errors the platform can give for it. After each fault the folder holds exactly what
// it held before, or exactly the completed operation; no descriptor is left open; and the
// user is told what the fault means.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "failure.h"
#include "folder.h"
#include "interpose.h"
#include "modulvask.h"
#include "skips.h"
#include "text.h"

namespace faults {
namespace {

using Kind = Fault::Kind;

// Whether the folder's file system takes a name in other letter case for the same file, as
// FAT and exFAT do; found with a file made for the purpose, and left empty.
bool NamesIgnoreCase(TempFolder& folder) {
    WriteBytes(folder / "probe.mp3", "x");
    const bool ignored = fs::exists(folder / "PROBE.MP3");
    folder.Clear();
    return ignored;
}

// One way of making the chosen call fail.
struct Variant {
    std::vector<Fault> plan;
    int error = 0;             // the errno the user must hear of; 0: none
    bool transparent = false;  // retried or continued: the operation must succeed as usual
    bool endOfFile = false;    // a read that finds the end: the core's own text, error icon
};

std::vector<Variant> VariantsFor(Call call, int nth) {
    std::vector<Variant> variants;
    const auto fail = [&](std::initializer_list<int> errors) {
        for (const int error : errors) {
            variants.push_back({{{call, nth, Kind::Fail, error}}, error});
        }
    };
    const auto retried = [&] { variants.push_back({{{call, nth, Kind::Fail, EINTR}}, 0, true}); };
    switch (call) {
        case Call::Open:
            // Write protection is a state of the file: every later open meets it too.
            for (const int error : {EACCES, EPERM, EROFS}) {
                variants.push_back({{{call, nth, Kind::Fail, error, 0, true}}, error});
            }
            fail({ENOENT, EIO, EMFILE, ETXTBSY});
            retried();
            break;
        case Call::Statx:
            fail({EIO, EOVERFLOW, ENOMEM});
            break;
        case Call::Pread:
            fail({EIO});
            retried();
            variants.push_back({{{call, nth, Kind::Short, 0, 1}}, 0, true});
            variants.push_back({{{call, nth, Kind::Zero}}, 0, false, true});
            break;
        case Call::Pwrite:
            fail({EIO, ENOSPC, EFBIG, EDQUOT, EPERM});
            retried();
            variants.push_back({{{call, nth, Kind::Zero}}, EIO});
            for (const std::size_t keep : {1u, 3u, 64u}) {
                // Part written, then the disk is full: the next write says why.
                variants.push_back(
                    {{{call, nth, Kind::Short, 0, keep}, {call, nth + 1, Kind::Fail, ENOSPC}},
                     ENOSPC});
                variants.push_back({{{call, nth, Kind::Short, 0, keep}}, 0, true});
            }
            // Cutting the file back fails too: the write's error is the one reported.
            variants.push_back(
                {{{call, nth, Kind::Fail, EIO}, {Call::Ftruncate, 0, Kind::Fail, EIO}}, EIO});
            variants.push_back(
                {{{call, nth, Kind::Fail, ENOSPC}, {Call::Ftruncate, 0, Kind::Fail, EPERM}},
                 ENOSPC});
            break;
        case Call::Fdatasync:
        case Call::Fsync:
            // A device that fails at write-back, fills up, or runs out of quota.
            fail({EIO, ENOSPC, EDQUOT});
            retried();
            break;
        case Call::Close:
            fail({EIO, ENOSPC, EDQUOT});
            retried();  // the descriptor is gone either way; not an error
            break;
        case Call::Readlink:
            fail({EIO, ENOENT});
            break;
        case Call::Stat:
            fail({EIO, EACCES, ENOENT});
            break;
        case Call::Lstat:
            fail({EIO, EACCES, ENOMEM});
            // Gone: true of the file being renamed; of the target it would be a lie.
            if (nth == 0) {
                fail({ENOENT});
            }
            break;
        case Call::Renameat2:
            fail({EIO, EACCES, EPERM, EROFS, EBUSY, ENOSPC, EMLINK, EXDEV, ENOENT});
            // Not supported here: the rename must take its other way.
            variants.push_back({{{call, nth, Kind::Fail, EINVAL}}, 0, true});
            variants.push_back({{{call, nth, Kind::Fail, ENOSYS}}, 0, true});
            break;
        case Call::Link:
            fail({EIO, EACCES, EMLINK, ENOSPC, EROFS});
            variants.push_back({{{call, nth, Kind::Fail, EPERM}}, 0, true});
            variants.push_back({{{call, nth, Kind::Fail, EXDEV}}, 0, true});
            break;
        case Call::Unlink:
            fail({EIO, EACCES, EBUSY, EPERM, EROFS});
            break;
        case Call::Rename:
            fail({EIO, EACCES, EROFS, EBUSY, ENOSPC});
            break;
        case Call::Ftruncate:
            break;  // runs only after a failed write: see Pwrite
    }
    return variants;
}

// What one armed run left behind.
struct Outcome {
    bool raised = false;
    int number = 0;
    std::string description;
    std::vector<Message> messages;
    Snapshot before;  // the folder as the run found it
    Snapshot after;
    int descriptorsLeft = 0;
    std::vector<Call> trace;
    int fired = 0;
    tag::TagRecord record;
};

std::string Trace(const std::vector<Call>& trace) {
    std::string text;
    for (const Call call : trace) {
        text += std::string(text.empty() ? "" : " ") + Name(call);
    }
    return text;
}

// ReadTag keeps the file it read open for as long as the caller keeps what it returned; the
// tests keep nothing, so the last call is that file's close. It was opened for reading only:
// a failure there loses nothing and is nobody's concern.
bool ClosesTheLoadedFile(const Variant& variant, std::size_t at, const Outcome& clean) {
    return variant.plan.front().call == Call::Close && at + 1 == clean.trace.size();
}

class InjectedFaults : public ::testing::Test {
protected:
    using Setup = std::function<void()>;
    using Operation = std::function<void(tag::TagRecord&)>;
    using Judge =
        std::function<void(const Variant&, std::size_t at, const Outcome& clean, const Outcome&)>;

    Outcome Perform(const Setup& setup, const Operation& operation, std::vector<Fault> plan,
                    const std::vector<Unsupported>& unsupported) {
        folder.Clear();
        setup();
        Outcome run;
        run.before = TakeSnapshot(folder.path());
        MessageRecorder recorder;
        const int descriptors = OpenDescriptors();
        Arm(std::move(plan), unsupported);
        try {
            operation(run.record);
        } catch (const tag::Failure& failure) {
            run.raised = true;
            run.number = failure.number();
            run.description = failure.description();
        }
        run.trace = Disarm();
        run.fired = Fired();
        run.descriptorsLeft = OpenDescriptors() - descriptors;
        run.messages = recorder.messages;
        run.after = TakeSnapshot(folder.path());
        return run;
    }

    // Runs the operation cleanly for its trace, then once for every way each call in that
    // trace can fail, and lets `judge` decide each outcome.
    void EveryFault(const Setup& setup, const Operation& operation, const Judge& judge,
                    const std::vector<Unsupported>& unsupported = {}) {
        const Outcome clean = Perform(setup, operation, {}, unsupported);
        ASSERT_FALSE(clean.trace.empty());
        ASSERT_EQ(clean.descriptorsLeft, 0);
        int seen[kCalls] = {};
        for (std::size_t at = 0; at < clean.trace.size(); ++at) {
            const Call call = clean.trace[at];
            const int nth = seen[static_cast<int>(call)]++;
            for (const Variant& variant : VariantsFor(call, nth)) {
                const Outcome run = Perform(setup, operation, variant.plan, unsupported);
                ++Counted().cases;
                Counted().faultsInjected += run.fired;
                SCOPED_TRACE("fault: " + variant.plan.front().Describe() + "; clean calls: " +
                             Trace(clean.trace) + "; faulted calls: " + Trace(run.trace));
                ASSERT_GE(run.fired, 1);
                EXPECT_EQ(run.descriptorsLeft, 0) << "a descriptor was left open";
                judge(variant, at, clean, run);
            }
        }
    }

    // The folder after a run is as before it, or with `name` holding `completed`.
    enum class State { Unchanged, Completed, Broken };
    State StateOf(const Outcome& run, const std::string& name, const Bytes& completed) {
        const std::string asBefore = Difference(run.before, run.after);
        if (asBefore.empty()) {
            return State::Unchanged;
        }
        Snapshot done = run.before;
        done[name].bytes = completed;
        const std::string asDone = Difference(done, run.after);
        if (asDone.empty()) {
            return State::Completed;
        }
        ADD_FAILURE() << "neither as before (" << asBefore << ") nor completed (" << asDone << ")";
        return State::Broken;
    }

    // The judge for WriteTag, and for the WriteTag that ReadTag makes.
    void JudgeWrite(const Variant& variant, const Outcome& clean, const Outcome& run,
                    const std::string& name, const Bytes& completed) {
        const State state = StateOf(run, name, completed);
        const State cleanState = StateOf(clean, name, completed);
        const Call call = variant.plan.front().call;
        const bool cleanFailed = !clean.messages.empty();
        EXPECT_FALSE(run.raised) << "WriteTag raised " << run.description;
        if (variant.transparent || (call == Call::Close && cleanFailed)) {
            EXPECT_EQ(state, cleanState);
            EXPECT_EQ(run.messages, clean.messages) << Describe(run.messages);
        } else if (call == Call::Stat) {
            // No file is there as far as WriteTag can tell: it does nothing and says nothing.
            EXPECT_EQ(state, State::Unchanged);
            EXPECT_TRUE(run.messages.empty()) << Describe(run.messages);
        } else if (variant.endOfFile) {
            EXPECT_EQ(state, State::Unchanged);
            ASSERT_EQ(run.messages.size(), 1u) << Describe(run.messages);
            EXPECT_EQ(run.messages[0].icon, tag::MessageIcon::Error);
            EXPECT_EQ(run.messages[0].title, "MP3-TAG speichern");
            EXPECT_FALSE(run.messages[0].text.empty());
        } else {
            // A flush or close that fails after the write too: the save is taken back.
            EXPECT_EQ(state, State::Unchanged);
            EXPECT_EQ(run.messages, std::vector<Message>{ExpectedMessage(variant.error)})
                << Describe(run.messages);
        }
    }

    // The judge for a failure that the caller receives (ReadTag, the rename).
    void JudgeRaised(const Variant& variant, const Outcome& run, int naturalError) {
        ASSERT_TRUE(run.raised);
        EXPECT_TRUE(run.messages.empty()) << Describe(run.messages);
        if (variant.endOfFile) {
            EXPECT_FALSE(run.description.empty());
            return;
        }
        const int error =
            run.description == std::strerror(variant.error) ? variant.error : naturalError;
        EXPECT_EQ(run.description, std::strerror(error));
        EXPECT_EQ(run.number == tag::kPathFileAccess, IsWriteProtection(error))
            << "failure " << run.number << " for " << std::strerror(error);
    }

    TempFolder folder;
    std::mt19937 random{20261222};
};

Bytes Untagged(std::mt19937& random, std::size_t length) {
    Bytes bytes = RandomBytes(random, length);
    bytes[length - 128] = 'x';
    return bytes;
}

Bytes Tagged(std::mt19937& random, std::size_t length) {
    Bytes bytes = RandomBytes(random, length);
    bytes.replace(length - 128, 3, "TAG");
    return bytes;
}

TEST_F(InjectedFaults, WriteTagAppending) {
    const Bytes contents = Untagged(random, 300);
    const Bytes neighbour = Tagged(random, 200);
    const tag::TagRecord record = RandomRecord(random);
    EveryFault(
        [&] {
            WriteBytes(folder / "song.mp3", contents);
            WriteBytes(folder / "other.mp3", neighbour);
        },
        [&](tag::TagRecord&) { modUlvask::WriteTag(Native(folder / "song.mp3"), record); },
        [&](const Variant& variant, std::size_t, const Outcome& clean, const Outcome& run) {
            JudgeWrite(variant, clean, run, "song.mp3", WithTag(contents, record));
        });
}

TEST_F(InjectedFaults, WriteTagInPlace) {
    const Bytes contents = Tagged(random, 300);
    const tag::TagRecord record = RandomRecord(random);
    EveryFault([&] { WriteBytes(folder / "song.mp3", contents); },
               [&](tag::TagRecord&) { modUlvask::WriteTag(Native(folder / "song.mp3"), record); },
               [&](const Variant& variant, std::size_t, const Outcome& clean, const Outcome& run) {
                   JudgeWrite(variant, clean, run, "song.mp3", WithTag(contents, record));
               });
}

TEST_F(InjectedFaults, WriteTagToAShortFile) {
    const Bytes contents = RandomBytes(random, 50);
    EveryFault([&] { WriteBytes(folder / "short.mp3", contents); },
               [&](tag::TagRecord&) { modUlvask::WriteTag(Native(folder / "short.mp3"), {}); },
               [&](const Variant& variant, std::size_t, const Outcome& clean, const Outcome& run) {
                   ASSERT_EQ(clean.messages.size(), 1u);
                   JudgeWrite(variant, clean, run, "short.mp3", contents);
               });
}

TEST_F(InjectedFaults, ReadTagOfATaggedFile) {
    const Bytes contents = Tagged(random, 300);
    EveryFault(
        [&] { WriteBytes(folder / "song.mp3", contents); },
        [&](tag::TagRecord& record) { modUlvask::ReadTag(Native(folder / "song.mp3"), record); },
        [&](const Variant& variant, std::size_t at, const Outcome& clean, const Outcome& run) {
            EXPECT_EQ(StateOf(run, "song.mp3", contents), State::Unchanged);
            if (variant.transparent || ClosesTheLoadedFile(variant, at, clean)) {
                EXPECT_FALSE(run.raised);
                EXPECT_EQ(run.record, clean.record);
            } else {
                JudgeRaised(variant, run, 0);
            }
        });
}

TEST_F(InjectedFaults, ReadTagOfAnUntaggedFile) {
    const Bytes contents = Untagged(random, 300);
    EveryFault(
        [&] { WriteBytes(folder / "05 - Song.mp3", contents); },
        [&](tag::TagRecord& record) {
            modUlvask::ReadTag(Native(folder / "05 - Song.mp3"), record);
        },
        [&](const Variant& variant, std::size_t at, const Outcome& clean, const Outcome& run) {
            ASSERT_EQ(clean.record.Track[0], u'\x05');
            const Bytes completed = WithTag(contents, clean.record);
            // The calls up to the first read read the file; then come WriteTag's, and last
            // the close of the loaded file, which the caller did not keep.
            const auto readEnd = static_cast<std::size_t>(
                std::find(clean.trace.begin(), clean.trace.end(), Call::Pread) -
                clean.trace.begin());
            if (ClosesTheLoadedFile(variant, at, clean)) {
                EXPECT_FALSE(run.raised);
                EXPECT_EQ(run.record, clean.record);
                EXPECT_EQ(StateOf(run, "05 - Song.mp3", completed), State::Completed);
                EXPECT_TRUE(run.messages.empty()) << Describe(run.messages);
            } else if (at <= readEnd && !variant.transparent) {
                EXPECT_EQ(StateOf(run, "05 - Song.mp3", completed), State::Unchanged);
                JudgeRaised(variant, run, 0);
            } else {
                EXPECT_EQ(run.record, clean.record);
                JudgeWrite(variant, clean, run, "05 - Song.mp3", completed);
            }
        });
}

TEST_F(InjectedFaults, ReadTagWhoseDefaultTrackFails) {
    const Bytes contents = Untagged(random, 300);
    EveryFault(
        [&] { WriteBytes(folder / "2009 Live.mp3", contents); },
        [&](tag::TagRecord& record) {
            modUlvask::ReadTag(Native(folder / "2009 Live.mp3"), record);
        },
        [&](const Variant& variant, std::size_t at, const Outcome& clean, const Outcome& run) {
            ASSERT_EQ(clean.number, tag::kInvalidArgument);
            EXPECT_EQ(StateOf(run, "2009 Live.mp3", contents), State::Unchanged);
            ASSERT_TRUE(run.raised);
            if (variant.transparent || ClosesTheLoadedFile(variant, at, clean)) {
                EXPECT_EQ(run.number, tag::kInvalidArgument);
            } else {
                JudgeRaised(variant, run, 0);
            }
        });
}

// The rename on three kinds of file system: with RENAME_NOREPLACE, with hard links only,
// and with neither (as FAT).
struct Platform {
    const char* name;
    std::vector<Unsupported> unsupported;
};
void PrintTo(const Platform& platform, std::ostream* out) {
    *out << platform.name;
}
const Platform kPlatforms[] = {
    {"renameat2", {}},
    {"hard links", {{Call::Renameat2, EINVAL}}},
    {"plain rename", {{Call::Renameat2, ENOSYS}, {Call::Link, EPERM}}},
};

class InjectedRenameFaults : public InjectedFaults, public ::testing::WithParamInterface<Platform> {
protected:
    // Renames song.mp3 to `newName` next to the files `others`; the natural outcome is
    // `naturalError` (0: renamed).
    void EveryRenameFault(const std::string& newName, const std::map<std::string, Bytes>& others,
                          int naturalError) {
        const Bytes contents = Tagged(random, 300);
        const fs::path from = folder / "song.mp3";
        EveryFault(
            [&] {
                WriteBytes(from, contents);
                for (const auto& [name, bytes] : others) {
                    if (bytes == "<link>") {
                        fs::create_hard_link(from, folder / name);
                    } else {
                        WriteBytes(folder / name, bytes);
                    }
                }
            },
            [&](tag::TagRecord&) {
                modUlvask::RenameInFolder(Native(from), tag::FromUtf8(newName));
            },
            [&](const Variant& variant, std::size_t at, const Outcome& clean, const Outcome& run) {
                EXPECT_EQ(clean.raised, naturalError != 0);
                // What follows the last move flushes the folder: once the name has changed,
                // a failure there leaves it changed and says nothing.
                const auto lastMove =
                    std::find_if(clean.trace.rbegin(), clean.trace.rend(), [](Call call) {
                        return call == Call::Renameat2 || call == Call::Unlink ||
                               call == Call::Rename;
                    });
                const bool flushingFolder =
                    !clean.raised && lastMove != clean.trace.rend() &&
                    at > static_cast<std::size_t>(clean.trace.rend() - lastMove - 1);
                // Where the name is taken, no fault may make the rename go through.
                if (naturalError != 0) {
                    EXPECT_TRUE(run.raised) << "renamed onto an existing name";
                }
                Snapshot renamed = run.before;
                renamed.erase("song.mp3");
                renamed[newName] = run.before.at("song.mp3");  // the same file, renamed
                const std::string asBefore = Difference(run.before, run.after);
                const std::string asRenamed = Difference(renamed, run.after);
                if (run.raised) {
                    EXPECT_EQ(asBefore, "") << "the rename failed and left the folder changed";
                    JudgeRaised(variant, run, naturalError);
                } else {
                    EXPECT_EQ(asRenamed, "") << "the rename succeeded, but not exactly";
                    EXPECT_TRUE(variant.transparent || flushingFolder ||
                                variant.plan.front().call == Call::Lstat)
                        << "the fault went unnoticed";
                }
            },
            GetParam().unsupported);
    }
};

TEST_P(InjectedRenameFaults, ToAFreeName) {
    EveryRenameFault("05 - Song.mp3", {{"other.mp3", "other"}}, 0);
}

TEST_P(InjectedRenameFaults, OntoAnotherFile) {
    EveryRenameFault("05 - Song.mp3", {{"05 - Song.mp3", "precious"}}, EEXIST);
}

// A rename onto another spelling of its own name, in two steps where the folder's names are
// case-insensitive (the media stage runs it on FAT and exFAT): a failure at any step leaves
// the song under its old name.
TEST_P(InjectedRenameFaults, ToAnotherLetterCase) {
    if (!NamesIgnoreCase(folder)) {
        GTEST_SKIP() << "names are case-sensitive under " << folder.path();
    }
    EveryRenameFault("Song.mp3", {{"other.mp3", "other"}}, 0);
}

TEST_P(InjectedRenameFaults, OntoAHardLinkOfItself) {
    EveryRenameFault("05 - Song.mp3", {{"05 - Song.mp3", "<link>"}}, EEXIST);
}

INSTANTIATE_TEST_SUITE_P(Platforms, InjectedRenameFaults, ::testing::ValuesIn(kPlatforms),
                         [](const auto& instance) {
                             std::string name = instance.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// A rename killed before each of the calls it makes (SIGTERM at log-out, power gone):
// whatever step it was killed at, the song is there, whole, under its old name, its new one,
// both (between link and unlink, one file under two names), or a name between them that is
// still an MP3 name; never under a name the open dialog would hide.
class KilledRename : public InjectedRenameFaults {
protected:
    void EveryKill(const std::string& from, const std::string& to) {
        const Bytes contents = Tagged(random, 300);
        const auto rename = [&] {
            modUlvask::RenameInFolder(Native(folder / from), tag::FromUtf8(to));
        };
        folder.Clear();
        WriteBytes(folder / from, contents);
        Arm({}, GetParam().unsupported);
        rename();
        const std::vector<Call> trace = Disarm();
        ASSERT_EQ(folder.Names(), std::vector<std::string>{to});
        int seen[kCalls] = {};
        for (const Call call : trace) {
            const int nth = seen[static_cast<int>(call)]++;
            SCOPED_TRACE(std::string("killed at ") + Name(call) + " #" + std::to_string(nth) +
                         "; calls: " + Trace(trace));
            folder.Clear();
            WriteBytes(folder / from, contents);
            const std::string out = InChild([&] {
                Arm({{call, nth, Kind::Kill}}, GetParam().unsupported);
                rename();
                return std::string("not killed");
            });
            ++Counted().cases;
            ASSERT_EQ(out, "child ended abnormally (status 9)");
            const Snapshot after = TakeSnapshot(folder.path());
            ASSERT_FALSE(after.empty()) << "the song is gone";
            for (const auto& [name, entry] : after) {
                EXPECT_EQ(modUlvask::GetExtension(tag::FromUtf8(name)), u"mp3")
                    << "left under " << name;
                EXPECT_EQ(entry.bytes, contents) << name;
                EXPECT_EQ(entry.inode, after.begin()->second.inode) << "two files: " << name;
            }
        }
    }
};

TEST_P(KilledRename, ToAFreeName) {
    EveryKill("song.mp3", "05 - Song.mp3");
}

// Only where the folder's names are case-insensitive (FAT, exFAT) is "intro" -> "Intro" a
// rename onto the file itself; the media stage runs this on them.
TEST_P(KilledRename, ToAnotherLetterCase) {
    if (!NamesIgnoreCase(folder)) {
        GTEST_SKIP() << "names are case-sensitive under " << folder.path();
    }
    EveryKill("01 - intro.mp3", "01 - Intro.mp3");
}

INSTANTIATE_TEST_SUITE_P(Platforms, KilledRename, ::testing::ValuesIn(kPlatforms),
                         [](const auto& instance) {
                             std::string name = instance.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace
}  // namespace faults

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    faults::ReportFiguresAtEnd("injected faults");
    return support::RunAllTests();
}
