// Faults this machine produces for real, each in a child process so that the limit, the
// mount or the lost privilege ends with it: a file-size limit, a read-only mount in a private
// mount namespace, a full file system, and the immutable and append-only attributes.
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "failure.h"
#include "folder.h"
#include "modulvask.h"
#include "skips.h"
#include "text.h"

namespace faults {
namespace {

// What an operation showed and raised, as one comparable text.
std::string Shown(const std::vector<Message>& messages, const char* raised = nullptr) {
    const std::string text = Describe(messages);
    return raised ? text + "raised " + raised + "\n" : text;
}

std::string Expected(int error) {
    return Shown({ExpectedMessage(error)});
}

std::string Write(const fs::path& file, const tag::TagRecord& record) {
    MessageRecorder recorder;
    modUlvask::WriteTag(Native(file), record);
    return Shown(recorder.messages);
}

std::string Read(const fs::path& file) {
    MessageRecorder recorder;
    tag::TagRecord record;
    try {
        modUlvask::ReadTag(Native(file), record);
    } catch (const tag::Failure& failure) {
        return Shown(recorder.messages, std::to_string(failure.number()).c_str());
    }
    return Shown(recorder.messages);
}

std::string Rename(const fs::path& file, const std::string& newName) {
    try {
        modUlvask::RenameInFolder(Native(file), tag::FromUtf8(newName));
    } catch (const tag::Failure& failure) {
        return "raised " + std::to_string(failure.number()) + "\n";
    }
    return "renamed\n";
}

class RealFaults : public ::testing::Test {
protected:
    void Prepare(const std::map<std::string, Bytes>& files) {
        folder.Clear();
        for (const auto& [name, bytes] : files) {
            WriteBytes(folder / name, bytes);
        }
        before = TakeSnapshot(folder.path());
    }

    // The folder is as it was, file for file and byte for byte.
    void ExpectUnchanged() { EXPECT_EQ(Difference(before, TakeSnapshot(folder.path())), ""); }

    void Count() {
        ++Counted().cases;
        ++Counted().faultsInjected;
    }

    TempFolder folder;
    Snapshot before;
    std::mt19937 random{20261222};
    tag::TagRecord record = RandomRecord(random);
    Bytes untagged = [this] {
        Bytes bytes = RandomBytes(random, 300);
        bytes[300 - 128] = 'x';
        return bytes;
    }();
    Bytes tagged = [this] {
        Bytes bytes = RandomBytes(random, 300);
        bytes.replace(300 - 128, 3, "TAG");
        return bytes;
    }();
};

// A file-size limit that the append or the overwrite runs into, at every point of the 128
// bytes: the write is cut short (or refused) with EFBIG, and what part of it reached the
// file is taken back.
TEST_F(RealFaults, FileSizeLimit) {
    const auto limited = [](rlim_t limit, const std::function<std::string()>& body) {
        return InChild([=] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit rl{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0) {
                return std::string("setrlimit: ") + std::strerror(errno);
            }
            return body();
        });
    };
    for (const std::size_t extra : {0u, 1u, 3u, 4u, 64u, 127u}) {
        SCOPED_TRACE("limit: length + " + std::to_string(extra));
        Prepare({{"song.mp3", untagged}, {"other.mp3", tagged}});
        EXPECT_EQ(limited(300 + extra, [&] { return Write(folder / "song.mp3", record); }),
                  Expected(EFBIG));
        ExpectUnchanged();
        Count();

        Prepare({{"05 - Song.mp3", untagged}});
        EXPECT_EQ(limited(300 + extra, [&] { return Read(folder / "05 - Song.mp3"); }),
                  Expected(EFBIG));
        ExpectUnchanged();
        Count();
    }
    // Below the end of a tagged file: the overwrite is cut inside the record.
    for (const std::size_t cut : {0u, 1u, 50u, 124u}) {
        SCOPED_TRACE("limit inside the record, after " + std::to_string(cut) + " bytes");
        Prepare({{"song.mp3", tagged}});
        EXPECT_EQ(limited(300 - 125 + cut, [&] { return Write(folder / "song.mp3", record); }),
                  Expected(EFBIG));
        ExpectUnchanged();
        Count();
    }
    // At the limit exactly: the tag fits.
    Prepare({{"song.mp3", untagged}});
    EXPECT_EQ(limited(300 + 128, [&] { return Write(folder / "song.mp3", record); }), "");
    EXPECT_EQ(ReadBytes(folder / "song.mp3"), WithTag(untagged, record));
}

// Makes `folder` read-only for this (child) process: by a read-only bind mount in a private
// mount namespace, or by an unprivileged user before files of mode 0444 in a folder of mode
// 0555; when the tests do not run as root, the modes alone do it. Each way that is refused
// falls through to the next. Returns the way taken.
std::string MakeReadOnly(const fs::path& folder, bool mountFirst) {
    std::string refused;
    if (mountFirst) {
        const std::string isolated = support::PrivateMountNamespace();
        if (isolated.empty() &&
            mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
            mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
                0) {
            return "read-only bind mount";
        }
        refused =
            "mount refused (" + (isolated.empty() ? std::strerror(errno) : isolated) + "), so ";
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        chmod(entry.path().c_str(), 0444);
    }
    chmod(folder.c_str(), 0555);
    if (geteuid() != 0) {
        return refused + "file modes 0444 (not root)";
    }
    const std::string unprivileged = support::BecomeUnprivileged();
    return refused +
           (unprivileged.empty() ? "unprivileged user nobody and file modes 0444" : unprivileged);
}

class ReadOnly : public RealFaults, public ::testing::WithParamInterface<bool> {};

TEST_P(ReadOnly, RefusesWriting) {
    Prepare({{"untagged.mp3", untagged}, {"tagged.mp3", tagged}, {"05 - Song.mp3", untagged}});
    const std::string out = InChild([&] {
        const std::string how = MakeReadOnly(folder.path(), GetParam());
        return how + "\n" + Write(folder / "untagged.mp3", record) + "--\n" +
               Write(folder / "tagged.mp3", record) + "--\n" + Read(folder / "05 - Song.mp3") +
               "--\n" + Rename(folder / "tagged.mp3", "01 - Neu.mp3");
    });
    const std::string how = out.substr(0, out.find('\n'));
    std::printf("read-only: %s\n", how.c_str());
    RecordProperty("read_only_by", how);
    const std::string warning = Expected(EROFS);  // the same message as EACCES, EPERM
    EXPECT_EQ(out.substr(out.find('\n') + 1),
              warning + "--\n" + warning + "--\n" + warning + "--\nraised 75\n");
    fs::permissions(folder.path(), fs::perms::owner_all);
    ExpectUnchanged();
    Counted().cases += 4;
    Counted().faultsInjected += 4;
}

INSTANTIATE_TEST_SUITE_P(Ways, ReadOnly, ::testing::Bool(), [](const auto& instance) {
    return std::string(instance.param ? "mount_namespace" : "unprivileged_user");
});

// A tmpfs of a few pages, filled up: the append finds room for "TAG" in the file's last
// page and none for the record behind it.
TEST_F(RealFaults, FullFileSystem) {
    const std::string out = InChild([&] {
        if (const std::string isolated = support::PrivateMountNamespace(); !isolated.empty()) {
            return "unavailable: " + isolated;
        }
        if (mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
            return std::string("unavailable: mount: ") + std::strerror(errno);
        }
        Bytes nearlyPage = RandomBytes(random, 2 * 4096 - 3);
        nearlyPage[nearlyPage.size() - 128] = 'x';
        WriteBytes(folder / "song.mp3", nearlyPage);
        WriteBytes(folder / "tagged.mp3", tagged);
        const int fd = open((folder / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const Bytes page(4096, 'f');
        while (write(fd, page.data(), page.size()) > 0) {
        }
        const int full = errno;
        close(fd);
        if (full != ENOSPC) {
            return std::string("filling the file system: ") + std::strerror(full);
        }
        const Snapshot filled = TakeSnapshot(folder.path());
        std::string result = Write(folder / "song.mp3", record);
        result += Difference(filled, TakeSnapshot(folder.path())) + "--\n";
        // Overwriting in place needs no new page.
        result += Write(folder / "tagged.mp3", record);
        result += ReadBytes(folder / "tagged.mp3") == WithTag(tagged, record) ? "in place\n"
                                                                              : "not in place\n";
        return result;
    });
    if (out.rfind("unavailable", 0) == 0) {
        GTEST_SKIP() << "no tmpfs in a private mount namespace here: " << out;
    }
    EXPECT_EQ(out, Expected(ENOSPC) + "--\nin place\n");
    Counted().cases += 2;
    Counted().faultsInjected += 1;
}

// A disk that takes every write into its cache and fails when the cache is written back: an
// ext2 file system on a loop device whose backing file lies on a tmpfs that is full. The
// write succeeds; only the flush learns that the tag never reached the disk. The save is
// then taken back and reported, while an overwrite in place, which needs no new block,
// goes through.
TEST_F(RealFaults, DiskThatFailsAtWriteBack) {
    const std::string out = InChild([&]() -> std::string {
        const fs::path disk = folder / "disk";
        const fs::path music = folder / "music";
        if (const std::string isolated = support::PrivateMountNamespace(); !isolated.empty()) {
            return "unavailable: " + isolated;
        }
        if (mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=3m") != 0) {
            return std::string("unavailable: mount: ") + std::strerror(errno);
        }
        const int backing = open(disk.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        const int number = control < 0 ? -1 : ioctl(control, LOOP_CTL_GET_FREE);
        if (backing < 0 || ftruncate(backing, 32 << 20) != 0 || number < 0) {
            return std::string("unavailable: loop device: ") + std::strerror(errno);
        }
        const std::string device = "/dev/loop" + std::to_string(number);
        const int loop = open(device.c_str(), O_RDWR | O_CLOEXEC);
        loop_info64 info{};
        info.lo_flags = LO_FLAGS_AUTOCLEAR;  // gone with its last user
        if (loop < 0 || ioctl(loop, LOOP_SET_FD, backing) != 0 ||
            ioctl(loop, LOOP_SET_STATUS64, &info) != 0) {
            return std::string("unavailable: ") + device + ": " + std::strerror(errno);
        }
        // Blocks of a page each: a block the file has not used yet is a page the full tmpfs
        // has no room for.
        const std::string mkfs = "mkfs.ext2 -q -F -b 4096 " + device + " >/dev/null 2>&1";
        fs::create_directory(music);
        if (std::system(mkfs.c_str()) != 0 ||
            mount(device.c_str(), music.c_str(), "ext2", 0, nullptr) != 0) {
            close(loop);
            return std::string("unavailable: mkfs.ext2 or its mount failed");
        }
        close(loop);
        // "TAG" fits in the file's last block; the record needs the next.
        Bytes nearlyBlock = RandomBytes(random, 4096 - 3);
        nearlyBlock[nearlyBlock.size() - 128] = 'x';
        WriteBytes(music / "song.mp3", nearlyBlock);
        WriteBytes(music / "tagged.mp3", tagged);
        sync();
        const int fd = open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const Bytes page(4096, 'f');
        while (write(fd, page.data(), page.size()) > 0) {
        }
        close(fd);
        std::string result = Write(music / "song.mp3", record);
        result += ReadBytes(music / "song.mp3") == nearlyBlock ? "taken back\n" : "left changed\n";
        result += Write(music / "tagged.mp3", record);
        result += ReadBytes(music / "tagged.mp3") == WithTag(tagged, record) ? "in place\n"
                                                                             : "not in place\n";
        umount2(music.c_str(), MNT_DETACH);
        return result;
    });
    if (out.rfind("unavailable", 0) == 0) {
        std::printf("a disk failing at write-back: not tested (%s)\n", out.c_str());
        GTEST_SKIP() << out;
    }
    // The loop device passes on what its backing file met: no room, or an I/O error.
    const std::string flushFailed = out.substr(0, out.find('\n') + 1);
    EXPECT_TRUE(flushFailed == Expected(ENOSPC) || flushFailed == Expected(EIO)) << out;
    EXPECT_EQ(out.substr(flushFailed.size()), "taken back\nin place\n");
    Counted().cases += 2;
    Counted().faultsInjected += 1;
}

// Sets or clears a file attribute as chattr does; returns 0 or the errno.
int SetAttribute(const fs::path& path, int attribute, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int flags = 0;
    int error = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        error = errno;
    } else {
        flags = on ? flags | attribute : flags & ~attribute;
        error = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 ? 0 : errno;
    }
    close(fd);
    return error;
}

class Attributes : public RealFaults, public ::testing::WithParamInterface<int> {};

TEST_P(Attributes, RefuseWriting) {
    const int attribute = GetParam();
    const char* name = attribute == FS_IMMUTABLE_FL ? "immutable" : "append-only";
    Prepare({{"untagged.mp3", untagged}, {"tagged.mp3", tagged}, {"05 - Song.mp3", untagged}});
    for (const auto& [file, entry] : before) {
        if (const int error = SetAttribute(folder / file, attribute, true)) {
            std::printf("%s attribute: not supported here (%s): not tested\n", name,
                        std::strerror(error));
            GTEST_SKIP() << "the file system under " << folder.path() << " refuses the " << name
                         << " attribute: " << std::strerror(error);
        }
    }
    const std::string warning = Expected(EPERM);
    EXPECT_EQ(Write(folder / "untagged.mp3", record), warning);
    EXPECT_EQ(Write(folder / "tagged.mp3", record), warning);
    EXPECT_EQ(Read(folder / "05 - Song.mp3"), warning);
    EXPECT_EQ(Rename(folder / "tagged.mp3", "01 - Neu.mp3"), "raised 75\n");
    ExpectUnchanged();
    Counted().cases += 4;
    Counted().faultsInjected += 4;
}

INSTANTIATE_TEST_SUITE_P(Chattr, Attributes, ::testing::Values(FS_IMMUTABLE_FL, FS_APPEND_FL),
                         [](const auto& instance) {
                             return std::string(instance.param == FS_IMMUTABLE_FL ? "immutable"
                                                                                  : "append_only");
                         });

// The folder, not the file, is immutable: the rename is refused, the tag is written.
TEST_F(RealFaults, ImmutableFolder) {
    Prepare({{"tagged.mp3", tagged}});
    if (const int error = SetAttribute(folder.path(), FS_IMMUTABLE_FL, true)) {
        std::printf("immutable attribute on a folder: not supported here (%s): not tested\n",
                    std::strerror(error));
        GTEST_SKIP() << "no immutable attribute here: " << std::strerror(error);
    }
    EXPECT_EQ(Rename(folder / "tagged.mp3", "01 - Neu.mp3"), "raised 75\n");
    EXPECT_EQ(Write(folder / "tagged.mp3", record), "");
    SetAttribute(folder.path(), FS_IMMUTABLE_FL, false);
    before["tagged.mp3"].bytes = WithTag(tagged, record);
    ExpectUnchanged();
    Counted().cases += 2;
    Counted().faultsInjected += 1;
}

}  // namespace
}  // namespace faults

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    faults::ReportFiguresAtEnd("real faults");
    return support::RunAllTests();
}
