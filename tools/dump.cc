/*
 * Reads the index and data files whole, has verifyPair check them against each other, and writes
 * the keys it finds sound as a UTF-8 CSV table on standard output while each finding goes to
 * standard error. dump() drives the run: both files must be read before anything is written, the
 * header line comes first, then one row per sound key in the order verifyPair returns them, built
 * by RowWriter into a buffer that is flushed whenever it reaches kOutputChunk. runDump turns a
 * Failure or an allocation failure into a report and a failing exit status.
 */
#include "tools/dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <new>
#include <optional>

#include "lookup/data_format.h"
#include "tools/cp437_text.h"
#include "tools/csv_table.h"
#include "tools/pair_verifier.h"
#include "tools/pair_writer.h"
#include "tools/report.h"

namespace telgeo::tools {
namespace {

// Serves both as the read step for input files and as the size at which the output buffer is
// flushed.
constexpr std::size_t kOutputChunk = 1 << 20;

// The whole file, or nothing after reporting why it cannot be read.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    report(describeSystemError(path, errno));
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::size_t size = 0;
  for (;;) {
    // The buffer grows by a chunk whenever less than a chunk of room is left past what was read,
    // so each read may take up to a chunk or more: after 1.5 MiB read into 2 MiB, only 0.5 MiB is
    // free, so it grows to 2.5 MiB.
    if (bytes.size() - size < kOutputChunk) bytes.resize(size + kOutputChunk);
    const ssize_t got = read(descriptor, bytes.data() + size, bytes.size() - size);
    if (got > 0) {
      size += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      report(describeSystemError(path, errno));
      close(descriptor);
      return std::nullopt;
    }
  }
  close(descriptor);
  // Drops the unfilled room left by the last growth, so the vector holds exactly the file.
  bytes.resize(size);
  return bytes;
}

// RFC 4180 quotes a field that holds a comma, a quote or a line end.
void appendCsvField(std::string& out, std::string_view utf8) {
  // A field with none of these characters goes out unchanged.
  if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += utf8;
    return;
  }
  out += '"';
  for (char c : utf8) {
    // Each quote inside is doubled, so a"b is written as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// What follows the key in its row: ",place,code" and the line end.
std::string rowEnding(const LocationText& location) {
  const std::string_view text(reinterpret_cast<const char*>(location.data()), location.size());
  // The place is the first kPlaceLength bytes with its trailing blanks dropped; the code is
  // everything after, kept as it is.
  std::string_view place = text.substr(0, format::kPlaceLength);
  while (place.ends_with(static_cast<char>(format::kBlank))) place.remove_suffix(1);
  std::string ending = ",";
  std::string field;
  // Each part is turned to UTF-8 before the quoting test, so that test runs on the bytes actually
  // written.
  appendUtf8(field, place);
  appendCsvField(ending, field);
  ending += ',';
  field.clear();
  appendUtf8(field, text.substr(format::kPlaceLength));
  appendCsvField(ending, field);
  ending += '\n';
  return ending;
}

// Many keys share an entry, so each entry's row ending is made once.
class RowWriter {
 public:
  // Writes the key as exactly kKeyDigits digits, filled from the right with leading zeros; were
  // kKeyDigits 5, key 42 would come out as 00042.
  void append(std::string& out, const SoundKey& sound) {
    std::array<char, format::kKeyDigits> digits;
    std::uint32_t key = sound.key;
    for (int at = format::kKeyDigits - 1; at >= 0; --at) {
      digits[static_cast<std::size_t>(at)] = static_cast<char>('0' + key % 10);
      key /= 10;
    }
    out.append(digits.data(), digits.size());
    // One slot per block and entry pair, at block times (kMaxEntryNumber + 1) plus entry, so no
    // two addresses share a slot; an empty slot means not yet made, since a made ending always
    // holds two commas and a line feed.
    std::string& ending = endings_[static_cast<std::size_t>(sound.address.block) *
                                       (format::kMaxEntryNumber + 1) +
                                   static_cast<std::size_t>(sound.address.entry)];
    if (ending.empty()) ending = rowEnding(sound.text);
    out += ending;
  }

 private:
  // Sized up front for every address an index record can name.
  std::vector<std::string> endings_ =
      std::vector<std::string>(format::kMaxBlocks * (format::kMaxEntryNumber + 1));
};

void writeOut(std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take only part of the bytes, so the rest is written again; an interrupt is retried
    // and any other error goes to fail.
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(describeSystemError("standard output", errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

int dump(const DumpOptions& options) {
  // Both files are read before either result is tested, so a run reports every file it cannot
  // read.
  const auto index = readWholeFile(pathIn(options.directory, format::kIndexFileName));
  const auto data = readWholeFile(pathIn(options.directory, format::kDataFileName));
  if (!index || !data) return kExitFailure;

  // All findings are reported before the first row is written.
  const PairReport pair = verifyPair(*index, *data);
  for (const Finding& finding : pair.findings) report(finding.message);

  std::string out(kTableHeader);
  out += '\n';
  RowWriter rows;
  for (const SoundKey& sound : pair.soundKeys) {
    rows.append(out, sound);
    // Flushing at a chunk bounds the buffer however many keys there are.
    if (out.size() >= kOutputChunk) {
      writeOut(out);
      out.clear();
    }
  }
  writeOut(out);

  // Only a pair without findings succeeds; otherwise the sound rows are still written and a
  // summary follows the findings.
  if (pair.findings.empty()) return kExitSuccess;
  report(std::to_string(pair.findings.size()) +
         (pair.findings.size() == 1 ? " finding; " : " findings; ") +
         std::to_string(pair.soundKeys.size()) + " of " + std::to_string(pair.records) +
         " index records are sound and listed");
  return kExitFailure;
}

}  // namespace

// A Failure or an out-of-memory error ends the run with its message and a failing status rather
// than an escaped exception.
int runDump(const DumpOptions& options) {
  try {
    return dump(options);
  } catch (const Failure& failure) {
    report(failure.what());
  } catch (const std::bad_alloc&) {
    report("out of memory");
  }
  return kExitFailure;
}

}  // namespace telgeo::tools
