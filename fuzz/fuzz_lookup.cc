// The lookup's walk and decoder over arbitrary index and data bytes and any
// key; see fuzz/layout.h for how the input is read.
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"
#include "fuzz/layout.h"
#include "fuzz/model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telgeo::fuzz;
  const RunRequest request = lookupRequest(Cursor(data, size));
  checkRun(request, runLookupInProcess(request));
  return 0;
}
