#pragma once

#include <stdexcept>
#include <string>

namespace tag {

// Failure numbers that callers decide on.
inline constexpr int kInvalidArgument = 5;  // a code outside 0-255, or an empty text
inline constexpr int kOverflow = 6;         // a value outside the target type's range
inline constexpr int kPathFileAccess = 75;  // the file cannot be written (write-protected)

// Numbers for the remaining file errors; only their descriptions reach the user.
inline constexpr int kFileNotFound = 53;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 52;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDeviceIo = 57;
inline constexpr int kBadRecordNumber = 63;  // a position before the start of the file

// The one failure type of the core: a number and a description (UTF-8, may be empty).
// It passes up to the handler at the boundary of the user's action.
class Failure : public std::runtime_error {
public:
    Failure(int number, const std::string& description)
        : std::runtime_error(description), number_(number) {}

    int number() const noexcept { return number_; }
    std::string description() const { return what(); }

private:
    int number_;
};

}  // namespace tag
