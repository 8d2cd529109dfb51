// tel-geo-serve's HTTP/1.1 server, over Boost.Beast: keep-alive connections
// on a few threads, each request read whole within a deadline and answered
// by the Service; one access-log line per answer.
//
// Limits, so that no client can hold the server: a request's line and
// headers within kMostHeaderBytes, its body within the most the options
// allow (checked against Content-Length before any of it is read), and the
// whole request, from its first byte to its last, within the request
// deadline, however slowly it trickles in; a reply is cut off when the
// client takes longer than that to read it.  A request that breaks a limit
// gets its 4xx and the connection is closed.
//
// SIGTERM or SIGINT stops the server: it takes no new connections, answers
// the requests already begun, refuses those that begin after with 503, and
// returns once the begun ones are answered or the stop's time is up.
// SIGHUP calls the reload function, on a thread of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/tel-geo-serve/metrics.h"
#include "tools/tel-geo-serve/service.h"

namespace telgeo::placing {

inline constexpr std::size_t kMostHeaderBytes = 16 * 1024;

struct ServerOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 8080;  // 0: any free port
  int threads = 1;
  bool quiet = false;  // no access log
  std::size_t mostBodyBytes = 1 << 20;
  std::chrono::milliseconds requestDeadline{10'000};  // from a request's first byte to its last
  std::chrono::milliseconds idleTimeout{60'000};      // a kept-alive connection between requests
  std::chrono::milliseconds stopTimeout{10'000};      // for the requests in flight at a stop
};

struct ServerState;

class HttpServer {
 public:
  // Listens at once; a Failure says why it cannot.
  HttpServer(const Service& service, Metrics& metrics, const ServerOptions& options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Where it listens: 127.0.0.1:8080, [::1]:8080.
  std::string listening() const;

  // Serves until a stop signal, as above.
  void run(const std::function<void()>& reload);

 private:
  std::unique_ptr<ServerState> state_;
};

}  // namespace telgeo::placing
