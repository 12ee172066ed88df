// The images kept of each unit: names, order, zeroed passwords, the bound.

#include "history/unit_history.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "codec_fixtures.h"
#include "utils/masked_bytes.h"

namespace {

using namespace codec_fixtures;
namespace fs = std::filesystem;

class UnitHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("history_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    layout_ = layout("versione3");
    image_.assign(static_cast<std::size_t>(layout_.end) + 1, 0x11);
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::tm at(int hour, int minute, int second) {
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 17;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    return when;
  }
  std::vector<std::string> names(const UnitHistory& history, std::int64_t serial) const {
    std::vector<std::string> list;
    for (const HistoryEntry& entry : history.entries(210, serial)) list.push_back(entry.path.filename().string());
    return list;
  }

  fs::path root_;
  cfg_version layout_;
  std::vector<std::uint8_t> image_;
};

TEST_F(UnitHistoryTest, WritesWithinOneSecondKeepTheirOrderNewestFirst) {
  const UnitHistory history(root_);
  for (const HistoryKind kind : {HistoryKind::found, HistoryKind::left, HistoryKind::found, HistoryKind::left}) {
    ASSERT_FALSE(history.keep(layout_, 210, image_, kind, at(10, 15, 0)));
  }
  ASSERT_FALSE(history.keep(layout_, 210, image_, HistoryKind::found, at(10, 16, 5)));
  // A unit whose serial bytes say 0x11… is kept under that serial.
  const std::int64_t serial = layout_.getSerial(image_);
  EXPECT_EQ(names(history, serial),
            (std::vector<std::string>{"20261217-101605-found.txt", "20261217-101500-left-2.txt",
                                      "20261217-101500-found-2.txt", "20261217-101500-left.txt",
                                      "20261217-101500-found.txt"}));
  EXPECT_TRUE(fs::is_directory(root_ / ("210-" + std::to_string(serial))));
  EXPECT_EQ(history.serials(210), std::vector<std::int64_t>{serial});
  EXPECT_TRUE(history.serials(21).empty());  // another model's ID, a prefix of this one
}

TEST_F(UnitHistoryTest, PasswordsAreZeroedAndASerialOfZeroIsKeptUnderTheModel) {
  const UnitHistory history(root_);
  for (const std::int64_t offset : layout_.serialNbr) image_.at(static_cast<std::size_t>(offset)) = 0;
  ASSERT_FALSE(history.keep(layout_, 210, image_, HistoryKind::found, at(9, 0, 0)));
  const std::vector<HistoryEntry> kept = history.entries(210, 0);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].path.parent_path(), root_ / "210");
  EXPECT_EQ(history.serials(210), std::vector<std::int64_t>{0});
  std::ifstream file(kept[0].path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), image_.size());
  for (const std::size_t offset : passwordOffsets(layout_)) EXPECT_EQ(bytes[offset], 0) << offset;
  EXPECT_EQ(bytes[0], image_[0]);
}

TEST_F(UnitHistoryTest, TheOldestGoPastTheBound) {
  const UnitHistory history(root_, 3);
  for (int second = 0; second < 5; ++second) {
    ASSERT_FALSE(history.keep(layout_, 210, image_, HistoryKind::found, at(8, 0, second)));
  }
  const std::int64_t serial = layout_.getSerial(image_);
  EXPECT_EQ(names(history, serial), (std::vector<std::string>{"20261217-080004-found.txt", "20261217-080003-found.txt",
                                                              "20261217-080002-found.txt"}));
}

TEST_F(UnitHistoryTest, AFolderThatCannotBeMadeSaysWhy) {
  fs::create_directories(root_);
  std::ofstream(root_ / "blocker") << "a file where the folder should be";
  const UnitHistory history(root_ / "blocker");
  EXPECT_TRUE(history.keep(layout_, 210, image_, HistoryKind::found, at(8, 0, 0)).has_value());
}

}  // namespace
