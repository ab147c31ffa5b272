#pragma once
// The one pet-id rule, the colour syntax, the shape alias tables, the numeric
// ranges, and `save_custom_cat`, the single routine through which every stored
// pet passes (normalise, check, then upsert into cats.json).
#include <optional>
#include <string>
#include <string_view>

#include "cats/cat_record.h"
#include "cats/store.h"
#include "util/result.h"

namespace mewrix::cats {

// Trim, Unicode lower-case, every character outside [a-z0-9_] becomes one "-",
// "-" stripped at both ends, at most 36 characters; "custom-cat" when nothing is
// left. Applying it twice gives the same id.
std::string normalize_cat_id(std::string_view text);

// Whether the normalised id names a pet of the catalogue (read from disk now).
bool is_known_cat_id(std::string_view text);

// "#RGB", "#RRGGBB", or "rgb(...)"/"rgba(...)" of at most 48 bytes, after trimming.
bool is_valid_css_color(std::string_view text);

// Shape aliases: trimmed, ASCII lower-cased and looked up; the canonical value or
// nothing.
std::optional<std::string> normalize_face_shape(std::string_view text);
std::optional<std::string> normalize_ear_shape(std::string_view text);
std::optional<std::string> normalize_pupil_shape(std::string_view text);
std::optional<std::string> normalize_nose_shape(std::string_view text);
std::optional<std::string> normalize_mouth_shape(std::string_view text);
std::optional<std::string> normalize_eyebrow_style(std::string_view text);

// One optional colour: trimmed; empty becomes unset; otherwise it must be a valid
// colour ("Invalid color '<trimmed>' for '<key>'. Expected ...").
Result<std::optional<std::string>> normalize_optional_color(std::string_view key,
                                                            const std::optional<std::string>& value);

// Steps before the write: the record as it would be stored, or the first error.
Result<CatSkinConfig> normalize_custom_cat(CatSkinConfig cat);

// Normalises and checks the record, then upserts it into cats.json (first entry
// with the same id replaced in place, else appended). Gives the stored record or
// the first error; nothing is written on error. A damaged file is told as
// upsert_custom_cat tells it.
Result<CatSkinConfig> save_custom_cat(const CatSkinConfig& cat, std::optional<Unreadable>* unreadable = nullptr);

}  // namespace mewrix::cats
