// Numbers as people write them, reduced to the key of the data pair or found
// invalid, by the rules that tel-geo-batch's manual page states.
#include "tools/placing/written_number.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

#include "tests/support/case_name.h"

namespace telgeo::testing {
namespace {

// The key readWrittenNumber reports when no key can be read.
constexpr std::uint32_t kInvalid = placing::NumberReading::kNotANumber;

// Keeps only the key of the reading, the first six digits of the ten-digit number.
std::uint32_t keyOf(std::string_view written) { return placing::readWrittenNumber(written).key; }

struct Case {
  std::string name;
  std::string written;
  std::uint32_t key;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class WrittenNumber : public ::testing::TestWithParam<Case> {};

TEST_P(WrittenNumber, GivesTheKeyOrInvalid) {
  const Case& c = GetParam();
  // The written text is quoted on failure so leading and trailing blanks show.
  EXPECT_EQ(keyOf(c.written), c.key) << "written: \"" << c.written << '"';
}

// Punctuation and blanks between digits are skipped, a leading 1 or +1 is dropped, and the key is
// the area code and exchange: "(905) 678-1234" gives 905678. Six digits alone suffice, and a NUL
// byte is skipped like punctuation.
INSTANTIATE_TEST_SUITE_P(
    Layouts, WrittenNumber,
    ::testing::Values(Case{"Parentheses", "(212) 555-0100", 212555},
                      Case{"PlusOneBlanks", "+1 212 555 0100", 212555},
                      Case{"LeadingOneDashesExtension", "1-212-555-0100 x12", 212555},
                      Case{"Dots", "212.555.0100", 212555}, Case{"TenDigits", "2125550100", 212555},
                      Case{"ElevenDigits", "12125550100", 212555},
                      Case{"PlusElevenDigits", "+12125550100", 212555},
                      Case{"AreaCodeDashExchange", "212-555", 212555},
                      Case{"SixDigits", "212555", 212555},
                      Case{"PlusOneSixDigits", "+1 212 555", 212555},
                      Case{"DashesOnly", "212-555-0100", 212555},
                      Case{"SlashAndBlanks", "212 / 555 01 00", 212555},
                      Case{"TabsAndCarriageReturn", "212\t555\t0100\r", 212555},
                      Case{"NulInside",
                           std::string("212\0"
                                       "5550100",
                                       11),
                           212555},
                      Case{"KeyDigitsDiffer", "(905) 678-1234", 905678}),
    CaseName());

// Letters before the first digit form a label, even x or Ext; a label with no digits after it is
// invalid.
INSTANTIATE_TEST_SUITE_P(
    Labels, WrittenNumber,
    ::testing::Values(Case{"TelUri", "tel:+1-212-555-0100", 212555},
                      Case{"Phone", "Phone: 212-555-0100", 212555},
                      Case{"Cell", "Cell (212) 555 0100", 212555},
                      Case{"LabelAndExtension", "Cell: 212-555-0100 Ext 4", 212555},
                      Case{"XBeforeTheFirstDigitIsALabel", "x 212 555 0100", 212555},
                      Case{"ExtBeforeTheFirstDigitIsALabel", "Ext 212-555-0100", 212555},
                      Case{"LabelOnly", "tel:", kInvalid}),
    CaseName());

// An extension word or mark ends the number and its digits never count, so "2125550100 x 123456"
// stays 212555. The cut comes before counting: "212 555 x 1" keeps six digits, "212-55 x5-0100"
// leaves five. # or ; before the first digit makes the text invalid. Other words before the number
// is whole become keypad digits: in "212555 xt", x is 9 and t is 8, giving eight digits, invalid.
INSTANTIATE_TEST_SUITE_P(
    Extensions, WrittenNumber,
    ::testing::Values(Case{"LowerX", "212-555-0100x12", 212555},
                      Case{"UpperXAfterBlank", "212-555-0100 X12", 212555},
                      Case{"XStandingAlone", "212-555-0100 X 5", 212555},
                      Case{"ExtDot", "212-555-0100 ext. 12", 212555},
                      Case{"ExtCapital", "212-555-0100 Ext 12", 212555},
                      Case{"Extn", "212-555-0100 EXTN 12", 212555},
                      Case{"Extension", "212-555-0100 extension 12", 212555},
                      Case{"ExtensionMixedCase", "212-555-0100 eXtEnSiOn: 12", 212555},
                      Case{"Hash", "212-555-0100#12", 212555},
                      Case{"SemicolonExt", "212-555-0100;ext=12", 212555},
                      Case{"TelUriExtension", "tel:+1-212-555-0100;ext=12", 212555},
                      Case{"PlusOneParenthesesExt", "+1 (212) 555-0100 ext. 7", 212555},
                      Case{"GluedToTheDigits", "2125550100ext12", 212555},
                      Case{"AfterZeroWidthSpace", "2125550100\xE2\x80\x8Bx12", 212555},
                      Case{"LongExtensionNotCounted", "2125550100 x 123456", 212555},
                      Case{"CutBeforeCounting", "212 555 x 1", 212555},
                      Case{"CutLeavesTooFew", "212-55 x5-0100", kInvalid},
                      Case{"PlusInExtensionIsCutOff", "212-555-0100 x+12", 212555},
                      Case{"HashBeforeTheFirstDigit", "#2125550100", kInvalid},
                      Case{"SemicolonBeforeTheFirstDigit", ";2125550100", kInvalid},
                      Case{"Ex", "212-555-0100 ex 12", 212555},
                      Case{"ExBeforeTheLineDigits", "212 555 ex 1", 212555},
                      Case{"Poste", "514-289-2211 poste 4", 514289},
                      Case{"PosteCapital", "514 289 2211 Poste: 4", 514289},
                      // Before the number is whole, other words are vanity letters.
                      Case{"ExtenIsNotAnExtension", "212555 exten 5", kInvalid},
                      Case{"XtIsNotAnExtension", "212555 xt", kInvalid},
                      Case{"ExtsIsNotAnExtension", "212-555 exts 1", kInvalid},
                      Case{"PostIsNotAnExtension", "212-555 post 1", kInvalid}),
    CaseName());

// Once a whole number has been read, a run of letters ends it as an
// extension word does.
INSTANTIATE_TEST_SUITE_P(
    LabelsAfterTheNumber, WrittenNumber,
    ::testing::Values(Case{"MobileInParentheses", "212-555-0100 (mobile)", 212555},
                      Case{"Cell", "212-555-0100 cell", 212555},
                      Case{"GluedToTheDigits", "2125550100home", 212555},
                      Case{"AfterLeadingOne", "1 212 555 0100 work", 212555},
                      Case{"AfterPlusOne", "+1 212 555 0100 Work 2", 212555},
                      Case{"AfterVanityLetters", "1-800-FLOWERS cell", 800356},
                      Case{"LongerWordAfterTheNumber", "212-555-0100 exts 1", 212555},
                      Case{"DigitsAfterTheLabelAreCutToo", "212-555-0100 fax 212-555-0199", 212555},
                      // Ten digits that begin with 1 are whole: the label does not save them.
                      Case{"TenBeginningWithOne", "1212555010 cell", kInvalid},
                      // Nine digits are not whole: the letters are still vanity letters.
                      Case{"NineDigitsThenLetters", "212-555-010 A", 212555},
                      Case{"SixDigitsThenLetters", "212555 ABC", kInvalid}),
    CaseName());

// Contact exports put several numbers in one cell; the first is read.  A
// separator ends the number only once it is whole: before, it is
// punctuation, so a first number that is not whole runs into the next.
INSTANTIATE_TEST_SUITE_P(
    SeveralInOneCell, WrittenNumber,
    ::testing::Values(Case{"ContactManagerColons", "+1 415-555-0132 ::: (212) 555-0100", 415555},
                      Case{"SlashBetweenBlanks", "212-555-0100 / 646-555-0100", 212555},
                      Case{"SlashGlued", "212-555-0100/646-555-0100", 212555},
                      Case{"Comma", "+1 (212) 555-0100, (646) 555-0100", 212555},
                      Case{"Semicolon", "212-555-0100; 646-555-0100", 212555},
                      Case{"Or", "212-555-0100 or 646-555-0100", 212555},
                      Case{"AfterElevenDigits", "12125550100,16465550100", 212555},
                      Case{"AfterCallPrefix", "011 1 212 555 0100 / 011 1 646 555 0100", 212555},
                      Case{"AfterVanityLetters", "1-800-FLOWERS / 212-555-0100", 800356},
                      Case{"SecondHasAPlus", "212-555-0100,+1 646 555 0100", 212555},
                      Case{"SecondOfAnotherCountry", "212-555-0100, +44 20 7946 0000", 212555},
                      Case{"FourColons", "212-555-0100 :::: 646-555-0100", 212555},
                      Case{"SeparatorAtTheEnd", "2125550100:::", 212555},
                      Case{"SeparatorsBeforeTheFirstDigit", ", / ::: 212-555-0100", 212555},
                      Case{"SlashInsideTheNumber", "212/555-0100", 212555},
                      Case{"CommasInsideTheNumber", "212,555,0100", 212555},
                      Case{"ColonsInsideTheNumber", "212:::555:::0100", 212555},
                      // The first number is read even when it is invalid.
                      Case{"FirstIsInvalid", "112-555-0100, 212-555-0100", kInvalid},
                      Case{"TenBeginningWithOneAreWhole", "1212555010 / 646-555-0100", kInvalid},
                      Case{"SixDigitsRunIntoTheNext", "212-555 / 646-555-0100", kInvalid},
                      Case{"NineDigitsRunIntoTheNext", "212-555-010, 646-555-0100", kInvalid},
                      Case{"OneColonIsPunctuation", "212-555-0100 : 646-555-0100", kInvalid},
                      Case{"TwoColonsArePunctuation", "212-555-0100 :: 646-555-0100", kInvalid}),
    CaseName());

// pandas stores a number column with a blank cell as floats, and writes
// "2125550100.0".  Only zeros, and only after a whole number.
INSTANTIATE_TEST_SUITE_P(
    FloatWritten, WrittenNumber,
    ::testing::Values(
        Case{"TenDigits", "2125550100.0", 212555}, Case{"ElevenDigits", "12125550100.0", 212555},
        Case{"PlusOne", "+12125550100.0", 212555}, Case{"SeveralZeros", "2125550100.000", 212555},
        Case{"BlanksAfter", "2125550100.0 \t\r\n", 212555},
        Case{"PointAlone", "2125550100.", 212555}, Case{"Fraction", "2125550100.5", kInvalid},
        Case{"ZeroThenFraction", "2125550100.05", kInvalid},
        Case{"TwoPoints", "2125550100.0.0", kInvalid},
        Case{"ExtensionAfter", "2125550100.0 x12", kInvalid},
        Case{"LabelAfter", "2125550100.0 cell", kInvalid},
        Case{"TenBeginningWithOneAreWhole", "1212555010.0", kInvalid},
        // Not whole before the point: it is punctuation and the zero a digit.
        Case{"SixDigitKey", "212555.0", kInvalid}, Case{"NineDigits", "212555010.0", 212555},
        Case{"PointsInsideTheNumber", "212.555.0100.0", 212555}),
    CaseName());

// Letters take their keypad digits, O as 6, not 0: FLOWERS is 3569377, so "1-212-FLOWERS" reads
// 12123569377, drops the 1 and keys 212356. An x inside a longer letter run is a letter, not an
// extension; "212-555-010-ABC" has twelve digits and is invalid.
INSTANTIATE_TEST_SUITE_P(
    Vanity, WrittenNumber,
    ::testing::Values(Case{"Flowers", "1-212-FLOWERS", 212356},
                      Case{"FlowersLowerCase", "1-212-flowers", 212356},
                      Case{"XInsideALongerRun", "1-800-BOX-FAXS", 800269},
                      Case{"Exchange", "212-JKL-0100", 212555},
                      Case{"SingleLetterNotX", "212-555-010A", 212555},
                      Case{"LetterOIsSixNotZero", "1-8OO-FLOWERS", 866356},
                      Case{"WithLabelAndExtension", "Call 1-800-FLOWERS ext 5", 800356},
                      Case{"PlusOneVanity", "+1 650 GOO OGLE", 650466},
                      Case{"TooManyWithLetters", "212-555-010-ABC", kInvalid}),
    CaseName());

// A plus counts only before the first digit and only with country code 1, blanks allowed after it;
// 011 then 1 reads as +1. 011 before another code, a plus after 011, 011 after a plus, and 012 are
// all invalid.
INSTANTIATE_TEST_SUITE_P(
    CountryCode, WrittenNumber,
    ::testing::Values(Case{"Britain", "+44 20 7946 0000", kInvalid},
                      Case{"PlusTwo", "+2125550100", kInvalid},
                      Case{"PlusBlankOne", "+ 1 212 555 0100", 212555},
                      Case{"PlusAfterLabel", "Mobile: +1.212.555.0100", 212555},
                      Case{"TwoPluses", "++1 212 555 0100", 212555},
                      Case{"PlusAlone", "+", kInvalid}, Case{"PlusOneAlone", "+1", kInvalid},
                      Case{"PlusOneElevenDigits", "+1 1 212 555 0100", kInvalid},
                      Case{"PlusInTheMiddle", "212+555-0100", kInvalid},
                      Case{"PlusAfterTheCountryCode", "1 +212 555 0100", kInvalid},
                      Case{"PlusAtTheEnd", "2125550100+", kInvalid},
                      Case{"PlusAfterAVanityLetter", "212-FLO+WERS", kInvalid},
                      Case{"CallPrefixAndOne", "011 1 212 555 0100", 212555},
                      Case{"CallPrefixAndOneSixDigits", "011-1-212-555", 212555},
                      Case{"CallPrefixAndBritain", "011 44 20 7946 0000", kInvalid},
                      Case{"CallPrefixAlone", "011", kInvalid},
                      Case{"CallPrefixAndOneAlone", "0111", kInvalid},
                      Case{"CallPrefixThenLabel", "011 1 212 555 0100 (office)", 212555},
                      Case{"CallPrefixAfterPlus", "+011 1 212 555 0100", kInvalid},
                      Case{"PlusAfterCallPrefix", "011 +1 212 555 0100", kInvalid},
                      Case{"ZeroOneTwoIsNoCallPrefix", "012 1 212 555 0100", kInvalid}),
    CaseName());

// Only six digits, ten, or eleven starting with 1 give a key, +1 counting as that 1; a blank does
// not split "2125550100 2125550100", so its twenty digits are invalid.
INSTANTIATE_TEST_SUITE_P(
    DigitCounts, WrittenNumber,
    ::testing::Values(Case{"Empty", "", kInvalid}, Case{"BlanksOnly", "  \t  ", kInvalid},
                      Case{"PunctuationOnly", "() - .", kInvalid}, Case{"Five", "21255", kInvalid},
                      Case{"Seven", "2125550", kInvalid},
                      Case{"SevenWithLeadingOne", "1 212 555", kInvalid},
                      Case{"Nine", "212-555-010", kInvalid},
                      Case{"ElevenNotBeginningWithOne", "22125550100", kInvalid},
                      Case{"ElevenMisplaced", "212-555-01000", kInvalid},
                      Case{"Twelve", "1-212-555-01000", kInvalid},
                      Case{"TwelveBeginningWithOneOne", "11 212 555 0100", kInvalid},
                      Case{"PlusOneThenEleven", "+1 212 555 01000", kInvalid},
                      Case{"Many", "2125550100 2125550100", kInvalid}),
    CaseName());

// Neither area code nor exchange may start with 0 or 1, which makes 200200 the lowest key and
// 999999 the highest. Only one leading 1 is dropped: "1 1 212 555 010" leaves area code 121,
// invalid.
INSTANTIATE_TEST_SUITE_P(
    FirstDigits, WrittenNumber,
    ::testing::Values(Case{"AreaCodeZero", "012-555-0100", kInvalid},
                      Case{"AreaCodeOne", "112-555-0100", kInvalid},
                      Case{"ExchangeZero", "212-055-0100", kInvalid},
                      Case{"ExchangeOne", "212-155-0100", kInvalid},
                      Case{"SixDigitsAreaCodeZero", "012555", kInvalid},
                      Case{"SixDigitsExchangeOne", "212155", kInvalid},
                      Case{"TenBeginningWithOne", "1212555010", kInvalid},
                      Case{"AreaCodeOneAfterTheCountryCode", "1 112 555 0100", kInvalid},
                      Case{"AreaCodeZeroAfterPlusOne", "+1 012 555 0100", kInvalid},
                      Case{"ElevenLoseOnlyOneOne", "1 1 212 555 010", kInvalid},
                      Case{"LowestKey", "200-200-0000", 200200},
                      Case{"HighestKey", "999-999-9999", 999999}),
    CaseName());

// Fullwidth digits and plus count as their ASCII forms; other non-ASCII bytes are skipped, a
// fullwidth lead cut off at the end included, and accented letters are not vanity letters. With no
// digit at all the text is invalid.
INSTANTIATE_TEST_SUITE_P(
    NonAscii, WrittenNumber,
    ::testing::Values(Case{"NonBreakingHyphens", "212\u2011555\u20110100", 212555},
                      Case{"EnDashes", "212\u2013555\u20130100", 212555},
                      Case{"NoBreakSpaces", "\u00A0212\u00A0555\u00A00100\u00A0", 212555},
                      Case{"Latin1NoBreakSpace",
                           "212\xA0"
                           "555\xA0"
                           "0100",
                           212555},
                      Case{"ByteOrderMark",
                           "\xEF\xBB\xBF"
                           "212-555-0100",
                           212555},
                      Case{"FullwidthDigits",
                           "\uFF12\uFF11\uFF12-\uFF15\uFF15\uFF15-\uFF10\uFF11\uFF10\uFF10",
                           212555},
                      Case{"FullwidthPlus", "\uFF0B\uFF11 212 555 0100", 212555},
                      Case{"FullwidthPlusAfterADigit", "212\uFF0B555 0100", kInvalid},
                      Case{"FullwidthNineAndZero", "\uFF19\uFF19\uFF19\uFF19\uFF10\uFF10", 999900},
                      Case{"NextToFullwidthDigits", "\uFF1A212555\uFF0F", 212555},
                      Case{"FullwidthLeadCutOff", "212555\xEF\xBC", 212555},
                      Case{"OtherCharactersOfTheSameLead", "212\uFFFD555\uFEFF", 212555},
                      Case{"AccentedLettersAreNotVanity", "212-555-0100\u00C9\u00C9", 212555},
                      Case{"NonAsciiAlone", "\xFF\xFE\x80", kInvalid}),
    CaseName());

// A whole number keeps its last four digits beside the key, so that it can
// be written again in full; six digits alone have none.
TEST(WrittenNumberLine, IsKeptForAWholeNumber) {
  // The line is the last four digits as a number: "0100" gives 100 and FLOWERS' last four letters
  // 9377. An invalid number such as 212-055-0100 keeps none; after a float point or before a
  // second number, the first whole number's line stays.
  constexpr std::uint16_t kNoLine = placing::NumberReading::kNoLine;
  const std::pair<std::string, std::uint16_t> cases[] = {
      {"(212) 555-0100", 100},
      {"+1 212 555 0199 x5", 199},
      {"1-212-FLOWERS", 9377},
      {"011 1 212 555 9999", 9999},
      {"212-555-0000 (mobile)", 0},
      {"212-555", kNoLine},
      {"+1 212 555", kNoLine},
      {"212-055-0100", kNoLine},
      {"2125550199.0", 199},
      {"212-555-0132 / 646-555-0100", 132},
  };
  for (const auto& [written, line] : cases) {
    EXPECT_EQ(placing::readWrittenNumber(written).line, line) << written;
  }
}

// Invalid numbers that are still something: a service code written alone,
// or a number of another country; and the E.164 form of whole numbers.
TEST(WrittenNumberOther, ServiceCodesAndOtherCountries) {
  using placing::OtherNumber;
  // 911 and 2-1-1 alone are service codes, while 111, 011, 912 and 1911 are nothing; a plus, or
  // 011, before a code starting with neither 0 nor 1 marks another country. A second plus, or +1
  // with too few digits, is nothing.
  const std::pair<std::string, OtherNumber> cases[] = {
      {"911", OtherNumber::kServiceCode},
      {"2-1-1", OtherNumber::kServiceCode},
      {"111", OtherNumber::kNone},
      {"011", OtherNumber::kNone},
      {"912", OtherNumber::kNone},
      {"1911", OtherNumber::kNone},
      {"+911", OtherNumber::kOtherCountry},
      {"+44 20 7946 0000", OtherNumber::kOtherCountry},
      {"011 44 20 7946 0000", OtherNumber::kOtherCountry},
      {"\uFF0B44 20", OtherNumber::kOtherCountry},
      {"+0 20", OtherNumber::kNone},
      {"+", OtherNumber::kNone},
      {"+44 20 +1", OtherNumber::kNone},
      {"+1 212", OtherNumber::kNone},
  };
  for (const auto& [written, other] : cases) {
    const placing::NumberReading reading = placing::readWrittenNumber(written);
    EXPECT_FALSE(reading.valid()) << written;
    EXPECT_EQ(reading.other, other) << written;
  }
  // A whole reading writes as +1 and ten digits into a fixed array of kE164Length, vanity letters
  // already turned into digits.
  const std::pair<std::string, std::string> wholes[] = {
      {"(212) 555-0100", "+12125550100"},
      {"1-800-FLOWERS", "+18003569377"},
      {"999 200 0000", "+19992000000"},
      {"011 1 212 555 9999", "+12125559999"},
  };
  for (const auto& [written, e164] : wholes) {
    const placing::NumberReading reading = placing::readWrittenNumber(written);
    ASSERT_TRUE(reading.whole()) << written;
    std::array<char, placing::kE164Length> text{};
    placing::writeE164(reading, text);
    EXPECT_EQ(std::string(text.data(), text.size()), e164);
  }
  // Six digits give a key but are not whole, so there is nothing to write in E.164 form.
  EXPECT_FALSE(placing::readWrittenNumber("212 555").whole());
}

// Every letter in both cases, three to an exchange, so that each lands in
// the key; a run of three is never an extension word.
TEST(WrittenNumberVanity, EveryLetterIsItsKeypadDigit) {
  const std::string keypad = "22233344455566677778889999";
  for (int letter = 0; letter < 26; ++letter) {
    // The keypad string maps each letter's index to its digit; three of one letter give that digit
    // three times: "MMM" is 666, so the key is 212000 + 111·6 = 212666.
    const std::uint32_t expected = 212000 + 111u * static_cast<std::uint32_t>(keypad[letter] - '0');
    for (char first : {'A', 'a'}) {
      const std::string run(3, static_cast<char>(first + letter));
      EXPECT_EQ(keyOf("212-" + run + "-0100"), expected) << run;
    }
  }
}

// A skipped byte between every two digits, and at both ends: what a
// spreadsheet or a careless export puts there must never count.
TEST(WrittenNumberSkipped, PunctuationAndBytesPastAsciiAnywhere) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    // Digits, letters, plus, hash and semicolon have meanings of their own; every other byte, NUL
    // and every byte from 128 up included, is put before, between and after the digits.
    const bool meaningful = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                            (c >= 'a' && c <= 'z') || c == '+' || c == '#' || c == ';';
    if (meaningful) continue;
    std::string written(1, c);
    for (char digit : std::string("2125550100")) {
      written += digit;
      written += c;
    }
    // For '-' the text is "-2-1-2-5-5-5-0-1-0-0-", which must still read 212555.
    EXPECT_EQ(keyOf(written), 212555u) << "byte " << byte;
  }
}

}  // namespace
}  // namespace telgeo::testing
