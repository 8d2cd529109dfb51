#include "lookup/index_search.h"

#include <algorithm>
#include <cstdint>

#include "format/data_format.h"
#include "lookup/decoder.h"
#include "lookup/display.h"
#include "runtime/console.h"

namespace telgeo {
namespace {

constexpr std::uint16_t kIndexSearchSegment = 0x0012;
constexpr CheckSite kCountSite{kIndexSearchSegment, 0x0010};
constexpr CheckSite kRecordReadSite{kIndexSearchSegment, 0x0020};

}  // namespace

void searchIndex(PhoneKey key, RecordFile& indexFile, RecordFile& dataFile) {
  const std::int32_t recordCount = telgeo::recordCount(indexFile, kCountSite);
  format::PackedKey packed;
  std::copy(key.chars.begin(), key.chars.end(), packed.begin());
  format::IndexRecord record;
  // Every record number the walk asks for lies below the count, which fits
  // 32 bits; only record 0 of an empty index lies past it, and its read fails.
  const format::WalkEnd end =
      format::walkIndex(packed, recordCount, [&](std::int64_t n) -> format::IndexRecordBytes {
        seekRecord(indexFile, static_cast<std::int32_t>(n));
        readRecord(indexFile, record, kRecordReadSite);
        return record;
      });

  if (!end.found) {
    writeLineEnd();
    writeText(" Not Found in Index File ");
    writeLineEnd();
    return;
  }
  const format::EntryAddress address = format::decodeEntryAddress(record[format::kBlockByteOffset],
                                                                  record[format::kEntryByteOffset]);
  showLocation(decodeEntry(dataFile, address.block, address.entry));
}

}  // namespace telgeo
