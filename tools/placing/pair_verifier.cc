/*
 * Judges an index and data file pair the way the lookup reads them. verifyPair first records
 * findings about the whole files. It then feeds every whole index record, in tree order, to a
 * RecordJudge. The judge runs the lookup's walk for a few keys at a time, requires each walk to
 * stop at its own record, and checks each addressed data entry once however many keys share it.
 * Findings are then stable-sorted by record, so the file findings, numbered -1, lead.
 */
#include "tools/placing/pair_verifier.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "format/data_format.h"
#include "tools/placing/data_blocks.h"
#include "tools/placing/failure.h"
#include "tools/placing/file_descriptor.h"
#include "tools/placing/index_records.h"
#include "tools/placing/level_order.h"

namespace telgeo::placing {
namespace {

std::string recordName(std::size_t record) {
  return std::string(format::kIndexFileName) + " record " + std::to_string(record);
}

std::string blockName(int block) { return "block " + std::to_string(block); }

// Two uppercase hex digits per byte, one blank between them: bytes 0x03, 0x12, 0xAB give "03 12
// AB"; the 4-char buffer holds two digits and the terminator.
std::string hexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    std::array<char, 4> hex;
    std::snprintf(hex.data(), hex.size(), "%02X", static_cast<unsigned>(byte));
    if (!text.empty()) text += ' ';
    text += hex.data();
  }
  return text;
}

// The outcome of checking one entry: a problem kind with its message, or no problem and the
// decoded 12 characters; RecordJudge caches one per distinct entry.
struct EntryCheck {
  std::optional<FindingKind> problem;
  std::string what;
  Location text{};
};

// Follows the block's chain as the lookup does, but stops at a zero length
// byte: whatever follows the last entry of a block is zero, so the entries of
// a block end there.
EntryCheck checkEntry(std::span<const std::uint8_t> data, int block, int entry) {
  // Only whole blocks count: data of two and a half blocks gives 2, so block 2 is reported past
  // the data.
  const auto wholeBlocks = static_cast<int>(data.size() / format::kBlockSize);
  if (block >= wholeBlocks) {
    return {FindingKind::kBlockPastData,
            blockName(block) + " lies past the " + std::to_string(wholeBlocks) +
                " whole blocks of " + format::kDataFileName,
            {}};
  }
  const auto bytes =
      data.subspan(static_cast<std::size_t>(block) * format::kBlockSize, format::kBlockSize);
  const std::string where = " of " + blockName(block);
  const std::string wanted = "entry " + std::to_string(entry);
  // position is the offset of the current entry's length byte; an entry is that byte followed by
  // that many bytes.
  std::size_t position = 0;
  for (int current = 1;; ++current) {
    // current - 1 entries were complete, so asking for entry 3 of a block holding two reads "is
    // past the 2 entries".
    if (position >= bytes.size() || bytes[position] == 0) {
      return {FindingKind::kEntryPastBlockEntries,
              wanted + " is past the " + std::to_string(current - 1) + " entries" + where,
              {}};
    }
    const std::size_t length = bytes[position];
    // An earlier entry that overruns the block also stops the chain, and the message then names
    // both it and the wanted entry.
    if (position + 1 + length > bytes.size()) {
      return {FindingKind::kEntryRunsPastBlock,
              "entry " + std::to_string(current) + where + " runs past the end of its block" +
                  (current == entry ? "" : ", before " + wanted),
              {}};
    }
    if (current == entry) {
      // The entry is decoded by expandBlankRuns; only a result of exactly kLocationLength
      // characters fits a Location and is copied.
      const std::string text = expandBlankRuns(bytes.subspan(position + 1, length));
      if (text.size() != format::kLocationLength) {
        return {FindingKind::kNotTwelveCharacters,
                wanted + where + " decodes to " + std::to_string(text.size()) +
                    " characters, not " + std::to_string(format::kLocationLength),
                {}};
      }
      EntryCheck sound;
      std::copy(text.begin(), text.end(), sound.text.begin());
      return sound;
    }
    // A length byte of 5 at position 0 puts the next entry's length byte at 6.
    position += 1 + length;
  }
}

// What judging records found: the sound keys in the order the records were
// judged, and a finding for each other record.
struct Judgement {
  std::vector<SoundKey> soundKeys;
  std::vector<Finding> findings;
};

// Judges records by the lookup's own walk for each one's key.  A step of a
// walk waits on the record it reads, so walks are taken a group at a time, a
// step of each in turn, and the processor overlaps them.
class RecordJudge {
 public:
  // records_ counts whole records only, and every entry slot starts as kNotChecked.
  RecordJudge(std::span<const std::uint8_t> index, std::span<const std::uint8_t> data)
      : index_(index),
        data_(data),
        records_(index.size() / format::kIndexRecordSize),
        checkOfEntry_(kEntrySlots, kNotChecked) {
    judgement_.soundKeys.reserve(records_);
  }

  // Records wait in group_ until kWalksTogether are queued; finish must follow the last add to
  // walk a partial group.
  void add(std::size_t record) {
    group_[grouped_++] = record;
    if (grouped_ == kWalksTogether) walkGroup();
  }

  // Walks what is still queued and hands the judgement over by move, so the judge is spent
  // afterwards.
  Judgement finish() {
    walkGroup();
    return std::move(judgement_);
  }

 private:
  static constexpr std::size_t kWalksTogether = 4;
  static constexpr int kNotChecked = -1;

  format::IndexRecordBytes recordAt(std::int64_t n) const {
    return format::IndexRecordBytes(index_.subspan(
        static_cast<std::size_t>(n) * format::kIndexRecordSize, format::kIndexRecordSize));
  }

  // Copies each queued key, then steps every unfinished walk once per round until stepWalk reports
  // none going; the walks read different records, so their loads overlap. Judging then follows the
  // queue order, keeping tree order.
  void walkGroup() {
    std::array<format::PackedKey, kWalksTogether> keys{};
    std::array<format::WalkEnd, kWalksTogether> walks{};
    std::array<bool, kWalksTogether> going{};
    for (std::size_t i = 0; i < grouped_; ++i) {
      const format::IndexRecordBytes bytes = recordAt(static_cast<std::int64_t>(group_[i]));
      std::copy_n(bytes.begin() + format::kKeyOffset, format::kKeySize, keys[i].begin());
      going[i] = true;
    }
    for (bool anyGoing = true; anyGoing;) {
      anyGoing = false;
      for (std::size_t i = 0; i < grouped_; ++i) {
        if (!going[i]) continue;
        going[i] = format::stepWalk(
            keys[i], recordAt(walks[i].record), static_cast<std::int64_t>(records_), walks[i]);
        anyGoing = anyGoing || going[i];
      }
    }
    for (std::size_t i = 0; i < grouped_; ++i) judge(group_[i], walks[i]);
    grouped_ = 0;
  }

  void judge(std::size_t record, const format::WalkEnd& walk) {
    const format::IndexRecordBytes bytes = recordAt(static_cast<std::int64_t>(record));
    const auto finding = [&](FindingKind kind, const std::string& what) {
      judgement_.findings.push_back(
          {kind, static_cast<std::int64_t>(record), recordName(record) + ": " + what});
    };
    // The key counts as packed only when its length byte equals kKeySize and unpackKey accepts the
    // bytes; otherwise the finding shows the length and key bytes in hex.
    const std::optional<std::uint32_t> key =
        bytes[format::kKeyLengthOffset] == format::kKeySize
            ? unpackKey(bytes.subspan<format::kKeyOffset, format::kKeySize>())
            : std::nullopt;
    if (!key) {
      finding(FindingKind::kKeyNotPacked,
              "key is not " + std::to_string(format::kKeySize) +
                  " bytes of packed decimal (length and key bytes " +
                  hexBytes(bytes.first(format::kKeyOffset + format::kKeySize)) + ")");
      return;
    }
    const auto keyName = [&key] { return "key " + keyDigits(*key) + ": "; };
    // Sound only where the lookup's own walk for the key stops.
    if (!walk.found || walk.record != static_cast<std::int64_t>(record)) {
      // A walk found elsewhere means an earlier record on the key's path holds the same key, so
      // the lookup never reaches this one.
      finding(FindingKind::kOutOfTreeOrder,
              keyName() + "out of tree order: the lookup's walk for it " +
                  (walk.found ? "stops at record " + std::to_string(walk.record) +
                                    ", which holds the same key"
                              : "leaves the tree after record " + std::to_string(walk.record)));
      return;
    }
    const format::EntryAddress address = format::decodeEntryAddress(
        bytes[format::kBlockByteOffset], bytes[format::kEntryByteOffset]);
    const int entry = std::max(address.entry, 1);  // the lookup reads entry 0 as entry 1
    // Many keys share an entry: each one is checked once.
    int& checked = checkOfEntry_[entrySlot({address.block, entry})];
    // A slot holds kNotChecked or the index of its entry's cached EntryCheck.
    if (checked == kNotChecked) {
      checked = static_cast<int>(entryChecks_.size());
      entryChecks_.push_back(checkEntry(data_, address.block, entry));
    }
    // The reference is taken after any push_back, so growth of entryChecks_ cannot leave it
    // dangling.
    const EntryCheck& check = entryChecks_[static_cast<std::size_t>(checked)];
    if (check.problem) {
      finding(*check.problem, keyName() + check.what);
      return;
    }
    // The stored address carries the adjusted entry, so an entry byte of 0 is reported as entry 1.
    judgement_.soundKeys.push_back({*key, check.text, {address.block, entry}});
  }

  std::span<const std::uint8_t> index_;
  std::span<const std::uint8_t> data_;
  std::size_t records_;
  std::array<std::size_t, kWalksTogether> group_{};
  std::size_t grouped_ = 0;
  std::vector<int> checkOfEntry_;
  std::vector<EntryCheck> entryChecks_;
  Judgement judgement_;
};

}  // namespace

PairReport verifyPair(std::span<const std::uint8_t> index, std::span<const std::uint8_t> data) {
  PairReport report;
  // Index bytes of two and a half records give 2 here and a partial-record finding below.
  const std::size_t records = index.size() / format::kIndexRecordSize;
  report.records = records;
  if (records == 0) {
    report.findings.push_back(
        {FindingKind::kEmptyIndex,
         -1,
         std::string(format::kIndexFileName) + " holds no whole record, so no key"});
  }
  if (const std::size_t extra = index.size() % format::kIndexRecordSize; extra != 0) {
    report.findings.push_back({FindingKind::kPartialIndexRecord,
                               -1,
                               std::string(format::kIndexFileName) +
                                   " ends in a partial record of " + std::to_string(extra) +
                                   " bytes after its " + std::to_string(records) +
                                   " whole records"});
  }
  if (const std::size_t extra = data.size() % format::kBlockSize; extra != 0) {
    report.findings.push_back({FindingKind::kPartialDataBlock,
                               -1,
                               std::string(format::kDataFileName) + " ends in a partial block of " +
                                   std::to_string(extra) + " bytes after its " +
                                   std::to_string(data.size() / format::kBlockSize) +
                                   " whole blocks"});
  }

  // Records are judged in tree order.  Sound keys then come out ascending,
  // damaged pair or not: two sound records lie on either side of their
  // nearest common ancestor, and the walk for each turned towards its own
  // side there.
  RecordJudge judge(index, data);
  for (const std::uint32_t record : recordsInTreeOrder(records)) judge.add(record);
  Judgement judgement = judge.finish();
  report.soundKeys = std::move(judgement.soundKeys);
  report.findings.insert(
      report.findings.end(), judgement.findings.begin(), judgement.findings.end());
  // Each record gives at most one finding, so sorting by record, stably, keeps the file findings
  // first in the order they were pushed.
  std::stable_sort(report.findings.begin(),
                   report.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.record < b.record; });
  return report;
}

PairReport verifyPairIn(const std::string& directory) {
  std::vector<std::uint8_t> index;
  std::vector<std::uint8_t> data;
  std::string unreadable;
  // An open that fails is noted and the loop goes on to the other file, so one Failure can name
  // both.
  for (const auto& [name, bytes] :
       {std::pair{format::kIndexFileName, &index}, std::pair{format::kDataFileName, &data}}) {
    const std::string path = pathIn(directory, name);
    FileDescriptor file;
    try {
      file = openForReading(path);
    } catch (const Failure& failure) {
      if (!unreadable.empty()) unreadable += '\n';
      unreadable += failure.what();
      continue;
    }
    *bytes = readWhole(file.get(), path);
  }
  // The collected messages are joined by newlines, one for each file that could not be opened.
  if (!unreadable.empty()) fail(unreadable);
  return verifyPair(index, data);
}

}  // namespace telgeo::placing
