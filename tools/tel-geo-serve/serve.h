// tel-geo-serve: whole answers over HTTP, from the table tel-geo-batch
// reads, for clients on the same machine or network.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "tools/tel-geo-serve/http_server.h"
#include "tools/tel-geo-serve/service.h"

namespace telgeo::placing {

struct ServeOptions {
  std::optional<std::string> directory;  // where the data is; without it, as tel-geo-batch finds it
  std::optional<std::string> table;      // a table of answers to serve instead
  ServerOptions server;
  ServiceLimits limits;
};

// Reads "ADDRESS:PORT" ("127.0.0.1:8080", "[::1]:8080", "localhost:0")
// into `server`; a mistake is a bad request.
void readListenAddress(const std::string& text, ServerOptions& server);

// Serves until SIGTERM or SIGINT; SIGHUP reloads the table.  Returns the
// exit status.
int runServe(const ServeOptions& options);

}  // namespace telgeo::placing
