// The dump's judgement of a pair: every index record comes out sound, with
// its text, or as a finding of one kind naming its record number.  Each case
// damages a sound pair in one way.
#include "tools/placing/pair_verifier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>

#include "tests/lookup/pair_fixture.h"
#include "tests/support/case_name.h"
#include "tests/tools/tools_fixture.h"
#include "tools/placing/index_records.h"
#include "tools/placing/level_order.h"

namespace telgeo::testing {
namespace {

using placing::FindingKind;

// A complete tree of seven keys in level order, record n pointing at entry
// n+1 of block 0, whose entries are "Place1    K1" … "Place7    K7".
const char* const kKeysInLevelOrder[] = {
    "400000", "200000", "600000", "100000", "300000", "500000", "700000"};

// Expands to twelve characters, "Place1    K1" for n = 1, since 0xF4 is a run of four blanks; the
// codes are 9 bytes, and cases below cut whole entries off sevenEntries() at multiples of 10
// bytes.
std::string placeEntry(int n) {
  return entry("Place" + std::to_string(n) + "\xF4K" + std::to_string(n));
}

std::string sevenEntries() {
  std::string entries;
  for (int n = 1; n <= 7; ++n) entries += placeEntry(n);
  return entries;
}

std::string sevenKeyIndex() {
  std::string index;
  // Record n holds the n-th key in level order and points at entry n + 1, so record 0's key,
  // 400000, names "Place1    K1".
  for (int n = 0; n < 7; ++n) index += indexRecord(kKeysInLevelOrder[n], 0, n + 1);
  return index;
}

// Default construction gives the sound pair; each case damages its own copy.
struct Pair {
  std::string index = sevenKeyIndex();
  std::string data = block(sevenEntries());
};

// Overwrites one whole record in place; `bytes` must be kIndexRecordSize long, or every later
// record shifts.
void setRecord(Pair& pair, int record, const std::string& bytes) {
  pair.index.replace(
      static_cast<std::size_t>(record) * format::kIndexRecordSize, format::kIndexRecordSize, bytes);
}

// Views both strings as bytes without copying; the pair must outlive the call.
placing::PairReport verify(const Pair& pair) {
  return placing::verifyPair(
      {reinterpret_cast<const std::uint8_t*>(pair.index.data()), pair.index.size()},
      {reinterpret_cast<const std::uint8_t*>(pair.data.data()), pair.data.size()});
}

struct Expected {
  FindingKind kind;
  std::int64_t record;
};

// `findings` must match the report's order, which the test compares one by one; `damage` turns the
// sound pair into the case's input.
struct Case {
  std::string name;
  std::function<void(Pair&)> damage;
  std::vector<Expected> findings;
  std::vector<std::string> soundKeys;  // ascending
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PairVerifier : public ::testing::TestWithParam<Case> {};

// Counts are compared first so that a mismatch prints every message instead of comparing past the
// shorter list.
TEST_P(PairVerifier, JudgesEveryRecord) {
  const Case& c = GetParam();
  Pair pair;
  c.damage(pair);
  const placing::PairReport report = verify(pair);
  std::string messages;
  for (const auto& finding : report.findings) messages += finding.message + "\n";
  ASSERT_EQ(report.findings.size(), c.findings.size()) << messages;
  for (std::size_t i = 0; i < c.findings.size(); ++i) {
    EXPECT_EQ(report.findings[i].kind, c.findings[i].kind) << report.findings[i].message;
    EXPECT_EQ(report.findings[i].record, c.findings[i].record) << report.findings[i].message;
  }
  std::vector<std::string> sound;
  // Keys are turned back into six digits so a mismatch prints readably.
  for (const auto& key : report.soundKeys) sound.push_back(placing::keyDigits(key.key));
  EXPECT_EQ(sound, c.soundKeys);
}

const std::vector<std::string> kAllKeys = {
    "100000", "200000", "300000", "400000", "500000", "600000", "700000"};

// Keeps the ascending order of kAllKeys, dropping each key listed in `left`.
std::vector<std::string> allBut(std::vector<std::string> left) {
  std::vector<std::string> keys;
  for (const auto& key : kAllKeys) {
    if (std::find(left.begin(), left.end(), key) == left.end()) keys.push_back(key);
  }
  return keys;
}

// Entries 8 to 10 of 254 characters each, then entry 11 whose length byte
// claims more than the block has left.
std::string blockWithLongEntries() {
  // The seven 10-byte entries come first so that records 0 to 6 still point into this block.
  std::string entries = sevenEntries();
  for (int i = 0; i < 3; ++i) entries += entry(std::string(254, 'x'));
  // A lone length byte of 255 begins entry 11, and the fill after it is shorter than that.
  entries += static_cast<char>(255);
  // The fill ends exactly at the block's end, so entry 11's claimed length runs past the block
  // rather than into a following one.
  entries += std::string(format::kBlockSize - entries.size(), 'y');
  return entries;
}

// Findings with record −1 concern a whole file, not one record. In
// LengthByteZeroStillSteersTheWalk record 1 has no key bytes to compare, and by lookupWalk's rule
// a length below 3 sends every key right: 300000 is still found through it, while 100000 in its
// left child can no longer be reached.
INSTANTIATE_TEST_SUITE_P(
    Damage, PairVerifier,
    ::testing::Values(
        Case{"Sound", [](Pair&) {}, {}, kAllKeys},
        Case{"SwappedChildren",
             [](Pair& p) {
               // 600000 and 200000 swap places: the walk for 600000 goes right from 400000 and
               // meets 200000, and the walk for 200000 meets 600000. 300000 goes left to 600000,
               // left to 100000, then off the tree; 500000 goes right to 200000, right to 700000,
               // then off; 100000 and 700000 are still reached.
               setRecord(p, 1, indexRecord("600000", 0, 3));
               setRecord(p, 2, indexRecord("200000", 0, 2));
             },
             {{FindingKind::kOutOfTreeOrder, 1},
              {FindingKind::kOutOfTreeOrder, 2},
              {FindingKind::kOutOfTreeOrder, 4},
              {FindingKind::kOutOfTreeOrder, 5}},
             {"100000", "400000", "700000"}},
        Case{"KeyAgainDeeper",
             [](Pair& p) { setRecord(p, 6, indexRecord("400000", 0, 7)); },
             {{FindingKind::kOutOfTreeOrder, 6}},
             allBut({"700000"})},
        Case{"LengthByteZeroStillSteersTheWalk",
             [](Pair& p) { p.index[1 * format::kIndexRecordSize] = 0; },
             {{FindingKind::kKeyNotPacked, 1}, {FindingKind::kOutOfTreeOrder, 3}},
             allBut({"200000", "100000"})},
        Case{"LengthByteFour",
             [](Pair& p) { p.index[6 * format::kIndexRecordSize] = 4; },
             {{FindingKind::kKeyNotPacked, 6}},
             allBut({"700000"})},
        Case{"NibblePastNine",
             [](Pair& p) { p.index[5 * format::kIndexRecordSize + format::kKeyOffset] = 0x5A; },
             {{FindingKind::kKeyNotPacked, 5}},
             allBut({"500000"})},
        Case{"BlockPastTheDataFile",
             [](Pair& p) { setRecord(p, 3, indexRecord("100000", 1, 1)); },
             {{FindingKind::kBlockPastData, 3}},
             allBut({"100000"})},
        Case{"BlockNumberPast255",
             [](Pair& p) { setRecord(p, 3, indexRecord("100000", 256, 1)); },
             {{FindingKind::kBlockPastData, 3}},
             allBut({"100000"})},
        Case{"PartialLastBlock",
             [](Pair& p) {
               // 100 extra bytes make no whole block, a finding of the data file, and block 1
               // still counts as past the data since only whole blocks count.
               p.data += std::string(100, '\0');
               setRecord(p, 3, indexRecord("100000", 1, 1));
             },
             {{FindingKind::kPartialDataBlock, -1}, {FindingKind::kBlockPastData, 3}},
             allBut({"100000"})},
        Case{"EmptyDataFile",
             [](Pair& p) { p.data.clear(); },
             {{FindingKind::kBlockPastData, 0},
              {FindingKind::kBlockPastData, 1},
              {FindingKind::kBlockPastData, 2},
              {FindingKind::kBlockPastData, 3},
              {FindingKind::kBlockPastData, 4},
              {FindingKind::kBlockPastData, 5},
              {FindingKind::kBlockPastData, 6}},
             {}},
        Case{"EntryPastTheEntriesOfItsBlock",
             [](Pair& p) { setRecord(p, 5, indexRecord("500000", 0, 8)); },
             {{FindingKind::kEntryPastBlockEntries, 5}},
             allBut({"500000"})},
        Case{"EntryZeroIsTheFirst",
             [](Pair& p) { setRecord(p, 3, indexRecord("100000", 0, 0)); },
             {},
             kAllKeys},
        Case{"EntryRunsPastItsBlock",
             [](Pair& p) {
               // Record 6 now points at entry 11, the one whose length byte overruns the block.
               p.data = blockWithLongEntries();
               setRecord(p, 6, indexRecord("700000", 0, 11));
             },
             {{FindingKind::kEntryRunsPastBlock, 6}},
             allBut({"700000"})},
        Case{"AnEarlierEntryRunsPastTheBlock",
             [](Pair& p) {
               // Entry 12 can only be reached by skipping entry 11, whose length already runs past
               // the block, so the same finding is expected.
               p.data = blockWithLongEntries();
               setRecord(p, 6, indexRecord("700000", 0, 12));
             },
             {{FindingKind::kEntryRunsPastBlock, 6}},
             allBut({"700000"})},
        Case{"EntryOfManyCharacters",
             [](Pair& p) {
               // Entry 9 is one of the 254-character entries: it lies inside the block but does
               // not expand to twelve characters.
               p.data = blockWithLongEntries();
               setRecord(p, 6, indexRecord("700000", 0, 9));
             },
             {{FindingKind::kNotTwelveCharacters, 6}},
             allBut({"700000"})},
        Case{"EntryOfElevenCharacters",
             [](Pair& p) {
               // Entry 2 becomes "Place2", three blanks and "K2", eleven characters; substr(20)
               // keeps entries 3 to 7, so only record 1, pointing at entry 2, fails. The next case
               // likewise gives entry 1 a run of 15 blanks, 23 characters, which record 0 points
               // at.
               p.data = block(placeEntry(1) + entry("Place2\xF3K2") + sevenEntries().substr(20));
             },
             {{FindingKind::kNotTwelveCharacters, 1}},
             allBut({"200000"})},
        Case{"BlankRunPastTheTwelfth",
             [](Pair& p) { p.data = block(entry("Place1\xFFK1") + sevenEntries().substr(10)); },
             {{FindingKind::kNotTwelveCharacters, 0}},
             allBut({"400000"})},
        Case{"TrailingPartialIndexRecord",
             [](Pair& p) { p.index += "\x03\x21"; },
             {{FindingKind::kPartialIndexRecord, -1}},
             kAllKeys},
        Case{"EmptyIndex", [](Pair& p) { p.index.clear(); }, {{FindingKind::kEmptyIndex, -1}}, {}}),
    CaseName());

// Each sound key carries its expanded twelve characters; its record is found from the key's
// position in level order.
TEST(PairVerifier, SoundKeysCarryTheirTexts) {
  const placing::PairReport report = verify(Pair{});
  ASSERT_EQ(report.soundKeys.size(), 7u);
  for (const auto& sound : report.soundKeys) {
    const auto record = std::find(std::begin(kKeysInLevelOrder),
                                  std::end(kKeysInLevelOrder),
                                  placing::keyDigits(sound.key)) -
                        std::begin(kKeysInLevelOrder);
    const std::string n = std::to_string(record + 1);
    EXPECT_EQ(std::string(sound.text.begin(), sound.text.end()), "Place" + n + "    K" + n);
  }
}

TEST(PairVerifier, FindingsNameTheRecordAndWhatIsWrong) {
  Pair pair;
  setRecord(pair, 5, indexRecord("500000", 0, 8));
  const placing::PairReport report = verify(pair);
  ASSERT_EQ(report.findings.size(), 1u);
  // The message names the index file, the record, the key, the entry asked for and how many
  // entries the block really has.
  EXPECT_EQ(report.findings[0].message,
            "tel-geo.ndx record 5: key 500000: entry 8 is past the 7 entries of block 0");
}

// Cut at every length, the index still gives each whole record exactly one
// outcome, and a partial record a finding of its own.
TEST(PairVerifier, AnIndexCutAnywhereIsJudgedRecordByRecord) {
  // For each cut, records = length / kIndexRecordSize; findings with record −1 concern the file,
  // so only numbered findings count toward the records.
  const Pair whole;
  for (std::size_t length = 0; length <= whole.index.size(); ++length) {
    Pair cut;
    cut.index = whole.index.substr(0, length);
    const placing::PairReport report = verify(cut);
    const std::size_t records = length / format::kIndexRecordSize;
    std::size_t recordFindings = 0;
    bool partial = false;
    for (const auto& finding : report.findings) {
      if (finding.record >= 0) {
        EXPECT_LT(finding.record, static_cast<std::int64_t>(records));
        ++recordFindings;
      }
      partial |= finding.kind == FindingKind::kPartialIndexRecord;
    }
    EXPECT_EQ(report.soundKeys.size() + recordFindings, records) << "cut at " << length;
    // A partial-record finding appears exactly when the cut leaves bytes past the last whole
    // record.
    EXPECT_EQ(partial, length % format::kIndexRecordSize != 0) << "cut at " << length;
  }
}

// The lookup's walk, step by step as index_search.cc takes it: the record
// where the walk for `key` stops, or -1.
std::int64_t lookupWalk(const std::string& index, const std::string& key) {
  // Reads the length byte and the three key bytes of record n; `key` must be three packed bytes.
  const std::size_t records = index.size() / format::kIndexRecordSize;
  std::size_t n = 0;
  for (;;) {
    const std::string stored = index.substr(n * format::kIndexRecordSize, 4);
    const std::size_t length = static_cast<std::uint8_t>(stored[0]);
    // Only min(3, length) key bytes take part: with length 0 nothing is compared.
    const std::size_t common = std::min<std::size_t>(3, length);
    int order = std::memcmp(key.data(), stored.data() + 1, common);
    // On equal bytes the length decides: a stored length above 3 sorts after the key, so the walk
    // goes left, and below 3 before it, so right. Length 0 on record 1 thus sends every key on to
    // record 4.
    if (order == 0 && length != 3) order = 3 < length ? -1 : 1;
    if (order == 0) return static_cast<std::int64_t>(n);
    const std::size_t child = 2 * n + (order < 0 ? 1 : 2);
    // A child past the last record means the key is not in the tree.
    if (child >= records) return -1;
    n = child;
  }
}

// Random damage to the key bytes of a tree of 100 keys: a record counts as
// reached exactly when the lookup's own walk for its key stops there.
TEST(PairVerifier, ReachesExactlyTheRecordsTheLookupsWalkReaches) {
  // The fixed seed makes each of the 2000 rounds repeatable, and the round is printed on failure.
  std::mt19937 random(17);
  for (int round = 0; round < 2000; ++round) {
    std::string index;
    std::vector<std::string> keys;
    // Keys in pairs one apart, some ending in zero bytes, which equal a
    // short record's bytes: where each threshold lies is tested from both
    // sides.
    const std::uint32_t tails[] = {0, 100, 4507};
    for (std::uint32_t i = 0; i < 50; ++i) {
      for (std::uint32_t next = 0; next < 2; ++next) {
        // Keys come in pairs k and k + 1 with k = i·20000 + tail: i = 1 gives 020100 and 020101,
        // packed as 0x02 0x01 0x00 and 0x02 0x01 0x01. The largest is 980101, so keys stay
        // ascending and below 1000000.
        keys.push_back(placing::keyDigits(i * 20000 + tails[i % 3] + next));
      }
    }
    // Each rank goes where recordsInTreeOrder places it, so the undamaged index is a sound tree;
    // every record points at entry 1 of block 0.
    const auto recordOfRank = placing::recordsInTreeOrder(keys.size());
    index.resize(keys.size() * format::kIndexRecordSize);
    for (std::size_t rank = 0; rank < keys.size(); ++rank) {
      index.replace(recordOfRank[rank] * format::kIndexRecordSize,
                    format::kIndexRecordSize,
                    indexRecord(keys[rank], 0, 1));
    }
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int c = 0; c < changes; ++c) {
      // Record 0, the root, is never damaged: the draw gives 1 to 99.
      const std::size_t record = 1 + random() % (keys.size() - 1);
      if (random() % 2 == 0) {
        // `at` picks the length byte or one of the three key bytes; the values mix lengths around
        // 3, nibbles past nine and plain digits.
        const std::size_t at = random() % 4;
        const std::uint8_t values[] = {
            0, 2, 3, 4, 0x09, 0x10, 0x45, 0x99, 0xFF, static_cast<std::uint8_t>(random())};
        index[record * format::kIndexRecordSize + at] =
            static_cast<char>(values[random() % std::size(values)]);
        continue;
      }
      // The key of an ancestor again, below it, and the ancestor's length
      // byte perhaps changed: equal bytes, where the length decides.
      std::size_t ancestor = record;
      // Up to three steps toward the root, each from r to (r − 1) / 2, stopping at record 0.
      for (std::size_t up = 1 + random() % 3; up > 0 && ancestor > 0; --up)
        ancestor = (ancestor - 1) / 2;
      std::string copied = index.substr(ancestor * format::kIndexRecordSize + 1, 3);
      const auto value =
          placing::unpackKey(placing::PackedKey{static_cast<std::uint8_t>(copied[0]),
                                                static_cast<std::uint8_t>(copied[1]),
                                                static_cast<std::uint8_t>(copied[2])});
      const int step = static_cast<int>(random() % 3) - 1;  // or one key either side
      // The copied key is shifted only when it unpacks and the shifted value stays below 1000000;
      // otherwise the ancestor's bytes are copied as they are.
      if (value && *value + step < 1000000) {
        const auto packed =
            placing::packKey(static_cast<std::uint32_t>(static_cast<int>(*value) + step));
        copied.assign(packed.begin(), packed.end());
      }
      index.replace(record * format::kIndexRecordSize + 1, 3, copied);
      const std::uint8_t lengths[] = {0, 1, 2, 3, 4, 0xFF};
      // The ancestor's length byte may change too, so the walk's length rule, not the key bytes,
      // decides which way it turns there.
      index[ancestor * format::kIndexRecordSize] =
          static_cast<char>(lengths[random() % std::size(lengths)]);
    }
    Pair pair;
    pair.index = index;
    const placing::PairReport report = verify(pair);
    std::set<std::int64_t> unreached;
    // Every finding's record, −1 included, marks it unreached; −1 matches none of the records
    // checked below.
    for (const auto& finding : report.findings) unreached.insert(finding.record);
    for (std::size_t record = 0; record < keys.size(); ++record) {
      const std::string key = index.substr(record * format::kIndexRecordSize + 1, 3);
      const bool packed = index[record * format::kIndexRecordSize] == 3 &&
                          placing::unpackKey(placing::PackedKey{static_cast<std::uint8_t>(key[0]),
                                                                static_cast<std::uint8_t>(key[1]),
                                                                static_cast<std::uint8_t>(key[2])});
      // A record counts as reached only when fully packed, length 3 with valid digits, and the
      // walk for its own key stops on it.
      const bool reached = packed && lookupWalk(index, key) == static_cast<std::int64_t>(record);
      ASSERT_EQ(!unreached.count(static_cast<std::int64_t>(record)), reached)
          << "round " << round << ", record " << record;
    }
  }
}

// The promise the dump makes: every key it lists, the lookup finds with the
// same text.  Each variant changes one byte of the pair.
TEST(PairVerifier, EveryKeyListedIsFoundByTheLookupWithItsText) {
  // Index variants: every byte in turn set to 0x00, flipped at bit 0x10, or set to 0xFF.
  const Pair sound;
  std::vector<Pair> variants;
  for (std::size_t at = 0; at < sound.index.size(); ++at) {
    for (int change : {0x00, 0x10, 0xFF}) {
      Pair variant = sound;
      variant.index[at] = static_cast<char>(change == 0x10 ? variant.index[at] ^ change : change);
      variants.push_back(variant);
    }
  }
  // Data variants: the low bit flipped in every third byte of the first 70, which hold the seven
  // entries.
  for (std::size_t at = 0; at < 7 * 10; at += 3) {
    Pair variant = sound;
    variant.data[at] = static_cast<char>(variant.data[at] ^ 0x01);
    variants.push_back(variant);
  }
  TempDir dir;
  int lookups = 0;
  for (const Pair& variant : variants) {
    // Each variant is written to the same directory before its keys are looked up.
    writePair(dir, variant.index, variant.data);
    for (const auto& key : verify(variant).soundKeys) {
      const std::string digits = placing::keyDigits(key.key);
      const RunResult result = lookUp(dir, {digits});
      const std::string text(key.text.begin(), key.text.end());
      // The lookup's output for each listed key must show the very text the report gave for it.
      ASSERT_EQ(result.out, lookupOutput(shownLocation(text))) << "key " << digits;
      ++lookups;
    }
  }
  // At least one variant must list a key, so the test cannot pass without running a lookup.
  EXPECT_GT(lookups, 0);
}

}  // namespace
}  // namespace telgeo::testing
