// Numbers placed in bulk from a table of whole answers: each row says what is
// known of the numbers that begin with its prefix, and the longest prefix of
// a number decides.  The rows are spread once over an array with a slot for
// every six-digit key, so that placing a number is reading it and one array
// access; the few exchanges whose numbers differ by the first digit of the
// line keep those rows aside.  A Placer is not changed after it is made, so
// any number of threads may place with one at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/placing/written_number.h"

namespace telgeo::placing {

enum class Status : std::uint8_t {
  kFound,     // a number of the plan that the table places
  kNotFound,  // a number of the plan that the table does not place
  kInvalid,   // anything else
};

// Where an answer's zones came from: the table's source names them for the
// number's exchange (or a longer prefix), or only for a shorter prefix such
// as its area code, whose zones need not be right for every exchange.
inline constexpr std::string_view kZonesOfExchange = "exchange";
inline constexpr std::string_view kZonesOfAreaCode = "area-code";

// What is known of a number; empty text where nothing is.
struct Answer {
  Status status = Status::kInvalid;
  std::string place;       // the whole name, UTF-8
  std::string code;        // its state, province or country code
  std::string country;     // ISO 3166 code of its country or territory
  std::string timeZones;   // IANA zone names, one blank between two
  std::string kind;        // "fixed-line-or-mobile", "toll-free", ..., "service", "international"
  std::string zoneSource;  // what gave the zones: kZonesOfExchange, kZonesOfAreaCode, ...

  bool operator==(const Answer&) const = default;
};

// A table row: the numbers that begin with `prefix` (written with `digits`
// digits, 3 to 7) have the answer numbered `answer`.
struct PrefixAnswer {
  std::uint32_t prefix = 0;
  int digits = 0;
  std::uint32_t answer = 0;
};

// What a written number comes to: its status, its answer's number in
// Placer::answers(), and its reading (key and line) when it is a number of
// the plan.
struct Placement {
  Status status = Status::kInvalid;
  std::uint32_t answer = 0;
  NumberReading number;
};

class Placer {
 public:
  // The answers of no table row, numbered before the table's.
  static constexpr std::uint32_t kInvalidAnswer = 0;       // junk
  static constexpr std::uint32_t kServiceAnswer = 1;       // 211 ... 911 alone
  static constexpr std::uint32_t kOtherCountryAnswer = 2;  // +44 ...
  static constexpr std::uint32_t kUnknownAnswer = 3;       // a number of the plan no row covers
  static constexpr std::uint32_t kFirstTableAnswer = 4;

  // `answers` are numbered by the rows from 0; every row's answer must be
  // one of them.  A row found nowhere in the rows' prefixes is the caller's
  // mistake: the table reader refuses a prefix given twice.
  Placer(std::span<const PrefixAnswer> rows, std::vector<Answer> answers);

  Placement place(std::string_view written) const { return place(readWrittenNumber(written)); }

  // The same for a number already read, so that a caller may read many and
  // then look them all up, the array accesses of one not waiting on the
  // reading of the next.
  Placement place(const NumberReading& number) const {
    if (!number.valid()) {
      const std::uint32_t answer = number.other == OtherNumber::kServiceCode ? kServiceAnswer
                                   : number.other == OtherNumber::kOtherCountry
                                       ? kOtherCountryAnswer
                                       : kInvalidAnswer;
      return {answers_[answer].status, answer, number};
    }
    std::uint32_t answer = answerOfKey_[number.key];
    if ((answer & kBySeventhDigit) != 0) answer = bySeventhDigit(answer, number);
    return {answers_[answer].status, answer, number};
  }

  // Asks the memory for the array slot that placing `number` reads, so that
  // a caller with other work to do for its record (its other fields) does
  // it while the slot comes, rather than wait for it after.
  void prefetch(const NumberReading& number) const {
    if (number.valid()) __builtin_prefetch(&answerOfKey_[number.key]);
  }

  // Every answer, by number.
  const std::vector<Answer>& answers() const { return answers_; }

 private:
  // Marks a key whose numbers some seven-digit rows answer.
  static constexpr std::uint32_t kBySeventhDigit = 0x80000000;

  std::uint32_t bySeventhDigit(std::uint32_t keyAnswer, const NumberReading& number) const;

  std::vector<std::uint32_t> answerOfKey_;  // for each six-digit key, 0 to 999999
  struct SeventhDigitRow {
    std::uint32_t prefix;  // seven digits
    std::uint32_t answer;
  };
  std::vector<SeventhDigitRow> seventhDigitRows_;  // by prefix
  std::vector<Answer> answers_;
};

}  // namespace telgeo::placing
