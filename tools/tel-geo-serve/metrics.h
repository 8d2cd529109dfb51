// What a server has done, for /metrics in Prometheus's text format:
// requests by route and status, their latency as a histogram, and the
// numbers placed by outcome.  Counted with relaxed atomics, so that counting
// costs a request next to nothing and no request waits for another.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/answers/answer_rows.h"

namespace telgeo::placing {

// The routes, as /metrics names them.
enum class Route : std::uint8_t {
  kPage,
  kNumber,
  kNumbers,
  kFieldNames,
  kHealth,
  kMetrics,
  kOther,  // no route: a path of none, or a request that could not be read
};
inline constexpr std::array<std::string_view, 7> kRouteNames = {
    "/", "/v1/numbers/{number}", "/v1/numbers", "/v1/fields", "/v1/health", "/metrics", "other"};

class Metrics {
 public:
  // A request has begun (its first byte came) or ended (answered, or its
  // connection gone); each returns how many are in flight then.
  int requestBegins() { return inFlight_.fetch_add(1) + 1; }
  int requestEnds() { return inFlight_.fetch_sub(1) - 1; }
  int inFlight() const { return inFlight_.load(); }

  void countRequest(Route route, int status, std::chrono::nanoseconds took);
  void countNumbers(const Tally& tally);
  void countReload(bool succeeded);

  // Everything, in Prometheus's text exposition format 0.0.4.
  std::string render() const;

 private:
  // The statuses a server gives; any other is counted as the last.
  static constexpr std::array<int, 16> kStatuses = {
      200, 400, 404, 405, 408, 411, 413, 414, 415, 422, 431, 500, 501, 503, 505, 0};
  // Upper bounds of the latency buckets, in seconds; +Inf past the last.
  static constexpr std::array<double, 14> kBounds = {
      0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5};

  std::array<std::array<std::atomic<std::uint64_t>, kStatuses.size()>, kRouteNames.size()>
      requests_{};
  std::array<std::atomic<std::uint64_t>, kBounds.size() + 1> buckets_{};  // not cumulative
  std::atomic<std::uint64_t> latencyNanoseconds_{0};
  std::atomic<std::uint64_t> found_{0};
  std::atomic<std::uint64_t> notFound_{0};
  std::atomic<std::uint64_t> invalid_{0};
  std::atomic<int> inFlight_{0};
  std::atomic<std::uint64_t> reloads_{0};
  std::atomic<std::uint64_t> failedReloads_{0};
};

}  // namespace telgeo::placing
