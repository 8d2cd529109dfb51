// Key entry over arbitrary arguments and standard input, with no data files:
// a whole key must end in the data file's open failing (status 2), and a key
// short of six digits in the input-error line (status 0).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness.h"
#include "fuzz/layout.h"
#include "fuzz/model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telgeo::fuzz;
  const RunRequest request =
      keyEntryRequest(std::string_view(reinterpret_cast<const char*>(data), size));
  const Outcome outcome = runLookupInProcess(request);
  const KeyEntry entry = expectKeyEntry(request.args, request.input);
  if ((outcome.status == 2) != entry.whole) {
    reportMismatch(entry.whole ? "six digits given, yet no attempt at the data file"
                               : "fewer than six digits, yet the data file was opened",
                   request,
                   outcome);
  }
  checkRun(request, outcome);
  return 0;
}
