#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "test_support.h"

namespace {

// Whether the page holding `p` is present in this process's page table.
bool resident(const void* p) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  std::uint64_t entry = 0;
  const bool ok = fd >= 0 && ::pread(fd, &entry, sizeof entry,
                                     static_cast<off_t>(reinterpret_cast<std::uintptr_t>(p) / page * sizeof entry)) ==
                                 static_cast<ssize_t>(sizeof entry);
  if (fd >= 0) ::close(fd);
  return ok && (entry >> 63) != 0;
}

// The desktop object's bytes in the executable are read once, for the copy that
// gets loaded, and then let go: a read-only file mapping of eight pages stands in
// for it. Only whole pages inside the span go, and the bytes read back the same.
TEST(ReleaseReadPages, LetsGoOfTheWholePagesInsideAndTheBytesReadBackTheSame) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t pages = 8;
  std::vector<std::byte> pattern(pages * page);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::byte>(i * 7 + i / page);
  mewrix::test::TempDir dir;
  const std::string file = (dir.path() / "object").string();
  {
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, pattern.data(), pattern.size()), static_cast<ssize_t>(pattern.size()));
    ::close(fd);
  }

  struct Case {
    const char* what;
    std::size_t from, to;       // the span, bytes into the mapping
    std::vector<bool> stay;     // each page: still resident afterwards
  };
  const std::vector<Case> cases = {
      {"whole pages", 0, pages * page, {false, false, false, false, false, false, false, false}},
      {"ends inside pages", page / 2, 7 * page + page / 2, {true, false, false, false, false, false, false, true}},
      {"within one page", page + 10, page + 100, {true, true, true, true, true, true, true, true}},
      {"empty", 3 * page, 3 * page, {true, true, true, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* map = ::mmap(nullptr, pattern.size(), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(map, MAP_FAILED);
    const auto* bytes = static_cast<const std::byte*>(map);
    unsigned sum = 0;
    for (std::size_t i = 0; i < pattern.size(); i += page) sum += static_cast<unsigned>(bytes[i]);
    for (std::size_t p = 0; p < pages; ++p) ASSERT_TRUE(resident(bytes + p * page)) << c.what << " page " << p << sum;

    mewrix::entry::release_read_pages(std::span<const std::byte>(bytes + c.from, c.to - c.from));
    for (std::size_t p = 0; p < pages; ++p) EXPECT_EQ(resident(bytes + p * page), c.stay[p]) << c.what << " page " << p;
    EXPECT_EQ(std::vector<std::byte>(bytes, bytes + pattern.size()), pattern) << c.what;
    ::munmap(map, pattern.size());
  }
}

}  // namespace
