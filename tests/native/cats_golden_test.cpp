// The built-in pets and the schema document against their golden texts.
#include <gtest/gtest.h>

#include <filesystem>

#include "cats/builtin.h"
#include "cats/schema.h"
#include "cats/store.h"
#include "cats/validation.h"
#include "test_support.h"
#include "util/fs.h"

using namespace mewrix;

namespace {

std::string golden(const char* name) {
  auto path = std::filesystem::path(__FILE__).parent_path() / "golden" / name;
  auto r = fs::read_file(path);
  EXPECT_TRUE(r.ok()) << path;
  return r.ok() ? *r : std::string();
}

}  // namespace

TEST(BuiltinCats, FileFormMatchesGolden) {
  EXPECT_EQ(cats::write_cat_list_pretty(cats::builtin_cats()), golden("cats_builtin.json"));
}

TEST(BuiltinCats, EveryFormWritesBuiltinTrueAndNoShapeKeys) {
  auto list = cats::builtin_cats();
  ASSERT_EQ(list.size(), 7u);
  json::Value arr = cats::cats_to_json_array(list);
  for (const auto& v : arr) {
    EXPECT_EQ(v.size(), 41u);
    EXPECT_EQ(v.at("builtin"), true);
    EXPECT_EQ(v.at("spots"), json::Value::array());
  }
  // The compact form is the golden text without white space.
  auto golden_value = json::parse(golden("cats_builtin.json"));
  ASSERT_TRUE(golden_value.ok());
  auto compact = json::parse_ordered(cats::write_cat_list_json(list));
  ASSERT_TRUE(compact.ok());
  EXPECT_EQ(json::Value::parse(compact->dump()), *golden_value);
  EXPECT_EQ(cats::write_cat_list_json(list).find_first_of(" \n"),
            cats::write_cat_list_json(list).find(' '));  // spaces only inside texts
  EXPECT_EQ(cats::write_cat_list_json(list).find('\n'), std::string::npos);

  const auto& black = list[0];
  // One joined emoji (cat, zero-width joiner, black square), not a cat beside a square.
  EXPECT_EQ(black.emoji, "\U0001F408\u200D\u2B1B");
  EXPECT_EQ(black.eyeColorTop, cats::default_eye_color_top());
  EXPECT_EQ(black.eyeColorBottom, cats::default_eye_color_top());
  EXPECT_EQ(black.squintColor, cats::default_eye_color_top());
}

TEST(BuiltinCats, ValuesPassTheColourSyntax) {
  for (const auto& c : cats::builtin_cats()) {
    json::Value v = cats::cat_to_json_value(c);
    for (const auto& [key, value] : v.items())
      if (key.find("Color") != std::string::npos && value.is_string())
        EXPECT_TRUE(cats::is_valid_css_color(value.get<std::string>())) << c.id << "." << key;
  }
}

TEST(CatSchema, DocumentMatchesGolden) {
  EXPECT_EQ(json::dump_pretty(cats::cat_schema_document()), golden("cats_schema.json"));
  std::string compact = json::dump(cats::cat_schema_document());
  EXPECT_EQ(compact.rfind(R"({"contourOptions":)", 0), 0u);
  EXPECT_NE(compact.find(R"("spotsGuide":{"maxIn3D":16,)"), std::string::npos);
  EXPECT_NE(compact.find(R"("values":["round","square","wide","fox","oval"])"), std::string::npos);
}

TEST(CatSchema, ValuesListsAreTheCanonicalShapes) {
  auto doc = cats::cat_schema_document();
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> (*normalize)(std::string_view);
  } cases[] = {
      {"contourOptions", "faceShape", cats::normalize_face_shape},
      {"contourOptions", "earShape", cats::normalize_ear_shape},
      {"facialFeatureOptions", "pupilShape", cats::normalize_pupil_shape},
      {"facialFeatureOptions", "noseShape", cats::normalize_nose_shape},
      {"facialFeatureOptions", "mouthShape", cats::normalize_mouth_shape},
      {"facialFeatureOptions", "eyebrowStyle", cats::normalize_eyebrow_style},
  };
  for (const auto& c : cases)
    for (const auto& v : doc.at(c.section).at(c.key).at("values"))
      EXPECT_EQ(c.normalize(v.get<std::string>()), v.get<std::string>()) << c.key;
}

TEST(CatSchema, ExamplesSaveUnchanged) {
  test::TempDir tmp;
  test::ScopedEnv env("XDG_CONFIG_HOME", tmp.path().string());
  const json::Value doc = cats::cat_schema_document();
  for (const auto& [name, example] : doc.at("examples").items()) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(example.contains("builtin"));
    auto cat = cats::cat_from_json_value(example);
    ASSERT_TRUE(cat.ok()) << cat.error();
    auto saved = cats::save_custom_cat(*cat);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(*saved, *cat);
    json::Value written = cats::cat_to_json_value(*saved);
    EXPECT_EQ(written.at("builtin"), false);
    for (const auto& [key, value] : example.items()) {
      if (key == "spots") continue;
      EXPECT_EQ(written.at(key), value) << key;
    }
    for (const auto& s : written.at("spots")) EXPECT_EQ(s.at("rotation"), 0.0);
  }
  EXPECT_EQ(cats::load_custom_cats().size(), 5u);
}
