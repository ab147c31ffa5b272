// Download, verification and installation of the cached release.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "updater/digest.h"
#include "updater/fetch.h"
#include "updater/updater.h"

namespace mewrix::updater {

namespace {

// A download this short cannot be the program.
constexpr std::uint64_t kSizeFloor = 500'000;
constexpr std::size_t kCopyBuffer = 32768;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// 0 or the errno of the failed write.
int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The download folder, made when missing and opened without following a link; it
// must be this user's own folder, and nobody else may enter it.
Result<int> open_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return make_error(os_error_text(errno));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return make_error(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return make_error(dir.string() + ": " + os_error_text(EPERM));
  }
  if ((st.st_mode & 0077) != 0 && ::fchmod(fd, 0700) != 0) {
    int e = errno;
    ::close(fd);
    return make_error(os_error_text(e));
  }
  return fd;
}

std::filesystem::path old_path_of(const std::filesystem::path& exe) {
  std::filesystem::path p = exe;
  p += ".old";
  return p;
}

void sync_dir(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Copies the verified download into a new file beside the executable, hashing it
// again on the way, with the executable's permissions; the file's path, or the
// failure text.
Result<std::filesystem::path> stage_beside(int package_fd, const std::filesystem::path& exe,
                                           const std::string& expected_sha256) {
  struct stat exe_st {};
  if (::stat(exe.c_str(), &exe_st) != 0) return make_error("替换新版本程序失败: " + os_error_text(errno));
  // The process id in the name lets a later start remove the file when this
  // copy ends before the file is renamed into place.
  std::string tmpl =
      (exe.parent_path() / ("." + exe.filename().string() + ".new-" + std::to_string(::getpid()) + "-XXXXXX")).string();
  Fd out(::mkostemp(tmpl.data(), O_CLOEXEC));
  if (out.get() < 0) return make_error("替换新版本程序失败: " + os_error_text(errno));
  std::filesystem::path staged = tmpl;
  auto fail = [&](int e) -> Result<std::filesystem::path> {
    ::unlink(staged.c_str());
    return make_error("替换新版本程序失败: " + os_error_text(e));
  };
  Sha256 sha;
  char buf[kCopyBuffer];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(package_fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    if (n == 0) break;
    std::string_view chunk(buf, static_cast<std::size_t>(n));
    sha.update(chunk);
    if (int e = write_all(out.get(), chunk)) return fail(e);
    at += n;
  }
  mode_t mode = (exe_st.st_mode & 0777) | S_IRUSR | S_IXUSR;
  if (::fchmod(out.get(), mode) != 0) return fail(errno);
  if (::fsync(out.get()) != 0) return fail(errno);
  std::string copied = sha.hex();
  if (copied != expected_sha256) {
    ::unlink(staged.c_str());
    return make_error("SHA-256 校验失败: " + copied);
  }
  return staged;
}

// Copies `from` to the new file `to` (made exclusively, with `from`'s mode) and
// flushes it to disk; the failure text, with `to` then removed by the caller.
Status copy_file_synced(const std::filesystem::path& from, const std::filesystem::path& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return make_error(os_error_text(errno));
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return make_error(os_error_text(errno));
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777));
  if (out.get() < 0) return make_error(os_error_text(errno));
  char buf[kCopyBuffer];
  for (;;) {
    ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(os_error_text(errno));
    if (n == 0) break;
    if (int e = write_all(out.get(), std::string_view(buf, static_cast<std::size_t>(n))))
      return make_error(os_error_text(e));
  }
  if (::fsync(out.get()) != 0) return make_error(os_error_text(errno));
  return {};
}

}  // namespace

Status ReleaseUpdater::check_room(const std::filesystem::path& download_dir, const std::filesystem::path& exe,
                                  std::uint64_t size) const {
  auto free_in = [this](const std::filesystem::path& dir) -> std::optional<std::uint64_t> {
    if (c_.free_bytes) return c_.free_bytes(dir);
    std::error_code ec;
    auto info = std::filesystem::space(dir, ec);
    if (ec) return std::nullopt;
    return static_cast<std::uint64_t>(info.available);
  };
  struct Need {
    std::filesystem::path dir;
    std::uint64_t bytes;
  };
  std::vector<Need> needs{{download_dir, size}};
  if (!exe.empty()) {
    struct stat a {
    }, b{};
    const bool same =
        ::stat(download_dir.c_str(), &a) == 0 && ::stat(exe.parent_path().c_str(), &b) == 0 && a.st_dev == b.st_dev;
    if (same) needs[0].bytes += size;
    else needs.push_back({exe.parent_path(), size});
  }
  for (const Need& n : needs) {
    auto free = free_in(n.dir);
    if (free && *free < n.bytes)
      return make_error("磁盘空间不足: 需要 " + std::to_string(n.bytes) + " 字节，" + n.dir.string() + " 只剩 " +
                        std::to_string(*free) + " 字节");
  }
  return {};
}

Status ReleaseUpdater::install(const UpdateInfo& info) {
  if (!info.hasUpdate) {
    emit(stage::kUpToDate, "已是最新版本 v" + info.currentVersion, &info);
    return {};
  }
  // What cannot be installed here safely is handed to the browser: a copy that a
  // package manager installed, and a release without a digest and a size.
  bool verifiable = info.assetSha256 && info.assetSize;
  if (info.installKind != kPortableKind || (info.downloadUrl && !verifiable)) {
    (void)c_.opener->open(info.releaseUrl);
    emit(stage::kUpToDate, "已在浏览器打开 v" + info.latestVersion + " 下载页", &info);
    return {};
  }
  if (!info.downloadUrl) return make_error("未找到匹配的 Windows 更新包");
  const std::string& expected = *info.assetSha256;
  const std::uint64_t size = *info.assetSize;

  emit(stage::kDownloading, "正在下载 v" + info.latestVersion + "...", &info);

  if (size > kAssetSizeCeiling)
    return make_error("安装包大小异常: " + std::to_string(size) + " 字节，超过上限 " +
                      std::to_string(kAssetSizeCeiling) + " 字节");
  auto dir = open_private_dir(c_.download_dir);
  if (!dir) return make_error("无法创建下载临时文件: " + dir.error());
  Fd dir_fd(*dir);
  // Room for the download, and beside the executable for its copy (on one file
  // system both at once), before a byte is fetched: a full disk helps nobody.
  if (auto room = check_room(c_.download_dir, c_.exe, size); !room) return make_error(room.error());
  // A file of its own for every download, so two never share one.
  std::string name;
  Fd package;
  for (int tries = 0; tries < 1000 && package.get() < 0; ++tries) {
    name = "download-" + std::to_string(c_.pid) + "-" + std::to_string(download_counter_++) + ".part";
    package.reset(::openat(dir_fd.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (package.get() < 0 && errno != EEXIST) return make_error("无法创建下载临时文件: " + os_error_text(errno));
  }
  if (package.get() < 0) return make_error("无法创建下载临时文件: " + os_error_text(EEXIST));
  // The downloaded file goes whichever way this ends: after a success its bytes are
  // beside the executable.
  struct Remove {
    int dir;
    std::string name;
    ~Remove() { ::unlinkat(dir, name.c_str(), 0); }
  } remove_package{dir_fd.get(), name};

  if (auto u = parse_update_url(*info.downloadUrl); !u) return make_error(u.error());
  platform::HttpsRequest req;
  req.url = *info.downloadUrl;
  req.user_agent = user_agent_for(c_.current_version);
  req.receive_timeout_ms = c_.timeouts.download_wait_ms;
  req.total_timeout_ms = c_.timeouts.download_total_ms;
  req.max_body = size;
  req.trust = c_.sources.trust;
  Sha256 sha;
  std::uint64_t received = 0;
  int write_error = 0;
  auto failed = c_.https->get(req, [&](std::string_view chunk) {
    if ((write_error = write_all(package.get(), chunk))) return false;
    sha.update(chunk);
    received += chunk.size();
    return true;
  });
  if (failed) {
    if (write_error) return make_error("写入安装包失败: " + os_error_text(write_error));
    if (failed->step == platform::HttpsStep::TooLarge) return make_error("下载文件大小与发布信息不符");
    return make_error(https_failure_text(*failed));
  }
  if (received < kSizeFloor || received != size) return make_error("下载文件不完整");
  std::string computed = sha.hex();
  if (computed != expected) return make_error("SHA-256 校验失败: " + computed);
  if (::fsync(package.get()) != 0) return make_error("写入安装包失败: " + os_error_text(errno));

  emit(stage::kInstalling, "校验通过，正在安装 v" + info.latestVersion + " 并重启...", &info);

  const std::filesystem::path& exe = c_.exe;
  if (exe.empty()) return make_error(os_error_text(ENOENT));
  auto staged = stage_beside(package.get(), exe, expected);
  if (!staged) return make_error(staged.error());
  const std::filesystem::path old = old_path_of(exe);
  const std::filesystem::path folder = exe.parent_path();

  // Keep the old program as "<exe>.old": a second name for the same file where
  // the file system allows one, else a copy. The executable is never moved away:
  // the new file then replaces it in one rename, so whenever this stops (a kill,
  // a power cut) the executable's path names one whole program, old or new.
  if (::unlink(old.c_str()) != 0 && errno != ENOENT) {
    int e = errno;
    ::unlink(staged->c_str());
    return make_error("备份旧版本程序失败: " + os_error_text(e));
  }
  const auto link_file = c_.link_file ? c_.link_file : [](const char* a, const char* b) { return ::link(a, b); };
  if (link_file(exe.c_str(), old.c_str()) != 0) {
    if (auto copied = copy_file_synced(exe, old); !copied) {
      ::unlink(old.c_str());
      ::unlink(staged->c_str());
      return make_error("备份旧版本程序失败: " + copied.error());
    }
  }
  if (::rename(staged->c_str(), exe.c_str()) != 0) {
    int e = errno;
    ::unlink(old.c_str());
    ::unlink(staged->c_str());
    return make_error("替换新版本程序失败: " + os_error_text(e));
  }
  sync_dir(folder);

  auto started = c_.processes->start_detached(
      {exe.string(), "--wait-pid", std::to_string(c_.pid), "--cleanup-old-exe", old.string()});
  if (!started.ok()) {
    ::rename(old.c_str(), exe.c_str());
    sync_dir(folder);
    return make_error("启动新版本程序失败: " + started.error);
  }
  handed_over_.store(true);
  close_after_hand_over();
  return {};
}

}  // namespace mewrix::updater
