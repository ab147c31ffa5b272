// The pet-record reader and normaliser: a record from a client (upsert_cat) or
// from cats.json is read, checked and normalised, or refused with a message;
// a normalised record writes back as a pet list that reads again.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "cats/cat_record.h"
#include "cats/validation.h"
#include "fuzz_support.h"
#include "util/json.h"

using namespace mewrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)cats::parse_cat_list(text);
  auto value = json::parse(text);
  if (!value) return 0;
  auto record = cats::cat_from_json_value(*value);
  if (!record) return 0;
  auto normal = cats::normalize_custom_cat(std::move(*record));
  if (!normal) {
    fuzz::require(!normal.error().empty());
    return 0;
  }
  auto list = cats::parse_cat_list(cats::write_cat_list_pretty({*normal}));
  fuzz::require(list.ok() && list->size() == 1 && (*list)[0].id == normal->id);
  fuzz::require(cats::cat_from_json_value(cats::cat_to_json_value(*normal)).ok());
  return 0;
}
