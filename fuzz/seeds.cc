// Writes the fuzz targets' starting corpora, built byte by byte with the
// lookup's test fixtures (tests/support/pair_bytes.h), so that the
// fuzzer starts from sound pairs and from each kind of damage the tests know.
//   fuzz_seeds DIRECTORY   writes DIRECTORY/<target>/<seed name>
// One pair comes from the builder itself, from a small table.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "format/data_format.h"
#include "fuzz/layout.h"
#include "tests/support/pair_bytes.h"

namespace {

using namespace telgeo;
using namespace telgeo::fuzz;
using namespace telgeo::testing;

// Lays out a fuzz_lookup input the way lookupRequest reads it: flags, a length byte only for
// kKeyArguments and kKeyDialogue, the key part, index length and hole blocks as little-endian
// words, then index and data. For kKeyDigits and kKeyTwoWords keyPart must be the three packed
// bytes, since the reader takes exactly three.
std::string lookupSeed(std::uint8_t flags, const std::string& keyPart, const std::string& index,
                       int holeBlocks, const std::string& data) {
  std::string seed(1, static_cast<char>(flags));
  if ((flags & 3) == kKeyArguments || (flags & 3) == kKeyDialogue) {
    seed += static_cast<char>(keyPart.size());
  }
  seed += keyPart;
  seed += static_cast<char>(index.size() & 0xFF);
  seed += static_cast<char>(index.size() >> 8);
  seed += static_cast<char>(holeBlocks & 0xFF);
  seed += static_cast<char>(holeBlocks >> 8);
  return seed + index + data;
}

struct Seeds {
  std::string directory;
  int written = 0;
  // Each seed goes to its own file under directory, replacing one of the same name; written feeds
  // the count main prints.
  void add(const std::string& name, const std::string& bytes) {
    std::ofstream(directory + "/" + name, std::ios::binary) << bytes;
    ++written;
  }
};

void lookupSeeds(Seeds& seeds) {
  const std::string index = sevenKeyIndex();
  const std::string data = sevenEntryBlock();
  // One seed per key, each against the same seven-key index and block, packed into the three bytes
  // lookupRequest expects.
  for (const char* key : {"400000", "100000", "600000", "700000", "000000", "999999", "350000"}) {
    seeds.add(std::string("seven-keys-") + key,
              lookupSeed(kKeyDigits, packedKey(key), index, 0, data));
  }
  // lookupRequest turns the packed key into six digits and hands them on as the two arguments
  // "200" and "000".
  seeds.add("two-words", lookupSeed(kKeyTwoWords, packedKey("200000"), index, 0, data));
  // No NUL, so splitAtNul makes one argument; the blank inside it is what wordsOf splits at.
  seeds.add("arguments-punctuated",
            lookupSeed(kKeyArguments, std::string("(500) 000-1234"), index, 0, data));
  // The explicit length 7 keeps the NUL, so splitAtNul gives the two arguments "30" and "0000",
  // joined as "300000"; the literal is split so the NUL escape cannot take in the digits after it.
  seeds.add("arguments-split",
            lookupSeed(kKeyArguments,
                       std::string("30\0"
                                   "0000",
                                   7),
                       index,
                       0,
                       data));
  // The literal is split so the last hex escape does not swallow the digits that follow it.
  seeds.add("arguments-utf8",
            lookupSeed(kKeyArguments,
                       "\xE2\x98\xBA"
                       "100000",
                       index,
                       0,
                       data));
  // Five digits only, so the model expects the too-few-digits message.
  seeds.add("arguments-too-few", lookupSeed(kKeyArguments, "10000", index, 0, data));
  // The first answer "600" has fewer than six characters, so a second answer is read; the carriage
  // return before its line feed is dropped.
  seeds.add("dialogue-two-answers", lookupSeed(kKeyDialogue, "600\r\n000\n", index, 0, data));
  // A first answer of six characters asks no second question.
  seeds.add("dialogue-one-answer", lookupSeed(kKeyDialogue, "700000\n", index, 0, data));
  // Both answers are empty, so the too-few-digits message quotes empty text.
  seeds.add("dialogue-empty", lookupSeed(kKeyDialogue, "", index, 0, data));

  const std::string one = indexRecord("212555", 0, 1);
  // No record at all: the model expects status 100.
  seeds.add("empty-index", lookupSeed(kKeyDigits, packedKey("212555"), "", 0, block(entry("X"))));
  // Five bytes make no whole record, so this too has no record to walk.
  seeds.add("partial-index",
            lookupSeed(kKeyDigits, packedKey("212555"), one.substr(0, 5), 0, block(entry("X"))));
  // The trailing byte is one byte of a record that never completes and is left out of the record
  // count.
  seeds.add("trailing-partial-record",
            lookupSeed(kKeyDigits,
                       packedKey("300000"),
                       indexRecord("200000", 0, 1) + indexRecord("100000", 0, 1) + "\x03",
                       0,
                       block(entry("X"))));
  // The first record's stored length becomes 0, 2, 4 or 255, driving the length tie-break in the
  // walk, with the same key again at record 2.
  for (int keyLength : {0, 2, 4, 255}) {
    seeds.add("key-length-" + std::to_string(keyLength),
              lookupSeed(kKeyDigits,
                         packedKey("212555"),
                         indexRecord("212555", 0, 1, keyLength) + indexRecord("100000", 0, 1) +
                             indexRecord("212555", 0, 2),
                         0,
                         block(entry("Left") + entry("Right"))));
  }
  seeds.add(
      "block-past-end",
      lookupSeed(
          kKeyDigits, packedKey("212555"), indexRecord("212555", 3, 1), 0, block(entry("X"))));
  // The data is a bare entry, not wrapped in block(), so it is shorter than a block.
  seeds.add("short-block",
            lookupSeed(kKeyDigits, packedKey("212555"), one, 0, entry("New York  NY")));
  // 300 zero blocks go in front of the data: lookupRequest restores them as an offset of 300 ×
  // 1024 = 307200 bytes, and the record's block argument is 300 too.
  seeds.add("far-block",
            lookupSeed(kKeyDigits,
                       packedKey("212555"),
                       indexRecord("212555", 300, 2),
                       300,
                       block(entry("A") + entry("Far Away\xF2ZZ"))));
  // 511 is the largest hole the reader keeps, the word being taken modulo 512, and 127 the largest
  // entry byte 5 holds. The 126 zero bytes are 126 empty entries, so entry 127 starts at position
  // 127.
  seeds.add("last-block",
            lookupSeed(kKeyDigits,
                       packedKey("212555"),
                       indexRecord("212555", 511, 127),
                       511,
                       block(std::string(126, '\0') + entry("Last\xF6LB"))));
  // Entry 1 is empty and entries 2 to 5 are 255 bytes long: entry 5's code
  // bytes run past the end of the block, and entry 6 starts past it
  // (so looking for entry 7 walks off the block).
  std::string runsOff(format::kBlockSize, '\0');
  // Offset 0 holds entry 1 of length 0; each 255-byte entry with its length byte then takes 256
  // bytes, so entries 2 to 5 start at 1, 257, 513 and 769.
  for (int at : {1, 257, 513, 769}) runsOff[static_cast<std::size_t>(at)] = static_cast<char>(255);
  seeds.add(
      "entry-runs-off-block",
      lookupSeed(kKeyDigits, packedKey("212555"), indexRecord("212555", 0, 5), 0, block(runsOff)));
  seeds.add(
      "chain-runs-off-block",
      lookupSeed(kKeyDigits, packedKey("212555"), indexRecord("212555", 0, 7), 0, block(runsOff)));
  // decodeModel skips nothing for entry 0, so it reads the first entry just as entry 1 would.
  seeds.add("entry-zero",
            lookupSeed(kKeyDigits,
                       packedKey("212555"),
                       indexRecord("212555", 0, 0),
                       0,
                       block(entry("First\xF5NY") + entry("Second"))));
  // Twelve characters with none blank in 9 to 12, so the model expects "Washington DC".
  seeds.add("split-name-and-code",
            lookupSeed(kKeyDigits, packedKey("212555"), one, 0, block(entry("WashingtonDC"))));
  // Longer than 12 characters with two 15-blank bytes; only "Llanfairpwll" is kept.
  seeds.add(
      "long-entry",
      lookupSeed(
          kKeyDigits, packedKey("212555"), one, 0, block(entry("Llanfairpwllgwyngyll\xFF\xFFGB"))));
  std::string glyphs;
  // 7, 8, 10 and 13 pass drawn unchanged while the rest become glyphs; 240 stays a byte and 241
  // turns into one blank.
  for (int c : {0, 1, 7, 8, 10, 13, 27, 127, 128, 200, 240, 241}) glyphs += static_cast<char>(c);
  seeds.add("glyphs", lookupSeed(kKeyDigits, packedKey("212555"), one, 0, block(entry(glyphs))));
  // Either file missing makes the model expect status 2.
  seeds.add("no-data-file",
            lookupSeed(kKeyDigits | kNoDataFile, packedKey("400000"), index, 0, data));
  seeds.add("no-index-file",
            lookupSeed(kKeyDigits | kNoIndexFile, packedKey("400000"), index, 0, data));
}

std::string keyEntrySeed(int count, const std::vector<std::string>& args,
                         const std::string& input) {
  // The count byte goes in as given and keyEntryRequest takes it modulo 5; every argument is
  // closed by a NUL here, then the input follows.
  std::string seed(1, static_cast<char>(count));
  for (const std::string& arg : args) seed += arg + std::string(1, '\0');
  return seed + input;
}

void keyEntrySeeds(Seeds& seeds) {
  seeds.add("one-argument", keyEntrySeed(1, {"212555"}, ""));
  seeds.add("two-arguments", keyEntrySeed(2, {"212", "555"}, ""));
  seeds.add("three-arguments", keyEntrySeed(3, {"21", "25", "55"}, ""));
  seeds.add("too-few-digits", keyEntrySeed(1, {"21255"}, ""));
  // Fourteen characters cut to "a1b2c3d4e5f6", whose digits make 123456.
  seeds.add("long-argument", keyEntrySeed(1, {"a1b2c3d4e5f6g7"}, ""));
  // Both arguments are only blanks, so no word is found and the dialogue reads "212555" from the
  // input.
  seeds.add("blank-arguments", keyEntrySeed(2, {" ", "\t\x1F"}, "212555\n"));
  seeds.add("blanks-inside", keyEntrySeed(1, {"  212 555  "}, ""));
  seeds.add("utf8-arguments", keyEntrySeed(2, {"\xE2\x98\xBA\xC3\xA9", "212555"}, ""));
  // Broken sequences ahead of the digits each become '?', leaving the six digits inside the 12
  // kept characters.
  seeds.add("invalid-utf8",
            keyEntrySeed(1,
                         {"\xC3(\xE2\x82\xF0\x9F\x98"
                          "212555"},
                         ""));
  seeds.add("dialogue-two-lines", keyEntrySeed(0, {}, "212\n555\n"));
  seeds.add("dialogue-crlf", keyEntrySeed(0, {}, "212\r\n555\r\n"));
  // Ten characters, six or more, so no second prompt; the key is the first six digits.
  seeds.add("dialogue-one-line", keyEntrySeed(0, {}, "2125551234\n"));
  // Cut to "21 25 5x5 12", whose first six digits are 212555.
  seeds.add("dialogue-long-line", keyEntrySeed(0, {}, "21 25 5x5 1234567890 extra\n"));
  // No line feed: the two characters "21" ask for an extension, which reads as an empty line.
  seeds.add("dialogue-no-line-end", keyEntrySeed(0, {}, "21"));
  // The lone carriage return stays in "21\r2", four characters, so the second prompt comes.
  seeds.add("dialogue-lone-cr", keyEntrySeed(0, {}, "21\r2\n555\n"));
  seeds.add("dialogue-glyphs",
            keyEntrySeed(0,
                         {},
                         "\x01\x1B\x7F\xE2\x98\xBA\n\xC3\xA9"
                         "123456\n"));
  seeds.add("empty", "");
}

const char kTableHeaderLine[] = "prefix,place,code\n";

// fuzz_place_table's input: a flags byte (bit 0 puts the header in front; the
// rest, plus one, is the piece size of the second reading), then the table.
std::string tableSeed(bool header, int piece, const std::string& table) {
  // Bit 0 holds the header flag and the piece size less one sits above it: header true with piece
  // 7 gives 1 | 12 = 13.
  return std::string(1, static_cast<char>((header ? 1 : 0) | ((piece - 1) << 1))) + table;
}

void tableSeeds(Seeds& seeds) {
  const std::string h = kTableHeaderLine;
  seeds.add(
      "good-rows",
      tableSeed(false, 7, h + "212,New York,NY\n212555,Manhattan,NY\n2125,\"Bronx, The\",NY\n"));
  seeds.add("header-added",
            tableSeed(true,
                      1,
                      "514,Montr\xC3\xA9"
                      "al,QC\n418,Qu\xC3\xA9"
                      "bec,QC\n"));
  // The UTF-8 byte-order mark comes ahead of the header line.
  seeds.add("byte-order-mark", tableSeed(false, 3, "\xEF\xBB\xBF" + h + "302,Delaware,DE\n"));
  seeds.add("crlf",
            tableSeed(false, 128, "prefix,place,code\r\n907,Alaska,AK\r\n808,Hawaii,HI\r\n"));
  // A line feed inside quotes and a doubled quote inside a quoted field.
  seeds.add("quoted-line-end", tableSeed(true, 2, "212,\"New\nYork\",NY\n212555,\"Q\"\"s\",NY\n"));
  seeds.add("unterminated-quote", tableSeed(true, 5, "212,\"New York,NY\n213,LA,CA\n"));
  seeds.add("quote-in-field", tableSeed(true, 4, "212,New \"York\",NY\n213,\"LA\"x,CA\n"));
  seeds.add("wrong-header", tableSeed(false, 9, "prefix,city,state\n212,New York,NY\n"));
  seeds.add("no-header", tableSeed(false, 9, "212,New York,NY\n"));
  // Rows with too few and too many columns, an empty line and an empty place.
  seeds.add("columns", tableSeed(true, 6, "212,New York\n213,LA,CA,US\n214\n\n215,,TX\n"));
  seeds.add(
      "bad-prefixes",
      tableSeed(
          true, 8, "21,A,NY\n2125551,B,NY\n21a,C,NY\n-212,D,NY\n212,E,NY\n212,F,NY\n0212,G,NY\n"));
  seeds.add(
      "bad-text",
      tableSeed(true,
                10,
                "212,\xC3(,NY\n213,\x01x,CA\n214,ElevenChars,TX\n215,Ten "
                "Chars!,T\n216,Abc,TXX\n217,\xE2\x98\xBA,NY\n218,Caf\xC3\xA9 \xE2\x96\x91,\xC3\x87"
                "A\n"));
  seeds.add("blank-places",
            tableSeed(true, 3, "212,,NY\n213,          ,CA\n214, lead,TX\n215,trail   ,  \n"));
  seeds.add("lone-cr", tableSeed(true, 2, "212,New\rYork,NY\n213,LA,CA\r\r\n"));
  seeds.add("no-final-line-end", tableSeed(true, 1, "212,New York,NY"));
  seeds.add("empty", tableSeed(false, 1, ""));
  // Up to the first 40 lines of the shipped table under TELGEO_FUZZ_SOURCE_DIR; if nothing is
  // read, head stays empty and the seed is left out.
  std::ifstream shipped(std::string(TELGEO_FUZZ_SOURCE_DIR) + "/data/nanp.csv");
  std::string line;
  std::string head;
  for (int n = 0; n < 40 && std::getline(shipped, line); ++n) head += line + "\n";
  if (!head.empty()) seeds.add("shipped-table-head", tableSeed(false, 64, head));
}

// fuzz_dump_verifier's input (fuzz/layout.h): flags, index length, hole
// blocks, index, data.
std::string pairSeed(std::uint8_t flags, const std::string& index, int holeBlocks,
                     const std::string& data) {
  // The same layout as lookupSeed's with no key part: flags, the two little-endian words, index,
  // data.
  std::string seed(1, static_cast<char>(flags));
  seed += static_cast<char>(index.size() & 0xFF);
  seed += static_cast<char>(index.size() >> 8);
  seed += static_cast<char>(holeBlocks & 0xFF);
  seed += static_cast<char>(holeBlocks >> 8);
  return seed + index + data;
}

void pairSeeds(Seeds& seeds) {
  seeds.add("seven-keys", pairSeed(0, sevenKeyIndex(), 0, sevenEntryBlock()));
  // kArrangeIndex makes pairOf sort the records and lay them out as a complete tree in level
  // order.
  seeds.add("seven-keys-arranged", pairSeed(kArrangeIndex, sevenKeyIndex(), 0, sevenEntryBlock()));
  std::string index;
  std::string data;
  // builtPair fills index and data from the table text and reports whether it made a pair.
  if (builtPair(std::string(kTableHeaderLine) +
                    "212,New York,NY\n212555,Manhattan,NY\n21255,Midtown,NY\n"
                    "514,Montr\xC3\xA9"
                    "al,QC\n418555,Qu\xC3\xA9"
                    "bec,QC\n"
                    "202456,Washington,DC\n907,,AK\n808123,\"Hilo, Big\",HI\n"
                    "305,Caf\xC3\xA9 \xE2\x96\x91,\xC3\x87"
                    "A\n",
                index,
                data)) {
    // 212 and 514 alone stand for 999 or 1000 keys each: keep the index short
    // by taking a tree of its first records' worth, sorted again.
    seeds.add("built-pair", pairSeed(0, index.substr(0, 6 * 63), 0, data));
    // 200 records, 1200 bytes, rearranged into a tree by pairOf's flag.
    seeds.add("built-pair-arranged", pairSeed(kArrangeIndex, index.substr(0, 6 * 200), 0, data));
  } else {
    std::fprintf(stderr, "fuzz_seeds: the builder made no pair; its seeds are left out\n");
  }
  // index and data are reused and filled again by this second build.
  if (builtPair(std::string(kTableHeaderLine) +
                    "212555,New York,NY\n212556,Brooklyn,NY\n"
                    "212557,Queens,NY\n313555,Detroit,MI\n416555,Toronto,ON\n"
                    "999999,Last One,ZZ\n000000,First One,AA\n",
                index,
                data)) {
    seeds.add("built-six-digit-pair", pairSeed(0, index, 0, data));
    // The same pair with three zero blocks in front of its data.
    seeds.add("built-far-block", pairSeed(0, index, 3, data));
  }
  const std::string one = indexRecord("212555", 0, 1);
  // Records 0 and 2 share a key; a walk like expectRun's matches record 0 first, and record 2 sits
  // where larger keys go.
  seeds.add("duplicate-keys",
            pairSeed(0,
                     indexRecord("212555", 0, 1) + indexRecord("100000", 0, 1) +
                         indexRecord("212555", 0, 2),
                     0,
                     block(entry("First\xF5NY") + entry("Second\xF4NY"))));
  // Record 1 has the key bytes of record 4 but a longer length, so the walk
  // turns left there and never reaches record 4.
  seeds.add("longer-key-on-path",
            pairSeed(0,
                     indexRecord("300000", 0, 1) + indexRecord("212555", 0, 2, 4) +
                         indexRecord("400000", 0, 1) + indexRecord("100000", 0, 1) +
                         indexRecord("212555", 0, 2),
                     0,
                     block(entry("Three\xF5NY") + entry("O'Har,\"IL\"IL"))));
  // Entries with quotes, commas and bytes above 240, which decode to runs of blanks.
  seeds.add("punctuation",
            pairSeed(0,
                     indexRecord("212555", 0, 1) + indexRecord("100000", 0, 2) +
                         indexRecord("300000", 0, 3),
                     0,
                     block(entry("O'Hare,\"x\"IL") + entry("\xF2\x80\x9A\xE1\xF7") +
                           entry("\xB0\xDB\xE0\xF0\x5C\x2C\x22\x27\xF1\x3BZZ"))));
  // Record 1, record 0's left child, holds a key larger than record 0's, so the tree's order is
  // broken.
  seeds.add("out-of-order",
            pairSeed(0,
                     indexRecord("100000", 0, 1) + indexRecord("212555", 0, 1),
                     0,
                     block(entry("First\xF5NY"))));
  // Entry 3 is reached only by stepping over an empty entry 2.
  seeds.add("past-zero-length",
            pairSeed(0,
                     indexRecord("212555", 0, 3),
                     0,
                     block(entry("First\xF5NY") + entry("") + entry("Third\xF5NY"))));
  // "Eleven", three blanks from 0xF3 and "NY" make 11 characters, one short of the 12 that would
  // bring the split.
  seeds.add("eleven-characters", pairSeed(0, one, 0, block(entry("Eleven\xF3NY"))));
  // The explicit length 12 keeps the leading NUL in the entry's text.
  seeds.add("controls",
            pairSeed(0,
                     one,
                     0,
                     block(entry(std::string("\x00\x07\x08\x0A\x0D\x1B\x7F\xF1"
                                             "AB\x01\x22",
                                             12)))));
  seeds.add("split", pairSeed(0, one, 0, block(entry("WashingtonDC"))));
  // Two stray index bytes past the one record, and three stray data bytes past the block.
  seeds.add("partial-files",
            pairSeed(0, one + "\x03\x21", 0, block(entry("New York\xF2NY")) + "xyz"));
  seeds.add("empty-index", pairSeed(0, "", 0, block(entry("New York\xF2NY"))));
  // The key byte 0x2A has a low nibble above 9, which no six typed digits can pack to, so no key
  // entry reaches this record.
  seeds.add(
      "unpacked-key",
      pairSeed(0, std::string("\x03\x2A\x25\x55\x00\x01", 6), 0, block(entry("New York\xF2NY"))));
}

// fuzz_written_number's input: one number as written, nothing else.
void writtenNumberSeeds(Seeds& seeds) {
  seeds.add("parentheses", "(212) 555-0100");
  seeds.add("plus-one", "+1 212 555 0100");
  seeds.add("extension-x", "1-212-555-0100 x12");
  seeds.add("dots", "212.555.0100");
  seeds.add("eleven-digits", "12125550100");
  seeds.add("area-code-and-exchange", "212-555");
  seeds.add("vanity", "1-800-BOX-FAXS");
  seeds.add("other-country", "+44 20 7946 0000");
  seeds.add("ext-dot", "+1 (212) 555-0100 ext. 7");
  seeds.add("tel-uri", "tel:+1-212-555-0100;ext=12");
  seeds.add("label-and-extension", "Cell: 212-555-0100 Extension 4");
  seeds.add("hash", "212-555-0100#12");
  seeds.add("plus-inside", "212+555-0100");
  seeds.add("unicode-dashes", "212\u2011555\u00A00100");
  seeds.add("empty", "");
  seeds.add("label-after", "212-555-0100 (mobile)");
  seeds.add("poste", "514-289-2211 poste 4");
  seeds.add("fullwidth", "\uFF0B\uFF11 \uFF12\uFF11\uFF12-555-0100");
  seeds.add("call-prefix", "011 1 212 555 0100");
  seeds.add("several-in-one-cell", "+1 415-555-0132 ::: (212) 555-0100, 646-555-0100/1");
  // A decimal part and a trailing blank after eleven digits.
  seeds.add("float-written", "12125550100.00 ");
}

// fuzz_batch_table's input: a flags byte, a byte that places the cut between
// the two pieces it is fed in, then the table (fuzz/fuzz_batch_table.cc).
void batchTableSeeds(Seeds& seeds) {
  const auto table = [&seeds](const std::string& name, char flags, const std::string& text) {
    // Every seed places the cut with the same byte, 0x80, between the flags and the table.
    seeds.add(name, std::string(1, flags) + "\x80" + text);
  };
  table("contacts", 0, "name,phone\r\n\"Doe, Jane\",(416) 363-0000\r\nBob,212.555.0100\r\n");
  table("contacts-json", 1, "name,phone\n\"say \"\"hi\"\"\",212555\n");
  table("text-after-quote", 0, "id,note,phone\n1,\"a\" b,212 555 0100\n2,ok,646 555 0199\n");
  table("quote-inside", 1, "phone,x\n21\"2,5\n");
  table("quote-never-closed", 0, "phone\n\"212\n555\n");
  table("short-and-long", 1, "a,phone,c\nx\n\ny,212555,z,extra\n");
  table("lone-cr", 0, "phone\r212555\r876957\r");
  table("headerless", 2, "2026-12-01,212 555 0100,30\n2026-12-02,876 957 1234\n");
  table("headerless-json", 3, "212555,x\r\n\"a\nb\",y,z\r\n");
  table("clashing-names", 1, "phone,status,place,place\n212555,a,b,c\n");
  // The explicit length 24 keeps the NUL bytes of the two-byte text, which a plain literal would
  // stop at.
  table("utf16le", 0, std::string("\xFF\xFEp\0h\0o\0n\0e\0\r\0\n\0\x3D\xD8\x00\xDE\"\0x\0", 24));
  // 13 bytes, an odd count, so the last two-byte unit is incomplete.
  table("utf16be-odd", 1, std::string("\xFE\xFF\0p\0\n\0\"\xD8\x00\0,\x01", 13));
  table("stray-quote", 0, "phone\n\"212555\n" + std::string(70, 'x') + "\n876957\n");
  table("long-record", 3, std::string(100, ',') + "\n" + std::string(100, 'y') + "\n");
}

// fuzz_answer_table's input: a byte that places the cut, then the table
// (fuzz/fuzz_answer_table.cc).
void answerTableSeeds(Seeds& seeds) {
  const auto table = [&seeds](const std::string& name, const std::string& text) {
    // Every seed places the cut with the same byte, 0x80.
    seeds.add(name, "\x80" + text);
  };
  table("lookup-columns", "prefix,place,code\n212,New York,NY\n212356,Flowers,NY\n");
  table("every-column",
        "prefix,place,code,country,time_zone,zone_source,kind\n"
        "208,Idaho,ID,US,America/Boise America/Los_Angeles,area-code,fixed-line-or-mobile\n"
        "850200,Panama City,FL,US,America/Chicago,exchange,fixed-line-or-mobile\n"
        "2465210,Barbados,BB,BB,America/Barbados,,fixed-line\n"
        "246521,Barbados,BB,BB,America/Barbados,exchange,\n"
        "800,,,,,,toll-free\n"
        "2010,,,,,,\n");
  table("zone-sources-refused",
        "prefix,place,code,time_zone,zone_source\n"
        "212,New York,NY,,exchange\n"
        "213,Los Angeles,CA,America/Los_Angeles,postal\n"
        "214,,,,area-code\n");
  table("columns-reordered", "prefix,place,code,kind,country\n418,Gasp\u00E9,QC,mobile,CA\n");
  table("problems", "prefix,place,code,country\n21,x,NY,US\n212,,NY,\n212,\"a\x01\",NY,usa\n");
}

// fuzz_instant's input: a byte that chooses the local zone (0 none, then
// America/New_York, America/St_Johns, Australia/Lord_Howe, Pacific/Apia,
// Pacific/Kiritimati, UTC), the offset of the local time written plus 14
// hours in seconds (3 bytes, little-endian), then the text.
void instantSeeds(Seeds& seeds) {
  const auto instant = [&seeds](
                           const std::string& name, int zone, int offset, const std::string& text) {
    // The offset plus 14 hours is never negative and fits three little-endian bytes: −5 hours
    // gives 50400 − 18000 = 32400, written 0x90, 0x7E, 0x00.
    const auto bits = static_cast<std::uint32_t>(offset + 14 * 3600);
    std::string seed(1, static_cast<char>(zone));
    for (int i = 0; i < 3; ++i) seed += static_cast<char>(bits >> (8 * i) & 0xFF);
    seeds.add(name, seed + text);
  };
  instant("utc", 0, -5 * 3600, "2026-12-14T13:30:00Z");
  instant("offset-colon", 0, 0, "2026-12-14T08:30:00-05:00");
  instant("offset-no-colon", 0, 12600, "2026-12-14T10:00:00-0330");
  instant("offset-hours", 0, 36000, "2026-12-14 23:30+10");
  instant("fraction-lower-case", 0, 14 * 3600, " 2026-12-14t13:30:00.999z ");
  instant("blank-before-offset", 0, -14 * 3600, "2026-12-14 13:30:00 +0000");
  instant("unix-seconds", 0, 19800, "1797255000");
  instant("unix-fraction", 0, -12652, "1797255000.75");
  instant("unix-twelve-digits", 0, 0, "253402300799");
  instant("leap-second", 0, 3600, "2016-12-31T23:59:60Z");
  instant("new-york-local", 1, -5 * 3600, "2026-12-14 08:30:00");
  instant("new-york-twice", 1, -4 * 3600, "2026-11-01 01:30");
  instant("new-york-skipped", 1, -4 * 3600, "2026-03-08 02:30");
  instant("st-johns-seconds-offset", 2, -12652, "1930-06-01 08:00:00");
  instant("st-johns-midnight-change", 2, -9000, "1990-10-28 00:00:30");
  instant("lord-howe-half-hour", 3, 37800, "2026-04-05 01:45");
  instant("apia-skipped-day", 4, 50400, "2011-12-30 12:00");
  instant("kiritimati-skipped-day", 5, 50400, "1994-12-31T12:00:00");
  instant("year-zero", 0, -3600, "0000-01-01T00:00:00Z");
  instant("year-zero-offset", 0, 0, "0000-01-01T00:30:00+01:00");
  instant("year-9999", 6, 14 * 3600, "9999-12-31 23:59:59");
  instant("no-offset", 0, 0, "2026-12-14 13:30:00");
  instant("thirty-first-of-june", 0, 0, "2026-06-31T10:00:00Z");
  instant("junk-after", 0, 0, "2026-12-14T13:30:00Z junk");
  instant("empty", 0, 0, "");
}

// fuzz_calling_tables' input: a flags byte (1 puts the windows' header in
// front of the file, 2 the ZIP codes'; 4 loads it as a table of ZIP codes),
// the text's length and the text, then the file
// (fuzz/fuzz_calling_tables.cc).
void callingTableSeeds(Seeds& seeds) {
  const auto table =
      [&seeds](
          const std::string& name, int flags, const std::string& text, const std::string& file) {
        // The text's length goes in one byte, so each text stays under 256 bytes here.
        seeds.add(name,
                  std::string(1, static_cast<char>(flags)) + static_cast<char>(text.size()) + text +
                      file);
      };
  table("windows",
        0,
        "08:00-21:00",
        "code,days,start,end\nFL,Mon-Sun,08:00,20:00\nTX,Sun,12:00,21:00\n"
        "OK,Fri-Mon,09:00,24:00\n");
  table("windows-crlf-quoted",
        0,
        "Fri-Mon",
        "\xEF\xBB\xBF"
        "code,days,start,end\r\n\"NY\",sat,\"00:00\",08:30\r\n\r\n");
  table("windows-bad-rows",
        1,
        "24:00-24:00",
        ",Mon,08:00,09:00\nNY,Monday,08:00,09:00\nNY,Mon,8:00,09:00\nNY,Mon,09:00,09:00\n"
        "NY,Mon,08:00,24:01\nNY,Mon,08:00\nNY,\"Mon\"x,08:00,09:00\n");
  table("windows-wrong-header", 0, "Mon-Fri-Sat", "code,days,from,to\nNY,Mon,08:00,09:00\n");
  table("zips", 6, "12345-6789", "12345,America/New_York\n96910,Pacific/Guam\n");
  table("zips-nine-digits",
        4,
        " 969101234\t",
        "zip,time_zone\n96910,Pacific/Guam\n00601,America/Puerto_Rico\n");
  table("zips-bad-rows",
        6,
        "00601",
        "1234,America/New_York\n12345,\n12345,A\n12345,B\nabcde,C\n12345,D,E\n");
  table("zips-unclosed-quote", 6, "12345", "12345,\"America/New_York\n");
  table("empty", 0, "", "");
  table("blank-lines", 4, "Sun", "\n\n\n");
}

// fuzz_calling_times' input (fuzz/fuzz_calling_times.cc): flags, the
// instant's seconds after 1900 (8 bytes), the window, each number's shape
// and zones, then the rule, the second instant and the ZIP code's zone as
// the flags ask, and the distance from the next change of offset.
void callingTimesSeeds(Seeds& seeds) {
  // The zones by number: America/New_York, America/St_Johns, Pacific/Guam,
  // Pacific/Honolulu, America/Phoenix, America/Denver, Pacific/Apia,
  // Pacific/Kiritimati; the codes NY, NL, GU, US.
  constexpr std::int64_t kFirstSecond = -2208988800;
  const auto word = [](int value) {
    // Two bytes, low first.
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
  };
  // A window is its start and its length less one, in minutes: kMorning to kEvening gives 480 and
  // 779.
  const auto window = [&word](int start, int end) { return word(start) + word(end - start - 1); };
  const auto at = [](std::int64_t unixSeconds) {
    // Eight little-endian bytes counting from kFirstSecond, so at(kFirstSecond) writes all zeros.
    const auto bits = static_cast<std::uint64_t>(unixSeconds - kFirstSecond);
    std::string out;
    for (int i = 0; i < 8; ++i) out += static_cast<char>(bits >> (8 * i) & 0xFF);
    return out;
  };
  const auto number = [](int code, std::initializer_list<int> zones) {
    // The code goes above the low two bits, which hold the zone count, followed by one byte for
    // each zone.
    std::string out(1, static_cast<char>(code << 2 | static_cast<int>(zones.size())));
    for (const int zone : zones) out += static_cast<char>(zone);
    return out;
  };
  const auto rule = [&window](int code, int days, int start, int end) {
    // The code, a byte of day bits, then a window like the main one.
    return std::string{static_cast<char>(code), static_cast<char>(days)} + window(start, end);
  };
  const auto later = [&word](std::int64_t seconds) {
    // Seconds plus two days, split into two words, low first: later(86400) writes 259200 = 0x3F480
    // as 0xF480 and 0x0003.
    const auto bits = static_cast<std::uint32_t>(seconds + 2 * 86400);
    return word(static_cast<int>(bits & 0xFFFF)) + word(static_cast<int>(bits >> 16));
  };
  constexpr int kMorning = 8 * 60;
  constexpr int kEvening = 21 * 60;
  // 2026-12-14T13:30:00Z, a Monday.
  const std::string monday = at(1797255000);
  // The flags byte leads; in these seeds the extra parts follow in the order rule, later instant,
  // ZIP zone byte and distance byte, as bits 4, 8, 16 and 32 are set.
  seeds.add("new-york", std::string(1, 0) + monday + window(kMorning, kEvening) + number(0, {0}));
  seeds.add("boise-like-pair",
            std::string(1, 0) + monday + window(kMorning, kEvening) + number(3, {5, 4}));
  seeds.add("three-numbers",
            std::string(1, 2) + monday + window(kMorning, kEvening) + number(1, {1}) +
                number(2, {2, 3}) + number(0, {}));
  seeds.add("guam-and-honolulu-never-meet",
            std::string(1, 4) + monday + window(kMorning, kEvening) + number(2, {2, 3}) +
                rule(2, 0x7F, kMorning, 10 * 60));
  seeds.add("weekend-rule-then-later",
            std::string(1, 4 | 8) + monday + window(kMorning, kEvening) + number(0, {0}) +
                rule(3, 0x60, 12 * 60, kEvening) + later(5 * 86400 + 3600));
  seeds.add("whole-day-window",
            std::string(1, 0) + monday + window(0, 24 * 60) + number(0, {0, 5}));
  // 2026-11-01T05:30:00Z and 2026-03-08T06:30:00Z: the nights New York's
  // clocks go back and forward, with windows that end inside them.
  seeds.add("new-york-fall-back",
            std::string(1, 0) + at(1793511000) + window(0, 90) + number(0, {0}));
  seeds.add("new-york-spring-forward",
            std::string(1, 8) + at(1772951400) + window(150, 170) + number(0, {0}) + later(86400));
  // 1990-10-28T02:00:00Z: St John's put its clocks back at 00:01.
  seeds.add("st-johns-midnight-change",
            std::string(1, 0) + at(657079200) + window(0, 60) + number(1, {1}));
  // 1920-06-01T12:00:00Z: St John's offset had seconds.
  seeds.add("st-johns-seconds-offset",
            std::string(1, 0) + at(-1564747200) + window(kMorning, kEvening) + number(1, {1, 0}));
  // 2011-12-29T12:00:00Z: Apia skipped 30 December.
  seeds.add("apia-skipped-day",
            std::string(1, 8) + at(1325160000) + window(kMorning, kEvening) + number(0, {6}) +
                later(86400));
  // 1994-12-31T12:00:00Z: Kiritimati skipped its 31 December.
  seeds.add("kiritimati-skipped-day",
            std::string(1, 0) + at(788875200) + window(kMorning, kEvening) + number(0, {7, 6}));
  // The trailing byte after the number is the ZIP code's zone, asked for by flag 16.
  seeds.add("zip-zone",
            std::string(1, 16) + monday + window(kMorning, kEvening) + number(3, {5, 4}) +
                std::string(1, 4));
  seeds.add("zip-zone-unknown",
            std::string(1, 16) + monday + window(kMorning, kEvening) + number(3, {5}) +
                std::string(1, 8));
  // Near the next change of offset: New York's in 2026, St John's at
  // 00:01 in 1990, Apia's skipped day; windows that end or start there.
  seeds.add("near-new-york-change",
            std::string(1, 32 | 8) + at(1790000000) + window(60, 90) + number(0, {0}) +
                later(3600) + std::string(1, static_cast<char>(128)));
  // Flag 32 adds the distance byte that ends the seed.
  seeds.add("near-st-johns-change",
            std::string(1, 32) + at(650000000) + window(0, 60) + number(1, {1, 0}) +
                std::string(1, static_cast<char>(130)));
  seeds.add("near-apia-change",
            std::string(1, 32 | 4) + at(1325000000) + window(0, 24 * 60) + number(0, {6}) +
                rule(3, 0x1F, kMorning, kEvening) + std::string(1, static_cast<char>(100)));
  // The earliest instant the eight bytes can hold, with two numbers and a later instant.
  seeds.add("first-and-last-days",
            std::string(1, 8 | 1) + at(kFirstSecond) + window(kMorning, kEvening) + number(0, {0}) +
                number(1, {1, 2}) + later(12 * 86400 - 2 * 86400 - 1));
}

bool makeDirectory(const std::string& path) {
  // An existing directory counts as made, so a second run writes over the seeds; parents are not
  // created, so the root's parent must already exist.
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    // Wrong argument count exits with status 2.
    std::fprintf(stderr, "usage: fuzz_seeds DIRECTORY\n");
    return 2;
  }
  const std::string root = argv[1];
  struct Target {
    const char* name;
    void (*write)(Seeds&);
  };
  // Each target's directory name with the function that writes its seeds.
  for (const Target& target : {Target{"fuzz_lookup", lookupSeeds},
                               Target{"fuzz_key_entry", keyEntrySeeds},
                               Target{"fuzz_place_table", tableSeeds},
                               Target{"fuzz_dump_verifier", pairSeeds},
                               Target{"fuzz_written_number", writtenNumberSeeds},
                               Target{"fuzz_batch_table", batchTableSeeds},
                               Target{"fuzz_answer_table", answerTableSeeds},
                               Target{"fuzz_instant", instantSeeds},
                               Target{"fuzz_calling_tables", callingTableSeeds},
                               Target{"fuzz_calling_times", callingTimesSeeds}}) {
    Seeds seeds{root + "/" + target.name};
    // The root is made again for each target; the second and later times it already exists and
    // passes through EEXIST.
    if (!makeDirectory(root) || !makeDirectory(seeds.directory)) {
      std::perror(seeds.directory.c_str());
      return 1;
    }
    target.write(seeds);
    // One summary line per target with the number of seeds added.
    std::printf("%s: %d seeds\n", target.name, seeds.written);
  }
  return 0;
}
