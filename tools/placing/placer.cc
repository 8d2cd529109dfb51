/*
 * Builds the Placer's tables. Four fixed answers take numbers 0 to 3 ahead of the caller's, so
 * table answer n becomes n + kFirstTableAnswer. Rows of up to six digits fill every key they cover
 * in answerOfKey_, longer rows overwriting shorter ones; seven-digit rows flag their key and go to
 * a sorted side list that bySeventhDigit searches.
 */
#include "tools/placing/placer.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "format/data_format.h"
#include "tools/placing/index_records.h"

namespace telgeo::placing {

Placer::Placer(std::span<const PrefixAnswer> rows, std::vector<Answer> answers)
    : answerOfKey_(powerOfTen(format::kKeyDigits), kUnknownAnswer) {
  const auto answerOfNoRow = [](Status status, std::string kind) {
    Answer answer;
    answer.status = status;
    answer.kind = std::move(kind);
    return answer;
  };
  answers_.push_back(answerOfNoRow(Status::kInvalid, ""));
  answers_.push_back(answerOfNoRow(Status::kInvalid, "service"));
  answers_.push_back(answerOfNoRow(Status::kInvalid, "international"));
  answers_.push_back(answerOfNoRow(Status::kNotFound, ""));
  answers_.insert(answers_.end(),
                  std::make_move_iterator(answers.begin()),
                  std::make_move_iterator(answers.end()));

  // Shorter prefixes first, so that a longer one overwrites the keys it
  // takes from them; seven-digit rows come last and only mark their key.
  std::vector<PrefixAnswer> byLength(rows.begin(), rows.end());
  std::ranges::stable_sort(byLength, {}, &PrefixAnswer::digits);
  for (const PrefixAnswer& row : byLength) {
    const std::uint32_t answer = kFirstTableAnswer + row.answer;
    if (row.digits > format::kKeyDigits) {
      seventhDigitRows_.push_back({row.prefix, answer});
      // prefix / 10 drops the seventh digit; OR keeps the answer a shorter row already gave, which
      // bySeventhDigit falls back to.
      answerOfKey_[row.prefix / 10] |= kBySeventhDigit;
      continue;
    }
    // A row of d digits covers 10^(6-d) keys: prefix 212 with 3 digits fills keys 212000 to
    // 212999.
    const std::uint32_t keys = powerOfTen(format::kKeyDigits - row.digits);
    std::fill_n(answerOfKey_.begin() + row.prefix * keys, keys, answer);
  }
  std::ranges::sort(seventhDigitRows_, {}, &SeventhDigitRow::prefix);
}

std::uint32_t Placer::bySeventhDigit(std::uint32_t keyAnswer, const NumberReading& number) const {
  const std::uint32_t sixDigitAnswer = keyAnswer & ~kBySeventhDigit;
  if (number.line == NumberReading::kNoLine) return sixDigitAnswer;
  const std::uint32_t prefix = number.key * 10 + number.line / 1000;
  const auto row =
      std::ranges::lower_bound(seventhDigitRows_, prefix, {}, &SeventhDigitRow::prefix);
  return row != seventhDigitRows_.end() && row->prefix == prefix ? row->answer : sixDigitAnswer;
}

}  // namespace telgeo::placing
