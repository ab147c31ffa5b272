#pragma once
// The guide to the pet record that AI clients ask for before designing a pet:
// patterns, the allowed shape values with a guide each, the size keys with their
// ranges, how spots are measured, and five worked examples that save unchanged.
#include "util/json.h"

namespace mewrix::cats {

// A new value on every call; keys come out in byte order when written.
json::Value cat_schema_document();

}  // namespace mewrix::cats
