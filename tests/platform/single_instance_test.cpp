// One instance per session: the guard and the activation channel, for the in-memory session and
// for the lock file and socket of the Linux backend.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/thread.h"
#include "platform/fake/fake_platform.h"
#include "platform/linux/unix_single_instance.h"
#include "support/test_env.h"

namespace tovenix::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using tovenix::testing::ScopedEnv;
using tovenix::testing::TempDir;
using Claim = SingleInstance::Claim;

// The upper limit for waits that are expected to succeed. Such a wait ends as soon as the result
// is there, so the full five seconds pass only when a test is failing.
constexpr milliseconds kPatience{5000};

// Runs wait() on a thread of its own. The channel is shared with that thread, so a test that fails
// while the thread is still blocked leaves nothing dangling.
class BackgroundWait {
 public:
  // The thread's function holds its own references to the channel and the promise, so both last
  // until wait() returns, even if this object is gone by then. A future taken from a promise does
  // not block in its destructor, so a failed test can end while the thread is still waiting.
  explicit BackgroundWait(std::shared_ptr<ActivationChannel> channel) {
    auto done = std::make_shared<std::promise<Status>>();
    result_ = done->get_future();
    spawn_detached([channel, done] { done->set_value(channel->wait()); });
  }
  // Leaves the result in place, so it may be asked repeatedly; a limit of zero just looks whether
  // wait() has returned.
  bool returned_within(milliseconds limit) { return result_.wait_for(limit) == std::future_status::ready; }
  // May be called once, since get() gives up the future's state. It blocks until wait() returns,
  // so the tests first assert returned_within().
  Status result() { return result_.get(); }

 private:
  std::future<Status> result_;
};

// Gives the channel shared ownership, as BackgroundWait needs. A failure is recorded but does not
// stop the test, so a caller that goes on to use the channel must first assert that it is not
// null.
std::shared_ptr<ActivationChannel> open_channel(SingleInstance& instance) {
  auto channel = instance.open_activation_channel();
  EXPECT_TRUE(channel) << channel.error();
  return channel ? std::shared_ptr<ActivationChannel>(std::move(*channel)) : nullptr;
}

// A launch is an object built on a session, and launches compete because they are given the same
// one. The typed tests call launch(), launch_in_other_session() and break_guard() on whichever
// backend they run with, so a new backend has to offer all three.
struct FakeBackend {
  std::shared_ptr<fake::FakeSession> session = std::make_shared<fake::FakeSession>();
  std::shared_ptr<fake::FakeSession> other_session = std::make_shared<fake::FakeSession>();
  std::unique_ptr<SingleInstance> launch() { return std::make_unique<fake::FakeSingleInstance>(session); }
  std::unique_ptr<SingleInstance> launch_in_other_session() {
    return std::make_unique<fake::FakeSingleInstance>(other_session);
  }
  void break_guard() { session->fail_claims("the guard cannot be created"); }
};

// Every launch of a test sees its own runtime folder, temporary folder and display.
struct UnixBackend {
  TempDir temp;
  ScopedEnv env;
  // The mode is replaced rather than added to, so the folder ends up as exactly 0700 whatever the
  // umask; a runtime folder readable by others would be passed over for the one under TMPDIR.
  UnixBackend() {
    const fs::path runtime = temp.path() / "run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    env.set("XDG_RUNTIME_DIR", runtime.string());
    env.set("TMPDIR", (temp.path() / "tmp").string());
    env.set("DISPLAY", ":7");
  }
  std::unique_ptr<SingleInstance> launch() { return std::make_unique<linux::UnixSingleInstance>(); }
  // The display is part of the lock and socket names, so :8 leads to other files in the same
  // runtime folder. other_display goes out of scope on return, before the caller claims, so the
  // instance has to settle its names while it is being constructed.
  std::unique_ptr<SingleInstance> launch_in_other_session() {
    ScopedEnv other_display;
    other_display.set("DISPLAY", ":8");
    return std::make_unique<linux::UnixSingleInstance>();
  }
  // Later launches cannot open the lock file: a folder now stands where it was. The running instance
  // keeps its lock on the file it opened.
  void break_guard() {
    // Worked out under the same environment as launch(), so this is the very path the first
    // instance locked. A failed assertion here leaves this function but does not stop the calling
    // test.
    auto paths = linux::instance_paths();
    ASSERT_TRUE(paths) << paths.error();
    fs::remove(paths->lock);
    fs::create_directory(paths->lock);
  }
};

struct BackendNames {
  template <class T>
  static std::string GetName(int) {
    // Whatever is not FakeBackend is called Unix, so a third backend would need a case of its own
    // here.
    return std::is_same_v<T, FakeBackend> ? "Fake" : "Unix";
  }
};

template <class Backend>
class SingleInstanceTest : public ::testing::Test {
 protected:
  // Built anew for each test, so no guard or channel carries over. The base class depends on the
  // template parameter, which is why the tests reach this member through this->.
  Backend backend_;
};

using Backends = ::testing::Types<FakeBackend, UnixBackend>;
// The type list is passed under an alias because the preprocessor would split a template argument
// list at its comma.
TYPED_TEST_SUITE(SingleInstanceTest, Backends, BackendNames);

TYPED_TEST(SingleInstanceTest, TheFirstLaunchHoldsTheGuardUntilItEnds) {
  auto first = this->backend_.launch();
  EXPECT_EQ(first->claim(), Claim::First);
  EXPECT_EQ(first->claim(), Claim::First);  // asking again keeps it

  // Both instances live in one process, so the guard has to belong to the instance and not to the
  // process. A POSIX record lock, for example, would not conflict with itself here and the second
  // claim would succeed.
  auto second = this->backend_.launch();
  EXPECT_EQ(second->claim(), Claim::AlreadyRunning);

  first.reset();  // as when the first process ends
  // The second instance still exists at this point, so a refused claim must not keep hold of
  // anything that blocks the next one.
  auto third = this->backend_.launch();
  EXPECT_EQ(third->claim(), Claim::First);
}

TYPED_TEST(SingleInstanceTest, ALaunchInAnotherSessionIsAFirstInstanceOfItsOwn) {
  auto first = this->backend_.launch();
  ASSERT_EQ(first->claim(), Claim::First);
  auto elsewhere = this->backend_.launch_in_other_session();
  EXPECT_EQ(elsewhere->claim(), Claim::First);
  // Opened so that a listener does exist in the first session; the forward below then fails
  // because the sessions are separate, not because nobody listens anywhere.
  auto channel = open_channel(*first);
  EXPECT_FALSE(elsewhere->forward_activation());
}

TYPED_TEST(SingleInstanceTest, ALaunchWithoutTheGuardLeavesTheRunningInstancesChannelAlone) {
  auto first = this->backend_.launch();
  ASSERT_EQ(first->claim(), Claim::First);
  auto channel = open_channel(*first);
  ASSERT_TRUE(channel);

  this->backend_.break_guard();
  auto unguarded = this->backend_.launch();
  // False means that claim() itself failed; AlreadyRunning would be a value and count as true.
  ASSERT_FALSE(unguarded->claim());
  auto refused = unguarded->open_activation_channel();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kNotGuardHolder);

  // The wait has to be running before the activation is forwarded, because a launch counts as
  // delivered once the waiting side confirms it. The later launch makes no claim: forwarding does
  // not need the guard.
  BackgroundWait waiting(channel);
  auto later = this->backend_.launch();
  EXPECT_TRUE(later->forward_activation());
  ASSERT_TRUE(waiting.returned_within(kPatience));
  EXPECT_TRUE(waiting.result());
}

TYPED_TEST(SingleInstanceTest, ForwardingWithoutAnOpenChannelIsReportedAsLost) {
  auto first = this->backend_.launch();
  ASSERT_EQ(first->claim(), Claim::First);
  // Holding the guard is not enough to be reached: the first instance has claimed but has no
  // channel open.
  auto second = this->backend_.launch();
  EXPECT_FALSE(second->forward_activation());
}

TYPED_TEST(SingleInstanceTest, EachForwardedActivationEndsOneWait) {
  auto first = this->backend_.launch();
  ASSERT_EQ(first->claim(), Claim::First);
  auto channel = open_channel(*first);
  ASSERT_TRUE(channel);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    BackgroundWait waiting(channel);
    // Shows that wait() blocks while nothing is sent. In the second round it also shows that the
    // first activation was used up and does not end another wait.
    EXPECT_FALSE(waiting.returned_within(milliseconds(50)));
    auto later = this->backend_.launch();
    EXPECT_TRUE(later->forward_activation());
    ASSERT_TRUE(waiting.returned_within(kPatience));
    EXPECT_TRUE(waiting.result());
  }
}

TYPED_TEST(SingleInstanceTest, AnActivationSentJustBeforeTheListenerWaitsIsDelivered) {
  auto first = this->backend_.launch();
  ASSERT_EQ(first->claim(), Claim::First);
  auto channel = open_channel(*first);
  ASSERT_TRUE(channel);

  auto later = this->backend_.launch();
  // Forwarding blocks until it is confirmed, so it needs a thread of its own. The future is
  // declared after later and so destroyed before it, and its destructor joins the thread; the
  // captured reference stays valid even if an assertion ends the test early.
  auto forwarded = std::async(std::launch::async, [&] { return later->forward_activation(); });
  // Long enough for the request to be sent before anyone waits, yet well inside the second for
  // which the sender stays patient.
  std::this_thread::sleep_for(milliseconds(100));
  BackgroundWait waiting(channel);
  ASSERT_TRUE(waiting.returned_within(kPatience));
  EXPECT_TRUE(waiting.result());
  EXPECT_TRUE(forwarded.get());
}

// ---- the lock file and socket ----

class UnixSingleInstanceTest : public ::testing::Test {
 protected:
  UnixSingleInstanceTest() {
    fs::create_directory(runtime());
    fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
    env_.set("XDG_RUNTIME_DIR", runtime().string());
    env_.set("TMPDIR", (temp_.path() / "tmp").string());
    fs::create_directory(temp_.path() / "tmp");
    env_.set("DISPLAY", ":0");
  }
  fs::path runtime() const { return temp_.path() / "run"; }
  fs::path fallback() const { return temp_.path() / "tmp" / ("tovenix-" + std::to_string(getuid())) / "run"; }

  TempDir temp_;
  ScopedEnv env_;
};

// Uses lstat so that a symbolic link is reported as itself and not as its target. The result
// carries the file type as well as the permissions, hence the 07777 mask in the comparisons. If
// the call fails the result is zero, which matches no file type.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

TEST_F(UnixSingleInstanceTest, NamesCarryTheSanitisedDisplay) {
  // Slashes and colons become underscores while dots stay, so host/../x:10.0 gives host_.._x_10.0
  // and cannot lead out of the folder. Long names are cut to 32 characters. An unset and an empty
  // display share the same names, so the second case also needs the first one's guard to have been
  // released.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {":0", "-_0"},
      {"host/../x:10.0", "-host_.._x_10.0"},
      {std::string(200, 'd'), "-" + std::string(32, 'd')},
  };
  for (const auto& [display, suffix] : cases) {
    SCOPED_TRACE(display.value_or("(unset)"));
    env_.put("DISPLAY", display);
    linux::UnixSingleInstance instance;
    ASSERT_EQ(instance.claim(), Claim::First);
    auto channel = instance.open_activation_channel();
    ASSERT_TRUE(channel) << channel.error();

    const fs::path lock = runtime() / ("Tovenix.SingleInstance.v1" + suffix + ".lock");
    const fs::path socket = runtime() / ("Tovenix.Activate.v1" + suffix + ".sock");
    EXPECT_TRUE(S_ISREG(mode_of(lock)));
    EXPECT_EQ(mode_of(lock) & 07777, 0600u);
    EXPECT_TRUE(S_ISSOCK(mode_of(socket)));
    EXPECT_EQ(mode_of(socket) & 07777, 0600u);
  }
}

TEST_F(UnixSingleInstanceTest, WithoutAPrivateRuntimeFolderAPrivateFolderUnderTheTempFolderIsUsed) {
  const fs::path shared = temp_.path() / "shared-run";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::replace);
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"unset", std::nullopt},
      {"relative", "run"},
      {"readable by others", shared.string()},
      {"missing", (temp_.path() / "no-such-folder").string()},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    env_.put("XDG_RUNTIME_DIR", value);
    auto paths = linux::instance_paths();
    ASSERT_TRUE(paths) << paths.error();
    EXPECT_EQ(paths->lock.parent_path(), fallback());
    // In the first round no instance has been made yet, so it is instance_paths() that creates
    // this folder, with its private mode.
    EXPECT_EQ(mode_of(fallback()) & 07777, 0700u);

    linux::UnixSingleInstance first;
    EXPECT_EQ(first.claim(), Claim::First);
    linux::UnixSingleInstance second;
    EXPECT_EQ(second.claim(), Claim::AlreadyRunning);
  }
}

TEST_F(UnixSingleInstanceTest, ARuntimeFolderOfAnotherUserIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a folder that belongs to another user";
  const fs::path foreign = temp_.path() / "foreign-run";
  fs::create_directory(foreign);
  // With mode 0700 the folder passes the test for privacy, so its owner is the one thing left that
  // can rule it out.
  ASSERT_EQ(chmod(foreign.c_str(), 0700), 0);
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  env_.set("XDG_RUNTIME_DIR", foreign.string());
  auto paths = linux::instance_paths();
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(paths->lock.parent_path(), fallback());
}

TEST_F(UnixSingleInstanceTest, ALockFileThatIsASymbolicLinkIsNotFollowed) {
  const fs::path target = temp_.path() / "elsewhere";
  auto paths = linux::instance_paths();
  ASSERT_TRUE(paths);
  // The target does not exist, so following the link while creating the lock file would make it
  // appear; the last check looks for that. ELOOP is what open() reports for a link it was told not
  // to follow.
  fs::create_symlink(target, paths->lock);
  linux::UnixSingleInstance instance;
  auto claim = instance.claim();
  ASSERT_FALSE(claim);
  EXPECT_EQ(claim.error(), std::strerror(ELOOP));
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(UnixSingleInstanceTest, AStaleSocketRefusesAndIsReplacedByTheNextListener) {
  auto paths = linux::instance_paths();
  ASSERT_TRUE(paths);
  {
    // A socket left by a process that has ended: bound, then closed.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, paths->socket.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Closing does not remove the socket's file. Connecting to it is now refused, and a plain bind
    // to the same path would fail because the name is taken.
    close(fd);
  }
  linux::UnixSingleInstance later;
  EXPECT_FALSE(later.forward_activation());

  linux::UnixSingleInstance first;
  ASSERT_EQ(first.claim(), Claim::First);
  auto channel = open_channel(first);
  ASSERT_TRUE(channel);
  BackgroundWait waiting(channel);
  // The same launch that failed above now gets through, so an earlier failure must not be
  // remembered.
  EXPECT_TRUE(later.forward_activation());
  ASSERT_TRUE(waiting.returned_within(kPatience));
}

// A channel that is open but never waited on does not confirm: the launch reports the activation
// as lost once its second of patience is over.
TEST_F(UnixSingleInstanceTest, AnUnansweredActivationIsNotReportedAsDelivered) {
  linux::UnixSingleInstance first;
  ASSERT_EQ(first.claim(), Claim::First);
  auto channel = open_channel(first);
  ASSERT_TRUE(channel);
  linux::UnixSingleInstance later;
  // The kernel accepts connections for a listening socket before the program takes them, so
  // connecting succeeds here; it is the missing reply that makes this false.
  EXPECT_FALSE(later.forward_activation());
}

// The child connects as another user, sends the request and waits for a reply. Its exit status:
// 0 when it was turned away unanswered, 1 when it was acknowledged, 2 when it could not get through.
[[noreturn]] void activate_as_user(uid_t uid, const fs::path& socket_path) {
  // The group goes first: once the user id is given up, the process may no longer change its
  // group. The child leaves through _exit throughout, so it does not run the parent's exit
  // handlers or flush its copied output buffers.
  if (setgid(uid) != 0 || setuid(uid) != 0) _exit(2);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_path.c_str());
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) _exit(2);
  // MSG_NOSIGNAL below turns a closed connection into EPIPE; a SIGPIPE would kill the child and
  // leave no exit status to judge.
  const char request = 'A';
  // The listener may already have hung up: a closed connection is being turned away too.
  if (send(fd, &request, 1, MSG_NOSIGNAL) != 1) _exit(errno == EPIPE || errno == ECONNRESET ? 0 : 2);
  pollfd reply{fd, POLLIN, 0};
  char byte = 0;
  // A hang-up makes recv return 0 and silence lets poll time out after two seconds; both fall
  // through to the status for being turned away.
  if (poll(&reply, 1, 2000) == 1 && recv(fd, &byte, 1, 0) == 1) _exit(1);
  _exit(0);
}

TEST_F(UnixSingleInstanceTest, APeerOfAnotherUserIsTurnedAway) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can connect as another user";
  constexpr uid_t kOtherUser = 65534;
  auto paths = linux::instance_paths();
  ASSERT_TRUE(paths);
  linux::UnixSingleInstance first;
  ASSERT_EQ(first.claim(), Claim::First);
  auto channel = open_channel(first);
  ASSERT_TRUE(channel);
  BackgroundWait waiting(channel);
  linux::UnixSingleInstance later;  // made while the runtime folder is still private

  // Opens the way for the other user, as a careless folder mode would.
  ASSERT_EQ(chmod(temp_.path().c_str(), 0711), 0);
  ASSERT_EQ(chmod(runtime().c_str(), 0711), 0);
  // Connecting needs write permission on the socket file. With folders and socket opened up, a
  // refusal has to come from the listener checking who is calling.
  ASSERT_EQ(chmod(paths->socket.c_str(), 0666), 0);
  // Only the calling thread is copied, so the thread waiting on the channel goes on in the parent
  // and not in the child.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) activate_as_user(kOtherUser, paths->socket);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 2) << "the other user could not reach the socket";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's request was acknowledged";
  // The refused request must not have ended the wait; the same wait then has to serve the genuine
  // launch below.
  EXPECT_FALSE(waiting.returned_within(milliseconds(0)));

  EXPECT_TRUE(later.forward_activation());
  ASSERT_TRUE(waiting.returned_within(kPatience));
  EXPECT_TRUE(waiting.result());
}

}  // namespace
}  // namespace tovenix::platform
