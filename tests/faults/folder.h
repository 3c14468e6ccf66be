#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support.h"
#include "tagrecord.h"

// What the fault and property tests share beyond the tests' common support: byte-exact
// snapshots of a folder, the message each errno must bring, random files and records, and
// the figures the run reports.
namespace faults {

using support::Bytes;
using support::Describe;
using support::HasTag;
using support::InChild;
using support::Message;
using support::MessageRecorder;
using support::Native;
using support::OpenDescriptors;
using support::ReadBytes;
using support::TempFolder;
using support::WithTag;
using support::WriteBytes;
namespace fs = support::fs;

// Every entry of a folder by name, with its inode (so that a file replaced by another of
// the same bytes still shows) and the bytes of each regular file.
struct Entry {
    std::uint64_t inode = 0;
    Bytes bytes;
};
using Snapshot = std::map<std::string, Entry>;
Snapshot TakeSnapshot(const fs::path& folder);

// Compares two snapshots entry by entry; counts every file compared. Returns "" when equal,
// otherwise what differs.
std::string Difference(const Snapshot& expected, const Snapshot& actual);

// What WriteTag must show for a failure with this errno.
Message ExpectedMessage(int error);
bool IsWriteProtection(int error);  // the errors that mean "cannot be written": 75

// A random file of the given length, and a record decoded from random bytes.
Bytes RandomBytes(std::mt19937& random, std::size_t length);
tag::TagRecord RandomRecord(std::mt19937& random);

// The figures a run reports at its end.
struct Figures {
    long faultsInjected = 0;
    long filesCompared = 0;
    long cases = 0;
};
Figures& Counted();
// Registers a GoogleTest environment that prints the figures when the run ends.
void ReportFiguresAtEnd(const std::string& what);

}  // namespace faults
