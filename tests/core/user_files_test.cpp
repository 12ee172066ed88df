// Files the user names: what comes in is bounded and must be a file, what goes
// out replaces only a file, atomically, keeping its mode.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "utils/atomic_file.h"
#include "utils/bounded_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class UserFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orv-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  }
  // A listening socket's node at `path`.
  static int bindSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  }
  fs::path dir_;
  const Bytes bytes{'n', 'e', 'w'};
};

// ---- in -------------------------------------------------------------------------

TEST_F(UserFiles, AFileInIsReadUpToItsLimitAndMustBeAFile) {
  std::ofstream(dir_ / "exact") << std::string(577, 'x');
  std::ofstream(dir_ / "long") << std::string(578, 'x');
  std::ofstream(dir_ / "huge");
  fs::resize_file(dir_ / "huge", 100 * 1024 * 1024);  // sparse: read in full it would cost 100 MB
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);  // opened for reading it would block
  const int socket = bindSocket(dir_ / "socket");
  struct Case {
    std::string path;
    BoundedFile::Failure failure;
    std::size_t bytes;
    bool tooLong;
  };
  const Case cases[] = {
      {(dir_ / "exact").string(), BoundedFile::Failure::none, 577, false},
      {(dir_ / "long").string(), BoundedFile::Failure::none, 578, true},
      {(dir_ / "huge").string(), BoundedFile::Failure::none, 578, true},
      {"/dev/zero", BoundedFile::Failure::notAFile, 0, false},
      {(dir_ / "fifo").string(), BoundedFile::Failure::notAFile, 0, false},
      {(dir_ / "socket").string(), BoundedFile::Failure::notAFile, 0, false},
      {dir_.string(), BoundedFile::Failure::notAFile, 0, false},
      {(dir_ / "absent").string(), BoundedFile::Failure::cannotOpen, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const BoundedFile file = readBoundedFile(c.path, 577);
    EXPECT_EQ(file.failure, c.failure);
    EXPECT_EQ(file.bytes.size(), c.bytes);
    EXPECT_EQ(file.tooLong, c.tooLong);
  }
  EXPECT_EQ(readBoundedFile((dir_ / "absent").string(), 577).reason, "No such file or directory");
  ::close(socket);
}

// ---- out ------------------------------------------------------------------------

TEST_F(UserFiles, ASaveReplacesTheFileAndLeavesNothingElse) {
  const fs::path target = dir_ / "site.txt";
  std::ofstream(target) << "old";
  EXPECT_EQ(writeFileAtomically(target.string(), bytes), std::nullopt);
  EXPECT_EQ(contentOf(target), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Links near the target: a planted temporary is never followed, a link at the
// target is replaced itself, and a second name of the old file keeps the old
// content (the new file is renamed in; nothing is written through the target).
TEST_F(UserFiles, ASaveFollowsNoLinkAndWritesThroughNoName) {
  const fs::path victim = dir_ / "victim";
  std::ofstream(victim) << "precious";
  fs::create_symlink(victim, dir_ / "site.txt.part");
  EXPECT_EQ(writeFileAtomically((dir_ / "site.txt").string(), bytes), std::nullopt);
  EXPECT_EQ(contentOf(dir_ / "site.txt"), "new");

  fs::create_symlink(victim, dir_ / "linked.txt");
  EXPECT_EQ(writeFileAtomically((dir_ / "linked.txt").string(), bytes), std::nullopt);
  EXPECT_FALSE(fs::is_symlink(dir_ / "linked.txt"));
  EXPECT_EQ(contentOf(dir_ / "linked.txt"), "new");

  std::ofstream(dir_ / "hard.txt") << "old";
  fs::create_hard_link(dir_ / "hard.txt", dir_ / "second-name.txt");
  EXPECT_EQ(writeFileAtomically((dir_ / "hard.txt").string(), bytes), std::nullopt);
  EXPECT_EQ(contentOf(dir_ / "hard.txt"), "new");
  EXPECT_EQ(contentOf(dir_ / "second-name.txt"), "old");
  EXPECT_EQ(contentOf(victim), "precious");
}

TEST_F(UserFiles, ASaveKeepsTheModeOfTheFileOrTakesTheUmasks) {
  const fs::path kept = dir_ / "private.txt";
  std::ofstream(kept) << "old";
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(writeFileAtomically(kept.string(), bytes), std::nullopt);
  EXPECT_EQ(modeOf(kept), 0600u);

  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    const mode_t before = ::umask(mask);
    const fs::path fresh = dir_ / ("new-" + std::to_string(mask) + ".txt");
    EXPECT_EQ(writeFileAtomically(fresh.string(), bytes), std::nullopt);
    ::umask(before);
    EXPECT_EQ(modeOf(fresh), 0666u & ~mask) << "umask " << mask;
  }
}

// What is not a file is never replaced: folder, FIFO, socket, device node.
TEST_F(UserFiles, ASaveRefusesATargetThatIsNotAFile) {
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const int socket = bindSocket(dir_ / "socket");
  std::vector<fs::path> targets{dir_ / "folder", dir_ / "fifo", dir_ / "socket"};
  // A device node can only be made by root; /dev/null's number, in our folder.
  if (::mknod((dir_ / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) targets.push_back(dir_ / "null");
  for (const fs::path& target : targets) {
    SCOPED_TRACE(target.string());
    const auto type = fs::symlink_status(target).type();
    EXPECT_EQ(writeFileAtomically(target.string(), bytes), std::optional<std::string>(kNotARegularFile));
    EXPECT_EQ(fs::symlink_status(target).type(), type);
  }
  ::close(socket);
  EXPECT_EQ(writeFileAtomically((dir_ / "no-such-folder" / "x.txt").string(), bytes),
            std::optional<std::string>("No such file or directory"));
  // Nothing was left behind.
  EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())),
            targets.size());
}

}  // namespace
