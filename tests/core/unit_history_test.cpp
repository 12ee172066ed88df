// The images kept of each unit: names, order, zeroed passwords, the bound;
// and the store under trouble: parallel writers, a full disk, planted links,
// a clock once set wrong, no home folder, files it cannot use.

#include "history/unit_history.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <csignal>
#include <sys/resource.h>

#include "codec_fixtures.h"
#include "operations/kept_configurations.h"
#include "unit_model_of.h"
#include "utils/masked_bytes.h"

namespace {

using namespace codec_fixtures;
namespace fs = std::filesystem;

std::tm at(int year, int hour, int minute, int second) {
  std::tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = 11;
  when.tm_mday = 17;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  return when;
}
std::tm at(int hour, int minute, int second) { return at(2026, hour, minute, second); }

// Runs `body` in a child process and gives back what it returned: for what
// must not touch this process (a mount of its own, another user's rights).
std::string inChild(const std::function<std::string()>& body) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    const std::string said = body();
    [[maybe_unused]] const ssize_t written = ::write(ends[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string said;
  char chunk[512];
  for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<std::size_t>(n));
  ::close(ends[0]);
  ::waitpid(child, nullptr, 0);
  return said;
}

// In a child: gives up root, so a folder's rights hold as for a user.
bool becomeUser() {
  if (::getuid() != 0) return true;
  const passwd* nobody = ::getpwnam("nobody");
  return nobody != nullptr && ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0;
}

std::size_t filesIn(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class UnitHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = fs::temp_directory_path() / ("history_test_" + std::to_string(::getpid()));
    fs::remove_all(data_);
    fs::create_directories(data_);
    layout_ = layout("versione3");
    image_.assign(static_cast<std::size_t>(layout_.end) + 1, 0x11);
    serial_ = layout_.getSerial(image_);
  }
  void TearDown() override { fs::remove_all(data_); }

  std::vector<std::string> names(const UnitHistory& history, std::int64_t serial) const {
    std::vector<std::string> list;
    for (const HistoryEntry& entry : history.entries(210, serial, image_.size()).entries) {
      list.push_back(entry.path.filename().string());
    }
    return list;
  }
  // A file named as the history names its own, holding `bytes`.
  static void plant(const fs::path& path, std::size_t bytes = 4) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
  }

  fs::path data_;
  cfg_version layout_;
  std::vector<std::uint8_t> image_;
  std::int64_t serial_ = 0;
};

TEST_F(UnitHistoryTest, WritesWithinOneSecondKeepTheirOrderNewestFirst) {
  const UnitHistory history(data_);
  for (const HistoryKind kind : {HistoryKind::found, HistoryKind::left, HistoryKind::found, HistoryKind::left}) {
    ASSERT_TRUE(history.keep(layout_, 210, image_, kind, at(10, 15, 0)).kept());
  }
  ASSERT_TRUE(history.keep(layout_, 210, image_, HistoryKind::found, at(10, 16, 5)).kept());
  // A unit whose serial bytes say 0x11… is kept under that serial.
  EXPECT_EQ(names(history, serial_),
            (std::vector<std::string>{"20261217-101605-found.txt", "20261217-101500-left-2.txt",
                                      "20261217-101500-found-2.txt", "20261217-101500-left.txt",
                                      "20261217-101500-found.txt"}));
  EXPECT_TRUE(fs::is_directory(data_ / "orvusb" / "units" / ("210-" + std::to_string(serial_))));
  EXPECT_EQ(history.serials(210).serials, std::vector<std::int64_t>{serial_});
  EXPECT_TRUE(history.serials(21).serials.empty());  // another model's ID, a prefix of this one
}

TEST_F(UnitHistoryTest, PasswordsAreZeroedAndASerialOfZeroIsKeptUnderTheModel) {
  const UnitHistory history(data_);
  for (const std::int64_t offset : layout_.serialNbr) image_.at(static_cast<std::size_t>(offset)) = 0;
  const KeptImage kept = history.keep(layout_, 210, image_, HistoryKind::found, at(9, 0, 0));
  ASSERT_TRUE(kept.kept()) << kept.failure;
  const std::vector<HistoryEntry> entries = history.entries(210, 0, image_.size()).entries;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, kept.path);
  EXPECT_EQ(kept.path.parent_path(), history.root() / "210");
  EXPECT_EQ(history.serials(210).serials, std::vector<std::int64_t>{0});
  ASSERT_EQ(entries[0].bytes.size(), image_.size());
  for (const std::size_t offset : passwordOffsets(layout_)) EXPECT_EQ(entries[0].bytes[offset], 0) << offset;
  EXPECT_EQ(entries[0].bytes[0], image_[0]);
}

// Past the bound the files written longest ago go, never one of the write
// under way; a time still to come on a file is no time (it goes first), and
// only files named as the history names them are ever removed.
TEST_F(UnitHistoryTest, PruningSparesTheWriteUnderWayAndWhatItDidNotMake) {
  const UnitHistory history(data_, 3);
  for (int second = 0; second < 5; ++second) {
    ASSERT_TRUE(history.keep(layout_, 210, image_, HistoryKind::found, at(8, 0, second)).kept());
  }
  EXPECT_EQ(names(history, serial_), (std::vector<std::string>{"20261217-080004-found.txt", "20261217-080003-found.txt",
                                                               "20261217-080002-found.txt"}));

  // A clock once set wrong: files named and dated years ahead.
  const fs::path folder = history.folderOf(210, serial_);
  for (int i = 0; i < 3; ++i) {
    const fs::path wrong = folder / ("2030010" + std::to_string(i + 1) + "-000000-left.txt");
    plant(wrong);
    const timespec future[2] = {{1900000000, 0}, {1900000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, wrong.c_str(), future, 0), 0);
  }
  // Not the history's own: never removed.
  plant(folder / "notes.txt");
  fs::create_directories(folder / "20200101-000000-found.txt");
  fs::create_symlink(folder / "notes.txt", folder / "20200101-000001-found.txt");

  const KeptImage found = history.keep(layout_, 210, image_, HistoryKind::found, at(9, 0, 0));
  ASSERT_TRUE(found.kept());
  const KeptImage left = history.keep(layout_, 210, image_, HistoryKind::left, at(9, 0, 0), std::span(&found.path, 1));
  ASSERT_TRUE(left.kept());
  const std::vector<std::string> kept = names(history, serial_);
  EXPECT_EQ(kept.size(), 3u);
  EXPECT_NE(std::find(kept.begin(), kept.end(), "20261217-090000-found.txt"), kept.end());
  EXPECT_NE(std::find(kept.begin(), kept.end(), "20261217-090000-left.txt"), kept.end());
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
  EXPECT_TRUE(fs::is_directory(folder / "20200101-000000-found.txt"));
  EXPECT_TRUE(fs::is_symlink(folder / "20200101-000001-found.txt"));
}

// Eight writers of units of one model and serial, at the same second, each
// in a process of its own: every image is kept, none replaces another.
TEST_F(UnitHistoryTest, ParallelWritersKeepEveryImage) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all(data_ / "orvusb");
    std::vector<pid_t> writers;
    for (int i = 0; i < 8; ++i) {
      const pid_t writer = ::fork();
      if (writer == 0) {
        const UnitHistory history(data_);
        const KeptImage found = history.keep(layout_, 210, image_, HistoryKind::found, at(7, 0, 0));
        const KeptImage left =
            history.keep(layout_, 210, image_, HistoryKind::left, at(7, 0, 0), std::span(&found.path, 1));
        ::_exit(found.kept() && left.kept() ? 0 : 1);
      }
      writers.push_back(writer);
    }
    for (const pid_t writer : writers) {
      int status = 0;
      ::waitpid(writer, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const HistoryListing listing = UnitHistory(data_).entries(210, serial_, image_.size());
    ASSERT_EQ(listing.entries.size(), 16u);
    for (const HistoryEntry& entry : listing.entries) EXPECT_EQ(entry.unreadable, "") << entry.path;
  }
}

// Each trouble keeps nothing, says why, and leaves no file behind nor
// touches anything outside the data folder.
TEST_F(UnitHistoryTest, TroubleKeepsNothingAndSaysWhy) {
  const fs::path units = data_ / "orvusb" / "units";
  const fs::path outside = fs::temp_directory_path() / ("history_outside_" + std::to_string(::getpid()));
  fs::remove_all(outside);
  for (int i = 0; i < 250; ++i) plant(outside / ("2026010" + std::to_string(1 + i % 9) + "-0000" +
                                                std::to_string(10 + i / 9) + "-found.txt"));
  const std::size_t outsideFiles = filesIn(outside);

  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string says;
    bool asUser = false;  // run without root's rights
  };
  const fs::path unit = units / ("210-" + std::to_string(serial_));
  const std::vector<Case> cases = {
      {"the unit folder a link out of the data folder", [&] {
         fs::create_directories(units);
         fs::create_directory_symlink(outside, unit);
       }, "is a symbolic link, not a folder"},
      {"the units folder a link", [&] {
         fs::create_directories(data_ / "orvusb");
         fs::create_directory_symlink(outside, units);
       }, "is a symbolic link, not a folder"},
      {"the units folder a plain file", [&] { plant(units); }, "is not a folder"},
      {"a read-only units folder", [&] {
         fs::create_directories(units);
         ::chmod(units.c_str(), 0555);
       }, "Permission denied", true},
      {"a full disk", [&] {
         fs::create_directories(unit);
         // A 64 KiB disk of its own, filled; where no disk may be mounted, files may not grow.
         if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount("tmpfs", unit.c_str(), "tmpfs", 0, "size=64k") != 0) {
           const rlimit none{0, 0};
           ::signal(SIGXFSZ, SIG_IGN);
           ::setrlimit(RLIMIT_FSIZE, &none);
           return;
         }
         std::ofstream filler(unit / "filler", std::ios::binary);
         const std::string block(4096, 'x');
         for (int i = 0; i < 64 && filler; ++i) filler << block << std::flush;
       }, "No space left on device|File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data_);
    fs::create_directories(data_);
    const std::string said = inChild([&]() -> std::string {
      c.arrange();
      if (c.asUser && !becomeUser()) return "could not become a user";
      const UnitHistory history(data_);
      const KeptImage kept = history.keep(layout_, 210, image_, HistoryKind::found, at(6, 0, 0));
      if (kept.kept()) return "kept at " + kept.path.string();
      std::string listed = "kept nothing: " + kept.failure;
      // Nothing half written is left where it was to be kept.
      std::error_code error;
      if (!fs::is_directory(fs::symlink_status(unit))) return listed;
      for (fs::directory_iterator it(unit, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename() != "filler" && it->path().filename() != ".lock") listed += "; left " + it->path().string();
      }
      return listed;
    });
    EXPECT_EQ(said.rfind("kept nothing: ", 0), 0u) << said;
    EXPECT_TRUE(std::regex_search(said, std::regex(c.says))) << said;
    EXPECT_EQ(said.find("; left "), std::string::npos) << said;
    EXPECT_EQ(filesIn(outside), outsideFiles);
  }
  // Listing through the link: refused, not read.
  fs::remove_all(data_);
  fs::create_directories(units);
  fs::create_directory_symlink(outside, unit);
  const HistoryListing listing = UnitHistory(data_).entries(210, serial_, image_.size());
  EXPECT_TRUE(listing.entries.empty());
  EXPECT_NE(listing.failure.find("symbolic link"), std::string::npos) << listing.failure;
  fs::remove_all(outside);
}

TEST_F(UnitHistoryTest, NoHomeKeepsNothingAndSaysSo) {
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const std::optional<std::string> home = saved("HOME");
  const std::optional<std::string> data = saved("XDG_DATA_HOME");
  ::unsetenv("HOME");
  ::setenv("XDG_DATA_HOME", "relative/data", 1);  // a relative one is no place either
  const fs::path folder = UnitHistory::defaultDataFolder();
  if (home) ::setenv("HOME", home->c_str(), 1);
  data ? ::setenv("XDG_DATA_HOME", data->c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
  EXPECT_TRUE(folder.empty()) << folder;

  const UnitHistory history(folder);
  const KeptImage kept = history.keep(layout_, 210, image_, HistoryKind::found, at(6, 0, 0));
  EXPECT_FALSE(kept.kept());
  EXPECT_NE(kept.failure.find("neither HOME nor XDG_DATA_HOME is set"), std::string::npos) << kept.failure;
  EXPECT_FALSE(fs::exists(fs::current_path() / ".local"));
}

// What cannot be used is told apart, not listed as a kept configuration: a
// file of the wrong length, random bytes, another model's image; a link or a
// folder is skipped; a time still to come is marked and listed last; an
// unreadable folder says why.
TEST_F(UnitHistoryTest, ListingTellsApartWhatItCannotUse) {
  const UnitModel unit = unitModelOf(210);
  const std::vector<std::uint8_t> image = unitImageOf(unit);
  const std::int64_t serial = unit.layout.getSerial(image);
  const UnitHistory history(data_);
  const KeptImage first = history.keep(unit.layout, 210, image, HistoryKind::found, at(10, 0, 0));
  ASSERT_TRUE(first.kept());
  const fs::path folder = history.folderOf(210, serial);
  const std::size_t size = unit.layout.imageSize();
  plant(folder / "20261217-100001-found.txt", 0);
  plant(folder / "20261217-100002-found.txt", 2);
  plant(folder / "20261217-100003-found.txt", 100);
  {
    std::ofstream random(folder / "20261217-100004-found.txt", std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) random.put(static_cast<char>((i * 7919 + 13) % 251));
  }
  std::vector<std::uint8_t> other = image;
  other.at(static_cast<std::size_t>(*unit.layout.model)) = 34;
  std::ofstream(folder / "20261217-100005-found.txt", std::ios::binary)
      .write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
  plant(folder / "20261217-100006-found.txt");
  ASSERT_EQ(::truncate((folder / "20261217-100006-found.txt").c_str(), 2LL << 30), 0);  // 2 GB, sparse
  fs::copy_file(first.path, folder / "29991231-000000-left.txt");
  fs::create_directory_symlink(folder, folder / "20261217-100007-found.txt");
  fs::create_directories(folder / "20261217-100008-found.txt");

  const KeptConfigurations kept = readKeptConfigurations(history, unit, serial);
  EXPECT_EQ(kept.failure, "");
  ASSERT_EQ(kept.kept.size(), 8u);
  EXPECT_EQ(kept.kept[0].entry.path.filename(), "20261217-100006-found.txt");
  std::vector<std::string> why;
  for (const KeptConfiguration& item : kept.kept) why.push_back(item.configuration ? "" : item.entry.unreadable);
  EXPECT_NE(why[0].find("more than"), std::string::npos) << why[0];
  EXPECT_NE(why[1].find("34"), std::string::npos) << why[1];  // made for another model
  EXPECT_NE(why[2], "");                                         // random bytes
  EXPECT_NE(why[3].find("100 bytes"), std::string::npos) << why[3];
  EXPECT_NE(why[4].find("2 bytes"), std::string::npos) << why[4];
  EXPECT_NE(why[5].find("0 bytes"), std::string::npos) << why[5];
  EXPECT_EQ(why[6], "");  // the one kept
  EXPECT_FALSE(kept.kept[6].entry.future);
  EXPECT_EQ(why[7], "");  // dated 2999: readable, marked, last
  EXPECT_TRUE(kept.kept[7].entry.future);
  ASSERT_EQ(kept.skipped.size(), 2u);
  EXPECT_NE(kept.skipped[0].find("symbolic link"), std::string::npos) << kept.skipped[0];
  EXPECT_NE(kept.skipped[1].find("not a file"), std::string::npos) << kept.skipped[1];

  const std::string unreadable = inChild([&]() -> std::string {
    ::chmod(folder.c_str(), 0700);
    ::chmod(data_.c_str(), 0755);
    for (const fs::path& step : {data_ / "orvusb", history.root()}) ::chmod(step.c_str(), 0755);
    if (!becomeUser()) return "could not become a user";
    return readKeptConfigurations(history, unit, serial).failure;
  });
  EXPECT_NE(unreadable.find("Permission denied"), std::string::npos) << unreadable;
}

}  // namespace
