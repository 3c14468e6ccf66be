#pragma once

// A case that cannot run here (no root, no mount, no symbolic link under Wine) is skipped,
// never passed: a run in which a case was skipped and none failed exits with kSkippedExit,
// which CTest reports as "Skipped" (SKIP_RETURN_CODE), and each skipped case is printed as
//   SKIP   : Suite.Case: reason
// the form QtTest uses, so that the reason stands in CTest's record of the test, where the
// test command's summary finds it. Cases that may have to skip are registered as CTest tests
// of their own (cmake/testing.cmake), so that a skipped test is one that ran no case.
// Any failure, a crash or a sanitizer's report at exit still fails the test.

namespace support {

constexpr int kSkippedExit = TOLVAREN_SKIPPED_EXIT;  // set by tests/CMakeLists.txt

// The exit code for a run that ended with `status`, `skipped` cases skipped.
constexpr int ExitCodeOf(int status, int skipped) {
    return status == 0 && skipped > 0 ? kSkippedExit : status;
}

// GoogleTest: runs every case, printing each skipped one with its reason; returns the exit
// code. Call after ::testing::InitGoogleTest.
int RunAllTests();

}  // namespace support
