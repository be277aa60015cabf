// Arbitrary bytes as the backlog's saved ring: loaded, every page read back with its
// plain text, saved again and loaded once more.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/uStreams.h"
#include "fuzz/FuzzSeeds.h"
#include "imaging/VekLogData.h"

using namespace vek;

namespace {

// The seed bytes come from the log's own SaveToStream, so they follow whatever layout
// LoadFromStream expects. The page number goes into the text and the numeric arguments, which
// keeps pages distinct.
std::string Seed(int pages) {
  TVekLogData log;
  for (int i = 0; i < pages; ++i)
    log.Add("[pc,Title]text" + std::to_string(i) + "[rb,ab,cd][lim,2,xyz][n]", "who", "v.ogg", i,
            -i, i * 3);
  TMemoryStream out;
  log.SaveToStream(out);
  return std::string(out.View());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::WriteSeeds(*argc, *argv, {Seed(0), Seed(3), Seed(300)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream in(std::string_view(reinterpret_cast<const char*>(data), size));
  TVekLogData log;
  try {
    log.LoadFromStream(in);
  } catch (const EStreamError&) {
    if (log.Count() != 0) __builtin_trap();  // a failed load changes nothing
    return 0;
  }
  if (log.Count() < 0 || log.Count() > TVekLogData::kCapacity) __builtin_trap();
  // Runs one step past both ends: with 3 pages the ages are -1 to 3, of which 0 to 2 are stored
  // pages, so out-of-range ages must be survived too.
  for (int32_t age = -1; age <= log.Count(); ++age) {
    log.GetPlainText(age);
    TVekLogData::StripLineBreaks(log.GetText(age));
  }
  TMemoryStream again;
  log.SaveToStream(again);
  // Writing left the position at the end; without this the copy would find nothing to read.
  again.SetPosition(0);
  TVekLogData copy;
  // Outside the try block, so an EStreamError on the log's own output ends the run as a failure.
  copy.LoadFromStream(again);
  for (int32_t age = 0; age < log.Count(); ++age)
    if (copy.GetText(age) != log.GetText(age)) __builtin_trap();
  return 0;
}
