// What a request to tel-geo-serve asks, read from its target, its headers
// and its body.  HTTP itself is parsed by Boost.Beast (http_server.h); this
// reads what is ours: the route's number, the query, a list of numbers in
// JSON, in lines or in a CSV table, and the media types.  A request that
// cannot be read is refused with an HTTP status and a message that says why
// (HttpError).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telgeo::placing {

// HTTP statuses a client is refused with.
inline constexpr int kStatusBadRequest = 400;
inline constexpr int kStatusNotFound = 404;
inline constexpr int kStatusMethodNotAllowed = 405;
inline constexpr int kStatusLengthRequired = 411;
inline constexpr int kStatusPayloadTooLarge = 413;
inline constexpr int kStatusUnsupportedMediaType = 415;
inline constexpr int kStatusUnprocessable = 422;  // well-formed, but asks what cannot be

class HttpError : public std::runtime_error {
 public:
  HttpError(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

[[noreturn]] void refuse(int status, const std::string& message);

// Whether `bytes` are UTF-8: numbers are text, and a reply shows them back.
bool isUtf8(std::string_view bytes);

// `text` with each %XX replaced by its byte, and each '+' by a blank where
// `plusIsBlank` (a query's form encoding).  A '%' not followed by two
// hexadecimal digits is a bad request.
std::string percentDecoded(std::string_view text, bool plusIsBlank);

// A request target in origin form: its path, as sent, and the query's
// parameters, decoded, in order.
struct Target {
  std::string_view path;
  std::vector<std::pair<std::string, std::string>> query;
};
Target readTarget(std::string_view target);

// What a request asks of each of its numbers, beside the numbers; none:
// the default.
struct Asked {
  std::optional<std::string> fields;  // names separated by commas, as -f takes them
  std::optional<std::string> at;      // an instant, as --at takes it
  std::optional<std::string> window;  // HH:MM-HH:MM
  std::optional<std::string> column;  // a CSV body's column of numbers
};

// The query's parameters into `asked`: each of `allowed` at most once, no
// other.
void readQuery(const Target& target, std::initializer_list<std::string_view> allowed, Asked& asked);

// The forms of a body of numbers, by its Content-Type.
enum class BodyForm : std::uint8_t {
  kJson,  // application/json: {"numbers": [...], "fields": ..., "at": ..., "window": ...}
  kText,  // text/plain: one number a line
  kCsv,   // text/csv: a table with a header row, ?column= naming its numbers
};

// The form a Content-Type names (its parameters ignored, but a charset
// other than UTF-8); none for any other type.
std::optional<BodyForm> bodyFormOf(std::string_view contentType);

// Whether an Accept header asks for text/csv rather than JSON: it names
// text/csv, and not with q=0.
bool acceptsCsv(std::string_view accept);

// A JSON body's numbers (strings, or JSON numbers taken as their text) and
// its members besides them, into `asked`.  More than `mostNumbers` numbers
// are refused as too large.
std::vector<std::string> readJsonNumbers(std::string_view body, std::size_t mostNumbers,
                                         Asked& asked);

// A text body's lines, each a number: LF, CR LF or a lone CR ends one, and a
// last line without an end is a line too, as tel-geo-batch reads lines.
std::vector<std::string_view> readLines(std::string_view body, std::size_t mostNumbers);

}  // namespace telgeo::placing
