#pragma once
// The seven pets that come with the program. "black" is the default pet and the
// fallback for an unknown id; "nerimo" is the sprite character.
#include <vector>

#include "cats/cat_record.h"

namespace mewrix::cats {

inline constexpr const char* kDefaultCatId = "black";

// A new list on every call, in catalogue order: black, ragdoll, orange-tabby,
// calico, tuxedo, siamese, nerimo. Built-ins have no spots and no shape or size
// keys (the renderers' defaults apply).
std::vector<CatSkinConfig> builtin_cats();

}  // namespace mewrix::cats
