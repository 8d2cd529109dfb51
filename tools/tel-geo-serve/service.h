// The routes of tel-geo-serve and their answers, apart from HTTP's wire
// form (tools/tel-geo-serve/http_server.h): a request's method, target,
// media types and body in, a status, a media type and a body out.
//
//   GET  /                       the page
//   GET  /v1/numbers/{number}    one number's answer, a JSON object
//   POST /v1/numbers             a list's answers, in JSON or CSV
//   GET  /v1/fields              every field asked for by name, and the defaults
//   GET  /v1/health              the table answered from
//   GET  /metrics                Prometheus's text format
//
// A refusal is a JSON body {"error": {"status": N, "message": "..."}}.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/tel-geo-serve/metrics.h"
#include "tools/tel-geo-serve/requests.h"
#include "tools/tel-geo-serve/served_table.h"

namespace telgeo::placing {

struct ServiceRequest {
  std::string_view method;  // as sent: GET, HEAD, POST, ...
  std::string_view target;  // as sent: /v1/numbers/212%20555%200100?fields=place
  std::string_view contentType;
  std::string_view accept;
  bool bodyGiven = false;  // a Content-Length or a chunked body came with it
  std::string_view body;
};

struct ServiceReply {
  int status = 200;
  std::string contentType;
  std::string body;
  std::string allow;  // for 405: the methods the route takes
  Route route = Route::kOther;
};

struct ServiceLimits {
  std::size_t mostNumbers = 10000;  // in one request
};

class Service {
 public:
  Service(CurrentTable& table, Metrics& metrics, ServiceLimits limits, std::string_view page);

  // Answers a request whole from one table.  HEAD is answered as GET is,
  // and the caller sends the head alone.
  ServiceReply answer(const ServiceRequest& request) const;

  // A refusal's reply.
  static ServiceReply refusal(int status, std::string_view message, Route route = Route::kOther);

 private:
  ServiceReply route(const ServiceRequest& request) const;
  ServiceReply number(std::string_view encoded, const Target& target) const;
  ServiceReply numbers(const ServiceRequest& request, const Target& target) const;
  ServiceReply fields() const;
  ServiceReply health() const;

  CurrentTable& table_;
  Metrics& metrics_;
  ServiceLimits limits_;
  std::string_view page_;
};

}  // namespace telgeo::placing
