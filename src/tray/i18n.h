#pragma once
// Locale tables of the native side and their lookup (the tray, its update
// notice, the error dialogs and a few other native texts). The five documents
// are embedded as JSON text generated from locales/*.json by
// tools/gen-locales.mjs; the page module web/assets/i18n.js carries the same
// documents without their native-only "dialog" section.
//
// A language setting ("auto" or a locale tag) becomes a locale code through
// state::resolve_locale; a key missing from that language falls back to en-US,
// then to the key itself.
#include <array>
#include <map>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/result.h"

namespace mewrix::tray {

// Dotted key ("menu.header") to text.
using LocaleTable = std::map<std::string, std::string, std::less<>>;

struct EmbeddedLocale {
  const char* code;
  const char* json;
};

// The five stored documents in the order zh-CN, zh-TW, en-US, ja-JP, ko-KR
// (generated file).
const std::array<EmbeddedLocale, 5>& embedded_locale_documents();

// Walks a document: string leaves under their dotted names, "_version" skipped
// at any depth, numbers, booleans, null and arrays ignored.
LocaleTable flatten_locale_json(const json::Ordered& doc);

// Parses one stored document into its flattened table.
Result<LocaleTable> parse_locale_document(std::string_view text);

// Builds the tables once (thread-safe); later calls do nothing. A stored
// document that does not parse stops the program.
void load_embedded_locales();

// The flattened table of a locale code, or null.
const LocaleTable* find_locale_table(std::string_view code);

// The key's text in the language the setting resolves to, else in en-US, else
// the key itself.
std::string i18n_text(std::string_view language, std::string_view key);

// i18n_text with every "{name}" replaced by `value` (left to right, inserted
// text is not scanned again).
std::string i18n_text_with_arg(std::string_view language, std::string_view key, std::string_view name,
                               std::string_view value);

}  // namespace mewrix::tray
