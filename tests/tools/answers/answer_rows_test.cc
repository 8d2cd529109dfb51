// Answers as rows, the field lists that choose their fields and the names
// of the columns they add, as every client shares them.
#include "tools/answers/answer_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tools/placing/failure.h"

namespace telgeo::testing {
namespace {

using placing::Field;

// One freeName case: the name asked for, the names already taken, and the name expected back.
struct FreeNameCase {
  std::string name;
  std::string given;
  std::set<std::string> taken;
  std::string free;
};

void PrintTo(const FreeNameCase& c, std::ostream* out) { *out << c.name; }

class AnswerColumnNames : public ::testing::TestWithParam<FreeNameCase> {};

// freeName must return the free name and also insert it into `taken`, so the set afterwards is the
// set before plus that one name.
TEST_P(AnswerColumnNames, FirstFreeNameIsGivenAndTaken) {
  const FreeNameCase& c = GetParam();
  std::set<std::string> taken = c.taken;
  EXPECT_EQ(placing::freeName(c.given, taken), c.free);
  std::set<std::string> takenAfter = c.taken;
  takenAfter.insert(c.free);
  EXPECT_EQ(taken, takenAfter);
}

// The cases fix the rule. A free name is kept as it is. Otherwise suffixes from _2 upward are
// tried, and the first one not taken wins, so code with code and code_3 taken gives code_2. The
// suffix goes on the whole name, so place_2 becomes place_2_2. Names compare with case, and a
// taken empty name gives _2.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerColumnNames,
    ::testing::Values(
        FreeNameCase{"FreeKeptAsItIs", "status", {"place", "status_2"}, "status"},
        FreeNameCase{"TakenGetsTwo", "status", {"status"}, "status_2"},
        FreeNameCase{"TwoTakenGetsThree", "status", {"status", "status_2"}, "status_3"},
        FreeNameCase{"TheFirstGapIsTaken", "code", {"code", "code_3"}, "code_2"},
        FreeNameCase{"ManyTaken",
                     "kind",
                     {"kind",
                      "kind_2",
                      "kind_3",
                      "kind_4",
                      "kind_5",
                      "kind_6",
                      "kind_7",
                      "kind_8",
                      "kind_9",
                      "kind_10"},
                     "kind_11"},
        FreeNameCase{"ASuffixOfItsOwnGetsAnother", "place_2", {"place_2"}, "place_2_2"},
        FreeNameCase{"ANameDiffersInCase", "Place", {"place"}, "Place"},
        FreeNameCase{"EmptyName", "", {""}, "_2"}),
    CaseName());

// Because each call inserts what it returns, three calls in turn never hand out the same name:
// e164 gives e164_3, then _4, then _5.
TEST(AnswerColumnNames, NamesGivenInTurnNeverMeet) {
  std::set<std::string> taken = {"e164", "e164_2"};
  std::vector<std::string> given;
  for (int i = 0; i < 3; ++i) given.push_back(placing::freeName("e164", taken));
  EXPECT_EQ(given, (std::vector<std::string>{"e164_3", "e164_4", "e164_5"}));
}

// A readFieldList case expects either `fields` with an empty message, or a refusal whose text is
// `message`.
struct FieldListCase {
  std::string name;
  std::string list;
  std::vector<Field> allowed;
  std::string listName;
  std::vector<Field> fields;  // when it is read
  std::string message;        // else
};

void PrintTo(const FieldListCase& c, std::ostream* out) { *out << c.name; }

class AnswerFieldList : public ::testing::TestWithParam<FieldListCase> {};

// A list that reads must match `fields` with no message expected; one that is refused must carry
// `message` and the kBadRequest kind.
TEST_P(AnswerFieldList, ReadOrRefusedWithTheUsageStatus) {
  const FieldListCase& c = GetParam();
  try {
    EXPECT_EQ(placing::readFieldList(c.list, c.allowed, c.listName), c.fields);
    EXPECT_EQ(c.message, "") << "read";
  } catch (const placing::Failure& failure) {
    EXPECT_EQ(failure.what(), c.message);
    EXPECT_EQ(failure.kind(), placing::FailureKind::kBadRequest);
  }
}

// kAll holds the default fields, kButTheNumber the same without number, and kAskable every field;
// the name strings list them in the order the error messages use.
const std::vector<Field> kAll = placing::allFields();
const std::vector<Field> kButTheNumber = placing::allFieldsButTheNumber();
const std::vector<Field> kAskable = placing::askableFields();
const std::string kAllNames = "number,e164,place,code,country,time_zone,kind,status";
const std::string kAnswerNames = "e164,place,code,country,time_zone,kind,status";
const std::string kAskableNames =
    kAllNames + ",zone_source,utc_offset,local_time,callable,callable_from,callable_until";

// Names are split on commas only, so a blank stays part of a name and an empty piece is an unknown
// name. A repeated name is refused. A non-empty listName puts "for -f" into the messages and
// changes how a duplicate is worded. A field left out of the allowed list is unknown even though
// it exists, as zone_source is against kAll.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerFieldList,
    ::testing::Values(
        FieldListCase{"OneField", "place", kAll, "-f", {Field::kPlace}, ""},
        FieldListCase{"InTheOrderGiven",
                      "status,number,time_zone",
                      kAll,
                      "-f",
                      {Field::kStatus, Field::kNumber, Field::kTimeZone},
                      ""},
        FieldListCase{"EveryField", kAllNames, kAll, "", kAll, ""},
        FieldListCase{"Unknown",
                      "place,colour",
                      kAll,
                      "-f",
                      {},
                      "no field \"colour\" for -f; the fields are " + kAllNames},
        FieldListCase{
            "Empty", "", kAll, "-f", {}, "no field \"\" for -f; the fields are " + kAllNames},
        FieldListCase{"AnEmptyNameAtTheEnd",
                      "place,",
                      kAll,
                      "-f",
                      {},
                      "no field \"\" for -f; the fields are " + kAllNames},
        FieldListCase{"BlanksAreNoPartOfAName",
                      "place, code",
                      kAll,
                      "-f",
                      {},
                      "no field \" code\" for -f; the fields are " + kAllNames},
        FieldListCase{"Twice", "place,code,place", kAll, "-f", {}, "-f names place twice"},
        FieldListCase{"NotAllowed",
                      "number",
                      kButTheNumber,
                      "",
                      {},
                      "no field \"number\"; the fields are " + kAnswerNames},
        FieldListCase{
            "TwiceInAnUnnamedList", "code,code", kButTheNumber, "", {}, "code is named twice"},
        FieldListCase{"AllowedButTheNumber",
                      "e164,kind",
                      kButTheNumber,
                      "",
                      {Field::kE164, Field::kKind},
                      ""},
        FieldListCase{"AskedForByName",
                      "zone_source,time_zone",
                      kAskable,
                      "-f",
                      {Field::kZoneSource, Field::kTimeZone},
                      ""},
        FieldListCase{"EveryAskableField", kAskableNames, kAskable, "-f", kAskable, ""},
        FieldListCase{"UnknownAmongTheAskable",
                      "zone",
                      kAskable,
                      "-f",
                      {},
                      "no field \"zone\" for -f; the fields are " + kAskableNames},
        FieldListCase{"NotAmongTheDefault",
                      "place,zone_source",
                      kAll,
                      "-f",
                      {},
                      "no field \"zone_source\" for -f; the fields are " + kAllNames}),
    CaseName());

// The default lists are the fields given by default, in order, and every
// field may be asked for: a field added to the list changes no default row.
TEST(AnswerFieldList, TheDefaultListsHoldTheFieldsGivenByDefault) {
  // Walks every field by its index into kFields, so each Field value must equal its position in
  // that table.
  std::vector<Field> every;
  std::vector<Field> byDefault;
  for (std::size_t i = 0; i < placing::kFields.size(); ++i) {
    const auto field = static_cast<Field>(i);
    every.push_back(field);
    if (placing::givenOf(field) == placing::FieldGiven::kByDefault) byDefault.push_back(field);
  }
  EXPECT_EQ(kAskable, every);
  EXPECT_EQ(kAll, byDefault);
  EXPECT_EQ(kAll,
            (std::vector<Field>{Field::kNumber,
                                Field::kE164,
                                Field::kPlace,
                                Field::kCode,
                                Field::kCountry,
                                Field::kTimeZone,
                                Field::kKind,
                                Field::kStatus}));
  // The list without the number must be the default list with only number erased, keeping the
  // order.
  std::vector<Field> butTheNumber = byDefault;
  std::erase(butTheNumber, Field::kNumber);
  EXPECT_EQ(kButTheNumber, butTheNumber);
  EXPECT_EQ(std::ranges::count(kAskable, Field::kZoneSource), 1);
}

// Names passed separately are not split again, so "code,kind" is a single unknown name; with no
// list name, the message leaves out "for -f".
TEST(AnswerFieldList, NamesAreReadAsGivenCommasAndAll) {
  const std::vector<std::string_view> names = {"place", "code,kind"};
  try {
    placing::readFieldNames(names, kAll);
    ADD_FAILURE() << "read";
  } catch (const placing::Failure& failure) {
    EXPECT_EQ(failure.what(), "no field \"code,kind\"; the fields are " + kAllNames);
  }
  // kButTheNumber differs from kAll by the number field alone.
  EXPECT_EQ(kButTheNumber.size() + 1, kAll.size());
  EXPECT_EQ(std::ranges::count(kButTheNumber, Field::kNumber), 0);
}

// Rows for a table with one prefix, 212, whose answer needs quoting in CSV.
class AnswerRows : public ::testing::Test {
 protected:
  // One AnswerFields serves every number of the call, and the test adds a newline after each row.
  // tally_ carries over between calls within one test. Passing false for `first` makes each row
  // start with a comma, as the last test shows.
  std::string rows(placing::RowFormat format, std::vector<placing::NamedField> fields,
                   const std::vector<std::string>& numbers, bool first = true) {
    const placing::AnswerFields answers(placer_, format, fields, first);
    std::string out;
    for (const std::string& number : numbers) {
      answers.append(number, out, tally_);
      out += '\n';
    }
    return out;
  }

  // Must be declared before placer_, which takes a span over it at construction.
  const placing::PrefixAnswer row_{212, 3, 0};
  // The one answer's place holds a comma and quotes, so that CSV quoting and JSON escaping are
  // both exercised.
  placing::Placer placer_{std::span(&row_, 1),
                          {{placing::Status::kFound,
                            "New York, \"NY\"",
                            "NY",
                            "US",
                            "America/New_York America/Detroit",
                            "",
                            "area-code"}}};
  // Counts the status of each appended row, checked after the CSV rows.
  placing::Tally tally_;
};

// Each field goes under its own name, as a list given with no renames would.
std::vector<placing::NamedField> namedByThemselves(const std::vector<Field>& fields) {
  std::vector<placing::NamedField> named;
  for (const Field field : fields) named.push_back({field, std::string(placing::nameOf(field))});
  return named;
}

// Fields of each kind, named: what these tests hold is how rows write them,
// not which fields the default list holds.
const std::vector<Field> kRowFields = {Field::kNumber,
                                       Field::kE164,
                                       Field::kPlace,
                                       Field::kCode,
                                       Field::kCountry,
                                       Field::kTimeZone,
                                       Field::kKind,
                                       Field::kStatus};

// A whole number of 212, a six-digit prefix alone, a whole number of a prefix the table lacks, an
// empty number, and text with a comma that needs quoting.
const std::vector<std::string> kNumbers = {
    "212 555 0100", "212555", "3125550100", "", "911, ext. 2"};

// A six-digit number still finds its place but has no E.164 form. A field holding a comma or quote
// is quoted, with its quotes doubled. 911 has kind service yet status invalid.
TEST_F(AnswerRows, CsvFieldsQuotedWhereTheyNeedIt) {
  EXPECT_EQ(rows(placing::RowFormat::kCsv, namedByThemselves(kRowFields), kNumbers),
            "212 555 0100,+12125550100,\"New York, \"\"NY\"\"\",NY,US,"
            "America/New_York America/Detroit,,found\n"
            "212555,,\"New York, \"\"NY\"\"\",NY,US,America/New_York America/Detroit,,found\n"
            "3125550100,+13125550100,,,,,,not-found\n"
            ",,,,,,,invalid\n"
            "\"911, ext. 2\",,,,,,service,invalid\n");
  // Two found, one not found, and two invalid: the empty number and 911.
  EXPECT_EQ(tally_.found, 2u);
  EXPECT_EQ(tally_.notFound, 1u);
  EXPECT_EQ(tally_.invalid, 2u);
}

// Each field is written as name:value with no braces. Empty text becomes null, while the written
// number is always a string, even when empty. time_zone is split on spaces into an array, which is
// empty when there is no zone.
TEST_F(AnswerRows, JsonHasNullWhereThereIsNoTextButTheNumberAsWritten) {
  EXPECT_EQ(rows(placing::RowFormat::kJson, namedByThemselves(kRowFields), kNumbers),
            "\"number\":\"212 555 0100\",\"e164\":\"+12125550100\","
            "\"place\":\"New York, \\\"NY\\\"\",\"code\":\"NY\",\"country\":\"US\","
            "\"time_zone\":[\"America/New_York\",\"America/Detroit\"],\"kind\":null,"
            "\"status\":\"found\"\n"
            "\"number\":\"212555\",\"e164\":null,\"place\":\"New York, \\\"NY\\\"\","
            "\"code\":\"NY\",\"country\":\"US\","
            "\"time_zone\":[\"America/New_York\",\"America/Detroit\"],\"kind\":null,"
            "\"status\":\"found\"\n"
            "\"number\":\"3125550100\",\"e164\":\"+13125550100\",\"place\":null,\"code\":null,"
            "\"country\":null,\"time_zone\":[],\"kind\":null,\"status\":\"not-found\"\n"
            "\"number\":\"\",\"e164\":null,\"place\":null,\"code\":null,\"country\":null,"
            "\"time_zone\":[],\"kind\":null,\"status\":\"invalid\"\n"
            "\"number\":\"911, ext. 2\",\"e164\":null,\"place\":null,\"code\":null,"
            "\"country\":null,\"time_zone\":[],\"kind\":\"service\",\"status\":\"invalid\"\n");
}

// A field given only when asked for is rendered as any other text the
// answer decides.
TEST_F(AnswerRows, AFieldGivenWhenAskedIsTextAndNullWhereThereIsNone) {
  // zone_source comes from the answer, so only the number that is found has area-code; the other
  // numbers get an empty field in CSV and null in JSON.
  const std::vector<Field> fields = {Field::kNumber, Field::kZoneSource, Field::kStatus};
  const std::vector<std::string> numbers = {"212 555 0100", "3125550100", "911"};
  EXPECT_EQ(rows(placing::RowFormat::kCsv, namedByThemselves(fields), numbers),
            "212 555 0100,area-code,found\n"
            "3125550100,,not-found\n"
            "911,,invalid\n");
  EXPECT_EQ(rows(placing::RowFormat::kJson, namedByThemselves(fields), numbers),
            "\"number\":\"212 555 0100\",\"zone_source\":\"area-code\",\"status\":\"found\"\n"
            "\"number\":\"3125550100\",\"zone_source\":null,\"status\":\"not-found\"\n"
            "\"number\":\"911\",\"zone_source\":null,\"status\":\"invalid\"\n");
}

// Fields come out in the order given and under the names given, and with `first` false each row
// begins with a comma before its first field.
TEST_F(AnswerRows, FieldsInAnyOrderUnderTheirGivenNamesAfterTheRowsStart) {
  const std::vector<placing::NamedField> fields = {{Field::kStatus, "to_status"},
                                                   {Field::kE164, "to_e164"},
                                                   {Field::kNumber, "to"},
                                                   {Field::kCode, "to_code"}};
  EXPECT_EQ(rows(placing::RowFormat::kCsv, fields, {"2125550100"}, false),
            ",found,+12125550100,2125550100,NY\n");
  EXPECT_EQ(rows(placing::RowFormat::kJson, fields, {"2125550100"}, false),
            ",\"to_status\":\"found\",\"to_e164\":\"+12125550100\",\"to\":\"2125550100\","
            "\"to_code\":\"NY\"\n");
}

}  // namespace
}  // namespace telgeo::testing
