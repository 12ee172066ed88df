#pragma once
// The folders of the unit history, reached from the user's data folder one
// step at a time without following a link: a link or a file planted where a
// folder should be stops the walk, so nothing outside the data folder is ever
// written, read or removed. Below it, files are created exclusively (never
// replacing one) and a folder is locked while a writer changes it.

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// An open folder; closed when it goes.
class HistoryFolder {
 public:
  HistoryFolder() = default;
  HistoryFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  HistoryFolder(HistoryFolder&& other) noexcept;
  HistoryFolder& operator=(HistoryFolder&& other) noexcept;
  HistoryFolder(const HistoryFolder&) = delete;
  HistoryFolder& operator=(const HistoryFolder&) = delete;
  ~HistoryFolder();

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

// Why a folder could not be reached or changed, in a person's words.
struct FolderTrouble {
  std::string why;
  bool missing = false;  // it does not exist (and was not to be made)
};

// `base` (followed as the user set it up), then each of `steps` below it as
// a real folder, made when `make` (and missing).
std::variant<HistoryFolder, FolderTrouble> openHistoryFolder(const std::filesystem::path& base,
                                                             std::span<const std::string> steps, bool make);

// What a folder holds, as the entries themselves (a link is not followed).
struct FolderItem {
  std::string name;
  struct stat status {};
};
std::variant<std::vector<FolderItem>, FolderTrouble> folderItems(const HistoryFolder& folder);

// Holds the folder's lock file (".lock" in it) while it lives: writers of
// one folder, in this process or another, take turns.
class FolderLock {
 public:
  FolderLock() = default;
  explicit FolderLock(int fd) : fd_(fd) {}
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

 private:
  int fd_ = -1;
};
inline constexpr const char* kFolderLockName = ".lock";

// Exclusive for a writer, shared for a reader. A reader of a folder it may
// not write reads without the lock (nothing there can change it either).
// Waits at most `patience` for the holder.
std::variant<FolderLock, FolderTrouble> lockFolder(const HistoryFolder& folder, bool exclusive,
                                                   std::chrono::milliseconds patience);

// Creates `name` in the folder, which must not exist yet, with `bytes`,
// flushed to disk. False when the name is taken; the reason of any other
// failure, with nothing left behind.
std::variant<bool, FolderTrouble> createFileOnce(const HistoryFolder& folder, const std::string& name,
                                                 std::span<const std::uint8_t> bytes);

// Removes a file of the folder, never a folder or what a link points to.
void removeFolderFile(const HistoryFolder& folder, const std::string& name);
// Brings the folder's new names to the disk.
void syncFolder(const HistoryFolder& folder);
