// The table of answers a server answers from, and the one it will answer
// from next.  A table is read and checked whole before it is served; each
// request takes the table of the moment and keeps it to the end, so that a
// reload swaps tables between requests, never within one.
//
// Rendering answers costs tens of milliseconds for each list of fields
// (AnswerFields makes every answer's text at once), so a table keeps the
// renderings of the last few distinct requests and shares them between
// requests and threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "tools/answers/answer_rows.h"
#include "tools/calling/calling_times.h"
#include "tools/calling/calling_window.h"
#include "tools/placing/placer.h"

namespace telgeo::placing {

// What a rendering answers: the fields in their order and the format, and,
// when a field is decided at an instant, the instant (to the second, as the
// answers write it) and the window.
struct RenderingKey {
  RowFormat format = RowFormat::kJson;
  std::vector<Field> fields;
  // In JSON, the members the fields go by when not their own names (beside
  // a CSV table's columns, clear of theirs).
  std::vector<std::string> names;
  std::int64_t at = 0;  // Unix seconds
  DailyWindow window = kDefaultWindow;

  bool operator==(const RenderingKey&) const = default;
};

// Answers rendered for one key, to be shared by any number of requests.
struct Rendering {
  std::vector<NamedField> fields;
  // What the rendering was made at an instant with; kept as long as it.
  std::unique_ptr<CallingTimes> times;
  std::unique_ptr<AnswerFields> answers;
};

class ServedTable {
 public:
  // Reads and checks the table at `path`: a Failure names each problem with
  // its line, as tel-geo-batch's do.
  static std::shared_ptr<const ServedTable> load(const std::string& path);

  const Placer& placer() const { return placer_; }
  const std::string& path() const { return path_; }
  std::size_t rows() const { return rows_; }
  const std::string& sha256() const { return sha256_; }
  absl::Time loaded() const { return loaded_; }

  // The rendering for `key`, made on first use.
  std::shared_ptr<const Rendering> rendering(const RenderingKey& key) const;

  ServedTable(Placer placer, std::string path, std::size_t rows, std::string sha256);

 private:
  static constexpr std::size_t kRenderingsKept = 8;

  Placer placer_;
  std::string path_;
  std::size_t rows_;
  std::string sha256_;
  absl::Time loaded_;

  struct Kept {
    RenderingKey key;
    std::shared_ptr<const Rendering> rendering;
    std::uint64_t lastUse = 0;
  };
  mutable std::mutex mutex_;
  mutable std::vector<Kept> kept_;
  mutable std::uint64_t uses_ = 0;
};

// The table being served: taken whole by each request, replaced whole.
class CurrentTable {
 public:
  explicit CurrentTable(std::shared_ptr<const ServedTable> table) : table_(std::move(table)) {}

  std::shared_ptr<const ServedTable> get() const {
    const std::lock_guard lock(mutex_);
    return table_;
  }
  void set(std::shared_ptr<const ServedTable> table) {
    const std::lock_guard lock(mutex_);
    table_.swap(table);
    // The old table goes when its last request does, outside the lock.
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const ServedTable> table_;
};

}  // namespace telgeo::placing
