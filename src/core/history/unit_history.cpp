#include "history/unit_history.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <variant>

#include "history/history_folder.h"
#include "i18n/strings.h"
#include "models/unit_identity.h"
#include "utils/bounded_file.h"
#include "utils/cfg_versions.h"
#include "utils/local_time.h"

namespace fs = std::filesystem;

namespace {

// A writer of the same unit holds its folder for a few milliseconds; this
// long means something is wrong with that program or the disk.
constexpr std::chrono::milliseconds kLockPatience{5000};
// Far more than writes can happen in one second; a bound on a folder filled by something else.
constexpr int kMostPerSecond = 10000;

const char* suffixOf(HistoryKind kind) { return kind == HistoryKind::found ? "found" : "left"; }

std::string stampOf(const std::tm& when) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", (when.tm_year + 1900) % 10000, (when.tm_mon + 1) % 100,
                when.tm_mday % 100, when.tm_hour % 100, when.tm_min % 100, when.tm_sec % 100);
  return stamp;
}

// "20261217-101500-found.txt" or "20261217-101500-found-2.txt": its time,
// kind and number within the second; nothing for another file.
struct ParsedName {
  std::tm when{};
  HistoryKind kind = HistoryKind::found;
  int number = 1;
};

std::optional<ParsedName> parseName(const std::string& name) {
  ParsedName parsed;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  if (std::sscanf(name.c_str(), "%4d%2d%2d-%2d%2d%2d-%n", &year, &month, &day, &hour, &minute, &second, &used) != 6 ||
      used != 16) {
    return std::nullopt;
  }
  std::string rest = name.substr(static_cast<std::size_t>(used));
  if (rest.size() < 4 || rest.compare(rest.size() - 4, 4, ".txt") != 0) return std::nullopt;
  rest.resize(rest.size() - 4);
  const auto dash = rest.find('-');
  const std::string kind = rest.substr(0, dash);
  if (kind == "found") {
    parsed.kind = HistoryKind::found;
  } else if (kind == "left") {
    parsed.kind = HistoryKind::left;
  } else {
    return std::nullopt;
  }
  if (dash != std::string::npos) parsed.number = std::atoi(rest.c_str() + dash + 1);
  parsed.when.tm_year = year - 1900;
  parsed.when.tm_mon = month - 1;
  parsed.when.tm_mday = day;
  parsed.when.tm_hour = hour;
  parsed.when.tm_min = minute;
  parsed.when.tm_sec = second;
  return parsed;
}

auto timeKey(const std::tm& when) {
  return std::make_tuple(when.tm_year, when.tm_mon, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
}

// Later is greater: by time, then by order within the second (a write's "as
// left" after its "as found", a later write after an earlier one).
auto orderKey(const ParsedName& name) {
  return std::tuple_cat(timeKey(name.when), std::make_tuple(name.number, name.kind == HistoryKind::left));
}

// The unit folder's name below the units folder.
std::string unitFolderName(std::int64_t productId, std::int64_t serial) {
  return serial == 0 ? std::to_string(productId) : std::to_string(productId) + "-" + std::to_string(serial);
}

const std::vector<std::string>& unitsSteps() {
  static const std::vector<std::string> steps{"orvusb", "units"};
  return steps;
}

std::vector<std::string> unitSteps(std::int64_t productId, std::int64_t serial) {
  std::vector<std::string> steps = unitsSteps();
  steps.push_back(unitFolderName(productId, serial));
  return steps;
}

constexpr const char* kNowhere =
    "neither HOME nor XDG_DATA_HOME is set, so there is no folder to keep it in; set HOME and run again";

// A kept file of the folder, as pruning weighs it.
struct KeptFile {
  std::string name;
  ParsedName parsed;
  timespec modified{};
};

// Oldest first: by the second the file was written, then by its name (the
// file system's finer times need not follow the order of creation); a time
// still to come is no time at all (a clock once set wrong), so such a file
// counts as the oldest.
void sortOldestFirst(std::vector<KeptFile>& files) {
  const std::time_t now = std::time(nullptr);
  const auto key = [now](const KeptFile& file) {
    const bool trusted = file.modified.tv_sec <= now;
    return std::make_tuple(trusted, trusted ? file.modified.tv_sec : 0, orderKey(file.parsed));
  };
  std::sort(files.begin(), files.end(), [&key](const KeptFile& a, const KeptFile& b) { return key(a) < key(b); });
}

}  // namespace

UnitHistory::UnitHistory(fs::path dataFolder, std::size_t bound)
    : dataFolder_(std::move(dataFolder)), bound_(std::max<std::size_t>(bound, 1)) {}

fs::path UnitHistory::defaultDataFolder() {
  // A relative path in either is no place at all: it would follow the working folder.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && fs::path(data).is_absolute()) return data;
  if (const char* home = std::getenv("HOME"); home != nullptr && fs::path(home).is_absolute()) {
    return fs::path(home) / ".local" / "share";
  }
  return {};
}

fs::path UnitHistory::root() const { return dataFolder_.empty() ? fs::path() : dataFolder_ / "orvusb" / "units"; }

fs::path UnitHistory::folderOf(std::int64_t productId, std::int64_t serial) const {
  return root() / unitFolderName(productId, serial);
}

UnitHistory::Serials UnitHistory::serials(std::int64_t productId) const {
  Serials found;
  if (dataFolder_.empty()) return found;
  auto units = openHistoryFolder(dataFolder_, unitsSteps(), false);
  if (auto* trouble = std::get_if<FolderTrouble>(&units)) {
    if (!trouble->missing) found.failure = trouble->why;
    return found;
  }
  auto items = folderItems(std::get<HistoryFolder>(units));
  if (auto* trouble = std::get_if<FolderTrouble>(&items)) {
    found.failure = trouble->why;
    return found;
  }
  const std::string prefix = std::to_string(productId);
  for (const FolderItem& item : std::get<std::vector<FolderItem>>(items)) {
    if (!S_ISDIR(item.status.st_mode)) continue;
    if (item.name == prefix) found.serials.push_back(0);
    if (item.name.rfind(prefix + "-", 0) != 0) continue;
    const std::string serial = item.name.substr(prefix.size() + 1);
    if (!serial.empty() && serial.find_first_not_of("0123456789") == std::string::npos && serial.size() < 12) {
      found.serials.push_back(std::stoll(serial));
    }
  }
  std::sort(found.serials.begin(), found.serials.end());
  return found;
}

KeptImage UnitHistory::keep(const cfg_version& layout, std::int64_t productId, std::span<const std::uint8_t> image,
                            HistoryKind kind, const std::tm& when, std::span<const fs::path> spare) const {
  if (dataFolder_.empty()) return {{}, kNowhere};
  std::vector<std::uint8_t> kept(image.begin(), image.end());
  const std::int64_t serial = layout.getSerial(kept);
  blankUnitOnlyBytes(layout, kept);

  auto opened = openHistoryFolder(dataFolder_, unitSteps(productId, serial), true);
  if (auto* trouble = std::get_if<FolderTrouble>(&opened)) return {{}, trouble->why};
  const HistoryFolder& folder = std::get<HistoryFolder>(opened);
  auto lock = lockFolder(folder, true, kLockPatience);
  if (auto* trouble = std::get_if<FolderTrouble>(&lock)) return {{}, trouble->why};
  auto items = folderItems(folder);
  if (auto* trouble = std::get_if<FolderTrouble>(&items)) return {{}, trouble->why};

  std::vector<KeptFile> files;
  for (const FolderItem& item : std::get<std::vector<FolderItem>>(items)) {
    if (!S_ISREG(item.status.st_mode)) continue;
    if (const auto parsed = parseName(item.name)) files.push_back({item.name, *parsed, item.status.st_mtim});
  }
  // Within one second, a later write's files take the next number.
  const std::string stamp = stampOf(when);
  int number = 1;
  for (const KeptFile& file : files) {
    if (timeKey(file.parsed.when) == timeKey(when)) {
      number = std::max(number, file.parsed.number + (file.parsed.kind == kind || file.parsed.kind == HistoryKind::left));
    }
  }
  std::string name;
  for (bool created = false; !created; ++number) {
    if (number > kMostPerSecond) return {{}, folder.path().string() + " holds too many files of " + stamp};
    name = stamp + "-" + suffixOf(kind) + (number > 1 ? "-" + std::to_string(number) : "") + ".txt";
    auto made = createFileOnce(folder, name, kept);
    if (auto* trouble = std::get_if<FolderTrouble>(&made)) return {{}, trouble->why};
    created = std::get<bool>(made);
  }

  // The new file counts towards the bound; the oldest of the others go, never this write's.
  std::size_t count = files.size() + 1;
  if (count > bound_) {
    std::erase_if(files, [&spare](const KeptFile& file) {
      return std::any_of(spare.begin(), spare.end(), [&file](const fs::path& path) { return path.filename() == file.name; });
    });
    sortOldestFirst(files);
    for (auto file = files.begin(); count > bound_ && file != files.end(); ++file, --count) {
      removeFolderFile(folder, file->name);
    }
  }
  syncFolder(folder);
  return {folder.path() / name, {}};
}

HistoryListing UnitHistory::entries(std::int64_t productId, std::int64_t serial, std::size_t imageSize) const {
  HistoryListing listing;
  if (dataFolder_.empty()) return listing;
  auto opened = openHistoryFolder(dataFolder_, unitSteps(productId, serial), false);
  if (auto* trouble = std::get_if<FolderTrouble>(&opened)) {
    if (!trouble->missing) listing.failure = trouble->why;
    return listing;
  }
  const HistoryFolder& folder = std::get<HistoryFolder>(opened);
  // Shared: no writer keeps or prunes while the files are read.
  auto lock = lockFolder(folder, false, kLockPatience);
  if (auto* trouble = std::get_if<FolderTrouble>(&lock)) {
    listing.failure = trouble->why;
    return listing;
  }
  auto items = folderItems(folder);
  if (auto* trouble = std::get_if<FolderTrouble>(&items)) {
    listing.failure = trouble->why;
    return listing;
  }
  const auto now = timeKey(localNow());
  std::vector<std::pair<ParsedName, HistoryEntry>> found;
  for (const FolderItem& item : std::get<std::vector<FolderItem>>(items)) {
    const auto parsed = parseName(item.name);
    if (!parsed) continue;
    const fs::path path = folder.path() / item.name;
    if (!S_ISREG(item.status.st_mode)) {
      listing.skipped.push_back(path.string() + (S_ISLNK(item.status.st_mode) ? ": a symbolic link" : ": not a file"));
      continue;
    }
    HistoryEntry entry{path, parsed->when, parsed->kind, timeKey(parsed->when) > now, {}, {}};
    BoundedFile file = readBoundedFileAt(folder.fd(), item.name, imageSize);
    if (!file.ok()) {
      entry.unreadable = file.reason.empty() ? "not a file" : file.reason;
    } else if (file.tooLong) {
      entry.unreadable = "more than " + std::to_string(imageSize) + " bytes, an image has " + std::to_string(imageSize);
    } else if (file.bytes.size() != imageSize) {
      entry.unreadable = std::to_string(file.bytes.size()) + " bytes, an image has " + std::to_string(imageSize);
    }
    entry.bytes = std::move(file.bytes);
    found.emplace_back(*parsed, std::move(entry));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::make_tuple(!a.second.future, orderKey(a.first)) > std::make_tuple(!b.second.future, orderKey(b.first));
  });
  for (auto& [parsed, entry] : found) listing.entries.push_back(std::move(entry));
  std::sort(listing.skipped.begin(), listing.skipped.end());
  return listing;
}

const std::string& historyKindText(HistoryKind kind) {
  return kind == HistoryKind::found ? t().history_found : t().history_left;
}
