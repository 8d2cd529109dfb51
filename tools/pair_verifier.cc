#include "tools/pair_verifier.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "lookup/data_format.h"
#include "tools/data_blocks.h"
#include "tools/index_records.h"

namespace telgeo::tools {
namespace {

constexpr std::size_t kEntryNumbers = format::kMaxEntryNumber + 1;

std::string recordName(std::size_t record) {
  return std::string(format::kIndexFileName) + " record " + std::to_string(record);
}

std::string blockName(int block) { return "block " + std::to_string(block); }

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

// The lookup's order of a searched key and an index record: bytes 0 to 3 of
// the record as a length-prefixed string, compared over the common length,
// then the shorter first.
int compareWithRecord(const PackedKey& key, std::span<const std::uint8_t> record) {
  const int storedLength = record[format::kKeyLengthOffset];
  const int common = std::min<int>(format::kKeySize, storedLength);
  for (int i = 0; i < common; ++i) {
    const std::uint8_t stored = record[static_cast<std::size_t>(format::kKeyOffset + i)];
    const std::uint8_t searched = key[static_cast<std::size_t>(i)];
    if (searched != stored) return searched < stored ? -1 : 1;
  }
  if (storedLength == format::kKeySize) return 0;
  return format::kKeySize < storedLength ? -1 : 1;
}

struct Walk {
  std::optional<std::size_t> stoppedAt;  // the record whose key was equal
  std::size_t lastRecord = 0;            // the last record read
};

Walk walkFor(const PackedKey& key, std::span<const std::uint8_t> index, std::size_t records) {
  std::size_t record = 0;
  for (;;) {
    const int order = compareWithRecord(
        key, index.subspan(record * format::kIndexRecordSize, format::kIndexRecordSize));
    if (order == 0) return {record, record};
    const std::size_t child = 2 * record + (order < 0 ? 1 : 2);
    if (child >= records) return {std::nullopt, record};
    record = child;
  }
}

// The keys, as 24-bit numbers of their packed bytes, whose walk may pass a
// record: [lowest, past).  A walk goes left of a record exactly for the keys
// below one threshold and right exactly for those from another, because the
// lookup's order of a 3-byte key against any record is monotone in the key;
// so the keys whose walk reaches a record form one range, narrowed at each
// level.  A record's own key is reached, then, when it lies in the record's
// range, and each record is judged in constant time.
struct KeyRange {
  std::uint32_t lowest = 0;
  std::uint32_t past = 1u << (8 * format::kKeySize);
};

std::uint32_t keyNumber(std::span<const std::uint8_t> bytes) {
  std::uint32_t number = 0;
  for (std::uint8_t byte : bytes) number = (number << 8) | byte;
  return number;
}

// Where the walk turns at `record`: keys below the first threshold go left
// (they sort before it), keys from the second go right.  Keys between them,
// if any, equal the record's key and stop there.
std::pair<std::uint32_t, std::uint32_t> turningPoints(std::span<const std::uint8_t> record) {
  const int storedLength = record[format::kKeyLengthOffset];
  const int common = std::min<int>(format::kKeySize, storedLength);
  const int unread = 8 * (format::kKeySize - common);
  const std::uint32_t shared =
      keyNumber(record.subspan(format::kKeyOffset, static_cast<std::size_t>(common)));
  if (storedLength < format::kKeySize) {
    // The key is longer: equal over the common bytes, it sorts after.
    const std::uint32_t first = static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(shared) << unread);
    return {first, first};
  }
  // Longer than the key, the record sorts after a key of the same bytes.
  return {storedLength == format::kKeySize ? shared : shared + 1, shared + 1};
}

struct EntryCheck {
  std::optional<FindingKind> problem;
  std::string what;
  LocationText text{};
};

// Follows the block's chain as the lookup does, but stops at a zero length
// byte: whatever follows the last entry of a block is zero, so the entries of
// a block end there.
EntryCheck checkEntry(std::span<const std::uint8_t> data, int block, int entry) {
  const auto wholeBlocks = static_cast<int>(data.size() / format::kBlockSize);
  if (block >= wholeBlocks) {
    return {FindingKind::kBlockPastData,
            blockName(block) + " lies past the " + std::to_string(wholeBlocks) +
                " whole blocks of " + format::kDataFileName,
            {}};
  }
  const auto bytes = data.subspan(static_cast<std::size_t>(block) * format::kBlockSize,
                                  format::kBlockSize);
  const std::string where = " of " + blockName(block);
  const std::string wanted = "entry " + std::to_string(entry);
  std::size_t position = 0;
  for (int current = 1;; ++current) {
    if (position >= bytes.size() || bytes[position] == 0) {
      return {FindingKind::kEntryPastBlockEntries,
              wanted + " is past the " + std::to_string(current - 1) + " entries" + where, {}};
    }
    const std::size_t length = bytes[position];
    if (position + 1 + length > bytes.size()) {
      return {FindingKind::kEntryRunsPastBlock,
              "entry " + std::to_string(current) + where + " runs past the end of its block" +
                  (current == entry ? "" : ", before " + wanted),
              {}};
    }
    if (current == entry) {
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
    position += 1 + length;
  }
}

}  // namespace

PairReport verifyPair(std::span<const std::uint8_t> index, std::span<const std::uint8_t> data) {
  PairReport report;
  const std::size_t records = index.size() / format::kIndexRecordSize;
  report.records = records;
  if (records == 0) {
    report.findings.push_back(
        {FindingKind::kEmptyIndex, -1,
         std::string(format::kIndexFileName) + " holds no whole record, so no key"});
  }
  if (const std::size_t extra = index.size() % format::kIndexRecordSize; extra != 0) {
    report.findings.push_back(
        {FindingKind::kPartialIndexRecord, -1,
         std::string(format::kIndexFileName) + " ends in a partial record of " +
             std::to_string(extra) + " bytes after its " + std::to_string(records) +
             " whole records"});
  }
  if (const std::size_t extra = data.size() % format::kBlockSize; extra != 0) {
    report.findings.push_back(
        {FindingKind::kPartialDataBlock, -1,
         std::string(format::kDataFileName) + " ends in a partial block of " +
             std::to_string(extra) + " bytes after its " +
             std::to_string(data.size() / format::kBlockSize) + " whole blocks"});
  }

  // Many keys share an entry: each one is checked once.
  std::vector<std::optional<EntryCheck>> entryChecks(format::kMaxBlocks * kEntryNumbers);
  std::vector<KeyRange> ranges(records);
  for (std::size_t record = 0; record < records; ++record) {
    const auto bytes =
        index.subspan(record * format::kIndexRecordSize, format::kIndexRecordSize);
    if (record > 0) {
      const std::size_t parent = (record - 1) / 2;
      const auto [below, from] = turningPoints(
          index.subspan(parent * format::kIndexRecordSize, format::kIndexRecordSize));
      KeyRange range = ranges[parent];
      if (record % 2 == 1) {
        range.past = std::min(range.past, below);
      } else {
        range.lowest = std::max(range.lowest, from);
      }
      ranges[record] = range;
    }
    const auto finding = [&](FindingKind kind, const std::string& what) {
      report.findings.push_back(
          {kind, static_cast<std::int64_t>(record), recordName(record) + ": " + what});
    };
    const std::optional<std::uint32_t> key =
        bytes[format::kKeyLengthOffset] == format::kKeySize
            ? unpackKey(bytes.subspan<format::kKeyOffset, format::kKeySize>())
            : std::nullopt;
    if (!key) {
      finding(FindingKind::kKeyNotPacked,
              "key is not " + std::to_string(format::kKeySize) +
                  " bytes of packed decimal (length and key bytes " +
                  hexBytes(bytes.first(format::kKeyOffset + format::kKeySize)) + ")");
      continue;
    }
    const std::string keyName = "key " + keyDigits(*key) + ": ";
    const std::uint32_t number =
        keyNumber(bytes.subspan(format::kKeyOffset, format::kKeySize));
    if (number < ranges[record].lowest || number >= ranges[record].past) {
      // Rare in a sound pair: only now is the walk itself taken, to say
      // where it ends.
      const Walk walk = walkFor(packKey(*key), index, records);
      finding(FindingKind::kOutOfTreeOrder,
              keyName + "out of tree order: the lookup's walk for it " +
                  (walk.stoppedAt ? "stops at record " + std::to_string(*walk.stoppedAt) +
                                        ", which holds the same key"
                                  : "leaves the tree after record " +
                                        std::to_string(walk.lastRecord)));
      continue;
    }
    const format::EntryAddress address = format::decodeEntryAddress(
        bytes[format::kBlockByteOffset], bytes[format::kEntryByteOffset]);
    const int entry = std::max(address.entry, 1);  // the lookup reads entry 0 as entry 1
    auto& check = entryChecks[static_cast<std::size_t>(address.block) * kEntryNumbers +
                              static_cast<std::size_t>(entry)];
    if (!check) check = checkEntry(data, address.block, entry);
    if (check->problem) {
      finding(*check->problem, keyName + check->what);
      continue;
    }
    report.soundKeys.push_back({*key, check->text, {address.block, entry}});
  }
  std::sort(report.soundKeys.begin(), report.soundKeys.end(),
            [](const SoundKey& a, const SoundKey& b) { return a.key < b.key; });
  return report;
}

}  // namespace telgeo::tools
