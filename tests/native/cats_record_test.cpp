// The pet record: reading rules and the three written forms.
#include <gtest/gtest.h>

#include "cats/cat_record.h"
#include "util/json.h"

using namespace mewrix;
using cats::CatSkinConfig;

namespace {

json::Value parse(std::string_view text) {
  auto r = json::parse(text);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? *r : json::Value();
}

Result<CatSkinConfig> read(std::string_view text) { return cats::cat_from_json_value(parse(text)); }

}  // namespace

TEST(CatRecord, MinimalRecordReadsDefaultsAndWritesKeysOneToFortyAndSpots) {
  auto cat = read(R"({"id":"a","name":"A","furColor":"#fff"})");
  ASSERT_TRUE(cat.ok()) << cat.error();
  EXPECT_FALSE(cat->builtin);
  EXPECT_EQ(cat->eyeColorTop, "#d4f044");
  EXPECT_TRUE(cat->spots.empty());
  EXPECT_FALSE(cat->emoji.has_value());
  EXPECT_FALSE(cat->headWidth.has_value());

  json::Value v = cats::cat_to_json_value(*cat);
  EXPECT_EQ(v.size(), 41u);  // keys 1-40 and spots
  EXPECT_TRUE(v.at("emoji").is_null());
  EXPECT_TRUE(v.at("accentSideColor").is_null());
  EXPECT_EQ(v.at("spots"), json::Value::array());
  EXPECT_FALSE(v.contains("faceShape"));
  EXPECT_FALSE(v.contains("bodyChubbiness"));

  std::string compact = cats::write_cat_list_json({*cat});
  EXPECT_EQ(compact.rfind(R"([{"id":"a","name":"A","emoji":null,"builtin":false,"furColor":"#fff",)", 0), 0u)
      << compact;
  EXPECT_NE(compact.find(R"("accentSideColor":null,"spots":[]}])"), std::string::npos) << compact;
}

TEST(CatRecord, WholeNumbersKeepTheirFractionInEveryForm) {
  auto cat = read(R"({"id":"a","name":"A","furColor":"#fff","headWidth":1,
                      "spots":[{"part":"head","x":0,"y":1,"rx":18,"ry":5,"color":"#000"}]})");
  ASSERT_TRUE(cat.ok()) << cat.error();
  EXPECT_EQ(cat->spots.at(0).rx, 18.0);
  EXPECT_EQ(cat->spots.at(0).rotation, 0.0);
  EXPECT_EQ(cat->spots.at(0).opacity, 0.85);

  std::string compact = cats::write_cat_list_json({*cat});
  EXPECT_NE(compact.find(R"("headWidth":1.0)"), std::string::npos);
  EXPECT_NE(compact.find(
                R"({"part":"head","x":0.0,"y":1.0,"rx":18.0,"ry":5.0,"rotation":0.0,"color":"#000","opacity":0.85})"),
            std::string::npos)
      << compact;
  std::string pretty = cats::write_cat_list_pretty({*cat});
  EXPECT_NE(pretty.find("\"headWidth\": 1.0,\n"), std::string::npos);
  EXPECT_EQ(json::dump(cats::cat_to_json_value(*cat)).find(R"("headWidth":1.0)") != std::string::npos, true);
  // The value form lists spot keys in byte order.
  EXPECT_NE(
      json::dump(cats::cat_to_json_value(*cat))
          .find(R"({"color":"#000","opacity":0.85,"part":"head","rotation":0.0,"rx":18.0,"ry":5.0,"x":0.0,"y":1.0})"),
      std::string::npos);
}

TEST(CatRecord, FileFormKeepsDeclarationOrderAndValueFormByteOrder) {
  auto cat = read(R"({"id":"a","name":"A","furColor":"#fff","eyeCatchlight":true,"eyeColorBottom":"#111"})");
  ASSERT_TRUE(cat.ok());
  std::string pretty = cats::write_cat_list_pretty({*cat});
  auto top = pretty.find("\"eyeColorTop\"");
  auto bottom = pretty.find("\"eyeColorBottom\"");
  auto pupil = pretty.find("\"pupilColor\"");
  auto catch_light = pretty.find("\"eyeCatchlight\"");
  EXPECT_TRUE(top < bottom && bottom < pupil && pupil < catch_light) << pretty;
  EXPECT_EQ(pretty.rfind("[\n  {\n    \"id\": \"a\",\n    \"name\": \"A\",\n", 0), 0u) << pretty;
  EXPECT_EQ(pretty.substr(pretty.size() - 6), "\n  }\n]");  // no final line break

  std::string value = json::dump(cats::cat_to_json_value(*cat));
  EXPECT_EQ(value.rfind(R"({"accentColor":null,"accentSideColor":null,"armColor":null,)", 0), 0u);
  EXPECT_LT(value.find("eyeCatchlight"), value.find("eyeColorBottom"));
  EXPECT_LT(value.find("eyeColorBottom"), value.find("eyeColorTop"));

  EXPECT_EQ(cats::write_cat_list_pretty({}), "[]");
  EXPECT_EQ(cats::write_cat_list_json({}), "[]");
}

TEST(CatRecord, NonFiniteNumbersAreWrittenAsNull) {
  CatSkinConfig cat;
  cat.id = "a";
  cat.name = "A";
  cat.furColor = "#fff";
  cat.headWidth = std::numeric_limits<double>::infinity();
  EXPECT_NE(cats::write_cat_list_json({cat}).find(R"("headWidth":null)"), std::string::npos);
}

TEST(CatRecord, ReadingRules) {
  struct Case {
    const char* text;
    const char* error;  // empty: reads
  } cases[] = {
      {R"({"id":"a","name":"A","furColor":"#fff","emoji":null})", ""},
      {R"({"id":"a","name":"A","furColor":"#fff","unknownKey":[1,2]})", ""},
      {R"({"name":"A","furColor":"#fff"})", "missing field `id`"},
      {R"({"id":"a","furColor":"#fff"})", "missing field `name`"},
      {R"({"id":"a","name":"A"})", "missing field `furColor`"},
      {R"({"id":"a","name":null,"furColor":"#fff"})", "invalid type: null, expected a string"},
      {R"({"id":"a","name":"A","furColor":5})", "invalid type: integer `5`, expected a string"},
      {R"({"id":"a","name":"A","furColor":"#fff","builtin":null})", "invalid type: null, expected a boolean"},
      {R"({"id":"a","name":"A","furColor":"#fff","eyeColorTop":null})", "invalid type: null, expected a string"},
      {R"({"id":"a","name":"A","furColor":"#fff","tailFluffy":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"id":"a","name":"A","furColor":"#fff","headWidth":"1"})", "invalid type: string \"1\", expected f64"},
      {R"({"id":"a","name":"A","furColor":"#fff","spots":null})", "invalid type: null, expected a sequence"},
      {R"({"id":"a","name":"A","furColor":"#fff","spots":[1]})", "invalid type: integer `1`, expected struct CatSpot"},
      {R"({"id":"a","name":"A","furColor":"#fff","spots":[{"part":"head","x":0,"y":0,"rx":1,"color":"#000"}]})",
       "missing field `ry`"},
      {R"({"id":"a","name":"A","furColor":"#fff","spots":[{"part":"head","x":0,"y":0,"rx":1,"ry":1,"color":"#000","rotation":null}]})",
       "invalid type: null, expected f64"},
      {R"([1,2])", "invalid type: sequence, expected struct CatSkinConfig"},
  };
  for (const auto& c : cases) {
    auto r = read(c.text);
    if (*c.error == '\0') {
      EXPECT_TRUE(r.ok()) << c.text << " -> " << r.error();
    } else {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), c.error) << c.text;
    }
  }
}

TEST(CatRecord, ValuesAreTakenAsGivenAndUnknownKeysDropped) {
  auto cat = read(R"({"id":"  Not Normal ","name":" x ","furColor":"bogus","builtin":true,"headWidth":99,"extra":1})");
  ASSERT_TRUE(cat.ok());
  EXPECT_EQ(cat->id, "  Not Normal ");
  EXPECT_EQ(cat->furColor, "bogus");
  EXPECT_TRUE(cat->builtin);
  EXPECT_EQ(*cat->headWidth, 99.0);
  EXPECT_EQ(cats::write_cat_list_json({*cat}).find("extra"), std::string::npos);
}

TEST(CatRecord, ListTextIsReadStrictly) {
  const char* rejected[] = {
      "\xEF\xBB\xBF[]",
      R"({"id":"a","name":"A","furColor":"#fff"})",
      R"([{"id":"a","name":"A","name":"B","furColor":"#fff"}])",
      R"([] x)",
      "",
  };
  for (const char* text : rejected) EXPECT_FALSE(cats::parse_cat_list(text).ok()) << text;
  auto dup = cats::parse_cat_list(R"([{"id":"a","name":"A","name":"B","furColor":"#fff"}])");
  EXPECT_EQ(dup.error().rfind("duplicate field `name`", 0), 0u);
  auto ok = cats::parse_cat_list(" \r\n\t[{\"id\":\"a\",\"name\":\"A\",\"furColor\":\"#fff\"}] \n");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->size(), 1u);
}

TEST(CatRecord, FileFormReadsBackToTheSameRecords) {
  auto cat = read(R"({"id":"z","name":"Zed 🐱","furColor":"#fff","emoji":"\"q\"","tailFluffy":true,"earTilt":-0.3,
                      "spots":[{"part":"leftArm","x":0.5,"y":-0.1,"rx":3.25,"ry":4,"rotation":1e-7,"color":"#abc","opacity":0.1}]})");
  ASSERT_TRUE(cat.ok());
  auto back = cats::parse_cat_list(cats::write_cat_list_pretty({*cat, *cat}));
  ASSERT_TRUE(back.ok()) << back.error();
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ(back->at(1), *cat);
  EXPECT_EQ(cats::cat_skin_config_keys().size(), cats::kCatSkinConfigKeyCount);
}
