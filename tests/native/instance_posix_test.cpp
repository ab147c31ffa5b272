// The POSIX single instance: lock, named events and process waits in a private
// runtime folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/instance.h"
#include "test_support.h"

namespace mewrix::platform {
namespace {

struct PosixInstance : ::testing::Test {
  test::TempDir tmp;
  std::string dir = (tmp.path() / "mewrix").string();
};

TEST_F(PosixInstance, OneHolderAtATime) {
  auto a = make_posix_instance(dir);
  auto b = make_posix_instance(dir);
  EXPECT_EQ(a->try_lock_single_instance(), LockResult::Acquired);
  EXPECT_EQ(b->try_lock_single_instance(), LockResult::Busy);
  a->release_single_instance();
  a->release_single_instance();  // harmless twice
  EXPECT_EQ(b->try_lock_single_instance(), LockResult::Acquired);
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PosixInstance, FolderIsMadePrivate) {
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  auto a = make_posix_instance(dir);
  EXPECT_EQ(a->try_lock_single_instance(), LockResult::Acquired);
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A file where the folder should be: no lock, the program runs unprotected.
  std::string blocked = (tmp.path() / "blocked").string();
  { std::ofstream(blocked) << "x"; }
  EXPECT_EQ(make_posix_instance(blocked)->try_lock_single_instance(), LockResult::Failed);
}

TEST_F(PosixInstance, EventsWakeTheirWaiter) {
  auto owner = make_posix_instance(dir);
  auto other = make_posix_instance(dir);
  EXPECT_FALSE(other->set_event("Local\\Mewrix.ShowExisting.Event"));  // nobody created it yet
  auto ev = owner->create_event("Local\\Mewrix.ShowExisting.Event", false);
  ASSERT_TRUE(ev);
  EXPECT_TRUE(other->set_event("Local\\Mewrix.ShowExisting.Event"));
  EXPECT_TRUE(other->set_event("Local\\Mewrix.ShowExisting.Event"));
  EXPECT_TRUE(ev->wait());
  EXPECT_TRUE(ev->wait());  // each set wakes one wait
  ev.reset();
  EXPECT_FALSE(other->set_event("Local\\Mewrix.ShowExisting.Event"));
}

TEST_F(PosixInstance, EventNamesStayInsideTheFolder) {
  for (const char* name : {"../../etc/passwd", "/abs/path", "Local\\Mewrix.AdminHandoff.12.1", "a b\nc"}) {
    std::string f = event_file_name(name);
    EXPECT_EQ(f.find('/'), std::string::npos) << name;
    EXPECT_EQ(f.find('\n'), std::string::npos) << name;
    EXPECT_EQ(f.rfind("event-", 0), 0u) << name;
  }
  EXPECT_EQ(event_file_name("Local\\Mewrix.AdminHandoff.12.1"), "event-Local_Mewrix.AdminHandoff.12.1");
  std::string longer(300, 'x');
  EXPECT_LE(event_file_name(longer).size(), 72u);
  EXPECT_NE(event_file_name(longer + "a"), event_file_name(longer + "b"));
  auto inst = make_posix_instance(dir);
  auto ev = inst->create_event("../escape", true);
  ASSERT_TRUE(ev);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir) / "event-.._escape"));
  // A manual-reset event stays set.
  EXPECT_TRUE(inst->set_event("../escape"));
  EXPECT_TRUE(ev->wait());
  EXPECT_TRUE(ev->wait());
}

TEST_F(PosixInstance, WaitsForAProcess) {
  auto inst = make_posix_instance(dir);
  pid_t child = ::fork();
  if (child == 0) {
    ::usleep(100'000);
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  EXPECT_EQ(inst->wait_for_process(static_cast<std::uint32_t>(child), 10'000), WaitResult::Ended);
  ::waitpid(child, nullptr, 0);
  // Gone: it cannot be opened.
  EXPECT_EQ(inst->wait_for_process(static_cast<std::uint32_t>(child), 10), WaitResult::OpenFailed);
  EXPECT_EQ(inst->wait_for_process(static_cast<std::uint32_t>(::getpid()), 10), WaitResult::TimedOut);
}

}  // namespace
}  // namespace mewrix::platform
