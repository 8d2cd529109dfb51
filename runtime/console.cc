#include "runtime/console.h"

#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

#include <array>

#include "runtime/cp437.h"
#include "runtime/write_all.h"

namespace telgeo {
namespace {

constexpr std::uint16_t kConsoleSegment = 0x0001;
constexpr CheckSite kWriteSite{kConsoleSegment, 0x0010};
constexpr CheckSite kReadSite{kConsoleSegment, 0x0020};

constexpr std::uint8_t kStartingAttribute = 0x07;
constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kBell = 7, kBackspace = 8, kLineFeed = 10, kReturn = 13;
constexpr std::string_view kColourReset = "\x1b[0m";

// The PC numbers its eight base colours blue-first, ANSI red-first.
constexpr std::array<int, 8> kAnsiForPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::size_t kBufferSize = 4096;

struct ConsoleState {
  bool open = false;
  bool failed = false;            // a write failed: nothing more goes out
  bool colourOnTerminal = false;  // standard output is a terminal
  bool attributeChosen = false;   // the program has set a colour
  bool colourShown = false;       // the terminal is in `shownAttribute`'s colours
  std::uint8_t attribute = kStartingAttribute;
  std::uint8_t shownAttribute = kStartingAttribute;

  std::array<char, kBufferSize> output{};
  std::size_t outputLength = 0;

  bool inputIsTerminal = false;
  bool terminalModesChanged = false;
  termios savedModes{};
  std::array<std::uint8_t, kBufferSize> input{};
  std::size_t inputStart = 0;
  std::size_t inputEnd = 0;
  bool inputEnded = false;
};

ConsoleState console;
volatile std::sig_atomic_t breakPressed = 0;

extern "C" void noteBreak(int) { breakPressed = 1; }

void sendBuffered() {
  if (console.failed) return;
  // A signal during the write is retried; the break is noticed at the next
  // console operation.
  const int error =
      writeAll(STDOUT_FILENO, std::span<const char>(console.output.data(), console.outputLength));
  console.outputLength = 0;
  if (error != 0) {
    console.failed = true;
    runError(errorCodeFor(error, true), kWriteSite);
  }
}

void putRaw(std::string_view bytes) {
  if (console.failed) return;
  if (console.outputLength + bytes.size() > console.output.size()) sendBuffered();
  for (char c : bytes) console.output[console.outputLength++] = c;
}

void drawOne(std::uint8_t byte) {
  std::array<char, kMaxDrawnBytes> drawn{};
  const int length = drawByte(byte, drawn);
  const bool acts = byte == kBell || byte == kBackspace || byte == kLineFeed || byte == kReturn;
  if (acts) {
    // Only written characters carry colour: no coloured band from a line
    // end or a scroll.
    if (console.colourShown) {
      putRaw(kColourReset);
      console.colourShown = false;
    }
  } else if (console.colourOnTerminal && console.attributeChosen &&
             (!console.colourShown || console.shownAttribute != console.attribute)) {
    std::array<char, kMaxColourSequence> sequence{};
    putRaw(std::string_view(sequence.data(), colourSequence(console.attribute, sequence)));
    console.colourShown = true;
    console.shownAttribute = console.attribute;
  }
  putRaw(std::string_view(drawn.data(), length));
}

[[noreturn]] void stopForBreak() {
  breakPressed = 0;
  drawOne('^');
  drawOne('C');
  writeLineEnd();
  endProgram(kBreakStatus);
}

void noticeBreak() {
  if (breakPressed) stopForBreak();
}

// The next written character shows the new colours.
void changeAttribute(std::uint8_t attribute) {
  console.attribute = attribute;
  console.attributeChosen = true;
}

void prepareInputTerminal() {
  termios modes{};
  console.inputIsTerminal = tcgetattr(STDIN_FILENO, &modes) == 0;
  // A terminal echoes Ctrl-C as "^C" itself, and the break stop writes it
  // too; so for the run the terminal echoes control characters as they are
  // (which shows nothing), and the "^C" on the screen is the program's.
  if (console.inputIsTerminal && (modes.c_lflag & ECHOCTL)) {
    console.savedModes = modes;
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) {
      console.terminalModesChanged = true;
    }
  }
}

// Refills the input buffer; false at the end of input.
bool fillInput() {
  if (console.inputEnded) return false;
  flushConsole();
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, console.input.data(), console.input.size());
    if (n > 0) {
      console.inputStart = 0;
      console.inputEnd = static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) {
      console.inputEnded = true;
      return false;
    }
    if (errno != EINTR) runError(errorCodeFor(errno, false), kReadSite);
    noticeBreak();
  }
}

int peekInputByte() {
  if (console.inputStart == console.inputEnd && !fillInput()) return -1;
  return console.input[console.inputStart];
}

int takeInputByte() {
  const int byte = peekInputByte();
  if (byte >= 0) ++console.inputStart;
  return byte;
}

}  // namespace

int drawByte(std::uint8_t byte, std::span<char, kMaxDrawnBytes> out) {
  if ((byte >= 32 && byte <= 126) || byte == kBell || byte == kBackspace || byte == kLineFeed ||
      byte == kReturn) {
    out[0] = static_cast<char>(byte);
    return 1;
  }
  return cp437::encodeUtf8(cp437::kGlyphs[byte], out);
}

int colourSequence(std::uint8_t attribute, std::span<char, kMaxColourSequence> out) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const int foregroundCode =
      foreground >= 8 ? 90 + kAnsiForPcColour[foreground - 8] : 30 + kAnsiForPcColour[foreground];
  const int backgroundCode = 40 + kAnsiForPcColour[background];
  int at = 0;
  for (char c : std::string_view("\x1b[0;")) out[at++] = c;
  out[at++] = static_cast<char>('0' + foregroundCode / 10);
  out[at++] = static_cast<char>('0' + foregroundCode % 10);
  out[at++] = ';';
  out[at++] = static_cast<char>('0' + backgroundCode / 10);
  out[at++] = static_cast<char>('0' + backgroundCode % 10);
  if (attribute & kBlinkBit) {
    out[at++] = ';';
    out[at++] = '5';
  }
  out[at++] = 'm';
  return at;
}

void openConsole() {
  console = ConsoleState{};
  console.open = true;
  console.colourOnTerminal = isatty(STDOUT_FILENO) == 1;
  struct sigaction onBreak {};
  onBreak.sa_handler = noteBreak;
  // No SA_RESTART: a read waiting for the keyboard must return to notice it.
  sigaction(SIGINT, &onBreak, nullptr);
  // A closed pipe is a failed write with a run-time error code, not a death.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
  // After the break key is armed: a break from here on ends the run through
  // the stop that puts the terminal's modes back.
  prepareInputTerminal();
}

void setTextBackground(int colour) { changeAttribute(withBackground(console.attribute, colour)); }

void setTextColour(int colour) { changeAttribute(withForeground(console.attribute, colour)); }

void writeChar(std::uint8_t c) {
  noticeBreak();
  drawOne(c);
}

void writeBytes(std::span<const std::uint8_t> text) {
  noticeBreak();
  for (std::uint8_t c : text) drawOne(c);
}

void writeText(std::string_view text) {
  noticeBreak();
  for (char c : text) drawOne(static_cast<std::uint8_t>(c));
}

void writeLineEnd() {
  noticeBreak();
  drawOne(kReturn);
  drawOne(kLineFeed);
}

void flushConsole() {
  // Output pauses here, and whatever appears meanwhile (the terminal's echo
  // of typed keys, Enter included) must not take our colours: a coloured
  // line end leaves a coloured band when it scrolls.
  if (console.colourShown) {
    putRaw(kColourReset);
    console.colourShown = false;
  }
  sendBuffered();
}

void readLine(std::span<std::uint8_t> chars, std::uint8_t& length) {
  noticeBreak();
  const bool echo = !console.inputIsTerminal;
  length = 0;
  auto take = [&](std::uint8_t c) {
    if (length < chars.size()) chars[length++] = c;
    if (echo) drawOne(c);
  };
  cp437::Utf8Decoder decoder;
  cp437::DecodedBytes decoded{};
  bool lineEnded = false;
  for (int byte = takeInputByte(); byte >= 0; byte = takeInputByte()) {
    if (byte == kLineFeed) {
      lineEnded = true;
      break;
    }
    if (byte == kReturn && peekInputByte() == kLineFeed) continue;
    const int count = cp437::feedUtf8(decoder, static_cast<std::uint8_t>(byte), decoded);
    for (int i = 0; i < count; ++i) take(decoded[i]);
  }
  const int count = cp437::finishUtf8(decoder, decoded);
  for (int i = 0; i < count; ++i) take(decoded[i]);
  // The terminal echoes the Enter; a line that ended without one, or any
  // line off a terminal, gets its line end from us.
  if (echo || !lineEnded) writeLineEnd();
}

void closeConsole() {
  if (!console.open) return;
  console.open = false;
  // The terminal's modes first: the flush below may fail and stop the run.
  if (console.terminalModesChanged) {
    tcsetattr(STDIN_FILENO, TCSANOW, &console.savedModes);
    console.terminalModesChanged = false;
  }
  if (console.colourShown) {
    putRaw(kColourReset);
    console.colourShown = false;
  }
  if (!console.failed) sendBuffered();
}

}  // namespace telgeo
