// The updater's records and its pure decisions: the release reader, the update
// record's writer and reader, the status payload, addresses, versions, digests,
// notes, install kinds and asset choice.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/shell_open.h"
#include "test_support.h"
#include "updater/fetch.h"
#include "updater/records.h"
#include "updater/release.h"
#include "updater/updater.h"
#include "util/utf8.h"

using namespace mewrix;
using namespace mewrix::updater;

namespace {

UpdateInfo sample_info() {
  UpdateInfo i;
  i.currentVersion = "5.1.3";
  i.latestVersion = "5.2.0";
  i.hasUpdate = true;
  i.releaseUrl = "https://example.test/r";
  i.installKind = kPortableKind;
  i.notesSummary = "Faster \"paws\"";
  return i;
}

}  // namespace

TEST(UpdaterRecords, UpdateInfoWritesAllTenKeysInOrderWithNulls) {
  UpdateInfo i = sample_info();
  EXPECT_EQ(
      serialize_update_info(i),
      R"({"currentVersion":"5.1.3","latestVersion":"5.2.0","hasUpdate":true,"releaseUrl":"https://example.test/r",)"
      R"("assetName":null,"downloadUrl":null,"assetSha256":null,"assetSize":null,"installKind":"linux-portable",)"
      R"("notesSummary":"Faster \"paws\""})");
  i.assetName = "Mewrix-5.2.0-linux-x86_64";
  i.downloadUrl = "https://example.test/a";
  i.assetSha256 = std::string(64, 'a');
  i.assetSize = 18446744073709551615ull;
  auto back = read_update_info(*json::parse(serialize_update_info(i)));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, i);
  EXPECT_EQ(serialize_update_status("checking", "…", nullptr), R"({"stage":"checking","message":"…","info":null})");
  EXPECT_EQ(serialize_update_status("installing", "m", &i)
                .rfind(R"({"stage":"installing","message":"m","info":{"currentVersion")", 0),
            0u);
}

TEST(UpdaterRecords, UpdateInfoReaderRefusesWhatIsNotARecord) {
  const std::string full = serialize_update_info(sample_info());
  auto without = [&](const char* key) {
    json::Value v = *json::parse(full);
    v.erase(key);
    return v;
  };
  auto with = [&](const char* key, json::Value value) {
    json::Value v = *json::parse(full);
    v[key] = std::move(value);
    return v;
  };
  struct Case {
    json::Value value;
    const char* error;  // empty: reads
  } cases[] = {
      {without("releaseUrl"), "missing field `releaseUrl`"},
      {without("notesSummary"), "missing field `notesSummary`"},
      {without("assetName"), ""},
      {with("hasUpdate", "yes"), "invalid type: string \"yes\", expected a boolean"},
      {with("assetSize", -1), "invalid value: integer `-1`, expected u64"},
      {with("assetSize", 1.5), "invalid type: floating point `1.5`, expected u64"},
      {with("latestVersion", 5), "invalid type: integer `5`, expected a string"},
      {with("extra", "skipped"), ""},
      {json::Value(3), "invalid type: integer `3`, expected struct UpdateInfo"},
      {json::Value::array(
           {"5.1.3", "5.2.0", true, "https://r", nullptr, nullptr, nullptr, nullptr, "linux-package", ""}),
       ""},
      {json::Value::array({"5.1.3"}), "invalid length 1, expected struct UpdateInfo with 10 elements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json::dump(c.value));
    auto r = read_update_info(c.value);
    if (*c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    } else {
      EXPECT_TRUE(r) << r.error();
    }
  }
}

TEST(UpdaterRecords, ReleaseReaderTable) {
  struct Case {
    const char* text;
    const char* error;  // empty: reads
  } cases[] = {
      {R"({"tag_name":"v5.2.0"})", ""},
      {R"({"tag_name":"v5.2.0","assets":null})", "invalid type: null, expected a sequence"},
      {R"({"tag_name":"v5.2.0","assets":[{"name":"a","browser_download_url":"u","size":null}]})", ""},
      {R"({"tag_name":"v5.2.0","assets":[{"name":"a","browser_download_url":"u","size":-1}]})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"tag_name":"v5.2.0","assets":[{"name":"a","browser_download_url":"u","size":1.5}]})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"tag_name":"v5.2.0","assets":[{"name":"a"}]})", "missing field `browser_download_url`"},
      {R"({"tag_name":5})", "invalid type: integer `5`, expected a string"},
      {R"({"html_url":"x"})", "missing field `tag_name`"},
      {R"({"tag_name":"a","tag_name":"b"})", "duplicate field `tag_name`"},
      {R"({"tag_name":"a"} x)", "trailing characters"},
      {R"(["v5.2.0",null,null,[["a","u",3,null]]])", ""},
      {R"(["v5.2.0"])", "invalid length 1, expected struct GhRelease with 4 elements"},
      {"\"text\"", "invalid type: string \"text\", expected struct GhRelease"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = parse_gh_release(c.text);
    if (*c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << r.error();
    } else {
      EXPECT_TRUE(r) << r.error();
    }
  }
  auto r = parse_gh_release(
      R"({"tag_name":"v5.2.0","id":7,"assets":[{"name":"a","browser_download_url":"u","size":3,"digest":"sha256:x","x":{}}]})");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->assets.size(), 1u);
  EXPECT_EQ(r->assets[0].size, 3u);
  EXPECT_EQ(r->assets[0].digest, "sha256:x");
  EXPECT_FALSE(r->html_url);
}

TEST(UpdaterRecords, UpdateAddresses) {
  struct Case {
    const char* address;
    const char* error;
    const char* host;
    std::uint16_t port;
    const char* path;
  } cases[] = {
      {"https://h", "", "h", 443, "/"},
      {"https://h:8443/a?b=1", "", "h", 8443, "/a?b=1"},
      {"https://h:+443/", "", "h", 443, "/"},
      {"https://h:99999/", "", "h:99999", 443, "/"},
      {"HTTPS://x", "不支持的更新地址协议: HTTPS://x", "", 0, ""},
      {"x/y", "不支持的更新地址协议: x/y", "", 0, ""},
      // Plain http is never fetched: the download would be anyone's on the way.
      {"http://h/a", "不支持的更新地址协议: http://h/a", "", 0, ""},
      {"https:///x", "更新地址缺少主机名", "", 0, ""},
      {"https://user@evil.test/x", "不支持的更新地址: https://user@evil.test/x", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto u = parse_update_url(c.address);
    if (*c.error) {
      ASSERT_FALSE(u);
      EXPECT_EQ(u.error(), c.error);
      continue;
    }
    ASSERT_TRUE(u) << u.error();
    EXPECT_EQ(u->host, c.host);
    EXPECT_EQ(u->port, c.port);
    EXPECT_EQ(u->path, c.path);
  }
}

TEST(UpdaterRecords, OpenableAddresses) {
  for (const char* ok : {"https://github.com/mewrix/mewrix/releases/latest", "https://h", "http://127.0.0.1:27421/obs"})
    EXPECT_TRUE(platform::is_openable_address(ok)) << ok;
  for (const char* no : {"file:///etc/passwd", "/etc/passwd", "javascript:alert(1)", "http://example.test", "HTTPS://h",
                         "https://", "https://a b", "https://u@h/", "http://127.0.0.1:80/obs/x",
                         "http://127.0.0.1:0/obs", "http://localhost:27421/obs", "mewrix://localhost/index.html", ""})
    EXPECT_FALSE(platform::is_openable_address(no)) << no;
}

TEST(UpdaterRelease, Versions) {
  struct Case {
    const char* tag;
    bool newer;
  } cases[] = {
      {"5.1.3", false},
      {"v5.1.3", false},
      {" V5.1.3 ", false},
      {"5.1.4", true},
      {"6", true},
      {"5.1.10", true},
      {"5.1.2", false},
      {"letters", false},
      {"vv5.2", true},
      // Pre-releases are not offered, however high their number.
      {"5.2.0-beta", false},
      {"v6.0.0-rc1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_newer_release(c.tag, "5.1.3"), c.newer) << c.tag;
  using V = std::array<std::uint64_t, 3>;
  EXPECT_EQ(parse_version("5.2.1+build"), (V{5, 2, 0}));
  EXPECT_EQ(parse_version(" V5.1.3-beta "), (V{5, 1, 3}));
  EXPECT_EQ(parse_version("+1.+2.x"), (V{1, 2, 0}));
  EXPECT_EQ(parse_version("99999999999999999999.1"), (V{0, 1, 0}));
  EXPECT_EQ(latest_version_of(" vV5.2.0-beta "), "5.2.0-beta");
}

TEST(UpdaterRelease, DigestsAndNotes) {
  std::string hex(64, 'A');
  EXPECT_EQ(normalize_digest(" sha256:" + hex + " "), std::string(64, 'a'));
  EXPECT_EQ(normalize_digest("sha256: " + hex), std::string(64, 'a'));
  EXPECT_EQ(normalize_digest(hex), std::string(64, 'a'));
  EXPECT_EQ(normalize_digest("SHA256:" + hex), std::nullopt);
  EXPECT_EQ(normalize_digest("sha256:" + hex.substr(1)), std::nullopt);
  EXPECT_EQ(normalize_digest("sha256:" + std::string(63, 'a') + "g"), std::nullopt);
  EXPECT_EQ(normalize_digest(std::nullopt), std::nullopt);

  EXPECT_EQ(summarize_notes(std::nullopt), "");
  EXPECT_EQ(summarize_notes("# Title\n\n  ## Sub\n\r\n"), "");
  EXPECT_EQ(summarize_notes("# v5.2\r\n- one \r\n\r\n- two\r\n- three\r\n- four"), "- one - two - three");
  // A long line is cut after 180 whole characters, never inside one.
  std::string cjk;
  for (int i = 0; i < 200; ++i) cjk += "猫";
  std::string s = summarize_notes(cjk);
  EXPECT_TRUE(utf8::is_valid(s));
  EXPECT_EQ(utf8::char_count(s), 180u);
}

TEST(UpdaterRelease, AssetChoiceByKindAndArchitecture) {
  auto asset = [](const char* name) { return GhAsset{name, std::string("https://d/") + name, 1, std::nullopt}; };
  std::vector<GhAsset> both = {asset("Mewrix-5.2.0-108key-linux-x86_64"), asset("Mewrix-5.2.0-linux-x86_64"),
                               asset("Mewrix-5.2.0-linux-aarch64"), asset("Mewrix-5.2.0-windows-x64.exe")};
  std::vector<GhAsset> variant_only = {asset("Mewrix-5.2.0-windows-x64.exe"),
                                       asset("MEWRIX-5.2.0-108KEY-LINUX-X86_64")};
  std::vector<GhAsset> archives = {asset("Mewrix-5.2.0-linux-x86_64.tar.gz"), asset("Mewrix-5.2.0-setup.exe")};
  struct Case {
    const std::vector<GhAsset>* assets;
    const char* kind;
    const char* arch;
    const char* chosen;  // null: none
  } cases[] = {
      {&both, kPortableKind, "x86_64", "Mewrix-5.2.0-linux-x86_64"},
      {&both, kPortableKind, "aarch64", "Mewrix-5.2.0-linux-aarch64"},
      {&variant_only, kPortableKind, "x86_64", "MEWRIX-5.2.0-108KEY-LINUX-X86_64"},
      {&variant_only, kPortableKind, "aarch64", nullptr},
      {&archives, kPortableKind, "x86_64", nullptr},
      {&both, kPackageKind, "x86_64", nullptr},
      {&both, kPortableKind, "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.arch);
    const GhAsset* a = choose_asset(*c.assets, c.kind, c.arch);
    if (!c.chosen) {
      EXPECT_EQ(a, nullptr);
      continue;
    }
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, c.chosen);
  }

  GhRelease r{"v5.2.0", std::nullopt, std::nullopt, {}};
  UpdateInfo none = build_update_info(r, "5.1.3", kPortableKind, "x86_64", "https://fallback/r");
  EXPECT_TRUE(none.hasUpdate);
  EXPECT_EQ(none.releaseUrl, "https://fallback/r");
  EXPECT_FALSE(none.assetName || none.downloadUrl || none.assetSha256 || none.assetSize);
  r.assets = {GhAsset{"Mewrix-5.2.0-linux-x86_64", "https://d/a", std::nullopt, "sha256:" + std::string(64, 'F')}};
  r.html_url = "";
  UpdateInfo one = build_update_info(r, "5.1.3", kPortableKind, "x86_64", "https://fallback/r");
  EXPECT_EQ(one.releaseUrl, "");
  EXPECT_EQ(one.downloadUrl, "https://d/a");
  EXPECT_EQ(one.assetSha256, std::string(64, 'f'));
  EXPECT_FALSE(one.assetSize);
}

TEST(UpdaterRelease, InstallKindFollowsTheExecutablesFolder) {
  test::TempDir tmp;
  auto exe = tmp.path() / "mewrix";
  std::ofstream(exe) << "x";
  EXPECT_EQ(install_kind_of(exe), kPortableKind);
  EXPECT_EQ(install_kind_of(""), kPackageKind);
  EXPECT_EQ(install_kind_of(exe.string() + " (deleted)"), kPackageKind);
  EXPECT_EQ(install_kind_of(tmp.path() / "missing"), kPackageKind);
  EXPECT_EQ(install_kind_of("/usr/bin/mewrix"), kPackageKind);
  if (::geteuid() != 0) {
    // Root may write anywhere, so a read-only folder only shows for other users.
    ::chmod(tmp.path().c_str(), 0555);
    EXPECT_EQ(install_kind_of(exe), kPackageKind);
    ::chmod(tmp.path().c_str(), 0755);
  }
}

TEST(UpdaterRelease, LoopbackSourcesOnlyForALoopbackOrigin) {
  auto s = loopback_release_sources("https://127.0.0.1:8443", "/tmp/ca.pem");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->mirror_url, "https://127.0.0.1:8443/mewrix/releases/latest.json");
  EXPECT_EQ(s->api_url, "https://127.0.0.1:8443/repos/mewrix/mewrix/releases/latest");
  EXPECT_EQ(s->release_page, official_release_sources().release_page);
  ASSERT_TRUE(s->trust);
  EXPECT_EQ(s->trust->origin, "https://127.0.0.1:8443");
  EXPECT_TRUE(loopback_release_sources("https://localhost:1", ""));
  EXPECT_FALSE(loopback_release_sources("https://localhost:1", "")->trust);
  for (const char* no : {"https://example.test:443", "http://127.0.0.1:8443", "https://127.0.0.1", "https://127.0.0.1:",
                         "https://127.0.0.1:8443/", "https://127.0.0.1:99999", "https://127.0.0.1:08443",
                         "https://127.0.0.1.evil.test:8443", "https://localhost@evil.test:8443"})
    EXPECT_FALSE(loopback_release_sources(no, "/tmp/ca.pem")) << no;
}

TEST(UpdaterRelease, PageFallbackReleaseAddressIsTheNativeOne) {
  // The pet page opens this address when a record names none; it must be the same.
  std::ifstream f(std::string(MEWRIX_SOURCE_DIR) + "/web/assets/page/notices.js");
  std::string text((std::istreambuf_iterator<char>(f)), {});
  EXPECT_NE(text.find("'" + official_release_sources().release_page + "'"), std::string::npos);
}
