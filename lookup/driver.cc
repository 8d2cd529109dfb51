/*
 * Runs one lookup from start to finish. It sets the console colours and reads the key before
 * either file is opened. It then opens the data file in 1024-byte records and the index in 6-byte
 * records, so block and index record numbers address records directly. After the search the files
 * are closed and the run ends with code 0.
 */
#include "lookup/driver.h"

#include <cstdint>

#include "format/data_format.h"
#include "lookup/index_search.h"
#include "lookup/key_entry.h"
#include "runtime/console.h"
#include "runtime/record_file.h"

namespace telgeo {
namespace {

constexpr std::uint16_t kDriverSegment = 0x0010;
constexpr CheckSite kOpenDataSite{kDriverSegment, 0x0010};
constexpr CheckSite kOpenIndexSite{kDriverSegment, 0x0020};
constexpr CheckSite kCloseIndexSite{kDriverSegment, 0x0030};
constexpr CheckSite kCloseDataSite{kDriverSegment, 0x0040};

constexpr int kBlue = 1;
constexpr int kBrightWhite = 15;

}  // namespace

void runLookup() {
  openConsole();
  setTextBackground(kBlue);
  setTextColour(kBrightWhite);

  PhoneKey key;
  readPhoneKey(key);

  RecordFile dataFile;
  RecordFile indexFile;
  openRecordFile(dataFile, format::kDataFileName, format::kBlockSize, kOpenDataSite);
  openRecordFile(indexFile, format::kIndexFileName, format::kIndexRecordSize, kOpenIndexSite);
  // The data file is passed along with the index so that the search can reach the entry an index
  // record points to.
  searchIndex(key, indexFile, dataFile);
  closeRecordFile(indexFile, kCloseIndexSite);
  closeRecordFile(dataFile, kCloseDataSite);
  endProgram(0);
}

}  // namespace telgeo
