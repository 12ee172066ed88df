#pragma once
// What each unit held before and after it was written: every WRITE and
// password change keeps the image it read from the unit ("as found") and,
// once verified, the image it left ("as left"), as configuration files (the
// passwords and releases zeroed, as SAVE writes them) in the user's data
// folder: <root>/<model>-<serial>/20261217-101500-found.txt, or <root>/<model>/
// for a unit whose serial is 0. The oldest files go past the bound.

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
};

class UnitHistory {
 public:
  static constexpr std::size_t kDefaultBound = 200;

  explicit UnitHistory(std::filesystem::path root, std::size_t bound = kDefaultBound);
  // $XDG_DATA_HOME/orvusb/units, or ~/.local/share/orvusb/units.
  static std::filesystem::path defaultRoot();

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path folderOf(std::int64_t productId, std::int64_t serial) const;
  // The serials of the model's units that have a folder, in order (0: never set).
  std::vector<std::int64_t> serials(std::int64_t productId) const;

  // Keeps a unit's image, atomically, under the serial the image holds.
  // Nothing on success; otherwise why ("No space left on device").
  std::optional<std::string> keep(const cfg_version& layout, std::int64_t productId,
                                  std::span<const std::uint8_t> image, HistoryKind kind, const std::tm& when) const;

  // The unit's kept images, newest first.
  std::vector<HistoryEntry> entries(std::int64_t productId, std::int64_t serial) const;

 private:
  std::filesystem::path root_;
  std::size_t bound_;
};

// "as found" / "as left", in the current language.
const std::string& historyKindText(HistoryKind kind);
