#pragma once
// What each unit held before and after it was written: every WRITE and
// password change keeps the image it read from the unit ("as found") and,
// once verified, the image it left ("as left"), as configuration files (the
// passwords and releases zeroed, as SAVE writes them) in the user's data
// folder: <data>/orvusb/units/<model>-<serial>/20261217-101500-found.txt, or
// <model>/ for a unit whose serial is 0.
//
// Below the data folder no link is followed. Each kept image is a new file,
// never a replacement, and a unit's folder is locked while an image is kept
// and the folder pruned, so writers in several processes never lose one
// another's images. Past the bound the files kept longest ago go (by their
// modification time; one dated in the future has no trustworthy time and goes
// first), never those of the write under way.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

class cfg_version;

enum class HistoryKind { found, left };

struct HistoryEntry {
  std::filesystem::path path;
  std::tm when{};
  HistoryKind kind = HistoryKind::found;
  bool future = false;               // named for a time still to come (a clock once set wrong)
  std::vector<std::uint8_t> bytes;   // what it holds, at most one byte past the image size
  std::string unreadable;            // why it could not be read; empty when read
};

// A unit's folder as it was found.
struct HistoryListing {
  std::vector<HistoryEntry> entries;  // newest first; those dated in the future last
  std::vector<std::string> skipped;   // "<path>: a symbolic link", kept names that are no file
  std::string failure;                // the folder could not be read: why
};

// What keeping one image came to.
struct KeptImage {
  std::filesystem::path path;  // the new file
  std::string failure;         // why nothing was kept; empty when kept
  bool kept() const { return failure.empty(); }
};

class UnitHistory {
 public:
  static constexpr std::size_t kDefaultBound = 200;

  // The history under `dataFolder`/orvusb/units; an empty `dataFolder`
  // keeps nothing (there was no place for it).
  explicit UnitHistory(std::filesystem::path dataFolder, std::size_t bound = kDefaultBound);
  // $XDG_DATA_HOME, or $HOME/.local/share; empty when neither is set.
  static std::filesystem::path defaultDataFolder();
  static UnitHistory inUsersDataFolder() { return UnitHistory(defaultDataFolder()); }

  // <data>/orvusb/units, or empty.
  std::filesystem::path root() const;
  std::filesystem::path folderOf(std::int64_t productId, std::int64_t serial) const;

  // The serials of the model's units that have a folder, in order (0: never
  // set); `failure` says why the units folder could not be read.
  struct Serials {
    std::vector<std::int64_t> serials;
    std::string failure;
  };
  Serials serials(std::int64_t productId) const;

  // Keeps a unit's image under the serial the image holds, as a new file;
  // the files named in `spare` (kept earlier by the same write) stay
  // whatever the bound.
  KeptImage keep(const cfg_version& layout, std::int64_t productId, std::span<const std::uint8_t> image,
                 HistoryKind kind, const std::tm& when, std::span<const std::filesystem::path> spare = {}) const;

  // The unit's kept files, each read (at most `imageSize` + 1 bytes).
  HistoryListing entries(std::int64_t productId, std::int64_t serial, std::size_t imageSize) const;

 private:
  std::filesystem::path dataFolder_;
  std::size_t bound_;
};

// "as found" / "as left", in the current language.
const std::string& historyKindText(HistoryKind kind);
