#include "tray/i18n.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "state/settings.h"

namespace mewrix::tray {

namespace {

std::map<std::string, LocaleTable, std::less<>>& tables() {
  static std::map<std::string, LocaleTable, std::less<>> t;
  return t;
}

void flatten_into(const json::Ordered& node, const std::string& prefix, LocaleTable& out) {
  for (auto it = node.begin(); it != node.end(); ++it) {
    if (it.key() == "_version") continue;
    std::string name = prefix.empty() ? it.key() : prefix + "." + it.key();
    if (it->is_string()) {
      out[name] = it->get<std::string>();
    } else if (it->is_object()) {
      flatten_into(*it, name, out);
    }
  }
}

}  // namespace

LocaleTable flatten_locale_json(const json::Ordered& doc) {
  LocaleTable out;
  if (doc.is_object()) flatten_into(doc, "", out);
  return out;
}

Result<LocaleTable> parse_locale_document(std::string_view text) {
  auto doc = json::parse_ordered(text);
  if (!doc) return make_error(doc.error());
  return flatten_locale_json(*doc);
}

void load_embedded_locales() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const auto& entry : embedded_locale_documents()) {
      auto table = parse_locale_document(entry.json);
      if (!table) {
        std::fprintf(stderr, "embedded locale JSON must be valid: %s\n", table.error().c_str());
        std::abort();
      }
      tables()[entry.code] = std::move(*table);
    }
  });
}

const LocaleTable* find_locale_table(std::string_view code) {
  load_embedded_locales();
  auto it = tables().find(code);
  return it == tables().end() ? nullptr : &it->second;
}

std::string i18n_text(std::string_view language, std::string_view key) {
  for (const std::string& code : {state::resolve_locale(language), std::string("en-US")}) {
    if (const LocaleTable* t = find_locale_table(code)) {
      if (auto it = t->find(key); it != t->end()) return it->second;
    }
  }
  return std::string(key);
}

std::string i18n_text_with_arg(std::string_view language, std::string_view key, std::string_view name,
                               std::string_view value) {
  std::string text = i18n_text(language, key);
  const std::string pattern = "{" + std::string(name) + "}";
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = text.find(pattern, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out.append(value);
    pos = hit + pattern.size();
  }
  out.append(text, pos, std::string::npos);
  return out;
}

}  // namespace mewrix::tray
