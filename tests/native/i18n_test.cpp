// Native locale tables: flattening, lookup with its fall-backs, placeholders, and
// agreement of the embedded tables with the locale documents in the source tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_support.h"
#include "tray/i18n.h"

using namespace mewrix;
using namespace mewrix::tray;
namespace stdfs = std::filesystem;

namespace {

const char* kCodes[] = {"zh-CN", "zh-TW", "en-US", "ja-JP", "ko-KR"};

std::string read_text(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

stdfs::path locales_dir() { return stdfs::path(__FILE__).parent_path().parent_path().parent_path() / "locales"; }

}  // namespace

TEST(I18n, FlattenSkipsVersionAndNonStrings) {
  json::Ordered doc = json::Ordered::parse(R"({
    "_version": 1,
    "meta": {"name": "X", "_version": "inner", "n": 3, "list": ["a"], "nil": null, "deep": {"k": "v"}},
    "menu": {"a": "A", "b": ""}
  })");
  LocaleTable t = flatten_locale_json(doc);
  LocaleTable want = {{"meta.name", "X"}, {"meta.deep.k", "v"}, {"menu.a", "A"}, {"menu.b", ""}};
  EXPECT_EQ(t, want);
  EXPECT_FALSE(parse_locale_document("{\"menu\": ").ok());
}

TEST(I18n, LookupResolvesLanguageAndFallsBack) {
  test::ScopedEnv lc_all("LC_ALL", "ja_JP.UTF-8");
  struct Case {
    const char* language;
    const char* key;
    const char* want;
  } cases[] = {
      {"en-US", "menu.header", "🐈‍⬛ Mewrix"},
      {"zh-CN", "menu.header", "🐈‍⬛ Mewrix 米瑞克"},
      {"zh_Hant_TW.UTF-8", "breeds.tuxedo", "乳牛貓"},
      {"ZH-hk", "breeds.calico", "三花貓"},
      {"ko-KR", "breeds.ragdoll", "랙돌"},
      {"fr-FR", "tray.quit", "Quit Mewrix"},
      {"  AUTO ", "breeds.calico", "三毛猫"},  // auto follows the system locale
      {"", "breeds.calico", "三毛猫"},
      {"en-US", "no.such.key", "no.such.key"},
      {"zh-CN", "tray.tooltip", "Mewrix"},
  };
  for (const auto& c : cases) EXPECT_EQ(i18n_text(c.language, c.key), c.want) << c.language << " " << c.key;
}

TEST(I18n, PlaceholderReplacement) {
  EXPECT_EQ(i18n_text_with_arg("en-US", "tray.obs_toggle", "port", "27421"), "Enable OBS Source (127.0.0.1:27421)");
  EXPECT_EQ(i18n_text_with_arg("en-US", "tray.obs_toggle", "ver", "1"), "Enable OBS Source (127.0.0.1:{port})");
  EXPECT_EQ(i18n_text_with_arg("zh-CN", "tray.check_update", "ver", "5.1.3"), "检查更新 (v5.1.3)");
  // Inserted text is not scanned again.
  EXPECT_EQ(i18n_text_with_arg("en-US", "menu.tail_keys_count", "count", "{count}"), "{count} keys");
}

TEST(I18n, EmbeddedTablesMatchTheLocaleDocuments) {
  ASSERT_EQ(embedded_locale_documents().size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(kCodes[i]);
    EXPECT_STREQ(embedded_locale_documents()[i].code, kCodes[i]);
    auto source = parse_locale_document(read_text(locales_dir() / (std::string(kCodes[i]) + ".json")));
    ASSERT_TRUE(source.ok()) << source.error();
    const LocaleTable* embedded = find_locale_table(kCodes[i]);
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(embedded->size(), 188u + 6u);  // the page texts and the dialog texts
    EXPECT_EQ(*embedded, *source);
    for (const auto& [key, text] : *embedded) EXPECT_EQ(i18n_text(kCodes[i], key), text) << key;
  }
  EXPECT_EQ(find_locale_table("en-GB"), nullptr);
}
