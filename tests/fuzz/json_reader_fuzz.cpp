// The strict JSON reader: any text is read or refused with a message, never a
// crash; what it reads writes back as text that reads to the same value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "util/json.h"

using namespace mewrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = json::parse(text);
  if (value) {
    auto again = json::parse(json::dump(*value));
    fuzz::require(again.ok() && *again == *value);
    fuzz::require(json::parse(json::dump_pretty(*value)).ok());
    fuzz::require(json::depth(*value) <= static_cast<std::size_t>(json::kMaxDepth));
  } else {
    fuzz::require(!value.error().empty());
  }
  auto ordered = json::parse_ordered(text);
  fuzz::require(ordered.ok() == value.ok());
  if (ordered) fuzz::require(json::parse_ordered(json::dump(*ordered)).ok());
  return 0;
}
