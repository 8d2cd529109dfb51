// The field list as every client reads it: each field's name, what decides
// it and whether it is given unasked, and the texts of the fields.
#include "tools/answers/field.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace telgeo::testing {
namespace {

using placing::Field;
using placing::FieldGiven;
using placing::FieldSource;

struct FieldCase {
  Field field;
  std::string_view name;
  FieldSource source;
  FieldGiven given;
};

// Every field, in order.  The clients make a field the answer decides once
// per answer, and one the number decides for each number: a field on the
// wrong side is the same text for every number of a prefix.  A field given
// by default is in every row that asks for none, so one wrongly given so
// changes the output that scripts read.
constexpr std::array kEveryField = {
    FieldCase{Field::kNumber, "number", FieldSource::kNumber, FieldGiven::kByDefault},
    FieldCase{Field::kE164, "e164", FieldSource::kNumber, FieldGiven::kByDefault},
    FieldCase{Field::kPlace, "place", FieldSource::kAnswer, FieldGiven::kByDefault},
    FieldCase{Field::kCode, "code", FieldSource::kAnswer, FieldGiven::kByDefault},
    FieldCase{Field::kCountry, "country", FieldSource::kAnswer, FieldGiven::kByDefault},
    FieldCase{Field::kTimeZone, "time_zone", FieldSource::kAnswer, FieldGiven::kByDefault},
    FieldCase{Field::kKind, "kind", FieldSource::kAnswer, FieldGiven::kByDefault},
    FieldCase{Field::kStatus, "status", FieldSource::kAnswer, FieldGiven::kByDefault},
    FieldCase{Field::kZoneSource, "zone_source", FieldSource::kAnswer, FieldGiven::kWhenAsked},
    FieldCase{Field::kUtcOffset, "utc_offset", FieldSource::kInstant, FieldGiven::kWhenAsked},
    FieldCase{Field::kLocalTime, "local_time", FieldSource::kInstant, FieldGiven::kWhenAsked},
    FieldCase{Field::kCallable, "callable", FieldSource::kInstant, FieldGiven::kWhenAsked},
    FieldCase{Field::kCallableFrom, "callable_from", FieldSource::kInstant, FieldGiven::kWhenAsked},
    FieldCase{
        Field::kCallableUntil, "callable_until", FieldSource::kInstant, FieldGiven::kWhenAsked},
};

TEST(AnswerFieldFacts, EveryFieldHasItsNameSourceAndWhetherItIsGivenUnasked) {
  ASSERT_EQ(placing::kFields.size(), kEveryField.size()) << "a field without a case here";
  for (std::size_t i = 0; i < kEveryField.size(); ++i) {
    const FieldCase& c = kEveryField[i];
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(static_cast<std::size_t>(c.field), i);
    EXPECT_EQ(placing::nameOf(c.field), c.name);
    EXPECT_EQ(placing::sourceOf(c.field), c.source);
    EXPECT_EQ(placing::givenOf(c.field), c.given);
    EXPECT_EQ(placing::fieldNamed(c.name), c.field);
  }
  EXPECT_EQ(placing::nameOf(FieldSource::kNumber), "number");
  EXPECT_EQ(placing::nameOf(FieldSource::kAnswer), "answer");
  EXPECT_EQ(placing::nameOf(FieldSource::kInstant), "instant");
}

TEST(AnswerFieldFacts, ANameIsExact) {
  for (const std::string_view name :
       {"", "Place", " place", "place ", "time-zone", "e.164", "zone-source", "zonesource"}) {
    EXPECT_EQ(placing::fieldNamed(name), std::nullopt) << '"' << name << '"';
  }
}

TEST(AnswerFieldFacts, TheNumberDecidesItsWrittenFormAndItsE164Form) {
  placing::NumberText room;
  const auto textOf = [&](std::string_view written, Field field) {
    return std::string(placing::textOf(written, placing::readWrittenNumber(written), field, room));
  };
  EXPECT_EQ(textOf("(212) 555-0100", Field::kNumber), "(212) 555-0100");
  EXPECT_EQ(textOf("(212) 555-0100", Field::kE164), "+12125550100");
  EXPECT_EQ(textOf("+1 418 555 0100", Field::kE164), "+14185550100");
  // No E.164 form but for a whole number of the plan.
  for (const std::string_view written : {"212 555", "911", "+44 20 7946 0000", "", "junk"}) {
    EXPECT_EQ(textOf(written, Field::kE164), "") << '"' << written << '"';
    EXPECT_EQ(textOf(written, Field::kNumber), written);
  }
}

// The rows write a number's made texts as they are, unquoted in CSV and
// unescaped in JSON.
TEST(AnswerFieldFacts, WhatTheNumberMakesIsPlainText) {
  placing::NumberText room;
  for (const FieldCase& c : kEveryField) {
    if (c.source != FieldSource::kNumber || c.field == Field::kNumber) continue;
    for (const std::string_view written : {"2125550100",
                                           "+1 (999) 000-0000",
                                           "18005550100",
                                           "212555",
                                           "911",
                                           "+44 20 7946 0000",
                                           "\"2125550100\"",
                                           "212,555,0100",
                                           "\xEF\xBC\x92\xEF\xBC\x91\xEF\xBC\x92 555 0100"}) {
      const std::string_view text =
          placing::textOf(written, placing::readWrittenNumber(written), c.field, room);
      EXPECT_TRUE(text.empty() || text.data() == room.data()) << c.name << ": " << written;
      for (const char ch : text) {
        const bool plain = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') ||
                           (ch >= 'a' && ch <= 'z') || ch == '+' || ch == '-' || ch == '.';
        EXPECT_TRUE(plain) << c.name << ": " << written << " makes " << text;
      }
    }
  }
}

TEST(AnswerFieldFacts, TheAnswerDecidesTheRest) {
  const placing::Answer answer{placing::Status::kNotFound,
                               "Gasp\xC3\xA9",
                               "QC",
                               "CA",
                               "America/Toronto America/Montreal",
                               "toll-free",
                               "area-code"};
  EXPECT_EQ(placing::textOf(answer, Field::kPlace), "Gasp\xC3\xA9");
  EXPECT_EQ(placing::textOf(answer, Field::kCode), "QC");
  EXPECT_EQ(placing::textOf(answer, Field::kCountry), "CA");
  EXPECT_EQ(placing::textOf(answer, Field::kTimeZone), "America/Toronto America/Montreal");
  EXPECT_EQ(placing::textOf(answer, Field::kKind), "toll-free");
  EXPECT_EQ(placing::textOf(answer, Field::kStatus), "not-found");
  EXPECT_EQ(placing::textOf(answer, Field::kZoneSource), "area-code");
  // Each field its own member: an answer of no zones has no source either.
  EXPECT_EQ(placing::textOf(placing::Answer{}, Field::kZoneSource), "");
  EXPECT_EQ(placing::kZonesOfExchange, "exchange");
  EXPECT_EQ(placing::kZonesOfAreaCode, "area-code");
  EXPECT_EQ(placing::statusName(placing::Status::kFound), "found");
  EXPECT_EQ(placing::statusName(placing::Status::kInvalid), "invalid");
}

}  // namespace
}  // namespace telgeo::testing
