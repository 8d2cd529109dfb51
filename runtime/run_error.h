// The two ways a run ends: the normal end with a status, and the run-time
// error stop that every failed check leads to.  Neither returns.
#pragma once

#include <cstdint>

namespace telgeo {

// Names the check that failed, as the "SSSS:OOOO" of the run-time error
// message.  Each unit owns one segment and gives each of its checks its own
// offset, so a message always points at one place in the code.
struct CheckSite {
  std::uint16_t segment;
  std::uint16_t offset;
};

// Run-time error codes the lookup can meet, besides the file system's own.
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorTooManyOpenFiles = 4;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorShortRead = 100;
inline constexpr int kErrorDeviceBase = 150;
inline constexpr int kErrorOutOfRange = 201;

// The exit status of a run ended by the break key.
inline constexpr int kBreakStatus = 255;

// Flushes and closes the console, then exits with `status`.
[[noreturn]] void endProgram(int status);

// Ends the run as endProgram(code) does, but first writes
// "Runtime error NNN at SSSS:OOOO." and CR LF to standard output, uncoloured.
[[noreturn]] void runError(int code, CheckSite site);

// Stops with code 201 at `site` unless low <= value <= high: the check that
// guards every index and every narrowing of a value.
inline void checkRange(long long value, long long low, long long high, CheckSite site) {
  if (value < low || value > high) runError(kErrorOutOfRange, site);
}

// The code for a failed system call, from its errno: the file system's codes
// where one fits, otherwise 150 plus a device error number.  `writing` picks
// the device's write fault over its read fault for an error with no closer
// match.
int errorCodeFor(int errnoValue, bool writing);

#ifdef TELGEO_STOP_SEAM
// Only in builds for in-process fuzzing: instead of exiting, the stops call
// this (which must not return; it typically jumps back to the fuzz target).
using StopHandler = void (*)(int status);
void setStopHandler(StopHandler handler);
#endif

}  // namespace telgeo
