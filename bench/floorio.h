#pragma once

#include <cstdint>

// The least the system lets a program do to read or overwrite a file's tag: open, fstat,
// one positioned read or write at the end, close. The tag operations are measured against
// these. Both return false on any failure.
bool FloorRead(const char* path, std::uint8_t (&tag)[128]);
// With `flush`, the write is a save that counts only once it is on the disk: it reads the
// old tag before the write and waits for the device (fdatasync) before the close.
bool FloorWrite(const char* path, const std::uint8_t (&record)[125], bool flush = false);
