#include "tools/tel-geo-serve/http_server.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "tools/placing/failure.h"
#include "tools/program/report.h"

namespace telgeo::placing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// How long a connection is kept after its last answer, what the client
// still sends read and dropped meanwhile, so that closing it does not reset
// it before the client has read the answer (a refusal, most often).
constexpr std::chrono::seconds kLingerTime{1};

// How long the server waits to take connections again after it could not.
constexpr std::chrono::milliseconds kAcceptRetry{100};

std::string endpointText(const tcp::endpoint& endpoint) {
  const asio::ip::address address = endpoint.address();
  const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  return host + ":" + std::to_string(endpoint.port());
}

// A request's target as the log shows it: bytes outside printable ASCII,
// the quote and the backslash as %XX, so that a line is one line whatever
// was sent, and cut short.
std::string shownTarget(std::string_view target) {
  constexpr std::size_t kMostShown = 256;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : target.substr(0, kMostShown)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7E || c == '"' || c == '\\') {
      shown += '%';
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    } else {
      shown += c;
    }
  }
  if (target.size() > kMostShown) shown += "...";
  return shown;
}

std::string_view viewOf(beast::string_view text) { return {text.data(), text.size()}; }

bool isHttpParseError(const beast::error_code& error) {
  return &error.category() == &http::make_error_code(http::error::bad_target).category();
}

}  // namespace

struct ServerState {
  ServerState(const Service& served, Metrics& counted, const ServerOptions& chosen)
      : service(served), metrics(counted), options(chosen), context(chosen.threads) {}

  // A request has begun (its first byte came) or ended (answered, or its
  // connection gone).  Once stopping, the end of the last one stops the run.
  void requestBegins() { metrics.requestBegins(); }
  void requestEnds() {
    if (metrics.requestEnds() == 0 && stopping.load() && !ended.load()) context.stop();
  }
  void stop();
  void accept();
  void awaitSignal();

  const Service& service;
  Metrics& metrics;
  ServerOptions options;
  std::atomic<bool> stopping{false};
  std::atomic<bool> ended{false};  // the run has returned: nothing more to stop
  bool acceptFailing = false;      // said once until a connection is taken again

  std::mutex reloadMutex;
  std::condition_variable reloadWanted;
  int reloadsAsked = 0;
  bool reloaderDone = false;

  // Destroyed before the members above, and with it every session that
  // still waits in it.
  asio::io_context context;
  tcp::acceptor acceptor{context};
  asio::signal_set signals{context, SIGINT, SIGTERM, SIGHUP};
  asio::steady_timer stopTimer{context};
  asio::steady_timer acceptRetry{context};
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, ServerState& server) : stream_(std::move(socket)), server_(server) {
    beast::error_code error;
    const tcp::endpoint peer = stream_.socket().remote_endpoint(error);
    peer_ = error ? std::string("-") : endpointText(peer);
  }
  ~Session() { endRequest(); }

  void start() { awaitRequest(); }

 private:
  const ServerOptions& options() const { return server_.options; }

  // Between requests, a kept-alive connection may wait idle; a request's
  // deadline starts with its first byte.
  void awaitRequest() {
    if (buffer_.size() > 0) return readHeader();
    stream_.expires_after(options().idleTimeout);
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](beast::error_code error, std::size_t n) {
                              if (error) return self->close();
                              self->buffer_.commit(n);
                              self->readHeader();
                            });
  }

  void readHeader() {
    beginRequest();
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(kMostHeaderBytes));
    parser_->body_limit(options().mostBodyBytes);
    stream_.expires_after(options().requestDeadline);  // not renewed until the request is whole
    http::async_read_header(stream_,
                            buffer_,
                            *parser_,
                            [self = shared_from_this()](beast::error_code error, std::size_t) {
                              if (error) return self->refuseRead(error);
                              self->onHeader();
                            });
  }

  void onHeader() {
    const auto& request = parser_->get();
    if (const auto length = parser_->content_length();
        length && *length > options().mostBodyBytes) {
      return refuse(kStatusPayloadTooLarge,
                    "the body passes " + std::to_string(options().mostBodyBytes) +
                        " bytes, the most a request may send");
    }
    if (beast::iequals(request[http::field::expect], "100-continue")) {
      continue_.emplace(http::status::continue_, request.version());
      return http::async_write(
          stream_, *continue_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) return self->close();
            self->readBody();
          });
    }
    readBody();
  }

  void readBody() {
    http::async_read(stream_,
                     buffer_,
                     *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                       if (error) return self->refuseRead(error);
                       self->answer();
                     });
  }

  // A request that could not be read whole: its refusal, or for a client
  // that went away, nothing.
  void refuseRead(const beast::error_code& error) {
    if (error == beast::error::timeout) {
      // The stream has closed the connection: the refusal is only counted
      // and logged.
      status_ = 408;
      route_ = Route::kOther;
      shown_ = "- (not received whole within " + std::to_string(options().requestDeadline.count()) +
               " ms)";
      bodyBytes_ = 0;
      server_.metrics.countRequest(route_, status_, Clock::now() - started_);
      return logged(error);
    }
    if (error == http::error::header_limit) {
      // The parser takes the request line once it is whole: without it, the
      // line alone was too long.
      if (parser_->get().target().empty()) {
        return refuse(414,
                      "the request line passes " + std::to_string(kMostHeaderBytes) + " bytes");
      }
      return refuse(
          431,
          "the request's line and headers pass " + std::to_string(kMostHeaderBytes) + " bytes");
    }
    if (error == http::error::body_limit) {
      return refuse(kStatusPayloadTooLarge,
                    "the body passes " + std::to_string(options().mostBodyBytes) +
                        " bytes, the most a request may send");
    }
    if (isHttpParseError(error) && error != http::error::end_of_stream &&
        error != http::error::partial_message) {
      return refuse(kStatusBadRequest, "not an HTTP/1.1 request: " + error.message());
    }
    close();
  }

  void refuse(int status, const std::string& message) {
    ServiceReply reply = Service::refusal(status, message);
    send(std::move(reply), false, false, "-");
  }

  void answer() {
    const auto& request = parser_->get();
    const bool head = request.method() == http::verb::head;
    const std::string target(request.target());
    const std::string shown = std::string(request.method_string()) + " " + shownTarget(target) +
                              " HTTP/" + std::to_string(request.version() / 10) + "." +
                              std::to_string(request.version() % 10);
    if (server_.stopping.load() && !begunBeforeStop_) {
      return send(Service::refusal(503, "the server is stopping"), false, false, shown);
    }
    ServiceRequest asked;
    asked.method = viewOf(request.method_string());
    asked.target = viewOf(request.target());
    asked.contentType = viewOf(request[http::field::content_type]);
    asked.accept = viewOf(request[http::field::accept]);
    asked.bodyGiven = parser_->content_length().has_value() || parser_->chunked();
    asked.body = request.body();
    ServiceReply reply;
    try {
      reply = server_.service.answer(asked);
    } catch (const std::bad_alloc&) {
      reply = Service::refusal(503, "out of memory");
    } catch (const std::exception& exception) {
      reply = Service::refusal(500, exception.what());
    }
    const bool keepAlive = request.keep_alive() && !server_.stopping.load();
    send(std::move(reply), keepAlive, head, shown);
  }

  void send(ServiceReply reply, bool keepAlive, bool head, const std::string& shown) {
    response_.emplace();
    response_->version(parser_ && parser_->is_header_done() ? parser_->get().version() : 11);
    response_->result(static_cast<unsigned>(reply.status));
    response_->set(http::field::server, "tel-geo-serve");
    response_->set(http::field::content_type, reply.contentType);
    response_->set(http::field::cache_control, "no-store");
    if (!reply.allow.empty()) response_->set(http::field::allow, reply.allow);
    response_->keep_alive(keepAlive);
    const std::size_t bodyBytes = reply.body.size();
    if (head) {
      response_->content_length(bodyBytes);
    } else {
      response_->body() = std::move(reply.body);
      response_->prepare_payload();
    }
    status_ = reply.status;
    route_ = reply.route;
    // Counted before it is sent, so that a client that has its answer finds
    // it counted.
    server_.metrics.countRequest(route_, status_, Clock::now() - started_);
    shown_ = shown;
    bodyBytes_ = head ? 0 : bodyBytes;
    stream_.expires_after(options().requestDeadline);
    http::async_write(stream_,
                      *response_,
                      [self = shared_from_this(), keepAlive](beast::error_code error, std::size_t) {
                        self->sent(error, keepAlive);
                      });
  }

  void sent(const beast::error_code& error, bool keepAlive) {
    response_.reset();
    logged(error);
    if (error) return close();
    if (!keepAlive) return lingerThenClose();
    parser_.reset();
    awaitRequest();
  }

  // Logs the request, which ends it.
  void logged(const beast::error_code& error) {
    const auto took = Clock::now() - started_;
    if (!options().quiet) {
      const double seconds = std::chrono::duration<double>(took).count();
      char duration[32];
      std::snprintf(duration, sizeof duration, "%.6f", seconds);
      report(peer_ + " \"" + shown_ + "\" " + std::to_string(status_) + " " +
             std::to_string(bodyBytes_) + " " + duration + (error ? " (not delivered)" : ""));
    }
    endRequest();
    if (error) close();
  }

  // After a last reply: no more is sent, and what the client still sends is
  // read and dropped for a moment, so that it reads the reply.
  void lingerThenClose() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLingerTime);
    drain();
  }
  void drain() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(16384),
                            [self = shared_from_this()](beast::error_code error, std::size_t) {
                              if (error) return self->close();
                              self->drain();
                            });
  }

  void close() {
    endRequest();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  void beginRequest() {
    if (inFlight_) return;
    inFlight_ = true;
    begunBeforeStop_ = !server_.stopping.load();
    started_ = Clock::now();
    server_.requestBegins();
  }
  void endRequest() {
    if (!inFlight_) return;
    inFlight_ = false;
    server_.requestEnds();
  }

  beast::tcp_stream stream_;
  ServerState& server_;
  std::string peer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::response<http::empty_body>> continue_;
  std::optional<http::response<http::string_body>> response_;
  bool inFlight_ = false;
  bool begunBeforeStop_ = true;
  Clock::time_point started_;
  int status_ = 0;
  Route route_ = Route::kOther;
  std::string shown_;
  std::size_t bodyBytes_ = 0;
};

}  // namespace

void ServerState::accept() {
  acceptor.async_accept(asio::make_strand(context),
                        [this](beast::error_code error, tcp::socket socket) {
                          if (stopping.load()) return;
                          if (error) {
                            // Out of descriptors, most likely: taken up again a moment later,
                            // when connections have closed, rather than at once and in a loop.
                            if (!acceptFailing)
                              report("cannot take a connection: " + error.message());
                            acceptFailing = true;
                            acceptRetry.expires_after(kAcceptRetry);
                            acceptRetry.async_wait([this](beast::error_code waited) {
                              if (!waited && !stopping.load()) accept();
                            });
                            return;
                          }
                          if (acceptFailing) report("taking connections again");
                          acceptFailing = false;
                          beast::error_code ignored;
                          socket.set_option(tcp::no_delay(true), ignored);
                          std::make_shared<Session>(std::move(socket), *this)->start();
                          accept();
                        });
}

void ServerState::awaitSignal() {
  signals.async_wait([this](beast::error_code error, int signal) {
    if (error) return;
    if (signal == SIGHUP) {
      {
        const std::lock_guard lock(reloadMutex);
        ++reloadsAsked;
      }
      reloadWanted.notify_one();
    } else if (stopping.load()) {
      context.stop();  // a second stop signal: at once
      return;
    } else {
      stop();
    }
    awaitSignal();
  });
}

void ServerState::stop() {
  stopping.store(true);
  beast::error_code ignored;
  acceptor.close(ignored);
  acceptRetry.cancel();
  report("stopping: " + std::to_string(metrics.inFlight()) + " requests in flight");
  if (metrics.inFlight() == 0) return context.stop();
  stopTimer.expires_after(options.stopTimeout);
  stopTimer.async_wait([this](beast::error_code error) {
    if (error) return;
    report("stopping: the requests still in flight are dropped");
    context.stop();
  });
}

HttpServer::HttpServer(const Service& service, Metrics& metrics, const ServerOptions& options)
    : state_(std::make_unique<ServerState>(service, metrics, options)) {
  beast::error_code error;
  const asio::ip::address address = asio::ip::make_address(options.address, error);
  if (error) fail("--listen " + options.address + ": not an IP address", FailureKind::kBadRequest);
  const tcp::endpoint endpoint(address, options.port);
  tcp::acceptor& acceptor = state_->acceptor;
  const std::string where = endpointText(endpoint);
  if (acceptor.open(endpoint.protocol(), error) ||
      acceptor.set_option(asio::socket_base::reuse_address(true), error) ||
      acceptor.bind(endpoint, error) ||
      acceptor.listen(asio::socket_base::max_listen_connections, error)) {
    fail("cannot listen at " + where + ": " + error.message());
  }
}

HttpServer::~HttpServer() = default;

std::string HttpServer::listening() const {
  beast::error_code error;
  return endpointText(state_->acceptor.local_endpoint(error));
}

void HttpServer::run(const std::function<void()>& reload) {
  ServerState& state = *state_;
  // A client gone mid-reply is a failed write, not a signal that ends the run.
  std::signal(SIGPIPE, SIG_IGN);
  std::thread reloader([&state, &reload] {
    std::unique_lock lock(state.reloadMutex);
    while (true) {
      state.reloadWanted.wait(lock, [&] { return state.reloadsAsked > 0 || state.reloaderDone; });
      if (state.reloaderDone) return;
      state.reloadsAsked = 0;  // signals that came while one ran ask for one more, not each
      lock.unlock();
      reload();
      lock.lock();
    }
  });
  state.awaitSignal();
  state.accept();
  std::vector<std::thread> threads;
  for (int i = 1; i < state.options.threads; ++i)
    threads.emplace_back([&state] { state.context.run(); });
  state.context.run();
  for (std::thread& thread : threads) thread.join();
  state.ended.store(true);
  {
    const std::lock_guard lock(state.reloadMutex);
    state.reloaderDone = true;
  }
  state.reloadWanted.notify_one();
  reloader.join();
}

}  // namespace telgeo::placing
