/*
 * Counts a server's requests, latencies, numbers placed and reloads into the Metrics atomics, and
 * writes them out in Prometheus's text format. The counting methods only add, with relaxed
 * ordering. render loads each counter on its own, so a render that runs while requests are being
 * counted can show totals from slightly different moments. Latency is kept as one non-cumulative
 * count per bucket plus a sum in nanoseconds. render turns the buckets into Prometheus's
 * cumulative ones and takes _count from their total.
 */
#include "tools/tel-geo-serve/metrics.h"

#include <algorithm>
#include <cstdio>

namespace telgeo::placing {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

void appendHead(std::string& out, std::string_view name, std::string_view type,
                std::string_view help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// %.9g writes a bound such as 0.00025 as it stands in kBounds and writes 1 as "1", with no
// trailing zeros.
std::string seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

void Metrics::countRequest(Route route, int status, std::chrono::nanoseconds took) {
  // A status missing from kStatuses, such as 418, falls to the last index, whose 0 render writes
  // as "other".
  const auto known = std::ranges::find(kStatuses, status);
  const std::size_t statusIndex = known == kStatuses.end()
                                      ? kStatuses.size() - 1
                                      : static_cast<std::size_t>(known - kStatuses.begin());
  requests_[static_cast<std::size_t>(route)][statusIndex].fetch_add(1, kRelaxed);
  const double tookSeconds = std::chrono::duration<double>(took).count();
  // lower_bound finds the first bound not below the time, so a bucket holds times up to and
  // including its bound, as Prometheus's le means. For example, 0.003 s goes to the bucket of
  // 0.005, index 5. A time of 3 s passes every bound and lands at index 14, the extra bucket
  // rendered as +Inf.
  const auto bucket = std::ranges::lower_bound(kBounds, tookSeconds);
  buckets_[static_cast<std::size_t>(bucket - kBounds.begin())].fetch_add(1, kRelaxed);
  latencyNanoseconds_.fetch_add(static_cast<std::uint64_t>(took.count()), kRelaxed);
}

void Metrics::countNumbers(const Tally& tally) {
  // Zero parts are skipped, so a tally with none of a kind does not write to that atomic.
  if (tally.found != 0) found_.fetch_add(tally.found, kRelaxed);
  if (tally.notFound != 0) notFound_.fetch_add(tally.notFound, kRelaxed);
  if (tally.invalid != 0) invalid_.fetch_add(tally.invalid, kRelaxed);
}

void Metrics::countReload(bool succeeded) {
  (succeeded ? reloads_ : failedReloads_).fetch_add(1, kRelaxed);
}

std::string Metrics::render() const {
  std::string out;
  appendHead(
      out, "telgeo_http_requests_total", "counter", "HTTP requests answered, by route and status.");
  for (std::size_t route = 0; route < kRouteNames.size(); ++route) {
    for (std::size_t status = 0; status < kStatuses.size(); ++status) {
      const std::uint64_t count = requests_[route][status].load(kRelaxed);
      // Only the route and status pairs counted at least once are written out.
      if (count == 0) continue;
      out += "telgeo_http_requests_total{route=\"";
      out += kRouteNames[route];
      out += "\",status=\"";
      out += kStatuses[status] == 0 ? "other" : std::to_string(kStatuses[status]);
      out += "\"} " + std::to_string(count) + '\n';
    }
  }
  appendHead(out,
             "telgeo_http_requests_in_flight",
             "gauge",
             "Requests begun and not yet answered, this one among them.");
  out += "telgeo_http_requests_in_flight " + std::to_string(inFlight_.load(kRelaxed)) + '\n';
  appendHead(out,
             "telgeo_http_request_duration_seconds",
             "histogram",
             "Time from a request's first byte to its answer, made and ready to send.");
  // Summed as the buckets are written, so each line holds all requests at or below its bound. The
  // last total, the +Inf bucket, also serves as _count.
  std::uint64_t cumulative = 0;
  for (std::size_t bucket = 0; bucket < buckets_.size(); ++bucket) {
    cumulative += buckets_[bucket].load(kRelaxed);
    out += "telgeo_http_request_duration_seconds_bucket{le=\"";
    out += bucket < kBounds.size() ? seconds(kBounds[bucket]) : "+Inf";
    out += "\"} " + std::to_string(cumulative) + '\n';
  }
  out += "telgeo_http_request_duration_seconds_sum " +
         seconds(static_cast<double>(latencyNanoseconds_.load(kRelaxed)) / 1e9) + '\n';
  out += "telgeo_http_request_duration_seconds_count " + std::to_string(cumulative) + '\n';
  appendHead(out, "telgeo_numbers_placed_total", "counter", "Numbers answered, by status.");
  out += "telgeo_numbers_placed_total{status=\"found\"} " + std::to_string(found_.load(kRelaxed)) +
         '\n';
  out += "telgeo_numbers_placed_total{status=\"not-found\"} " +
         std::to_string(notFound_.load(kRelaxed)) + '\n';
  out += "telgeo_numbers_placed_total{status=\"invalid\"} " +
         std::to_string(invalid_.load(kRelaxed)) + '\n';
  appendHead(out,
             "telgeo_table_reloads_total",
             "counter",
             "Reloads of the table on SIGHUP, by outcome (a failed one keeps the table).");
  out += "telgeo_table_reloads_total{outcome=\"loaded\"} " +
         std::to_string(reloads_.load(kRelaxed)) + '\n';
  out += "telgeo_table_reloads_total{outcome=\"failed\"} " +
         std::to_string(failedReloads_.load(kRelaxed)) + '\n';
  return out;
}

}  // namespace telgeo::placing
