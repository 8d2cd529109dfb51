/*
 * Turns the parts of an HTTP request into what the service asks for. The target becomes a path and
 * decoded query pairs, the query fills the Asked members, Content-Type gives a BodyForm, Accept
 * says whether CSV is wanted, and the body gives a list of numbers. Input that is refused ends in
 * refuse, which throws an HttpError carrying a status and a message for the client. Both readQuery
 * and readJsonNumbers can fill Asked, and each sets only the members it reads. NumbersReader takes
 * a JSON body token by token as the parser meets it, so a list over the limit stops the read at
 * the first number too many.
 */
#include "tools/tel-geo-serve/requests.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "runtime/cp437.h"

namespace telgeo::placing {
namespace {

// Gives -1 for any character that is not a hexadecimal digit; percentDecoded checks for that.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ASCII letters in lower case, for names that HTTP compares without case.
std::string lowerCase(std::string_view text) {
  // Bytes outside A to Z are left alone, so UTF-8 text passes through unchanged.
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // Text that is empty or all blanks trims to empty here; otherwise npos would reach substr.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A media type and its parameters, as Content-Type and Accept write them:
// "text/csv; charset=utf-8".  The type in lower case; the parameters as
// they are.
struct MediaRange {
  std::string type;
  std::vector<std::pair<std::string, std::string>> parameters;
};

MediaRange readMediaRange(std::string_view text) {
  MediaRange range;
  std::size_t semicolon = text.find(';');
  range.type = lowerCase(trimmed(text.substr(0, semicolon)));
  while (semicolon != std::string_view::npos) {
    // Each pass drops the text up to and including the semicolon found, so text always starts at
    // the next parameter.
    text.remove_prefix(semicolon + 1);
    semicolon = text.find(';');
    const std::string_view parameter = text.substr(0, semicolon);
    const std::size_t equals = parameter.find('=');
    // A parameter with no '=' is skipped; the loop has already moved past it.
    if (equals == std::string_view::npos) continue;
    std::string_view value = trimmed(parameter.substr(equals + 1));
    // A quoted value loses its quotes, so charset="utf-8" reads as utf-8. The value keeps its
    // case; the name does not.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    range.parameters.emplace_back(lowerCase(trimmed(parameter.substr(0, equals))), value);
  }
  return range;
}

// The members of a JSON body, as readJsonNumbers takes them.
constexpr std::string_view kJsonMembers = "numbers, fields, at, window";

// Reads a JSON body as nlohmann's parser goes through it, without building
// the document: the body's shape is fixed and small, and a list of numbers
// is refused as soon as it passes the most allowed.
class NumbersReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  NumbersReader(std::size_t mostNumbers, Asked& asked) : mostNumbers_(mostNumbers), asked_(asked) {}

  std::vector<std::string> numbers;
  std::optional<HttpError> error;
  // Set when a "numbers" array opens, so readJsonNumbers can refuse a body without one; an empty
  // array still counts.
  bool sawNumbers = false;

  bool null() override { return refuseValue("null"); }
  bool boolean(bool) override { return refuseValue("true or false"); }
  bool number_integer(number_integer_t value) override { return text(std::to_string(value)); }
  bool number_unsigned(number_unsigned_t value) override { return text(std::to_string(value)); }
  // A number as written, such as 2125550100.0, which reads as the whole number.
  bool number_float(number_float_t, const string_t& written) override { return text(written); }
  bool string(string_t& value) override { return text(value); }
  bool binary(binary_t&) override { return refuseValue("binary"); }

  bool start_object(std::size_t) override {
    // Only the outermost value may be an object. depth_ is raised before the test, and an inner
    // object stops the parse either way.
    if (depth_++ == 0) return true;
    return refuseValue("an object");
  }
  bool key(string_t& name) override {
    member_ = name;
    const bool known = name == "numbers" || name == "fields" || name == "at" || name == "window";
    if (!known) {
      return fail(
          kStatusBadRequest,
          "no member \"" + shown(name) + "\"; the members are " + std::string(kJsonMembers));
    }
    // seen_ holds each key met so far, so {"at": 1, "at": 2} is refused rather than letting one
    // value replace the other.
    if (std::ranges::find(seen_, name) != seen_.end()) {
      return fail(kStatusBadRequest, "the member \"" + name + "\" is given twice");
    }
    seen_.push_back(name);
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    // An array is allowed only as the direct value of numbers or fields in the top object, and
    // only one level deep; inArray_ refuses [[...]].
    if (depth_ == 1 && (member_ == "numbers" || member_ == "fields") && !inArray_) {
      inArray_ = true;
      if (member_ == "numbers") sawNumbers = true;
      // fields starts as an empty string, and each item is then joined on with commas. For
      // example, ["a", "b"] becomes "a,b", and [] leaves fields empty but present.
      if (member_ == "fields") asked_.fields.emplace();
      return true;
    }
    if (depth_ == 0) return fail(kStatusBadRequest, "the body must be a JSON object, not an array");
    return refuseValue("an array");
  }
  // No outer array can still be open here, because start_array refuses nesting, so clearing the
  // flag is enough.
  bool end_array() override {
    inArray_ = false;
    return true;
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& exception) override {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
    std::string_view what = exception.what();
    // The library's message starts with a bracketed id, as shown above. Everything through "] " is
    // dropped, so the client sees only the description.
    const std::size_t bracket = what.find("] ");
    if (bracket != std::string_view::npos) what.remove_prefix(bracket + 2);
    return fail(kStatusBadRequest, "malformed JSON: " + std::string(what));
  }

 private:
  bool text(std::string_view value) {
    // A bare string or number given as the whole body reaches here with depth_ still 0.
    if (depth_ == 0) return fail(kStatusBadRequest, "the body must be a JSON object");
    if (member_ == "numbers") {
      if (!inArray_) return fail(kStatusBadRequest, "\"numbers\" must be an array");
      // The test comes before the push. So with mostNumbers 2, the third number fails with 413 and
      // the parse stops there; no more than mostNumbers are ever kept.
      if (numbers.size() == mostNumbers_) {
        return fail(kStatusPayloadTooLarge,
                    "more than " + std::to_string(mostNumbers_) + " numbers in one request");
      }
      numbers.emplace_back(value);
      return true;
    }
    if (member_ == "fields" && inArray_) {
      // No comma goes before the first item, since start_array left fields empty.
      if (!asked_.fields->empty()) *asked_.fields += ',';
      *asked_.fields += value;
      return true;
    }
    // Only numbers and fields take a list.
    if (inArray_) return refuseValue("a list");
    // Only fields, at and window can reach here, because key refuses any other name and numbers
    // returned above. A fields given as a plain string is taken as it stands.
    std::optional<std::string>& member = member_ == "fields" ? asked_.fields
                                         : member_ == "at"   ? asked_.at
                                                             : asked_.window;
    member.emplace(value);
    return true;
  }
  bool refuseValue(std::string_view what) {
    if (depth_ == 0) return fail(kStatusBadRequest, "the body must be a JSON object");
    std::string where = "\"" + member_ + "\"";
    if (inArray_) where += "'s items";
    return fail(kStatusBadRequest, where + " cannot be " + std::string(what));
  }
  bool fail(int status, const std::string& message) {
    // Only the first failure is kept. Returning false makes sax_parse stop and return false.
    if (!error) error.emplace(status, message);
    return false;
  }
  static std::string shown(std::string_view name) {
    // Cuts an unknown key to 40 characters in the message, adding ... when it is cut.
    return std::string(name.substr(0, 40)) + (name.size() > 40 ? "..." : "");
  }

  std::size_t mostNumbers_;
  Asked& asked_;
  int depth_ = 0;
  bool inArray_ = false;
  std::string member_;
  std::vector<std::string> seen_;
};

}  // namespace

void refuse(int status, const std::string& message) { throw HttpError(status, message); }

bool isUtf8(std::string_view bytes) {
  cp437::Utf8Decoder decoder;
  for (const char c : bytes) {
    switch (cp437::stepUtf8(decoder, static_cast<std::uint8_t>(c))) {
      case cp437::Utf8Step::kMore:
      case cp437::Utf8Step::kCharacter:
        break;
      case cp437::Utf8Step::kInvalid:
      case cp437::Utf8Step::kBrokenOff:
        return false;
    }
  }
  // Invalid or broken-off bytes fail at once. A multi-byte character begun in the last bytes and
  // left unfinished leaves the decoder open, so it fails too.
  return !cp437::isOpen(decoder);
}

std::string percentDecoded(std::string_view text, bool plusIsBlank) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    // With plusIsBlank, as in query strings, '+' is a space, so fields=a+b reads as "a b"; an
    // encoded %2B stays a plus.
    if (c == '+' && plusIsBlank) {
      decoded += ' ';
    } else if (c != '%') {
      decoded += c;
    } else {
      // Both digits must lie inside the text, so a '%' in either of the last two places, or one
      // followed by a non-hex character, is refused. For example, "%20" becomes one space, and the
      // index then skips the two digits.
      const int high = at + 2 < text.size() ? hexValue(text[at + 1]) : -1;
      const int low = high >= 0 ? hexValue(text[at + 2]) : -1;
      if (low < 0)
        refuse(kStatusBadRequest, "a '%' in the target not followed by two hexadecimal digits");
      // The decoded byte may have any value, including one that is not valid UTF-8; readQuery
      // checks values for UTF-8 only after decoding.
      decoded += static_cast<char>(high * 16 + low);
      at += 2;
    }
  }
  return decoded;
}

Target readTarget(std::string_view target) {
  if (!target.starts_with('/'))
    refuse(kStatusBadRequest, "the target must be a path, such as /v1/fields");
  Target read;
  const std::size_t question = target.find('?');
  // The path is kept as sent, without percent-decoding; only the query's names and values are
  // decoded.
  read.path = target.substr(0, question);
  if (question == std::string_view::npos) return read;
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    // min turns npos into the length, so the last parameter, with no '&' after it, runs to the
    // end.
    const std::size_t amp = std::min(query.find('&'), query.size());
    const std::string_view parameter = query.substr(0, amp);
    query.remove_prefix(std::min(amp + 1, query.size()));
    // Empty pieces, as in a&&b or after a trailing '&', are skipped.
    if (parameter.empty()) continue;
    // A parameter with no '=' gets an empty value, so "?fields=a,b&at" reads as (fields, "a,b")
    // and (at, "").
    const std::size_t equals = std::min(parameter.find('='), parameter.size());
    read.query.emplace_back(
        percentDecoded(parameter.substr(0, equals), true),
        percentDecoded(parameter.substr(std::min(equals + 1, parameter.size())), true));
  }
  return read;
}

void readQuery(const Target& target, std::initializer_list<std::string_view> allowed,
               Asked& asked) {
  std::vector<std::string_view> seen;
  for (const auto& [name, value] : target.query) {
    // Each name must be in allowed. Any allowed name other than fields, at and window is stored in
    // column, so a caller's list is expected to hold only those four names.
    if (std::ranges::find(allowed, name) == allowed.end()) {
      // Only an unknown name is cut to 40 characters; the later messages quote a name already
      // matched in allowed.
      std::string message = "no parameter \"" + name.substr(0, 40) + "\" here; ";
      if (allowed.size() == 0) {
        message += "this route takes none";
      } else {
        message += "the parameters are ";
        for (const std::string_view known : allowed) {
          // Each name is compared by content against the first allowed name, so every name after
          // the first gets a comma before it.
          if (known != *allowed.begin()) message += ", ";
          message += known;
        }
      }
      refuse(kStatusBadRequest, message);
    }
    // seen holds views into the strings of target.query, which outlive this loop.
    if (std::ranges::find(seen, name) != seen.end()) {
      refuse(kStatusBadRequest, "the parameter " + name + " is given twice");
    }
    seen.push_back(name);
    // Checked after decoding, so %FF in a value is refused here while %C3%A9 passes.
    if (!isUtf8(value)) refuse(kStatusBadRequest, "the parameter " + name + " is not UTF-8");
    std::optional<std::string>& member = name == "fields"   ? asked.fields
                                         : name == "at"     ? asked.at
                                         : name == "window" ? asked.window
                                                            : asked.column;
    member = value;
  }
}

std::optional<BodyForm> bodyFormOf(std::string_view contentType) {
  const MediaRange range = readMediaRange(contentType);
  for (const auto& [name, value] : range.parameters) {
    // A charset other than utf-8 or us-ascii, in any case, makes the form unknown; with no
    // charset, the type alone decides. So "Text/CSV; charset=UTF-8" is kCsv, and "text/plain;
    // charset=latin1" gives none.
    if (name == "charset" && lowerCase(value) != "utf-8" && lowerCase(value) != "us-ascii") {
      return std::nullopt;
    }
  }
  if (range.type == "application/json") return BodyForm::kJson;
  if (range.type == "text/plain") return BodyForm::kText;
  if (range.type == "text/csv") return BodyForm::kCsv;
  return std::nullopt;
}

bool acceptsCsv(std::string_view accept) {
  while (!accept.empty()) {
    const std::size_t comma = std::min(accept.find(','), accept.size());
    const MediaRange range = readMediaRange(accept.substr(0, comma));
    accept.remove_prefix(std::min(comma + 1, accept.size()));
    if (range.type != "text/csv") continue;
    const bool refused = std::ranges::any_of(range.parameters, [](const auto& parameter) {
      // A q made only of zeros and dots, such as q=0 or q=0.000, refuses that entry. The loop then
      // goes on, so a later text/csv may still accept.
      return parameter.first == "q" &&
             parameter.second.find_first_not_of("0.") == std::string::npos;
    });
    if (!refused) return true;
  }
  return false;
}

std::vector<std::string> readJsonNumbers(std::string_view body, std::size_t mostNumbers,
                                         Asked& asked) {
  NumbersReader reader(mostNumbers, asked);
  const bool read = nlohmann::json::sax_parse(body.begin(), body.end(), &reader);
  // The reader's error is thrown first, so its precise message wins over the general one that the
  // false return below would give.
  if (reader.error) throw *reader.error;
  // Reached when the parse fails and the reader has recorded no reason.
  if (!read) refuse(kStatusBadRequest, "malformed JSON");
  if (!reader.sawNumbers)
    refuse(kStatusBadRequest, "the body has no \"numbers\", a list of numbers");
  return std::move(reader.numbers);
}

std::vector<std::string_view> readLines(std::string_view body, std::size_t mostNumbers) {
  std::vector<std::string_view> lines;
  while (!body.empty()) {
    // A line ends at CR, LF or CRLF, and a CRLF counts as one end.
    const std::size_t end = std::min(body.find_first_of("\r\n"), body.size());
    // Tested before each push, so mostNumbers lines pass and one line more is refused with 413.
    if (lines.size() == mostNumbers) {
      refuse(kStatusPayloadTooLarge,
             "more than " + std::to_string(mostNumbers) + " numbers in one request");
    }
    // Empty lines are kept, so "a\n\nb" gives a, an empty line and b. A final line end adds
    // nothing, so "a\n" gives only a. The views point into body, which must outlive them.
    lines.push_back(body.substr(0, end));
    const std::size_t endLength =
        end + 1 < body.size() && body[end] == '\r' && body[end + 1] == '\n' ? 2 : 1;
    // min stops a last line that has no line end from removing past the end of body.
    body.remove_prefix(std::min(end + endLength, body.size()));
  }
  return lines;
}

}  // namespace telgeo::placing
