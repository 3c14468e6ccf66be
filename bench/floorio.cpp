/*
 * Each function chains its system calls with &&, so the first failure skips the rest, while the
 * descriptor is still closed whenever the open succeeded.
 */
#include "floorio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool FloorRead(const char* path, std::uint8_t (&tag)[128]) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    // The size check comes first to keep the offset from going negative; a 1024-byte file is read
    // from offset 896.
    const bool ok = fstat(fd, &info) == 0 && info.st_size >= 128 &&
                    pread(fd, tag, sizeof tag, info.st_size - 128) == sizeof tag;
    return close(fd) == 0 && ok;
}

bool FloorWrite(const char* path, const std::uint8_t (&record)[125], bool flush) {
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    // Only 125 bytes are written, at size - 125 (899 of 1024), so the three bytes before them
    // stay.
    std::uint8_t tag[128];
    // A save that counts reads the old tag first: it is what a failed flush puts back.
    const bool ok = fstat(fd, &info) == 0 && info.st_size >= 128 &&
                    (!flush || pread(fd, tag, sizeof tag, info.st_size - 128) == sizeof tag) &&
                    pwrite(fd, record, sizeof record, info.st_size - 125) == sizeof record &&
                    (!flush || fdatasync(fd) == 0);
    return close(fd) == 0 && ok;
}
