#include "tools/tel-geo-batch/line_rows.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace telgeo::placing {
namespace {

std::vector<NamedField> namedByThemselves(std::span<const Field> fields) {
  std::vector<NamedField> named;
  for (const Field field : fields) named.push_back({field, std::string(nameOf(field))});
  return named;
}

// Where the line at the start of `bytes` ends: its first CR or LF.
std::size_t lineEndIn(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == '\n' || bytes[at] == '\r') return at;
  }
  return std::string_view::npos;
}

// How many bytes the line end at `at` takes: two for CR LF, else one.
std::size_t lineEndLength(std::string_view bytes, std::size_t at) {
  return bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
}

}  // namespace

LineRows::LineRows(const Placer& placer, std::span<const Field> fields, RowFormat format,
                   std::size_t mostBytes, Reporter report, const CallingSettings& calling)
    : fields_(namedByThemselves(fields)),
      answers_(placer, format, fields_, true, calling),
      json_(format == RowFormat::kJson),
      mostBytes_(mostBytes),
      report_(std::move(report)) {}

void LineRows::start(std::string& out) {
  if (json_) return;
  for (const NamedField& named : fields_) {
    out += (&named == fields_.data() ? "" : ",") + named.name;
  }
  out += '\n';
}

void LineRows::startFile(const std::string& name) {
  fileName_ = name;
  line_ = 0;
}

void LineRows::feed(std::string_view text, std::string& out) {
  // The LF of a CR LF that the last text ended inside.
  if (lfMayFollow_ && text.starts_with('\n')) text.remove_prefix(1);
  lfMayFollow_ = false;
  if (text.empty()) return;
  const bool mayHoldNul = std::memchr(text.data(), '\0', text.size()) != nullptr;
  if (!pending_.empty()) {
    const std::size_t end = lineEndIn(text);
    if (end == std::string_view::npos) {
      hold(text);
      return;
    }
    hold(text.substr(0, end));
    place(pending_, true, out);
    pending_.clear();
    const std::size_t endLength = lineEndLength(text, end);
    lfMayFollow_ = end + endLength == text.size() && text[end] == '\r';
    text.remove_prefix(end + endLength);
  }
  const std::size_t lastEnd = text.find_last_of("\r\n");
  if (lastEnd == std::string_view::npos) {
    hold(text);
    return;
  }
  placeEach(text.substr(0, lastEnd + 1), mayHoldNul, out);
  if (lastEnd + 1 == text.size() && text[lastEnd] == '\r') lfMayFollow_ = true;
  hold(text.substr(lastEnd + 1));
}

// A last line without a line end is a line too.
void LineRows::finishFile(std::string& out) {
  if (!pending_.empty()) place(pending_, true, out);
  pending_.clear();
  lfMayFollow_ = false;
}

// Whole lines, each with its line end.
void LineRows::placeEach(std::string_view lines, bool mayHoldNul, std::string& out) {
  // Most files hold no carriage return at all; then each line end is a line
  // feed, which memchr finds faster than a byte-by-byte test for two.
  if (lines.find('\r') == std::string_view::npos) {
    while (!lines.empty()) {
      const std::size_t end = lines.find('\n');
      place(lines.substr(0, end), mayHoldNul, out);
      lines.remove_prefix(end + 1);
    }
    return;
  }
  while (!lines.empty()) {
    const std::size_t end = lineEndIn(lines);
    place(lines.substr(0, end), mayHoldNul, out);
    lines.remove_prefix(end + lineEndLength(lines, end));
  }
}

// Keeps the start of a line that the next text may end: one byte past the
// most, so that place() sees that it was longer.
void LineRows::hold(std::string_view bytes) {
  const std::size_t room = mostBytes_ + 1 - std::min(pending_.size(), mostBytes_ + 1);
  pending_ += bytes.substr(0, room);
}

void LineRows::place(std::string_view line, bool mayHoldNul, std::string& out) {
  ++line_;
  std::string withoutNul;
  if (mayHoldNul && line.find('\0') != std::string_view::npos) {
    for (const char c : line) {
      if (c != '\0') withoutNul += c;
    }
    line = withoutNul;
    ++reports_;
    report_(fileName_ + ":" + std::to_string(line_) + ": a NUL byte, dropped");
  }
  if (line.size() > mostBytes_) {
    // Not inside a UTF-8 character.
    std::size_t kept = mostBytes_;
    while (kept > 0 && (static_cast<unsigned char>(line[kept]) & 0xC0) == 0x80) --kept;
    line = line.substr(0, kept);
    ++reports_;
    ++losses_;
    report_(fileName_ + ":" + std::to_string(line_) + ": the line passes " +
            std::to_string(mostBytes_) + " bytes: the rest of it is dropped");
  }
  if (json_) out += '{';
  answers_.append(line, out, tally_);
  out += json_ ? "}\n" : "\n";
}

}  // namespace telgeo::placing
