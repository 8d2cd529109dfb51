/*
 * Starts the server and keeps its table current. runServe finds the table's path once, loads it
 * into a CurrentTable that the Service reads per request, and hands the Service and Metrics to the
 * HttpServer, whose run blocks until it stops. The callback given to run reloads the table: on
 * success it swaps the new table in, and on a Failure it keeps the old one and reports why.
 * readListenAddress turns the --listen text into the server's address and port.
 */
#include "tools/tel-geo-serve/serve.h"

#include <charconv>

#include "tools/placing/file_descriptor.h"
#include "tools/program/data_directory.h"
#include "tools/program/report.h"
#include "tools/tables/answer_table.h"
#include "tools/tel-geo-serve/metrics.h"
#include "tools/tel-geo-serve/page.h"
#include "tools/tel-geo-serve/served_table.h"

namespace telgeo::placing {
namespace {

// The table's state, in the line that says it is served.
std::string describeTable(const ServedTable& table) {
  return table.path() + " (" + std::to_string(table.rows()) + " rows, sha256 " + table.sha256() +
         ")";
}

}  // namespace

void readListenAddress(const std::string& text, ServerOptions& server) {
  // The last colon splits address from port, so an IPv6 address keeps its own colons: "[::1]:8080"
  // gives "[::1]", then "::1", and port "8080".
  const std::size_t colon = text.rfind(':');
  const auto bad = [&] {
    fail("--listen takes ADDRESS:PORT, such as 127.0.0.1:8080 or [::1]:8080; not " + text,
         FailureKind::kBadRequest);
  };
  // No colon, or a colon first (an empty address), is refused.
  if (colon == std::string::npos || colon == 0) bad();
  std::string address = text.substr(0, colon);
  if (address.starts_with('[') && address.ends_with(']'))
    address = address.substr(1, address.size() - 2);
  if (address == "localhost") address = "127.0.0.1";
  const std::string_view port = std::string_view(text).substr(colon + 1);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The port must be all digits up to the end and fit 16 bits: "8080x" stops before the end and
  // "70000" is over 65535; port 0 is accepted.
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535)
    bad();
  server.address = address;
  server.port = static_cast<std::uint16_t>(value);
}

int runServe(const ServeOptions& options) {
  // Found once: a reload reads the same file again, wherever the search
  // would look now.
  const std::string tablePath = options.table.value_or(
      pathIn(options.directory.value_or(dataDirectory(kAnswerTableName)), kAnswerTableName));
  // A table that fails to load here is not caught, so the server never starts.
  CurrentTable current(ServedTable::load(tablePath));
  Metrics metrics;
  const Service service(current, metrics, options.limits, kPage);
  HttpServer server(service, metrics, options.server);
  report("serving " + describeTable(*current.get()) + " at http://" + server.listening() + "/");
  server.run([&] {
    try {
      current.set(ServedTable::load(tablePath));
      metrics.countReload(true);
      report("reloaded " + describeTable(*current.get()));
    } catch (const Failure& failure) {
      metrics.countReload(false);
      // A Failure may name several problems, one per line, so each line is reported on its own.
      std::string_view lines = failure.what();
      while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        report(lines.substr(0, end));
        if (end == std::string_view::npos) break;
        lines.remove_prefix(end + 1);
      }
      report("reload refused; still serving " + describeTable(*current.get()));
    }
  });
  report("stopped");
  return kExitSuccess;
}

}  // namespace telgeo::placing
