/*
 * Checks an index file and a data file against each other the way the lookup reads them,
 * collecting findings and the keys the lookup would resolve. verifyPair first notes problems in
 * the shape of the whole files, then for each whole index record unpacks its key, confirms with
 * format::walkIndex that the walk for that key stops at this very record, decodes the record's
 * block and entry address and checks that entry through checkEntry, caching the result per
 * address. The sound keys are then put in key order through a table with a slot for every possible
 * key. verifyPairIn reads both files of a directory and fails with every open error when either
 * cannot be opened.
 */
#include "tools/pair_verifier.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "lookup/data_format.h"
#include "tools/data_blocks.h"
#include "tools/file_descriptor.h"
#include "tools/index_records.h"
#include "tools/report.h"

namespace telgeo::tools {
namespace {

// Entry numbers run from 0 to kMaxEntryNumber, so this many per block gives each block and entry
// pair its own number.
constexpr std::size_t kEntryNumbers = format::kMaxEntryNumber + 1;

std::string recordName(std::size_t record) {
  return std::string(format::kIndexFileName) + " record " + std::to_string(record);
}

std::string blockName(int block) { return "block " + std::to_string(block); }

std::string hexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    std::array<char, 4> hex;
    // Each byte becomes two uppercase hex digits, 0x0C as 0C; the four-character buffer holds them
    // and the terminator, and bytes are joined by spaces.
    std::snprintf(hex.data(), hex.size(), "%02X", static_cast<unsigned>(byte));
    if (!text.empty()) text += ' ';
    text += hex.data();
  }
  return text;
}

// When problem is set the entry cannot be used and what says why; otherwise text holds the decoded
// location.
struct EntryCheck {
  std::optional<FindingKind> problem;
  std::string what;
  LocationText text{};
};

// Follows the block's chain as the lookup does, but stops at a zero length
// byte: whatever follows the last entry of a block is zero, so the entries of
// a block end there.
EntryCheck checkEntry(std::span<const std::uint8_t> data, int block, int entry) {
  // Only whole blocks count, so a block that starts in a partial tail is reported as lying past
  // the data.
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
  // Entries are numbered from 1; each is a length byte followed by that many bytes, and position
  // steps over both: with lengths 5 and 7, entry 1 starts at 0, entry 2 at 6 and entry 3 at 14.
  for (int current = 1;; ++current) {
    // A zero length byte, or the end of the block, ends its entries, so the wanted entry is past
    // the current - 1 entries seen.
    if (position >= bytes.size() || bytes[position] == 0) {
      return {FindingKind::kEntryPastBlockEntries,
              wanted + " is past the " + std::to_string(current - 1) + " entries" + where, {}};
    }
    const std::size_t length = bytes[position];
    // An entry whose bytes would overrun the block is reported, naming the wanted entry when an
    // earlier one is at fault.
    if (position + 1 + length > bytes.size()) {
      return {FindingKind::kEntryRunsPastBlock,
              "entry " + std::to_string(current) + where + " runs past the end of its block" +
                  (current == entry ? "" : ", before " + wanted),
              {}};
    }
    if (current == entry) {
      // The entry's bytes are expanded with expandBlankRuns, and the result must be exactly
      // kLocationLength characters long.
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
  // Only whole records count; a partial tail is reported below.
  const std::size_t records = index.size() / format::kIndexRecordSize;
  report.records = records;
  // An empty index is reported, and the shape of both files is still checked.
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
  std::unordered_map<std::size_t, EntryCheck> entryChecks;
  // Gives the bytes of record n straight from the index; walkIndex calls it to follow the lookup's
  // path, and the span is captured by value.
  const auto recordAt = [index](std::int64_t n) {
    return format::IndexRecordBytes(
        index.subspan(static_cast<std::size_t>(n) * format::kIndexRecordSize,
                      format::kIndexRecordSize));
  };
  for (std::size_t record = 0; record < records; ++record) {
    const format::IndexRecordBytes bytes = recordAt(static_cast<std::int64_t>(record));
    const auto finding = [&](FindingKind kind, const std::string& what) {
      report.findings.push_back(
          {kind, static_cast<std::int64_t>(record), recordName(record) + ": " + what});
    };
    // Only a record whose length byte equals kKeySize is unpacked, and unpackKey may still refuse
    // the bytes; either way key is empty.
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
    const auto keyName = [&key] { return "key " + keyDigits(*key) + ": "; };
    // Sound only where the lookup's own walk for the key stops.
    format::PackedKey packed;
    std::copy_n(bytes.begin() + format::kKeyOffset, format::kKeySize, packed.begin());
    const format::WalkEnd walk =
        format::walkIndex(packed, static_cast<std::int64_t>(records), recordAt);
    // If the walk ends elsewhere, the lookup would never return this record: either an earlier
    // record on the path holds the same key or the walk leaves the tree.
    if (!walk.found || walk.record != static_cast<std::int64_t>(record)) {
      finding(FindingKind::kOutOfTreeOrder,
              keyName() + "out of tree order: the lookup's walk for it " +
                  (walk.found ? "stops at record " + std::to_string(walk.record) +
                                    ", which holds the same key"
                              : "leaves the tree after record " + std::to_string(walk.record)));
      continue;
    }
    const format::EntryAddress address = format::decodeEntryAddress(
        bytes[format::kBlockByteOffset], bytes[format::kEntryByteOffset]);
    const int entry = std::max(address.entry, 1);  // the lookup reads entry 0 as entry 1
    // The normalized entry is used here, so entry 0 and entry 1 of a block share one check.
    const std::size_t entryNumber =
        static_cast<std::size_t>(address.block) * kEntryNumbers + static_cast<std::size_t>(entry);
    // The check runs only the first time this address is seen; later keys reuse its result.
    auto check = entryChecks.find(entryNumber);
    if (check == entryChecks.end()) {
      check = entryChecks.emplace(entryNumber, checkEntry(data, address.block, entry)).first;
    }
    if (check->second.problem) {
      finding(*check->second.problem, keyName() + check->second.what);
      continue;
    }
    // The address stored is the normalized one, so later users see the entry the lookup reads.
    report.soundKeys.push_back({*key, check->second.text, {address.block, entry}});
  }
  // A walk stops at the first equal key on its path, so no key is sound
  // twice: a slot for every key puts them in order without a sort.
  constexpr std::uint32_t kNoSoundKey = UINT32_MAX;
  // Indexed by key value; a slot holds the position of that key in soundKeys, or kNoSoundKey when
  // the key is not sound.
  std::vector<std::uint32_t> soundKeyOf(powerOfTen(format::kKeyDigits), kNoSoundKey);
  for (std::uint32_t i = 0; i < report.soundKeys.size(); ++i) {
    soundKeyOf[report.soundKeys[i].key] = i;
  }
  std::vector<SoundKey> ordered;
  ordered.reserve(report.soundKeys.size());
  // Scanning slots from the lowest key up yields the sound keys in ascending key order.
  for (std::uint32_t i : soundKeyOf) {
    if (i != kNoSoundKey) ordered.push_back(report.soundKeys[i]);
  }
  report.soundKeys = std::move(ordered);
  return report;
}

PairReport verifyPairIn(const std::string& directory) {
  std::vector<std::uint8_t> index;
  std::vector<std::uint8_t> data;
  std::string unreadable;
  // Both files are tried before failing, so the message lists each file that cannot be opened, one
  // per line.
  for (const auto& [name, bytes] : {std::pair{format::kIndexFileName, &index},
                                    std::pair{format::kDataFileName, &data}}) {
    const std::string path = pathIn(directory, name);
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
      if (!unreadable.empty()) unreadable += '\n';
      unreadable += describeSystemError(path, errno);
      continue;
    }
    const FileDescriptor file(descriptor);
    *bytes = readWhole(file.get(), path);
  }
  // No check runs when either file cannot be opened.
  if (!unreadable.empty()) fail(unreadable);
  return verifyPair(index, data);
}

}  // namespace telgeo::tools
