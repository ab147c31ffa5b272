// The updater over the fake backend with real files: release checks, the
// background poll, the tray check, and installing the cached release into a
// portable copy, with every refusal leaving the executable as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <random>
#include <thread>

#include "platform/fake/fake.h"
#include "platform/fake/fake_https.h"
#include "platform/fake/fake_processes.h"
#include "platform/fake/fake_shell_open.h"
#include "startup_fixture.h"
#include "test_support.h"
#include "tray/i18n.h"
#include "updater/digest.h"
#include "updater/release.h"
#include "updater/updater.h"

using namespace mewrix;
using namespace mewrix::updater;
namespace stdfs = std::filesystem;

namespace {

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

std::string read_file(const stdfs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

mode_t mode_of(const stdfs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

constexpr const char* kOrigin = "https://127.0.0.1:9";
const std::string kAssetName = "Mewrix-5.2.0-linux-x86_64";
const std::string kAssetUrl = std::string(kOrigin) + "/dl/v5.2.0/" + kAssetName;

// An updater over fakes with a portable copy in a temporary folder.
struct Rig {
  test::TempDir tmp;
  fake::FakeShell shell;
  fake::FakeHttps https;
  fake::FakeShellOpen opener;
  fake::FakeProcesses processes;
  fake::FakeClock clock;
  int hand_overs = 0;
  std::vector<std::function<void()>> closing;
  stdfs::path exe = tmp.path() / "app" / "mewrix";
  stdfs::path downloads = tmp.path() / "cache" / "mewrix-cat-pet" / "updates";
  std::string old_bytes = "#!old program\n" + random_bytes(1000, 1);
  std::string new_bytes = random_bytes(600'000, 2);
  ReleaseSources sources = *loopback_release_sources(kOrigin, "");
  std::unique_ptr<ReleaseUpdater> updater;
  bool hard_links = true;
  std::optional<std::uint64_t> free_bytes;  // none: unknown

  explicit Rig(platform::Https* transport = nullptr) {
    stdfs::create_directories(exe.parent_path());
    std::ofstream(exe, std::ios::binary) << old_bytes;
    ::chmod(exe.c_str(), 0755);
    UpdaterConfig c;
    c.shell = &shell;
    c.https = transport ? transport : &https;
    c.opener = &opener;
    c.processes = &processes;
    c.clock = &clock;
    c.current_version = "5.1.3";
    c.sources = sources;
    c.pid = 4242;
    c.exe = exe;
    c.download_dir = downloads;
    c.arch = "x86_64";
    c.hand_over = [this] { ++hand_overs; };
    c.localized = [](const std::string& language, const std::string& key, const std::string& version) {
      return tray::i18n_text_with_arg(language, key, "ver", version);
    };
    c.start_thread = [this](std::function<void()> fn) { closing.push_back(std::move(fn)); };
    c.link_file = [this](const char* from, const char* to) {
      if (hard_links) return ::link(from, to);
      errno = EPERM;  // as on FAT and exFAT
      return -1;
    };
    c.free_bytes = [this](const stdfs::path&) { return free_bytes; };
    updater = std::make_unique<ReleaseUpdater>(c);
  }

  json::Value asset(std::optional<std::uint64_t> size, std::optional<std::string> digest,
                    const std::string& url = kAssetUrl) {
    json::Value a = {{"name", kAssetName}, {"browser_download_url", url}};
    a["size"] = size ? json::Value(*size) : json::Value(nullptr);
    a["digest"] = digest ? json::Value(*digest) : json::Value(nullptr);
    return a;
  }
  // A release on the mirror with one asset; the served body is `body`.
  void publish(const std::string& tag, json::Value asset_doc, const std::string& body) {
    json::Value doc = {{"tag_name", tag}, {"html_url", "https://example.test/releases/" + tag}, {"body", "- faster"}};
    doc["assets"] = json::Value::array({asset_doc});
    https.reply(sources.mirror_url, {200, json::dump(doc)});
    https.reply(asset_doc["browser_download_url"].get<std::string>(), {200, body});
  }
  void publish_good() { publish("v5.2.0", asset(new_bytes.size(), "sha256:" + sha256_hex(new_bytes)), new_bytes); }

  // The record the pages hold, handed back to the install command.
  json::Value page_record() { return *json::parse(*updater->cached_update_info()); }

  std::vector<std::string> stages() {
    std::vector<std::string> out;
    for (const auto& e : shell.events_named(kUpdateStatusEvent)) {
      auto v = *json::parse(e.payload);
      out.push_back(v["stage"].get<std::string>() + " " + v["message"].get<std::string>());
    }
    return out;
  }
  std::vector<std::string> leftover_downloads() {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto& e : stdfs::directory_iterator(downloads, ec)) names.push_back(e.path().filename().string());
    return names;
  }
  bool request_made(const std::string& url) {
    auto u = https.urls();
    return std::find(u.begin(), u.end(), url) != u.end();
  }
};

// The executable as it was: same bytes, same mode, no backup beside it.
void expect_untouched(Rig& r) {
  EXPECT_EQ(read_file(r.exe), r.old_bytes);
  EXPECT_EQ(mode_of(r.exe), 0755u);
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(r.exe.string() + ".old")));
  EXPECT_TRUE(r.processes.started.empty());
  EXPECT_EQ(r.hand_overs, 0);
  EXPECT_TRUE(r.closing.empty());
  EXPECT_EQ(r.leftover_downloads(), std::vector<std::string>{});
  std::vector<std::string> beside;
  for (auto& e : stdfs::directory_iterator(r.exe.parent_path())) beside.push_back(e.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"mewrix"});
}

}  // namespace

TEST(UpdaterCheck, MirrorFirstThenTheCodeHostAndTheCache) {
  Rig r;
  // Nothing cached before a successful check.
  EXPECT_FALSE(r.updater->cached_update_info());
  r.https.reply(r.sources.api_url, {200, R"({"tag_name":"v5.1.9","assets":[]})"});
  struct Case {
    fake::FakeReply mirror;
    const char* latest;
    bool api_asked;
  } cases[] = {
      {{200, R"({"tag_name":"v5.2.0"})"}, "5.2.0", false},
      {{404, ""}, "5.1.9", true},
      {{200, "<html>not json</html>"}, "5.1.9", true},
      {{200, R"({"html_url":"no tag"})"}, "5.1.9", true},
      {{0, "", platform::HttpsFailure{platform::HttpsStep::Receive, 28}}, "5.1.9", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.latest);
    Rig one;
    one.https.reply(one.sources.api_url, {200, R"({"tag_name":"v5.1.9","assets":[]})"});
    one.https.reply(one.sources.mirror_url, c.mirror);
    auto info = one.updater->check();
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->latestVersion, c.latest);
    EXPECT_EQ(one.request_made(one.sources.api_url), c.api_asked);
    auto reqs = one.https.requests();
    ASSERT_GE(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].headers, std::vector<std::string>{"Accept: application/json"});
    EXPECT_EQ(reqs[0].user_agent, "Mewrix/5.1.3");
    EXPECT_EQ(reqs[0].receive_timeout_ms, 8000);
    if (c.api_asked) {
      EXPECT_EQ(reqs.back().headers, std::vector<std::string>{"Accept: application/vnd.github+json"});
      EXPECT_EQ(reqs.back().receive_timeout_ms, 20000);
    }
    EXPECT_EQ(*one.updater->cached_update_info(), serialize_update_info(*info));
  }

  // Both failing: the code host's text; the cache keeps the last success.
  r.https.reply(r.sources.mirror_url, {200, R"({"tag_name":"v5.1.3"})"});
  ASSERT_TRUE(r.updater->check());
  std::string before = *r.updater->cached_update_info();
  EXPECT_NE(before.find("\"hasUpdate\":false"), std::string::npos);
  r.https.reply(r.sources.mirror_url, {500, ""});
  r.https.reply(r.sources.api_url, {403, ""});
  auto failed = r.updater->check_latest_release();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "服务器返回 HTTP 403");
  r.https.reply(r.sources.api_url, {200, R"({"tag_name":"v5.2.0","assets":null})"});
  EXPECT_EQ(r.updater->check_latest_release().error(), "解析最新版本信息失败: invalid type: null, expected a sequence");
  EXPECT_EQ(*r.updater->cached_update_info(), before);
}

TEST(UpdaterInstall, APortableCopyReplacesItselfAndHandsOver) {
  Rig r;
  r.publish_good();
  ASSERT_TRUE(r.updater->check());
  Status st = r.updater->download_and_install_update(r.page_record());
  ASSERT_TRUE(st) << st.error();
  EXPECT_EQ(r.stages(), (std::vector<std::string>{"downloading 正在下载 v5.2.0...",
                                                  "installing 校验通过，正在安装 v5.2.0 并重启..."}));
  for (const auto& e : r.shell.events_named(kUpdateStatusEvent))
    EXPECT_NE(e.payload.find(R"("info":{"currentVersion":"5.1.3","latestVersion":"5.2.0")"), std::string::npos);
  EXPECT_EQ(read_file(r.exe), r.new_bytes);
  EXPECT_EQ(mode_of(r.exe), 0755u);
  EXPECT_EQ(read_file(r.exe.string() + ".old"), r.old_bytes);
  ASSERT_EQ(r.processes.started.size(), 1u);
  EXPECT_EQ(r.processes.started[0], (std::vector<std::string>{r.exe.string(), "--wait-pid", "4242", "--cleanup-old-exe",
                                                              r.exe.string() + ".old"}));
  // The download went through the private folder and is gone.
  EXPECT_EQ(mode_of(r.downloads), 0700u);
  EXPECT_EQ(r.leftover_downloads(), std::vector<std::string>{});
  auto req = r.https.requests().back();
  EXPECT_EQ(req.url, kAssetUrl);
  EXPECT_TRUE(req.headers.empty());
  EXPECT_EQ(req.max_body, r.new_bytes.size());
  EXPECT_EQ(req.receive_timeout_ms, 180000);
  // Hand-over, then the program ends 80 ms later with status 0.
  EXPECT_EQ(r.hand_overs, 1);
  ASSERT_EQ(r.closing.size(), 1u);
  EXPECT_FALSE(r.shell.exit_status());
  r.closing[0]();
  EXPECT_EQ(r.shell.exit_status(), 0);
  EXPECT_EQ(r.clock.sleep_log(), std::vector<std::int64_t>{80});
  // This copy is ending: nothing more is installed.
  EXPECT_EQ(r.updater->download_and_install_update(r.page_record()).error(), "已有更新正在安装");
}

// Where the file system has no hard links the old program is copied to ".old";
// the executable itself is never moved away, so its path names a whole program
// at every moment: the new file replaces the old one in a single rename.
TEST(UpdaterInstall, WithoutHardLinksTheOldProgramIsCopiedNotMoved) {
  Rig r;
  r.hard_links = false;
  struct stat before {};
  ASSERT_EQ(::stat(r.exe.c_str(), &before), 0);
  r.publish_good();
  ASSERT_TRUE(r.updater->check());
  Status st = r.updater->download_and_install_update(r.page_record());
  ASSERT_TRUE(st) << st.error();
  EXPECT_EQ(read_file(r.exe), r.new_bytes);
  EXPECT_EQ(mode_of(r.exe), 0755u);
  const std::string old = r.exe.string() + ".old";
  EXPECT_EQ(read_file(old), r.old_bytes);
  EXPECT_EQ(mode_of(old), 0755u);
  struct stat kept {};
  ASSERT_EQ(::stat(old.c_str(), &kept), 0);
  EXPECT_NE(kept.st_ino, before.st_ino);  // a copy: the executable's file was replaced, not moved
  ASSERT_EQ(r.processes.started.size(), 1u);
}

TEST(UpdaterInstall, EveryRefusalLeavesTheExecutableAsItWas) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> arrange;
    std::function<std::string(Rig&)> error;
    bool installing_sent;
  } cases[] = {
      {"wrong digest",
       [](Rig& r) { r.publish("v5.2.0", r.asset(r.new_bytes.size(), "sha256:" + std::string(64, '0')), r.new_bytes); },
       [](Rig& r) { return "SHA-256 校验失败: " + sha256_hex(r.new_bytes); }, false},
      {"short download",
       [](Rig& r) {
         std::string s = r.new_bytes.substr(0, 400'000);
         r.publish("v5.2.0", r.asset(s.size(), sha256_hex(s)), s);
       },
       [](Rig&) { return std::string("下载文件不完整"); }, false},
      {"cut before the stated size",
       [](Rig& r) { r.publish("v5.2.0", r.asset(r.new_bytes.size() + 1, sha256_hex(r.new_bytes)), r.new_bytes); },
       [](Rig&) { return std::string("下载文件不完整"); }, false},
      {"longer than the stated size",
       [](Rig& r) { r.publish("v5.2.0", r.asset(r.new_bytes.size() - 1, sha256_hex(r.new_bytes)), r.new_bytes); },
       [](Rig&) { return std::string("下载文件大小与发布信息不符"); }, false},
      {"plain http download",
       [](Rig& r) {
         r.publish("v5.2.0", r.asset(r.new_bytes.size(), sha256_hex(r.new_bytes), "http://127.0.0.1:9/dl/x"),
                   r.new_bytes);
       },
       [](Rig&) { return std::string("不支持的更新地址协议: http://127.0.0.1:9/dl/x"); }, false},
      {"server error",
       [](Rig& r) {
         r.publish_good();
         r.https.reply(kAssetUrl, {404, ""});
       },
       [](Rig&) { return std::string("服务器返回 HTTP 404"); }, false},
      {"broken connection",
       [](Rig& r) {
         r.publish_good();
         r.https.reply(kAssetUrl, {0, "", platform::HttpsFailure{platform::HttpsStep::Read, 18}});
       },
       [](Rig&) { return std::string("读取响应内容失败 (错误码 18)"); }, false},
      {"new copy does not start",
       [](Rig& r) {
         r.publish_good();
         r.processes.start_error = "Exec format error (os error 8)";
       },
       [](Rig&) { return std::string("启动新版本程序失败: Exec format error (os error 8)"); }, true},
      {"declared size above the ceiling",
       [](Rig& r) { r.publish("v5.2.0", r.asset(kAssetSizeCeiling + 1, sha256_hex(r.new_bytes)), r.new_bytes); },
       [](Rig&) {
         return "安装包大小异常: " + std::to_string(kAssetSizeCeiling + 1) + " 字节，超过上限 " +
                std::to_string(kAssetSizeCeiling) + " 字节";
       },
       false},
      {"no room for the download and its copy",
       [](Rig& r) {
         r.publish_good();
         r.free_bytes = r.new_bytes.size();  // room for one copy, not two on one file system
       },
       [](Rig& r) {
         return "磁盘空间不足: 需要 " + std::to_string(2 * r.new_bytes.size()) + " 字节，" + r.downloads.string() +
                " 只剩 " + std::to_string(r.new_bytes.size()) + " 字节";
       },
       false},
      {"backup name taken by a folder",
       [](Rig& r) {
         r.publish_good();
         stdfs::create_directories(r.exe.string() + ".old/keep");
       },
       [](Rig&) { return std::string("备份旧版本程序失败: Is a directory (os error 21)"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    c.arrange(r);
    ASSERT_TRUE(r.updater->check());
    Status st = r.updater->download_and_install_update(r.page_record());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), c.error(r));
    if (std::string(c.name) == "backup name taken by a folder") {
      stdfs::remove_all(r.exe.string() + ".old");
    }
    r.processes.started.clear();
    expect_untouched(r);
    if (std::string(c.name).find("above the ceiling") != std::string::npos ||
        std::string(c.name).find("no room") != std::string::npos)
      EXPECT_FALSE(r.request_made(kAssetUrl));  // refused before a byte was fetched
    r.free_bytes.reset();
    auto stages = r.stages();
    ASSERT_EQ(stages.size(), c.installing_sent ? 2u : 1u);
    EXPECT_EQ(stages[0], "downloading 正在下载 v5.2.0...");
    // After a refusal another attempt may start.
    r.processes.start_error.reset();
    r.publish_good();
    stdfs::remove_all(r.exe.string() + ".old");
    ASSERT_TRUE(r.updater->check());
    EXPECT_TRUE(r.updater->download_and_install_update(r.page_record()));
    EXPECT_EQ(read_file(r.exe), r.new_bytes);
  }
}

TEST(UpdaterInstall, WhatCannotBeVerifiedOrReplacedGoesToTheReleasePage) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> arrange;
    bool package;
    std::vector<std::string> stages;
    const char* error;  // empty: succeeds
    bool opened;
  } cases[] = {
      {"no digest",
       [](Rig& r) { r.publish("v5.2.0", r.asset(r.new_bytes.size(), std::nullopt), r.new_bytes); },
       false,
       {"up_to_date 已在浏览器打开 v5.2.0 下载页"},
       "",
       true},
      {"malformed digest",
       [](Rig& r) {
         r.publish("v5.2.0", r.asset(r.new_bytes.size(), "SHA256:" + sha256_hex(r.new_bytes)), r.new_bytes);
       },
       false,
       {"up_to_date 已在浏览器打开 v5.2.0 下载页"},
       "",
       true},
      {"no size",
       [](Rig& r) { r.publish("v5.2.0", r.asset(std::nullopt, sha256_hex(r.new_bytes)), r.new_bytes); },
       false,
       {"up_to_date 已在浏览器打开 v5.2.0 下载页"},
       "",
       true},
      {"package installation",
       [](Rig& r) { r.publish_good(); },
       true,
       {"up_to_date 已在浏览器打开 v5.2.0 下载页"},
       "",
       true},
      {"no newer version",
       [](Rig& r) { r.publish("v5.1.3", r.asset(1, std::nullopt), ""); },
       false,
       {"up_to_date 已是最新版本 v5.1.3"},
       "",
       false},
      {"no matching file",
       [](Rig& r) {
         json::Value a = r.asset(r.new_bytes.size(), sha256_hex(r.new_bytes));
         a["name"] = "Mewrix-5.2.0-linux-x86_64.tar.gz";
         r.publish("v5.2.0", a, r.new_bytes);
       },
       false,
       {},
       "未找到匹配的 Windows 更新包",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    c.arrange(r);
    std::unique_ptr<ReleaseUpdater> package_updater;
    ReleaseUpdater* u = r.updater.get();
    if (c.package) {
      // An executable the user may not replace, as a package manager installs it.
      UpdaterConfig cfg;
      cfg.shell = &r.shell;
      cfg.https = &r.https;
      cfg.opener = &r.opener;
      cfg.processes = &r.processes;
      cfg.clock = &r.clock;
      cfg.current_version = "5.1.3";
      cfg.sources = r.sources;
      cfg.exe = "/usr/bin/mewrix";
      cfg.download_dir = r.downloads;
      cfg.arch = "x86_64";
      package_updater = std::make_unique<ReleaseUpdater>(cfg);
      u = package_updater.get();
    }
    auto info = u->check();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->installKind, c.package ? kPackageKind : kPortableKind);
    Status st = u->download_and_install_update(*json::parse(*u->cached_update_info()));
    if (*c.error) {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error(), c.error);
    } else {
      EXPECT_TRUE(st) << st.error();
    }
    EXPECT_EQ(r.stages(), c.stages);
    EXPECT_EQ(r.opener.opened(),
              c.opened ? std::vector<std::string>{"https://example.test/releases/v5.2.0"} : std::vector<std::string>{});
    EXPECT_FALSE(r.request_made(kAssetUrl));
    expect_untouched(r);
  }
}

TEST(UpdaterInstall, OnlyTheCachedReleaseIsInstalledWhateverThePageSends) {
  Rig r;
  // Before any check there is nothing to install.
  json::Value forged = *json::parse(
      serialize_update_info(UpdateInfo{"5.1.3", "9.9.9", true, "https://evil.test/r", kAssetName, "https://evil.test/x",
                                       std::string(64, 'a'), 600000, kPortableKind, ""}));
  EXPECT_EQ(r.updater->download_and_install_update(forged).error(), "请先检查更新");
  EXPECT_TRUE(r.https.requests().empty());
  r.publish_good();
  ASSERT_TRUE(r.updater->check());
  ASSERT_TRUE(r.updater->download_and_install_update(forged));
  EXPECT_FALSE(r.request_made("https://evil.test/x"));
  EXPECT_TRUE(r.request_made(kAssetUrl));
  EXPECT_EQ(read_file(r.exe), r.new_bytes);
  // What is not a record at all is refused with the reader's reason.
  Rig other;
  EXPECT_EQ(other.updater->download_and_install_update(json::Value::object()).error(),
            "missing field `currentVersion`");
}

namespace {

// Holds every request until released, and looks at the download folder while the
// body is being written.
class GateHttps : public platform::Https {
 public:
  fake::FakeHttps* inner = nullptr;
  std::optional<platform::HttpsFailure> get(const platform::HttpsRequest& req,
                                            const platform::HttpsSink& sink) override {
    if (req.url != kAssetUrl) return inner->get(req, sink);
    bool first = true;
    return inner->get(req, [&](std::string_view chunk) {
      bool ok = sink(chunk);
      if (first) {
        first = false;
        if (on_first_chunk) on_first_chunk();
        std::unique_lock<std::mutex> g(mu_);
        waiting_ = true;
        cv_.notify_all();
        cv_.wait(g, [&] { return open_; });
      }
      return ok;
    });
  }
  void wait_until_held() {
    std::unique_lock<std::mutex> g(mu_);
    cv_.wait(g, [&] { return waiting_; });
  }
  void release() {
    std::lock_guard<std::mutex> g(mu_);
    open_ = true;
    cv_.notify_all();
  }
  std::function<void()> on_first_chunk;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool waiting_ = false;
  bool open_ = false;
};

}  // namespace

TEST(UpdaterInstall, OneInstallationAtATimeInPrivateFilesOfItsOwn) {
  GateHttps gate;
  Rig r(&gate);
  gate.inner = &r.https;
  stdfs::create_directories(r.downloads);
  ::chmod(r.downloads.c_str(), 0777);
  // A link planted where the first download would go is not followed.
  stdfs::path victim = r.tmp.path() / "victim";
  std::ofstream(victim) << "keep me";
  stdfs::create_symlink(victim, r.downloads / "download-4242-0.part");
  std::vector<std::pair<std::string, mode_t>> seen;
  gate.on_first_chunk = [&] {
    for (auto& e : stdfs::directory_iterator(r.downloads))
      seen.push_back({e.path().filename().string(), mode_of(e.path())});
  };
  r.publish_good();
  ASSERT_TRUE(r.updater->check());

  Status first;
  std::thread t([&] { first = r.updater->download_and_install_update(r.page_record()); });
  gate.wait_until_held();
  EXPECT_EQ(r.updater->download_and_install_update(r.page_record()).error(), "已有更新正在安装");
  gate.release();
  t.join();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_EQ(mode_of(r.downloads), 0700u);
  std::sort(seen.begin(), seen.end());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, "download-4242-0.part");  // the planted link, untouched
  EXPECT_EQ(seen[1], (std::pair<std::string, mode_t>{"download-4242-1.part", 0600}));
  EXPECT_EQ(r.processes.started.size(), 1u);
}

TEST(UpdaterInstall, AForeignDownloadFolderIsRefused) {
  Rig r;
  r.publish_good();
  ASSERT_TRUE(r.updater->check());
  // A link in place of the folder (someone else's folder, say) is not entered.
  stdfs::create_directories(r.downloads.parent_path());
  stdfs::create_directories(r.tmp.path() / "elsewhere");
  stdfs::create_directory_symlink(r.tmp.path() / "elsewhere", r.downloads);
  Status st = r.updater->download_and_install_update(r.page_record());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "无法创建下载临时文件: Not a directory (os error 20)");
  EXPECT_TRUE(stdfs::is_empty(r.tmp.path() / "elsewhere"));
  EXPECT_FALSE(r.request_made(kAssetUrl));
  stdfs::remove(r.downloads);
  expect_untouched(r);
}

namespace {

struct StopPoll {};

// Virtual time that ends the never-ending poll after a number of sleeps.
class CountedClock : public fake::FakeClock {
 public:
  explicit CountedClock(int sleeps) : left_(sleeps) {}
  void sleep_ms(std::int64_t ms) override {
    fake::FakeClock::sleep_ms(ms);
    if (--left_ == 0) throw StopPoll{};
  }

 private:
  int left_;
};

}  // namespace

TEST(UpdaterPoll, ChecksAfterEightSecondsThenEverySixHoursAndSpeaksOnlyOfUpdates) {
  Rig r;
  CountedClock clock(4);
  UpdaterConfig c;
  c.shell = &r.shell;
  c.https = &r.https;
  c.opener = &r.opener;
  c.processes = &r.processes;
  c.clock = &clock;
  c.current_version = "5.1.3";
  c.sources = r.sources;
  c.exe = r.exe;
  c.download_dir = r.downloads;
  c.arch = "x86_64";
  // First check: no release reachable; second: no update; third: an update.
  int checks = 0;
  struct Scripted : platform::Https {
    Rig* r;
    int* checks;
    std::optional<platform::HttpsFailure> get(const platform::HttpsRequest& req,
                                              const platform::HttpsSink& sink) override {
      if (req.url == r->sources.mirror_url) ++*checks;
      if (*checks == 1) return platform::HttpsFailure{platform::HttpsStep::Send, 7};
      std::string doc = *checks == 2 ? R"({"tag_name":"v5.1.3"})" : R"({"tag_name":"v5.2.0"})";
      sink(doc);
      return std::nullopt;
    }
  } scripted;
  scripted.r = &r;
  scripted.checks = &checks;
  c.https = &scripted;
  ReleaseUpdater poll(c);
  EXPECT_THROW(poll.run_update_poll(), StopPoll);
  EXPECT_EQ(clock.sleep_log(), (std::vector<std::int64_t>{8000, 21'600'000, 21'600'000, 21'600'000}));
  EXPECT_EQ(checks, 3);
  EXPECT_EQ(r.stages(), std::vector<std::string>{"available 发现新版本 v5.2.0"});
  auto e = r.shell.events_named(kUpdateStatusEvent);
  EXPECT_NE(e[0].payload.find(R"("latestVersion":"5.2.0")"), std::string::npos);
  EXPECT_NE(poll.cached_update_info()->find("5.2.0"), std::string::npos);
}

TEST(UpdaterTray, TheTrayCheckSpeaksTheUsersLanguage) {
  struct Case {
    const char* language;
    fake::FakeReply mirror;
    fake::FakeReply api;
    std::string stage;
    bool with_info;
  } cases[] = {
      {"en-US", {200, R"({"tag_name":"v5.2.0"})"}, {}, "available New version v5.2.0 available", true},
      {"en-US", {200, R"({"tag_name":"v5.1.3"})"}, {}, "up_to_date Up to date (v5.1.3)", true},
      {"zh-CN", {200, R"({"tag_name":"v5.2.0"})"}, {}, "available 发现新版本 v5.2.0", true},
      {"en-US", {404, ""}, {502, ""}, "error 服务器返回 HTTP 502", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    Rig r;
    r.https.reply(r.sources.mirror_url, c.mirror);
    r.https.reply(r.sources.api_url, c.api);
    r.updater->announce_tray_check(c.language);
    r.updater->run_update_check_toast(c.language);
    auto stages = r.stages();
    ASSERT_EQ(stages.size(), 2u);
    EXPECT_EQ(stages[0], "checking " + tray::i18n_text(c.language, "toast.checking"));
    EXPECT_EQ(stages[1], c.stage);
    auto events = r.shell.events_named(kUpdateStatusEvent);
    EXPECT_NE(events[0].payload.find("\"info\":null"), std::string::npos);
    EXPECT_EQ(events[1].payload.find("\"info\":null") == std::string::npos, c.with_info);
  }
}

// The page commands with the real updater behind them.
TEST(UpdaterCommands, CachedInfoCheckInstallArgumentsAndReleasePage) {
  test::DesktopApp d;
  d.build();
  Rig r;
  d.app.services.updater = r.updater.get();
  auto call = [&](const std::string& name, const std::string& payload = "{}") { return d.shell.invoke(name, payload); };
  EXPECT_EQ(call("get_cached_update_info").text, "null");
  r.publish_good();
  auto checked = call("check_for_update");
  ASSERT_TRUE(checked.ok) << checked.text;
  EXPECT_EQ(call("get_cached_update_info").text, checked.text);

  json::Value record = *json::parse(checked.text);
  record.erase("releaseUrl");
  std::size_t requests = r.https.requests().size();
  auto refused = call("install_update", json::dump(json::Value{{"info", record}}));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "invalid args `info` for command `install_update`: missing field `releaseUrl`");
  EXPECT_EQ(r.https.requests().size(), requests);
  record["releaseUrl"] = 5;
  EXPECT_EQ(call("install_update", json::dump(json::Value{{"info", record}})).text,
            "invalid args `info` for command `install_update`: invalid type: integer `5`, expected a string");

  for (const char* url :
       {"https://example.test/r", "file:///etc/passwd", "/etc/passwd", "javascript:alert(1)", "http://example.test"}) {
    auto a = call("open_release_page", json::dump(json::Value{{"url", url}}));
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.text, "null");
  }
  EXPECT_EQ(r.opener.opened(), std::vector<std::string>{"https://example.test/r"});
}
