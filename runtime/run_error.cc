/*
 * Ends the run in one of two ways. endProgram closes the console and exits. runError closes the
 * console, writes its message straight to standard output with write, and exits with the code as
 * the status. errorCodeFor turns an errno into a file-system code or into 150 plus a device
 * number. In builds with TELGEO_STOP_SEAM, exitProcess passes the status to the stop handler
 * before exiting.
 */
#include "runtime/run_error.h"

#include <unistd.h>
#include <cerrno>

#include <array>

#include "runtime/console.h"

namespace telgeo {
namespace {

// Device error numbers, added to 150 as a PC's disk and device errors are.
constexpr int kDeviceWriteProtected = 0;
constexpr int kDeviceNotReady = 2;
constexpr int kDeviceSeekError = 6;
constexpr int kDeviceWriteFault = 10;
constexpr int kDeviceReadFault = 11;
constexpr int kDeviceHardwareFailure = 12;

#ifdef TELGEO_STOP_SEAM
// Set by setStopHandler; while it is null, the process simply exits.
StopHandler stopHandler = nullptr;
#endif

// Both callers close the console first, so nothing is left buffered when _exit skips the normal
// shutdown.
[[noreturn]] void exitProcess(int status) {
#ifdef TELGEO_STOP_SEAM
  if (stopHandler != nullptr) stopHandler(status);
#endif
  _exit(status);
}

// Writes four uppercase hex digits into text at `at`, last digit first, so 0x1A2B gives "1A2B".
void putHex4(std::array<char, 40>& text, int at, std::uint16_t value) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  for (int i = 3; i >= 0; --i) {
    text[at + i] = kHexDigits[value & 0xF];
    value >>= 4;
  }
}

}  // namespace

#ifdef TELGEO_STOP_SEAM
void setStopHandler(StopHandler handler) { stopHandler = handler; }
#endif

void endProgram(int status) {
  closeConsole();
  exitProcess(status);
}

void runError(int code, CheckSite site) {
  // The console is closed first, so its buffered text goes out and the terminal's colours are
  // reset before the message.
  closeConsole();
  // "Runtime error NNN at SSSS:OOOO." CR LF, 33 bytes.
  std::array<char, 40> text{};
  constexpr char kPrefix[] = "Runtime error ";
  constexpr int kPrefixLength = sizeof kPrefix - 1;
  int at = 0;
  for (int i = 0; i < kPrefixLength; ++i) text[at++] = kPrefix[i];
  // A negative code shows as 000, and a larger code keeps only its last three digits, so 1201
  // shows as 201.
  const int shown = code < 0 ? 0 : code % 1000;
  text[at++] = static_cast<char>('0' + shown / 100);
  text[at++] = static_cast<char>('0' + shown / 10 % 10);
  text[at++] = static_cast<char>('0' + shown % 10);
  for (char c : {' ', 'a', 't', ' '}) text[at++] = c;
  putHex4(text, at, site.segment);
  at += 4;
  text[at++] = ':';
  putHex4(text, at, site.offset);
  at += 4;
  // Code 100 at 0012:00A4 gives "Runtime error 100 at 0012:00A4." followed by CR LF, 33 bytes.
  for (char c : {'.', '\r', '\n'}) text[at++] = c;
  // Standard output may be the very thing that failed; the code still tells.
  [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, text.data(), at);
  exitProcess(code);
}

int errorCodeFor(int errnoValue, bool writing) {
  switch (errnoValue) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kErrorAccessDenied;
    // A read-only file system maps to device error 0, which gives code 150.
    case EROFS:
      return kErrorDeviceBase + kDeviceWriteProtected;
    case ENXIO:
    case ENODEV:
      return kErrorDeviceBase + kDeviceNotReady;
    case ESPIPE:
      return kErrorDeviceBase + kDeviceSeekError;
    case EIO:
      return kErrorDeviceBase + kDeviceHardwareFailure;
    case EPIPE:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrorDeviceBase + kDeviceWriteFault;
    default:
      // An errno not listed here falls back on `writing`, so EINVAL gives 161 when reading and 160
      // when writing.
      return kErrorDeviceBase + (writing ? kDeviceWriteFault : kDeviceReadFault);
  }
}

}  // namespace telgeo
