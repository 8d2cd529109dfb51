#include "tools/tel-geo-serve/served_table.h"

#include <algorithm>

#include "absl/time/clock.h"
#include "tools/placing/failure.h"
#include "tools/placing/file_descriptor.h"
#include "tools/tables/answer_table.h"
#include "tools/tel-geo-serve/sha256.h"

namespace telgeo::placing {

std::shared_ptr<const ServedTable> ServedTable::load(const std::string& path) {
  // Read once: the checksum and the answers are of the same bytes, whatever
  // replaces the file meanwhile.
  std::string bytes;
  {
    const FileDescriptor file = openForReading(path);
    const int error = readPieces(file.get(), [&](std::string_view piece) { bytes += piece; });
    if (error != 0) fail(describeSystemError(path, error));
  }
  AnswerTableReader reader;
  reader.feed(bytes);
  AnswerTable table = reader.finish();
  refuseFaultyTable(table, path);
  const std::size_t rows = table.rows.size();
  return std::make_shared<const ServedTable>(
      placerOf(std::move(table)), path, rows, sha256Hex(bytes));
}

ServedTable::ServedTable(Placer placer, std::string path, std::size_t rows, std::string sha256)
    : placer_(std::move(placer)),
      path_(std::move(path)),
      rows_(rows),
      sha256_(std::move(sha256)),
      loaded_(absl::Now()) {}

std::shared_ptr<const Rendering> ServedTable::rendering(const RenderingKey& key) const {
  {
    const std::lock_guard lock(mutex_);
    for (Kept& kept : kept_) {
      if (kept.key == key) {
        kept.lastUse = ++uses_;
        return kept.rendering;
      }
    }
  }
  // Made outside the lock, so that requests for kept renderings never wait
  // for a new one; two requests that miss at once may both make it.
  auto made = std::make_shared<Rendering>();
  for (std::size_t i = 0; i < key.fields.size(); ++i) {
    const Field field = key.fields[i];
    made->fields.push_back(
        {field, i < key.names.size() ? key.names[i] : std::string(nameOf(field))});
  }
  CallingSettings calling;
  const bool timeAsked = std::ranges::any_of(
      key.fields, [](Field field) { return sourceOf(field) == FieldSource::kInstant; });
  if (timeAsked) {
    made->times = std::make_unique<CallingTimes>(placer_, key.window, std::vector<WindowRule>{});
    calling.times = made->times.get();
    calling.at = absl::FromUnixSeconds(key.at);
  }
  made->answers = std::make_unique<AnswerFields>(placer_, key.format, made->fields, true, calling);

  const std::lock_guard lock(mutex_);
  // Another request may have made the same meanwhile: one is kept.
  for (Kept& kept : kept_) {
    if (kept.key == key) {
      kept.lastUse = ++uses_;
      return kept.rendering;
    }
  }
  const auto oldest = std::ranges::min_element(kept_, {}, &Kept::lastUse);
  if (kept_.size() < kRenderingsKept) {
    kept_.push_back({key, made, ++uses_});
  } else {
    *oldest = {key, made, ++uses_};
  }
  return made;
}

}  // namespace telgeo::placing
