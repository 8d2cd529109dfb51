/*
 * Answers the server's requests, each as a status, a content type and a body. Service::answer
 * routes by path, checks the method, and hands the request to number, numbers, fields, health, the
 * page or the metrics. number and numbers read what is asked from the query and body into an
 * Asked, take the current table once, get a shared Rendering keyed by keyFor, and append each
 * number's answer into the body, counting them into the metrics. Any HttpError raised on the way
 * becomes a JSON refusal carrying the status and message.
 */
#include "tools/tel-geo-serve/service.h"

#include <algorithm>
#include <set>

#include "absl/time/clock.h"
#include "tools/answers/text_output.h"
#include "tools/calling/calling_window.h"
#include "tools/calling/instant.h"
#include "tools/placing/failure.h"
#include "tools/tel-geo-serve/csv_table.h"

namespace telgeo::placing {
namespace {

constexpr std::string_view kJsonType = "application/json";
constexpr std::string_view kCsvType = "text/csv; charset=utf-8";
// The trailing slash is part of the route: what follows it is the number, still percent-encoded.
constexpr std::string_view kNumberRoute = "/v1/numbers/";

// The rendering a request asks for, from its fields, instant and window.
// A field, instant or window that cannot be is unprocessable (422).
RenderingKey keyFor(const Asked& asked, RowFormat format,
                    const std::vector<Field>& defaultFields = allFields()) {
  RenderingKey key;
  key.format = format;
  // A Failure from readFieldList, such as an unknown field name, becomes a 422 with its message.
  try {
    key.fields =
        asked.fields ? readFieldList(*asked.fields, askableFields(), "fields") : defaultFields;
  } catch (const Failure& failure) {
    refuse(kStatusUnprocessable, failure.what());
  }
  // The instant defaults to now, but it only enters the key when an instant field is asked.
  absl::Time at = absl::Now();
  if (asked.at) {
    const InstantReading reading = readInstant(*asked.at, nullptr);
    if (reading.problem != InstantProblem::kNone) {
      refuse(kStatusUnprocessable,
             "at " + *asked.at + ": " + std::string(describe(reading.problem)));
    }
    at = reading.instant;
  }
  if (asked.window) {
    const std::optional<DailyWindow> window = readDailyWindow(*asked.window);
    if (!window) {
      refuse(kStatusUnprocessable,
             "window takes HH:MM-HH:MM, its start before its end; not " + *asked.window);
    }
    key.window = *window;
  }
  // The answers write instants to the second, and a window starts and ends
  // on a minute, so the answers at any instant within a second are those at
  // its start: requests within one second share a rendering.
  if (std::ranges::any_of(key.fields,
                          [](Field field) { return sourceOf(field) == FieldSource::kInstant; })) {
    key.at = absl::ToUnixSeconds(at);
  } else {
    key.window = kDefaultWindow;
  }
  return key;
}

std::shared_ptr<const Rendering> renderingFor(const ServedTable& table, const Asked& asked,
                                              RowFormat format) {
  return table.rendering(keyFor(asked, format));
}

// A CSV table's records, each with the answer for the number in its column
// after its own fields, as tel-geo-batch -c gives them: CSV under the
// table's header and the added names, or JSON objects whose members are the
// table's columns and the answer's fields, no name taken twice.
std::string renderTable(const ServedTable& table, const CsvTable& csv, std::size_t column,
                        const Asked& asked, RowFormat format, Tally& tally) {
  // By default the answer's fields leave out the number, since the table already holds it in its
  // column.
  RenderingKey key = keyFor(asked, format, allFieldsButTheNumber());
  // The number is refused even when asked for by name.
  if (std::ranges::find(key.fields, Field::kNumber) != key.fields.end()) {
    refuse(kStatusUnprocessable,
           "fields=number goes without a table: the number is its own column");
  }
  // Each name freeName returns is added to `taken`, so later names stay clear of earlier ones; the
  // JSON members get distinct names even when the header repeats one.
  std::set<std::string> taken;
  std::vector<std::string> members;
  for (const std::string& name : csv.header) members.push_back(freeName(name, taken));
  // The CSV header is kept as it is, so the added names are clear of all of it.
  taken.insert(csv.header.begin(), csv.header.end());
  std::vector<std::string> added;
  for (const Field field : key.fields) added.push_back(freeName(std::string(nameOf(field)), taken));
  // Only JSON carries the added names in the rendering; in CSV this function writes them itself in
  // the header line, so they stay out of the key.
  if (format == RowFormat::kJson) key.names = added;
  const std::shared_ptr<const Rendering> rendering = table.rendering(key);

  std::string out;
  if (format == RowFormat::kCsv) {
    for (const std::string& name : csv.header) {
      // Address comparison finds the first name, which gets no comma before it.
      if (&name != csv.header.data()) out += ',';
      appendCsvField(out, name);
    }
    for (const std::string& name : added) out += ',' + name;
    out += '\n';
    for (const std::vector<std::string>& record : csv.records) {
      for (std::size_t i = 0; i < record.size(); ++i) {
        if (i > 0) out += ',';
        appendCsvField(out, record[i]);
      }
      // The record's own fields come first, then the answer's fields for the number in the chosen
      // column.
      out += ',';
      rendering->answers->append(record[column], out, tally);
      out += '\n';
    }
    return out;
  }
  out += "{\"answers\":[";
  for (const std::vector<std::string>& record : csv.records) {
    // Every record but the first is preceded by a comma.
    if (&record != csv.records.data()) out += ',';
    out += '{';
    for (std::size_t i = 0; i < record.size(); ++i) {
      appendJsonName(out, members[i]);
      appendJsonString(out, record[i]);
      // Each table member is followed by a comma, since the answer's members follow inside the
      // same object.
      out += ',';
    }
    rendering->answers->append(record[column], out, tally);
    out += '}';
  }
  out += "]}\n";
  return out;
}

void takesNoQuery(const Target& target) {
  Asked none;
  // An empty allowed list makes any query parameter a refusal.
  readQuery(target, {}, none);
}

void checkNumber(std::string_view number, std::string_view where) {
  if (!isUtf8(number)) refuse(kStatusBadRequest, std::string(where) + " is not UTF-8");
}

std::string jsonList(const std::vector<Field>& fields) {
  std::string list = "[";
  for (const Field field : fields) {
    // More than "[" means an element is already in the list, so a comma goes before the next.
    if (list.size() > 1) list += ',';
    appendJsonString(list, nameOf(field));
  }
  return list + ']';
}

// The answers of `numbers`, as JSON {"answers": [...]} or as CSV with a
// header line, one row a number in order.
template <typename Numbers>
std::string renderList(const Rendering& rendering, const Numbers& numbers, RowFormat format,
                       Tally& tally) {
  std::string out;
  if (format == RowFormat::kCsv) {
    for (const NamedField& named : rendering.fields) {
      if (&named != rendering.fields.data()) out += ',';
      out += named.name;
    }
    out += '\n';
    for (const auto& number : numbers) {
      rendering.answers->append(number, out, tally);
      out += '\n';
    }
    return out;
  }
  out += "{\"answers\":[";
  for (const auto& number : numbers) {
    // Comparing addresses with the first element puts a comma before every number but the first,
    // for vectors of strings and of string_views alike.
    if (&number != &*std::begin(numbers)) out += ',';
    out += '{';
    rendering.answers->append(number, out, tally);
    out += '}';
  }
  out += "]}\n";
  return out;
}

}  // namespace

Service::Service(CurrentTable& table, Metrics& metrics, ServiceLimits limits, std::string_view page)
    : table_(table), metrics_(metrics), limits_(limits), page_(page) {}

ServiceReply Service::refusal(int status, std::string_view message, Route route) {
  ServiceReply reply;
  reply.status = status;
  reply.route = route;
  reply.contentType = kJsonType;
  // Every refusal is JSON, whatever the request's Accept, in the form
  // {"error":{"status":...,"message":...}}.
  reply.body = "{\"error\":{\"status\":" + std::to_string(status) + ",\"message\":";
  appendJsonString(reply.body, message);
  reply.body += "}}\n";
  return reply;
}

ServiceReply Service::answer(const ServiceRequest& request) const {
  Route route = Route::kOther;
  try {
    const Target target = readTarget(request.target);
    const std::string_view path = target.path;
    // The "/v1/numbers/" prefix is tested before the exact "/v1/numbers", which lacks the slash
    // and so does not match it.
    if (path == "/")
      route = Route::kPage;
    else if (path.starts_with(kNumberRoute))
      route = Route::kNumber;
    else if (path == "/v1/numbers")
      route = Route::kNumbers;
    else if (path == "/v1/fields")
      route = Route::kFieldNames;
    else if (path == "/v1/health")
      route = Route::kHealth;
    else if (path == "/metrics")
      route = Route::kMetrics;
    // A number route needs exactly one non-empty segment: "/v1/numbers/" and "/v1/numbers/1/2" are
    // both not found, and their route is counted as other.
    if (route == Route::kOther ||
        (route == Route::kNumber &&
         (path.size() == kNumberRoute.size() ||
          path.find('/', kNumberRoute.size()) != std::string_view::npos))) {
      route = Route::kOther;
      refuse(kStatusNotFound,
             "no such route: the routes are /, /v1/numbers/{number}, /v1/numbers, "
             "/v1/fields, /v1/health and /metrics");
    }
    const bool post = route == Route::kNumbers;
    // Only /v1/numbers takes POST; every other route takes GET and HEAD.
    const bool allowed =
        post ? request.method == "POST" : request.method == "GET" || request.method == "HEAD";
    if (!allowed) {
      ServiceReply reply = refusal(kStatusMethodNotAllowed,
                                   std::string(path) + " takes " + (post ? "POST" : "GET and HEAD"),
                                   route);
      // A 405 names the methods the route takes in its Allow header.
      reply.allow = post ? "POST" : "GET, HEAD";
      return reply;
    }
    ServiceReply reply;
    switch (route) {
      case Route::kPage:
        takesNoQuery(target);
        reply.contentType = "text/html; charset=utf-8";
        reply.body = page_;
        break;
      case Route::kNumber:
        reply = number(path.substr(kNumberRoute.size()), target);
        break;
      case Route::kNumbers:
        reply = numbers(request, target);
        break;
      case Route::kFieldNames:
        takesNoQuery(target);
        reply = fields();
        break;
      case Route::kHealth:
        takesNoQuery(target);
        reply = health();
        break;
      case Route::kMetrics:
        takesNoQuery(target);
        reply.contentType = "text/plain; version=0.0.4; charset=utf-8";
        reply.body = metrics_.render();
        break;
      case Route::kOther:
        break;
    }
    // The route is set after the switch because the handlers return replies built from scratch,
    // which would not carry it.
    reply.route = route;
    return reply;
  } catch (const HttpError& error) {
    return refusal(error.status(), error.what(), route);
  }
}

ServiceReply Service::number(std::string_view encoded, const Target& target) const {
  // A path does not use form encoding, so '+' stays: "/v1/numbers/+441234" asks for "+441234".
  const std::string number = percentDecoded(encoded, false);
  checkNumber(number, "the number");
  Asked asked;
  readQuery(target, {"fields", "at", "window"}, asked);
  // The table is taken once, so a reload during the request does not change which table answers
  // it.
  const std::shared_ptr<const ServedTable> table = table_.get();
  const std::shared_ptr<const Rendering> rendering = renderingFor(*table, asked, RowFormat::kJson);
  ServiceReply reply;
  reply.contentType = kJsonType;
  Tally tally;
  reply.body += '{';  // appended: GCC 12 warns of assigning it falsely (-Wrestrict)
  rendering->answers->append(number, reply.body, tally);
  reply.body += "}\n";
  metrics_.countNumbers(tally);
  return reply;
}

ServiceReply Service::numbers(const ServiceRequest& request, const Target& target) const {
  // A POST without a body is refused before its type is looked at.
  if (!request.bodyGiven) {
    refuse(kStatusLengthRequired, "a POST needs a body with its Content-Length (or sent chunked)");
  }
  const std::optional<BodyForm> form = bodyFormOf(request.contentType);
  if (!form) {
    refuse(kStatusUnsupportedMediaType,
           "the body must be application/json, text/plain (a number a line) or text/csv (with "
           "?column=), in UTF-8; not " +
               (request.contentType.empty() ? std::string("untyped")
                                            : std::string(request.contentType.substr(0, 80))));
  }
  // The reply is CSV only when Accept asks for text/csv; otherwise JSON.
  const RowFormat format = acceptsCsv(request.accept) ? RowFormat::kCsv : RowFormat::kJson;
  Asked asked;
  ServiceReply reply;
  reply.contentType = format == RowFormat::kCsv ? kCsvType : kJsonType;
  Tally tally;
  switch (*form) {
    case BodyForm::kJson: {
      Asked inBody;
      const std::vector<std::string> numbers =
          readJsonNumbers(request.body, limits_.mostNumbers, inBody);
      // The body is read before the query, so a bad body is reported before a bad query.
      readQuery(target, {"fields", "at", "window"}, asked);
      // Each of fields, at and window may come from the query or from the body, but not from both.
      for (const auto& [member, name] : {std::pair(&Asked::fields, "fields"),
                                         std::pair(&Asked::at, "at"),
                                         std::pair(&Asked::window, "window")}) {
        if (!(inBody.*member)) continue;
        if (asked.*member) {
          refuse(kStatusBadRequest,
                 std::string(name) + " is given both in the query and in the body");
        }
        asked.*member = inBody.*member;
      }
      for (std::size_t i = 0; i < numbers.size(); ++i) {
        checkNumber(numbers[i], "numbers[" + std::to_string(i) + "]");
      }
      const auto table = table_.get();
      reply.body = renderList(*renderingFor(*table, asked, format), numbers, format, tally);
      break;
    }
    case BodyForm::kText: {
      readQuery(target, {"fields", "at", "window"}, asked);
      // The lines are views into the request's body, which outlives rendering.
      const std::vector<std::string_view> lines = readLines(request.body, limits_.mostNumbers);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        checkNumber(lines[i], "line " + std::to_string(i + 1));
      }
      const auto table = table_.get();
      reply.body = renderList(*renderingFor(*table, asked, format), lines, format, tally);
      break;
    }
    case BodyForm::kCsv: {
      // Only a CSV body may take column=; JSON and text bodies refuse it as an unknown parameter.
      readQuery(target, {"column", "fields", "at", "window"}, asked);
      if (!asked.column) {
        refuse(kStatusBadRequest, "a text/csv body needs ?column=, the column of its numbers");
      }
      const CsvTable csv = readCsvTable(request.body, limits_.mostNumbers);
      const std::size_t column = findColumn(csv.header, *asked.column);
      const auto table = table_.get();
      reply.body = renderTable(*table, csv, column, asked, format, tally);
      break;
    }
  }
  metrics_.countNumbers(tally);
  return reply;
}

ServiceReply Service::fields() const {
  ServiceReply reply;
  reply.contentType = kJsonType;
  reply.body =
      "{\"fields\":" + jsonList(askableFields()) + ",\"default\":" + jsonList(allFields()) + "}\n";
  return reply;
}

ServiceReply Service::health() const {
  const std::shared_ptr<const ServedTable> table = table_.get();
  ServiceReply reply;
  reply.contentType = kJsonType;
  reply.body = "{\"status\":\"ok\",\"table\":";
  appendJsonString(reply.body, table->path());
  reply.body += ",\"rows\":" + std::to_string(table->rows()) + ",\"sha256\":\"" + table->sha256() +
                "\",\"loaded\":\"";
  // The load time is cut to the whole second before it is written.
  appendUtcInstant(reply.body, absl::FromUnixSeconds(absl::ToUnixSeconds(table->loaded())));
  reply.body += "\"}\n";
  return reply;
}

}  // namespace telgeo::placing
