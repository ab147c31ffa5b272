// Strict JSON reader, writers, UTF-8 helpers, atomic writes, the page table and
// the thread seam.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "test_support.h"
#include "util/fs.h"
#include "util/json.h"
#include "util/pages.h"
#include "util/thread.h"
#include "util/utf8.h"

using namespace mewrix;
namespace stdfs = std::filesystem;

TEST(StrictJson, RejectsEachForbiddenForm) {
  struct Case {
    const char* text;
    const char* error_starts_with;
  } cases[] = {
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{\"a\":1,\"a\":2}", "duplicate field `a`"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"[1,]", "trailing comma"},
      {"{\"a\":1,}", "trailing comma"},
      {"1e400", "number out of range"},
      {"-1e400", "number out of range"},
      {"01", "invalid number"},
      {"NaN", "expected value"},
      {"{\"a\" 1}", "expected `:`"},
      {"[1 2]", "expected `,` or `]`"},
      {"{1:2}", "key must be a string"},
      {"\"\x01\"", "control character"},
      {"\"\xC3\x28\"", "invalid unicode code point"},
      {"\"\\ud800\"", "unexpected end of hex escape"},
      {"\"\\x\"", "invalid escape"},
      {"", "EOF while parsing a value"},
      {"{\"a\":", "EOF while parsing a value"},
      {"[", "EOF while parsing a list"},
      {"{\n\"a\":tru}", "expected ident at line 2 column 8"},
  };
  for (const auto& c : cases) {
    auto r = json::parse(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().rfind(c.error_starts_with, 0), 0u) << c.text << " -> " << r.error();
  }
}

TEST(StrictJson, KeepsIntegersApartFromFloats) {
  auto r = json::parse(
      R"({"i":30,"f":30.0,"n":-5,"big":18446744073709551615,"huge":1e300,"wide":123456789012345678901234})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->at("i").is_number_unsigned());
  EXPECT_TRUE(r->at("f").is_number_float());
  EXPECT_TRUE(r->at("n").is_number_integer());
  EXPECT_EQ(r->at("big").get<std::uint64_t>(), 18446744073709551615ull);
  EXPECT_TRUE(r->at("huge").is_number_float());
  EXPECT_TRUE(r->at("wide").is_number_float());  // wider than 64 bits reads as a float
}

namespace {

// What a typed read makes of a text: the value written back, "none", or the error.
template <class T>
std::string typed_outcome(const char* text) {
  auto v = json::parse(text);
  if (!v) return "parse error: " + v.error();
  auto r = json::read<T>(*v);
  if (!r) return r.error();
  if constexpr (requires { r->has_value(); }) {
    if (!r->has_value()) return "none";
    return json::dump(json::Value(**r));
  } else {
    return json::dump(json::Value(*r));
  }
}

}  // namespace

// Settings, pet records, release records and command arguments all read their
// fields through these, and peers match the error texts.
TEST(TypedJsonRead, EachTypeTakesItsValuesAndNamesTheRest) {
  struct Case {
    std::string (*read)(const char*);
    const char* text;
    const char* outcome;
  } cases[] = {
      {typed_outcome<bool>, "true", "true"},
      {typed_outcome<bool>, "1", "invalid type: integer `1`, expected a boolean"},
      {typed_outcome<bool>, "null", "invalid type: null, expected a boolean"},
      {typed_outcome<double>, "30", "30.0"},
      {typed_outcome<double>, "-2", "-2.0"},
      {typed_outcome<double>, "1.5", "1.5"},
      {typed_outcome<double>, "\"1\"", "invalid type: string \"1\", expected f64"},
      {typed_outcome<std::string>, "\"a\"", "\"a\""},
      {typed_outcome<std::string>, "5", "invalid type: integer `5`, expected a string"},
      {typed_outcome<std::int32_t>, "-2147483648", "-2147483648"},
      {typed_outcome<std::int32_t>, "2147483647", "2147483647"},
      {typed_outcome<std::int32_t>, "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {typed_outcome<std::int32_t>, "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {typed_outcome<std::int32_t>, "12.0", "invalid type: floating point `12.0`, expected i32"},
      {typed_outcome<std::uint16_t>, "65535", "65535"},
      {typed_outcome<std::uint16_t>, "-0", "0"},
      {typed_outcome<std::uint16_t>, "65536", "invalid value: integer `65536`, expected u16"},
      {typed_outcome<std::uint16_t>, "-1", "invalid value: integer `-1`, expected u16"},
      {typed_outcome<std::uint16_t>, "30.0", "invalid type: floating point `30.0`, expected u16"},
      {typed_outcome<std::uint64_t>, "18446744073709551615", "18446744073709551615"},
      {typed_outcome<std::uint64_t>, "-1", "invalid value: integer `-1`, expected u64"},
      {typed_outcome<std::uint64_t>, "-0", "invalid value: integer `0`, expected u64"},
      {typed_outcome<std::uint64_t>, "1e3", "invalid type: floating point `1000.0`, expected u64"},
      {typed_outcome<std::vector<std::string>>, "[\"a\",\"b\"]", "[\"a\",\"b\"]"},
      {typed_outcome<std::vector<std::string>>, "[\"a\",1]", "invalid type: integer `1`, expected a string"},
      {typed_outcome<std::vector<std::string>>, "{}", "invalid type: map, expected a sequence"},
      {typed_outcome<std::vector<std::int32_t>>, "[1,-2]", "[1,-2]"},
      {typed_outcome<std::vector<std::int32_t>>, "[1,2.5]", "invalid type: floating point `2.5`, expected i32"},
      {typed_outcome<std::vector<std::int32_t>>, "[3000000000]", "invalid value: integer `3000000000`, expected i32"},
      {typed_outcome<std::optional<std::string>>, "null", "none"},
      {typed_outcome<std::optional<std::string>>, "\"x\"", "\"x\""},
      {typed_outcome<std::optional<std::string>>, "false", "invalid type: boolean `false`, expected a string"},
      {typed_outcome<std::optional<std::uint64_t>>, "null", "none"},
      {typed_outcome<std::optional<std::uint64_t>>, "[]", "invalid type: sequence, expected u64"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.outcome) << c.text;
}

TEST(StrictJson, DepthLimitIsAnErrorNotACrash) {
  std::string ok(json::kMaxDepth, '[');
  ok += std::string(json::kMaxDepth, ']');
  EXPECT_TRUE(json::parse(ok).ok());
  for (std::size_t n : {std::size_t(json::kMaxDepth + 1), std::size_t(100000)}) {
    std::string deep(n, '[');
    deep += std::string(n, ']');
    auto r = json::parse(deep);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("recursion limit exceeded"), std::string::npos);
    std::string objs;
    for (std::size_t i = 0; i < n; ++i) objs += "{\"a\":";
    objs += "1" + std::string(n, '}');
    EXPECT_FALSE(json::parse(objs).ok());
  }
}

TEST(StrictJson, DecodesEscapesAndSurrogates) {
  auto r = json::parse(R"(["\u00e9\ud83d\ude00\n\/"])");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->at(0).get<std::string>(), "\xC3\xA9\xF0\x9F\x98\x80\n/");
}

TEST(JsonWriters, ExactBytesOfBothOrdersAndThePrettyForm) {
  json::Value sorted = {{"b", 1}, {"a", 2.0}, {"c", {1, 2}}};
  EXPECT_EQ(json::dump(sorted), R"({"a":2.0,"b":1,"c":[1,2]})");
  json::Ordered decl;
  decl["b"] = 18.0;
  decl["a"] = 0.85;
  decl["e"] = json::Ordered::array();
  decl["s"] = "\"\\\x01\xC3\xA9";
  EXPECT_EQ(json::dump(decl), "{\"b\":18.0,\"a\":0.85,\"e\":[],\"s\":\"\\\"\\\\\\u0001\xC3\xA9\"}");
  json::Ordered pretty;
  pretty["x"] = nullptr;
  pretty["l"] = {"a"};
  pretty["e"] = json::Ordered::array();
  EXPECT_EQ(json::dump_pretty(pretty), "{\n  \"x\": null,\n  \"l\": [\n    \"a\"\n  ],\n  \"e\": []\n}");
}

TEST(Utf8, TrimValidateAndCut) {
  EXPECT_TRUE(utf8::is_valid("plain \xE4\xBD\xA0\xE5\xA5\xBD"));
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF5\x80\x80\x80", "\xE4\xBD", "\x80"})
    EXPECT_FALSE(utf8::is_valid(bad)) << bad;
  EXPECT_EQ(utf8::trim("\xE3\x80\x80 \t a b\xC2\xA0\n"), "a b");
  EXPECT_EQ(utf8::trim(" \xE2\x80\xA8 "), "");
  EXPECT_EQ(utf8::ascii_lower("AbC\xC3\x89"), "abc\xC3\x89");
  EXPECT_EQ(utf8::char_count("a\xE4\xBD\xA0\xF0\x9F\x98\x80"), 3u);
  EXPECT_EQ(utf8::take_chars("a\xE4\xBD\xA0\xF0\x9F\x98\x80", 2), "a\xE4\xBD\xA0");
}

TEST(AtomicWrite, NamesTempAfterPidAndCounterAndReplacesWhole) {
  test::TempDir dir;
  stdfs::path target = dir.path() / "sub" / "settings.json";
  std::atomic<std::uint64_t> counter{0};
  EXPECT_EQ(fs::temp_sibling(target, 7).filename().string(), "settings.json." + std::to_string(getpid()) + ".7.tmp");
  ASSERT_TRUE(fs::write_file_atomic(target, "one", counter).ok());
  ASSERT_TRUE(fs::write_file_atomic(target, "two", counter).ok());
  EXPECT_EQ(counter.load(), 2u);
  EXPECT_EQ(*fs::read_file(target), "two");
  for (auto& e : stdfs::directory_iterator(target.parent_path())) EXPECT_EQ(e.path().extension(), ".json") << e.path();
}

TEST(AtomicWrite, FailedRenameLeavesOldFileAndNoTemp) {
  test::TempDir dir;
  // A directory in the target's place makes the rename fail.
  stdfs::path target = dir.path() / "cats.json";
  stdfs::create_directories(target / "inner");
  std::atomic<std::uint64_t> counter{0};
  auto st = fs::write_file_atomic(target, "x", counter);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find(target.string() + ": rename: "), std::string::npos) << st.error();
  EXPECT_TRUE(stdfs::is_directory(target));
  std::size_t n = 0;
  for (auto& e : stdfs::directory_iterator(dir.path())) (void)e, ++n;
  EXPECT_EQ(n, 1u);
}

// A rename needs only the folder to be writable, so the file's own mode is
// checked and kept by hand: a file frozen read-only stays as it is (also for
// root, whom access() lets write anything), a private one stays private.
TEST(AtomicWrite, KeepsTheFilesModeAndRefusesAReadOnlyFile) {
  struct Case {
    const char* name;
    std::optional<mode_t> mode;  // none: no file yet
    bool via_link;
    bool saved;
    mode_t mode_after;
  };
  const Case cases[] = {
      {"read-only file", 0444, false, false, 0444}, {"private file", 0600, false, true, 0600},
      {"group-readable file", 0640, false, true, 0640}, {"new file", std::nullopt, false, true, 0644},
      {"link to a private file", 0600, true, true, 0600},
  };
  const mode_t old_umask = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    std::atomic<std::uint64_t> counter{0};
    const stdfs::path real = dir.path() / "real" / "settings.json";
    stdfs::create_directories(real.parent_path());
    if (c.mode) {
      std::ofstream(real) << "old";
      ::chmod(real.c_str(), *c.mode);
    }
    stdfs::path written = real;
    if (c.via_link) {
      written = dir.path() / "settings.json";
      stdfs::create_symlink("real/settings.json", written);
    }
    auto st = fs::write_file_atomic(written, "new", counter);
    EXPECT_EQ(st.ok(), c.saved) << (st.ok() ? "" : st.error());
    if (!st.ok()) EXPECT_EQ(st.error(), real.string() + " is read-only");
    EXPECT_EQ(*fs::read_file(real), c.saved ? "new" : "old");
    struct stat after {};
    ASSERT_EQ(::stat(real.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.mode_after);
    if (c.via_link) EXPECT_TRUE(stdfs::is_symlink(written));
    for (auto& e : stdfs::directory_iterator(real.parent_path()))
      EXPECT_EQ(e.path().extension(), ".json") << e.path();
  }
  ::umask(old_umask);
}

// A kill during a save or a download leaves temporary files named after the
// writer's process; at start only those of writers that have ended go.
TEST(StaleTempFiles, OnlyThoseOfEndedWritersAreRemoved) {
  test::TempDir dir;
  // A process that has surely ended: a child reaped before the files are made.
  pid_t dead = ::fork();
  if (dead == 0) std::_Exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string d = std::to_string(dead), alive = std::to_string(::getpid());
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {"settings.json." + d + ".3.tmp", true},
      {"settings.json." + alive + ".3.tmp", false},   // a writer still running
      {"settings.json.tmp", false},                   // no process id: not ours
      {"settings.json." + d + ".3.tmp.keep", false},  // another suffix
      {"settings.json", false},
      {"cats.json." + d + ".0.tmp", false},  // another prefix
  };
  for (const Case& c : cases) std::ofstream(dir.path() / c.name) << "x";
  stdfs::create_directory(dir.path() / ("settings.json." + d + ".9.tmp"));  // not a file: left
  auto removed = fs::remove_stale_temp_files(dir.path(), "settings.json.", ".tmp");
  EXPECT_EQ(removed.size(), 1u);
  for (const Case& c : cases) EXPECT_EQ(stdfs::exists(dir.path() / c.name), !c.removed) << c.name;
  // The updater's names: "download-<pid>-<n>.part" and ".<exe>.new-<pid>-XXXXXX".
  std::ofstream(dir.path() / ("download-" + d + "-0.part")) << "x";
  std::ofstream(dir.path() / (".mewrix.new-" + d + "-Ab12Cd")) << "x";
  EXPECT_EQ(fs::remove_stale_temp_files(dir.path(), "download-", ".part").size(), 1u);
  EXPECT_EQ(fs::remove_stale_temp_files(dir.path(), ".mewrix.new-", "").size(), 1u);
  EXPECT_FALSE(stdfs::exists(dir.path() / ("download-" + d + "-0.part")));
}

TEST(AtomicWrite, ThroughALinkTheLinksTargetIsReplaced) {
  test::TempDir dir;
  std::atomic<std::uint64_t> counter{0};
  stdfs::create_directory(dir.path() / "real");
  std::ofstream(dir.path() / "real" / "f.json") << "old";
  stdfs::create_symlink("real/f.json", dir.path() / "link1");
  stdfs::create_symlink(dir.path() / "link1", dir.path() / "link2");  // a chain, absolute then relative
  ASSERT_TRUE(fs::write_file_atomic(dir.path() / "link2", "new", counter).ok());
  EXPECT_TRUE(stdfs::is_symlink(dir.path() / "link1"));
  EXPECT_TRUE(stdfs::is_symlink(dir.path() / "link2"));
  EXPECT_EQ(*fs::read_file(dir.path() / "real" / "f.json"), "new");
  // A link to a file that does not exist yet makes that file.
  stdfs::create_symlink("real/g.json", dir.path() / "dangling");
  ASSERT_TRUE(fs::write_file_atomic(dir.path() / "dangling", "made", counter).ok());
  EXPECT_TRUE(stdfs::is_symlink(dir.path() / "dangling"));
  EXPECT_EQ(*fs::read_file(dir.path() / "real" / "g.json"), "made");
}

TEST(FileLock, SerialisesThreadsOnOneFile) {
  test::TempDir dir;
  stdfs::path target = dir.path() / "counter.json";
  std::atomic<std::uint64_t> counter{0};
  ASSERT_TRUE(fs::write_file_atomic(target, "0", counter).ok());
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        fs::FileLock lock(target);
        int v = std::stoi(*fs::read_file(target));
        ASSERT_TRUE(fs::write_file_atomic(target, std::to_string(v + 1), counter).ok());
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(*fs::read_file(target), "200");
}

TEST(Pages, EveryFileRoundTripsByteForByte) {
  const char* dist = std::getenv("MEWRIX_WEB_DIST");
  stdfs::path root = dist ? stdfs::path(dist) : stdfs::path(MEWRIX_WEB_DIST_DEFAULT);
  ASSERT_GT(pages::count(), 0u);
  for (auto it = pages::begin(); it != pages::end(); ++it) {
    auto page = pages::lookup(it->name);
    ASSERT_TRUE(page.has_value()) << it->name;
    EXPECT_EQ(page->bytes, *fs::read_file(root / it->name)) << it->name;
  }
  auto index = pages::lookup("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->mime, "text/html");
  EXPECT_FALSE(pages::lookup("missing.html").has_value());
  EXPECT_FALSE(pages::lookup("../index.html").has_value());
}

TEST(Pages, DamagedStreamIsNone) {
  const unsigned char junk[] = {1, 2, 3, 4, 5};
  EXPECT_FALSE(pages::brotli_decompress(junk, sizeof junk, 10).has_value());
}

namespace {

// What a thread saw of itself: its name as the system shows it and its stack size.
struct SelfView {
  std::string name;
  std::size_t stack = 0;
};

SelfView self_view() {
  SelfView v;
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  v.name = name;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &v.stack);
    pthread_attr_destroy(&attr);
  }
  return v;
}

}  // namespace

TEST(ThreadSeam, EveryStartNamesItsThreadAndKeepsItsStack) {
  // Joined and detached starts, with and without a stack of their own.
  struct Case {
    bool detached;
    std::size_t stack;
  } cases[] = {{false, 0}, {false, 256 * 1024}, {true, 0}, {true, 512 * 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.detached ? "detached" : "joined") + " stack " + std::to_string(c.stack));
    std::mutex mu;
    std::condition_variable cv;
    std::optional<SelfView> seen;
    auto body = [&] {
      SelfView v = self_view();
      std::lock_guard<std::mutex> g(mu);
      seen = v;
      cv.notify_all();
    };
    if (c.detached) {
      util::start_detached("seam-detached", body, {.stack_bytes = c.stack});
    } else {
      util::Thread t("seam-joined-123", body, {.stack_bytes = c.stack});
      EXPECT_TRUE(t.joinable());
      EXPECT_FALSE(t.is_current());
      t.join();
      EXPECT_FALSE(t.joinable());
    }
    std::unique_lock<std::mutex> g(mu);
    cv.wait(g, [&] { return seen.has_value(); });
    EXPECT_EQ(seen->name, c.detached ? "seam-detached" : "seam-joined-123");
    if (c.stack) {
      EXPECT_EQ(seen->stack, c.stack);
    }
  }
}

TEST(ThreadSeam, AMovedThreadIsJoinedThroughItsNewOwner) {
  std::atomic<bool> ran{false};
  std::atomic<bool> current{false};
  util::Thread* self = nullptr;
  std::atomic<bool> go{false};
  util::Thread a("seam-moved", [&] {
    while (!go.load()) std::this_thread::yield();
    current = self->is_current();
    ran = true;
  });
  util::Thread b = std::move(a);
  EXPECT_FALSE(a.joinable());
  self = &b;
  go = true;
  b.join();
  EXPECT_TRUE(ran.load());
  EXPECT_TRUE(current.load());
}
