// The dump's verifier over arbitrary pairs, held to the lookup itself: every
// key it calls sound is looked up by the real lookup on the same files, which
// must show the very text the verifier read and the dump wrote.  See
// fuzz/layout.h for how the input is read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/layout.h"
#include "fuzz/model.h"
#include "runtime/cp437.h"
#include "tools/placing/pair_verifier.h"
#include "tools/program/report.h"
#include "tools/tel-geo-dump/dump.h"

namespace telgeo::fuzz {
namespace {

using placing::FindingKind;

[[noreturn]] void fault(const std::string& what, const PairFiles& files,
                        const Outcome& outcome = {}) {
  RunRequest request;
  request.files = files;
  reportMismatch(what, request, outcome);
}

std::string sixDigits(std::uint32_t key) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(key));
  return digits;
}

bool isFileFinding(FindingKind kind) {
  return kind == FindingKind::kEmptyIndex || kind == FindingKind::kPartialIndexRecord ||
         kind == FindingKind::kPartialDataBlock;
}

// The dump's CSV (RFC 4180, LF line ends) as rows of fields; false if it is
// not well formed.
bool parseCsv(const std::string& text, std::vector<std::vector<std::string>>& rows) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::vector<std::string> row;
    for (;;) {
      std::string field;
      if (at < text.size() && text[at] == '"') {
        ++at;
        for (;;) {
          if (at >= text.size()) return false;
          if (text[at] == '"') {
            if (at + 1 < text.size() && text[at + 1] == '"') {
              field += '"';
              at += 2;
              continue;
            }
            ++at;
            break;
          }
          field += text[at++];
        }
      } else {
        while (at < text.size() && text[at] != ',' && text[at] != '\n') {
          if (text[at] == '"') return false;
          field += text[at++];
        }
      }
      row.push_back(field);
      if (at >= text.size()) return false;  // every row ends with a line feed
      if (text[at++] == '\n') break;
      if (text[at - 1] != ',') return false;
    }
    rows.push_back(row);
  }
  return true;
}

// Strict UTF-8 into code points; false if it is not UTF-8.
bool codePoints(std::string_view text, std::vector<std::uint32_t>& out) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80    ? 1
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC0 ? 2
                                              : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    out.push_back(cp);
    i += length;
  }
  return true;
}

// The verifier's rules for one record, from its header: the key must be 3
// bytes of packed decimal with length byte 3; the lookup's walk for it must
// stop at this record; its block must lie whole in the data file; its entry
// (0 read as 1) must lie within the block's chain, which ends at a zero
// length byte, without it or an entry before it running past the block; and
// it must decode to 12 characters.
struct Judgement {
  bool sound = false;
  FindingKind kind = FindingKind::kKeyNotPacked;
  std::uint32_t key = 0;
  std::string text;
};

Judgement judge(const std::vector<std::uint8_t>& index, const std::vector<std::uint8_t>& data,
                std::size_t n) {
  Judgement j;
  const std::size_t records = index.size() / 6;
  const std::uint8_t* record = index.data() + 6 * n;
  if (record[0] != 3) return j;
  for (int i = 1; i <= 3; ++i) {
    if ((record[i] >> 4) > 9 || (record[i] & 0x0F) > 9) return j;
    j.key = j.key * 100 + (record[i] >> 4) * 10 + (record[i] & 0x0F);
  }
  std::size_t at = 0;
  for (;;) {
    const std::uint8_t* other = index.data() + 6 * at;
    const std::size_t common = std::min<std::size_t>(3, other[0]);
    int order = std::memcmp(record + 1, other + 1, common);
    if (order == 0 && other[0] != 3) order = other[0] > 3 ? -1 : 1;
    if (order == 0) break;
    at = 2 * at + (order < 0 ? 1 : 2);
    if (at >= records) break;
  }
  if (at != n) {
    j.kind = FindingKind::kOutOfTreeOrder;
    return j;
  }
  const std::size_t block = record[4] + ((record[5] & 0x80) ? 256u : 0u);
  const int entry = std::max(record[5] & 0x7F, 1);
  if ((block + 1) * 1024 > data.size()) {
    j.kind = FindingKind::kBlockPastData;
    return j;
  }
  const std::uint8_t* bytes = data.data() + block * 1024;
  std::size_t position = 0;
  for (int current = 1;; ++current) {
    if (position >= 1024 || bytes[position] == 0) {
      j.kind = FindingKind::kEntryPastBlockEntries;
      return j;
    }
    const std::size_t length = bytes[position];
    if (position + 1 + length > 1024) {
      j.kind = FindingKind::kEntryRunsPastBlock;
      return j;
    }
    if (current == entry) {
      for (std::size_t i = 1; i <= length; ++i) {
        const std::uint8_t c = bytes[position + i];
        if (c > 240) {
          j.text.append(c - 240u, ' ');
        } else {
          j.text += static_cast<char>(c);
        }
      }
      j.sound = j.text.size() == 12;
      j.kind = FindingKind::kNotTwelveCharacters;
      return j;
    }
    position += 1 + length;
  }
}

std::string kindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::kEmptyIndex:
      return "empty index";
    case FindingKind::kPartialIndexRecord:
      return "partial index record";
    case FindingKind::kPartialDataBlock:
      return "partial data block";
    case FindingKind::kKeyNotPacked:
      return "key not packed";
    case FindingKind::kOutOfTreeOrder:
      return "out of tree order";
    case FindingKind::kBlockPastData:
      return "block past data";
    case FindingKind::kEntryPastBlockEntries:
      return "entry past the block's entries";
    case FindingKind::kEntryRunsPastBlock:
      return "entry runs past the block";
    case FindingKind::kNotTwelveCharacters:
      return "not twelve characters";
  }
  return "?";
}

struct DumpCall {
  std::string directory;
  int status = -1;
};

void callDump(void* context) {
  auto& call = *static_cast<DumpCall*>(context);
  placing::DumpOptions options;
  options.directory = call.directory;
  call.status = placing::runProgram("tel-geo-dump", [&] { return placing::runDump(options); });
}

// The location the dump wrote, as the code points of its 12 characters: the
// place, padded with blanks to 10 (the dump trims them), then the code.
bool dumpedLocation(const std::vector<std::string>& row, std::vector<std::uint32_t>& location) {
  std::vector<std::uint32_t> place;
  std::vector<std::uint32_t> code;
  if (!codePoints(row[1], place) || !codePoints(row[2], code)) return false;
  if (place.size() > 10 || code.size() != 2) return false;
  location = place;
  location.resize(10, ' ');
  location.insert(location.end(), code.begin(), code.end());
  return true;
}

// The location the lookup showed, as the same code points: the bytes that
// the console sends as themselves (bell, backspace, line feed, carriage
// return) become their glyphs, as the dump writes them, and the blank that
// sets a code off from a long name goes.
bool shownLocationPoints(const std::string& output, std::vector<std::uint32_t>& location) {
  const std::size_t head = kLocationStart.size();
  const std::size_t tail = kLocationEnd.size();
  if (output.size() < head + tail) return false;
  if (!codePoints(std::string_view(output).substr(head, output.size() - head - tail), location)) {
    return false;
  }
  for (std::uint32_t& cp : location) {
    if (cp == 7 || cp == 8 || cp == 10 || cp == 13) cp = cp437::kGlyphs[cp];
  }
  if (location.size() == 13 && location[10] == ' ') location.erase(location.begin() + 10);
  return location.size() == 12;
}

}  // namespace
}  // namespace telgeo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace telgeo;
  using namespace telgeo::fuzz;
  const PairFiles files = pairOf(Cursor(bytes, size));
  placePair(files);

  std::vector<std::uint8_t> data(files.dataOffset, 0);
  data.insert(data.end(), files.data.begin(), files.data.end());
  const std::vector<std::uint8_t> index(files.index.begin(), files.index.end());
  const placing::PairReport report = placing::verifyPair(index, data);

  // The report itself: each whole record either sound or found wanting, once.
  const std::size_t records = index.size() / 6;
  if (report.records != records) fault("the report counts another number of records", files);
  std::set<std::int64_t> judged;
  std::int64_t lastRecord = -1;
  bool recordsBegun = false;
  for (const placing::Finding& finding : report.findings) {
    if (finding.record < 0) {
      if (!isFileFinding(finding.kind) || recordsBegun) {
        fault("a finding for no record that is no file finding, or after the records' ones", files);
      }
      continue;
    }
    recordsBegun = true;
    if (isFileFinding(finding.kind) || finding.record >= static_cast<std::int64_t>(records) ||
        finding.record <= lastRecord || !judged.insert(finding.record).second) {
      fault("record findings out of order, repeated, or naming no record: " + finding.message,
            files);
    }
    lastRecord = finding.record;
  }
  if (judged.size() + report.soundKeys.size() != records) {
    fault("sound keys and record findings do not add up to the records", files);
  }
  for (std::size_t k = 1; k < report.soundKeys.size(); ++k) {
    if (report.soundKeys[k - 1].key >= report.soundKeys[k].key) {
      fault("sound keys not strictly ascending", files);
    }
  }

  // The same judgements, made again from the documented rules.
  std::vector<FindingKind> fileKinds;
  for (const placing::Finding& finding : report.findings) {
    if (finding.record < 0) fileKinds.push_back(finding.kind);
  }
  std::vector<FindingKind> wantedFileKinds;
  if (records == 0) wantedFileKinds.push_back(FindingKind::kEmptyIndex);
  if (index.size() % 6 != 0) wantedFileKinds.push_back(FindingKind::kPartialIndexRecord);
  if (data.size() % 1024 != 0) wantedFileKinds.push_back(FindingKind::kPartialDataBlock);
  if (fileKinds != wantedFileKinds) fault("file findings other than the files call for", files);
  std::vector<const placing::Finding*> findingOf(records, nullptr);
  for (const placing::Finding& finding : report.findings) {
    if (finding.record >= 0) findingOf[static_cast<std::size_t>(finding.record)] = &finding;
  }
  std::vector<std::pair<std::uint32_t, std::string>> wantedSound;
  for (std::size_t n = 0; n < records; ++n) {
    const Judgement j = judge(index, data, n);
    const placing::Finding* finding = findingOf[n];
    const std::string name = "record " + std::to_string(n) + " (key " + sixDigits(j.key) + ")";
    if (j.sound) {
      if (finding != nullptr) {
        fault(name + " is sound by the rules, as \"" + escaped(j.text) +
                  "\", yet found wanting: " + finding->message,
              files);
      }
      wantedSound.emplace_back(j.key, j.text);
    } else if (finding == nullptr || finding->kind != j.kind) {
      fault(name + " should have the finding \"" + kindName(j.kind) + "\"" +
                (finding ? ", not: " + finding->message : ", and has none"),
            files);
    }
  }
  std::sort(wantedSound.begin(), wantedSound.end());
  for (std::size_t k = 0; k < report.soundKeys.size(); ++k) {
    const placing::SoundKey& sound = report.soundKeys[k];
    const std::string text(sound.text.begin(), sound.text.end());
    if (k >= wantedSound.size() || wantedSound[k].first != sound.key ||
        wantedSound[k].second != text) {
      fault("key " + sixDigits(sound.key) + " is reported sound as \"" + escaped(text) +
                "\", which the rules do not give",
            files);
    }
  }

  // Each sound key through the real lookup on the same files.
  std::vector<Outcome> shown;
  for (const placing::SoundKey& sound : report.soundKeys) {
    if (sound.key > 999999) fault("a sound key of more than six digits", files);
    RunRequest request;
    request.args = {sixDigits(sound.key)};
    request.files = files;
    const Outcome outcome = runLookupInProcess(request, false);
    const std::string text(sound.text.begin(), sound.text.end());
    const std::string expected =
        std::string(kLocationStart) + drawn(shownLocation(text)) + std::string(kLocationEnd);
    if (outcome.status != 0 || outcome.output != expected) {
      reportMismatch("the lookup does not show the text the verifier calls sound",
                     request,
                     outcome,
                     "status 0, output \"" + escaped(expected) + "\"");
    }
    checkRun(request, outcome);
    shown.push_back(outcome);
  }

  // The dump's own output for the same pair, row by row against the lookup.
  // It verifies the pair again, which costs most of an execution, so it runs
  // only where it has a row to show or a clean pair to pass.
  if (report.soundKeys.empty() && !report.findings.empty()) return 0;
  DumpCall call{pairDirectory()};
  const std::string csv = captureOutput(callDump, &call);
  const int wantedStatus = report.findings.empty() ? 0 : 1;
  if (call.status != wantedStatus) {
    fault("the dump's status is " + std::to_string(call.status) + " with " +
              std::to_string(report.findings.size()) + " findings",
          files);
  }
  std::vector<std::vector<std::string>> rows;
  if (!parseCsv(csv, rows) || rows.empty() ||
      rows[0] != std::vector<std::string>{"prefix", "place", "code"}) {
    fault("the dump's output is no CSV table with its header: \"" + escaped(csv) + "\"", files);
  }
  if (rows.size() != report.soundKeys.size() + 1) {
    fault("the dump lists another number of rows than there are sound keys", files);
  }
  for (std::size_t k = 0; k < report.soundKeys.size(); ++k) {
    const std::vector<std::string>& row = rows[k + 1];
    RunRequest request;
    request.args = {sixDigits(report.soundKeys[k].key)};
    request.files = files;
    std::vector<std::uint32_t> dumped;
    std::vector<std::uint32_t> looked;
    if (row.size() != 3 || row[0] != request.args[0] || !dumpedLocation(row, dumped)) {
      reportMismatch("the dump's row is not this key with a place and a code: \"" +
                         escaped(row.empty() ? "" : row[0]) + "\"",
                     request,
                     shown[k]);
    }
    if (!shownLocationPoints(shown[k].output, looked) || looked != dumped) {
      reportMismatch(
          "the dump's row differs from what the lookup shows",
          request,
          shown[k],
          "the dump's row " + escaped(row[0]) + "," + escaped(row[1]) + "," + escaped(row[2]));
    }
  }
  return 0;
}
