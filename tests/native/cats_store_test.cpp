// The catalogue and the custom-pet store: merge, patch, delete, damaged files,
// write failures and concurrent writers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "cats/builtin.h"
#include "cats/store.h"
#include "cats/validation.h"
#include "platform/fake/fake.h"
#include "test_support.h"
#include "util/fs.h"

using namespace mewrix;
using cats::CatSkinConfig;
namespace stdfs = std::filesystem;

namespace {

class CatStore : public ::testing::Test {
 protected:
  test::TempDir tmp;
  test::ScopedEnv env{"XDG_CONFIG_HOME", tmp.path().string()};

  stdfs::path file() const { return cats::cats_file_path(); }
  stdfs::path dir() const { return file().parent_path(); }

  void put(const std::string& text) {
    stdfs::create_directories(dir());
    std::ofstream(file(), std::ios::binary) << text;
  }
  std::string contents() const {
    auto r = fs::read_file(file());
    return r.ok() ? *r : "<missing>";
  }
  std::vector<stdfs::path> files_named(std::string_view part) const {
    std::vector<stdfs::path> out;
    if (!stdfs::exists(dir())) return out;
    for (const auto& e : stdfs::directory_iterator(dir()))
      if (e.path().filename().string().find(part) != std::string::npos) out.push_back(e.path());
    return out;
  }
  static CatSkinConfig pet(std::string id, std::string fur = "#123456") {
    CatSkinConfig c;
    c.id = std::move(id);
    c.name = "Pet";
    c.furColor = std::move(fur);
    return c;
  }
  static std::vector<std::string> ids(const std::vector<CatSkinConfig>& list) { return cats::collect_cat_ids(list); }
};

const std::vector<std::string> kBuiltinIds = {"black",  "ragdoll", "orange-tabby", "calico",
                                              "tuxedo", "siamese", "nerimo"};

}  // namespace

TEST_F(CatStore, WithoutFileTheCatalogueIsTheSevenBuiltins) {
  auto all = cats::list_all_cats();
  EXPECT_EQ(ids(all), kBuiltinIds);
  for (const auto& c : all) EXPECT_TRUE(c.builtin) << c.id;
  EXPECT_EQ(file(), tmp.path() / "mewrix-cat-pet" / "cats.json");
  EXPECT_TRUE(cats::is_known_cat_id(" Black "));
  EXPECT_FALSE(cats::is_known_cat_id("my-pet"));
}

TEST_F(CatStore, UpsertAppendsReplacesInPlaceAndOverridesBuiltins) {
  ASSERT_TRUE(cats::save_custom_cat(pet("First")).ok());
  ASSERT_TRUE(cats::save_custom_cat(pet("second")).ok());
  auto saved = cats::save_custom_cat(pet("FIRST", "#abcdef"));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->id, "first");

  auto stored = cats::load_custom_cats();
  EXPECT_EQ(ids(stored), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(stored[0].furColor, "#abcdef");
  EXPECT_TRUE(cats::is_known_cat_id("First"));

  CatSkinConfig calico = cats::builtin_cats()[3];
  calico.builtin = true;
  calico.furColor = "#000000";
  auto over = cats::save_custom_cat(calico);
  ASSERT_TRUE(over.ok());
  EXPECT_FALSE(over->builtin);
  auto all = cats::list_all_cats();
  ASSERT_EQ(all.size(), 9u);
  EXPECT_EQ(all[3].id, "calico");
  EXPECT_FALSE(all[3].builtin);
  EXPECT_EQ(all[3].furColor, "#000000");
  EXPECT_EQ(ids(all)[7], "first");

  auto del = cats::delete_custom_cat("Calico");
  ASSERT_TRUE(del.ok());
  EXPECT_TRUE(*del);
  all = cats::list_all_cats();
  EXPECT_TRUE(all[3].builtin);
  EXPECT_EQ(all[3].furColor, "#fcfaf5");
  EXPECT_TRUE(files_named(".tmp").empty());
}

TEST_F(CatStore, DeleteOfNothingWritesNothingAndLastDeleteLeavesEmptyArray) {
  auto none = cats::delete_custom_cat("ragdoll");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(*none);
  EXPECT_FALSE(stdfs::exists(file()));

  ASSERT_TRUE(cats::save_custom_cat(pet("ragdoll")).ok());
  EXPECT_EQ(cats::list_all_cats()[1].name, "Pet");
  auto gone = cats::delete_custom_cat("ragdoll");
  ASSERT_TRUE(gone.ok());
  EXPECT_TRUE(*gone);
  EXPECT_EQ(contents(), "[]");
  auto again = cats::delete_custom_cat("ragdoll");
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again);
  EXPECT_EQ(contents(), "[]");
  EXPECT_EQ(cats::list_all_cats()[1].name, "布偶猫");
}

TEST_F(CatStore, DuplicateIdsInFileAndHandEditedIds) {
  put(R"([{"id":"  Hand Made ","name":"A","furColor":"#111","builtin":true},
          {"id":"black","name":"B","furColor":"#222"},
          {"id":"hand-made","name":"C","furColor":"#333"}])");
  std::string before = contents();
  auto all = cats::list_all_cats();
  ASSERT_EQ(all.size(), 8u);
  EXPECT_EQ(all[0].name, "B");
  EXPECT_FALSE(all[0].builtin);
  EXPECT_EQ(all[7].id, "hand-made");
  EXPECT_EQ(all[7].name, "C");  // the later record wins at the earlier one's place
  EXPECT_FALSE(all[7].builtin);
  EXPECT_EQ(contents(), before);  // reading never rewrites

  ASSERT_TRUE(cats::save_custom_cat(pet("other")).ok());
  EXPECT_NE(contents().find("\"id\": \"hand-made\""), std::string::npos);
  EXPECT_EQ(contents().find("Hand Made"), std::string::npos);
}

TEST_F(CatStore, DamagedFileReadsEmptyStaysUntilNextWriteThenIsKeptAside) {
  const char* damaged[] = {
      "",
      "\xEF\xBB\xBF[]",
      R"({"id":"a","name":"A","furColor":"#111"})",
      R"([{"id":"a","name":"A","name":"B","furColor":"#111"}])",
      R"([{"id":"a","name":"A","furColor":"#111"},{"id":"b","name":"B"}])",
      R"([{"id":"a","name":"A","furColor":7}])",
      R"([{"id":"a","name":"A","furColor":"#111"}] trailing)",
      "[{\"id\":",
  };
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    for (const auto& p : files_named("")) stdfs::remove_all(p);
    put(text);
    EXPECT_TRUE(cats::load_custom_cats().empty());
    EXPECT_EQ(ids(cats::list_all_cats()), kBuiltinIds);
    EXPECT_EQ(contents(), text);
    EXPECT_TRUE(files_named(".broken-").empty());

    auto saved = cats::save_custom_cat(pet("fresh"));
    ASSERT_TRUE(saved.ok()) << saved.error();
    auto aside = files_named(".broken-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(*fs::read_file(aside[0]), text);
    EXPECT_EQ(ids(cats::load_custom_cats()), std::vector<std::string>{"fresh"});

    // A good file is never moved aside.
    ASSERT_TRUE(cats::save_custom_cat(pet("more")).ok());
    EXPECT_EQ(files_named(".broken-").size(), 1u);
  }
}

TEST_F(CatStore, DamagedFileIsKeptAsideBeforeDeleteAndPatchToo) {
  put("not json");
  auto del = cats::delete_custom_cat("x");
  ASSERT_TRUE(del.ok());
  EXPECT_FALSE(*del);
  EXPECT_EQ(contents(), "not json");  // nothing written, nothing moved

  auto patched = cats::patch_custom_cat("tuxedo", json::Value::object());
  ASSERT_TRUE(patched.ok()) << patched.error();
  EXPECT_EQ(files_named(".broken-").size(), 1u);
  EXPECT_EQ(ids(cats::load_custom_cats()), std::vector<std::string>{"tuxedo"});
}

// A damaged file is said once on the standard error stream and to the pet, and
// each call that reads it tells its caller why; a write that keeps it aside says
// where it went.
TEST_F(CatStore, DamagedFileIsToldOnceAndWhereAWriteKeptIt) {
  using Told = std::optional<cats::Unreadable>;
  const std::string damaged = "[\n  {\"id\": \"tiger\", \"name\": \"Tiger\", \"furColor\": \"#e07020\"},\n]";
  struct Case {
    const char* write;
    std::function<bool(Told*)> run;  // whether the call succeeded
    bool keeps_aside;
  } writes[] = {
      {"save", [](Told* t) { return cats::save_custom_cat(pet("fox"), t).ok(); }, true},
      {"patch", [](Told* t) { return cats::patch_custom_cat("tuxedo", json::Value::object(), t).ok(); }, true},
      // Nothing is read from the file, so nothing matches and nothing is written.
      {"delete of a pet it held",
       [](Told* t) {
         auto r = cats::delete_custom_cat("tiger", t);
         return r.ok() && !*r;
       },
       false},
  };
  for (const auto& c : writes) {
    SCOPED_TRACE(c.write);
    for (const auto& p : files_named("")) stdfs::remove_all(p);
    put(damaged);
    (void)cats::take_cats_notice();

    testing::internal::CaptureStderr();
    Told read;
    EXPECT_EQ(ids(cats::list_all_cats(&read)), kBuiltinIds);
    (void)cats::list_all_cats();
    (void)cats::is_known_cat_id("tiger");
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->problem.empty());
    EXPECT_FALSE(read->kept_aside.has_value());
    EXPECT_EQ(said, "[mewrix] cats: " + file().string() + " cannot be read (" + read->problem +
                        "); its custom pets are left out until it is mended\n");
    EXPECT_EQ(cats::take_cats_notice(), "cats.json 无法读取（" + read->problem + "），自定义猫咪未载入");
    EXPECT_EQ(cats::take_cats_notice(), std::nullopt);

    testing::internal::CaptureStderr();
    Told written;
    EXPECT_TRUE(c.run(&written));
    said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->problem, read->problem);
    auto aside = files_named(".broken-");
    if (!c.keeps_aside) {
      EXPECT_TRUE(aside.empty());
      EXPECT_FALSE(written->kept_aside.has_value());
      EXPECT_EQ(said, "");
      EXPECT_EQ(cats::take_cats_notice(), std::nullopt);
      EXPECT_EQ(contents(), damaged);
      continue;
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(*fs::read_file(aside[0]), damaged);
    EXPECT_EQ(written->kept_aside, aside[0].string());
    EXPECT_EQ(said, "[mewrix] cats: " + file().string() + " cannot be read (" + read->problem + "); kept aside as " +
                        aside[0].string() + "\n");
    EXPECT_EQ(cats::take_cats_notice(),
              "cats.json 无法读取（" + read->problem + "），原文件已另存为 " + aside[0].string());

    // The new file reads whole: nothing more to tell.
    testing::internal::CaptureStderr();
    Told again;
    (void)cats::list_all_cats(&again);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(again.has_value());
    EXPECT_EQ(cats::take_cats_notice(), std::nullopt);
  }
}

TEST_F(CatStore, Patch) {
  ASSERT_TRUE(cats::save_custom_cat(pet("mine")).ok());
  struct Case {
    const char* id;
    const char* patch;
    const char* error;  // empty: succeeds
  } failing[] = {
      {"mine", R"({"furColor":5})", "Invalid patch field: invalid type: integer `5`, expected a string"},
      {"mine", R"({"name":null})", "Invalid patch field: invalid type: null, expected a string"},
      {"mine", R"({"spots":[{"part":"head"}]})", "Invalid patch field: missing field `x`"},
      {" No Such Pet ", R"({})", "Cat 'no-such-pet' not found. Use upsert_cat to create a new cat."},
      {"mine", R"({"pattern":"zebra"})",
       "Invalid pattern 'zebra'. Expected one of: solid, bicolor, tuxedo, tabby, calico, siamese."},
  };
  std::string before = contents();
  for (const auto& c : failing) {
    auto r = cats::patch_custom_cat(c.id, *json::parse(c.patch));
    ASSERT_FALSE(r.ok()) << c.patch;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(contents(), before);

  auto r = cats::patch_custom_cat(
      "MINE", *json::parse(R"({"id":"renamed","builtin":true,"emoji":"🐱","faceShape":"tiger","headWidth":9,
                               "spots":[{"part":"body","x":0,"y":0,"rx":4,"ry":4,"color":"#fff"}],"bogus":1})"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->id, "mine");
  EXPECT_FALSE(r->builtin);
  EXPECT_EQ(r->emoji, "🐱");
  EXPECT_EQ(r->faceShape, "wide");
  EXPECT_EQ(r->headWidth, 1.32);
  ASSERT_EQ(r->spots.size(), 1u);
  EXPECT_EQ(cats::load_custom_cats().at(0), *r);
  EXPECT_EQ(contents().find("bogus"), std::string::npos);

  // Null clears an optional key; spots are replaced whole.
  r = cats::patch_custom_cat("mine", *json::parse(R"({"emoji":null,"spots":[]})"));
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->emoji.has_value());
  EXPECT_TRUE(r->spots.empty());
  EXPECT_EQ(r->headWidth, 1.32);
}

TEST_F(CatStore, PatchWithOnlyIdOrBuiltinStoresTheOverride) {
  auto r = cats::patch_custom_cat("Siamese", *json::parse(R"({"builtin":true,"id":"x"})"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->id, "siamese");
  EXPECT_FALSE(r->builtin);
  auto stored = cats::load_custom_cats();
  ASSERT_EQ(stored.size(), 1u);
  CatSkinConfig expected = cats::builtin_cats()[5];
  expected.builtin = false;
  EXPECT_EQ(stored[0], expected);
  EXPECT_FALSE(cats::list_all_cats()[5].builtin);
}

TEST_F(CatStore, FailedWriteIsReportedAndLeavesNoTemporaryFile) {
  // The data folder cannot be created: its parent is a regular file.
  stdfs::path blocker = tmp.path() / "blocker";
  std::ofstream(blocker) << "x";
  test::ScopedEnv inner("XDG_CONFIG_HOME", blocker.string());
  auto r = cats::save_custom_cat(pet("a"));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
  EXPECT_FALSE(cats::write_custom_cats({}).ok());
}

TEST_F(CatStore, EmitCatsSendsTheWholeCatalogue) {
  ASSERT_TRUE(cats::save_custom_cat(pet("extra")).ok());
  fake::FakeShell shell;
  ASSERT_TRUE(cats::emit_cats(shell).ok());
  auto events = shell.events_named("mewrix-cats");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, cats::write_cat_list_json(cats::list_all_cats()));
  auto back = cats::parse_cat_list(events[0].payload);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->size(), 8u);
}

TEST_F(CatStore, ThreadsRacingLoseNoUpdateAndNeverTearTheFile) {
  constexpr int kWriters = 6, kEach = 15;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      auto bytes = fs::read_file(file());
      if (bytes.ok() && !cats::parse_cat_list(*bytes).ok()) ++torn;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w] {
      for (int i = 0; i < kEach; ++i) {
        std::string id = "w" + std::to_string(w) + "-" + std::to_string(i);
        ASSERT_TRUE(cats::save_custom_cat(pet(id)).ok());
        // Patch and delete take part in the race as well.
        ASSERT_TRUE(cats::patch_custom_cat(id, *json::parse(R"({"name":"patched"})")).ok());
        if (i % 5 == 4) ASSERT_TRUE(*cats::delete_custom_cat(id));
      }
    });
  }
  for (auto& t : writers) t.join();
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  auto stored = cats::load_custom_cats();
  EXPECT_EQ(stored.size(), static_cast<std::size_t>(kWriters * (kEach - kEach / 5)));
  for (const auto& c : stored) EXPECT_EQ(c.name, "patched") << c.id;
  EXPECT_TRUE(files_named(".tmp").empty());
}

TEST_F(CatStore, ProcessesRacingLoseNoUpdate) {
  constexpr int kProcs = 3, kEach = 20;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kEach; ++i)
        if (!cats::save_custom_cat(pet("p" + std::to_string(p) + "-" + std::to_string(i))).ok()) ++failures;
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  // This process writes too while the children run.
  for (int i = 0; i < kEach; ++i) ASSERT_TRUE(cats::save_custom_cat(pet("parent-" + std::to_string(i))).ok());
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto stored = cats::load_custom_cats();
  EXPECT_EQ(stored.size(), static_cast<std::size_t>((kProcs + 1) * kEach));
  EXPECT_TRUE(files_named(".tmp").empty());
}
