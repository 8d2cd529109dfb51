#include "runtime/command_line.h"

#include "runtime/cp437.h"

namespace telgeo {
namespace {

int argumentCount = 0;
const char* const* arguments = nullptr;

bool isSeparator(unsigned char byte) { return byte <= ' '; }

// Walks the joined command line word by word; calls `onWord(first, last)`
// with the argument index and byte range of each word's pieces.  The joining
// blank between two arguments is a separator like any other, so no word
// spans two arguments.
template <typename OnWord>
void forEachWord(OnWord onWord) {
  for (int a = 1; a < argumentCount; ++a) {
    const char* text = arguments[a];
    int i = 0;
    while (text[i] != '\0') {
      if (isSeparator(static_cast<unsigned char>(text[i]))) {
        ++i;
        continue;
      }
      const int start = i;
      while (text[i] != '\0' && !isSeparator(static_cast<unsigned char>(text[i]))) ++i;
      if (!onWord(text + start, text + i)) return;
    }
  }
}

}  // namespace

void startCommandLine(int argc, const char* const* argv) {
  argumentCount = argc;
  arguments = argv;
}

int paramCount() {
  int count = 0;
  forEachWord([&](const char*, const char*) {
    ++count;
    return true;
  });
  return count;
}

ShortString<kLongestShortString> paramStr(int k) {
  ShortString<kLongestShortString> word;
  int index = 0;
  forEachWord([&](const char* first, const char* last) {
    if (++index < k) return true;
    cp437::Utf8Decoder decoder;
    cp437::DecodedBytes decoded{};
    for (const char* p = first; p != last; ++p) {
      const int count = cp437::feedUtf8(decoder, static_cast<std::uint8_t>(*p), decoded);
      for (int i = 0; i < count; ++i) appendChar(word, decoded[i]);
    }
    const int count = cp437::finishUtf8(decoder, decoded);
    for (int i = 0; i < count; ++i) appendChar(word, decoded[i]);
    return false;
  });
  return word;
}

}  // namespace telgeo
