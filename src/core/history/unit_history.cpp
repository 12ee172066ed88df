#include "history/unit_history.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <tuple>

#include "i18n/strings.h"
#include "operations/unit_identity.h"
#include "utils/atomic_file.h"
#include "utils/cfg_versions.h"

namespace fs = std::filesystem;

namespace {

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

// Newest first: by time, then by order within the second (a write's "as
// left" after its "as found", a later write after an earlier one).
auto orderKey(const ParsedName& name) {
  return std::make_tuple(name.when.tm_year, name.when.tm_mon, name.when.tm_mday, name.when.tm_hour, name.when.tm_min,
                         name.when.tm_sec, name.number, name.kind == HistoryKind::left);
}

// A folder's kept files with what their names say, newest first.
std::vector<std::pair<ParsedName, fs::path>> listed(const fs::path& folder) {
  std::vector<std::pair<ParsedName, fs::path>> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    if (const auto parsed = parseName(it->path().filename().string())) found.emplace_back(*parsed, it->path());
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return orderKey(a.first) > orderKey(b.first); });
  return found;
}

}  // namespace

UnitHistory::UnitHistory(fs::path root, std::size_t bound) : root_(std::move(root)), bound_(std::max<std::size_t>(bound, 1)) {}

fs::path UnitHistory::defaultRoot() {
  const char* data = std::getenv("XDG_DATA_HOME");
  fs::path base;
  if (data != nullptr && fs::path(data).is_absolute()) {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home != nullptr ? home : ".") / ".local" / "share";
  }
  return base / "orvusb" / "units";
}

fs::path UnitHistory::folderOf(std::int64_t productId, std::int64_t serial) const {
  return root_ / (serial == 0 ? std::to_string(productId) : std::to_string(productId) + "-" + std::to_string(serial));
}

std::vector<std::int64_t> UnitHistory::serials(std::int64_t productId) const {
  const std::string prefix = std::to_string(productId);
  std::vector<std::int64_t> found;
  std::error_code error;
  for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name == prefix) found.push_back(0);
    if (name.rfind(prefix + "-", 0) != 0) continue;
    const std::string serial = name.substr(prefix.size() + 1);
    if (!serial.empty() && serial.find_first_not_of("0123456789") == std::string::npos && serial.size() < 12) {
      found.push_back(std::stoll(serial));
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::optional<std::string> UnitHistory::keep(const cfg_version& layout, std::int64_t productId,
                                             std::span<const std::uint8_t> image, HistoryKind kind,
                                             const std::tm& when) const {
  std::vector<std::uint8_t> kept(image.begin(), image.end());
  const std::int64_t serial = layout.getSerial(kept);
  blankUnitOnlyBytes(layout, kept);
  const fs::path folder = folderOf(productId, serial);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return error.message();
  const std::vector<std::pair<ParsedName, fs::path>> earlier = listed(folder);
  // Within one second, a later write's files take the next number.
  int number = 1;
  for (const auto& [parsed, path] : earlier) {
    if (stampOf(parsed.when) == stampOf(when)) {
      number = std::max(number, parsed.number + (parsed.kind == kind || parsed.kind == HistoryKind::left ? 1 : 0));
    }
  }
  std::string name = stampOf(when) + "-" + suffixOf(kind);
  if (number > 1) name += "-" + std::to_string(number);
  if (const auto failure = writeFileAtomically((folder / (name + ".txt")).string(), kept)) return failure;
  // The new file counts towards the bound; the oldest of the earlier ones go.
  for (std::size_t i = bound_ - 1; i < earlier.size(); ++i) fs::remove(earlier[i].second, error);
  return std::nullopt;
}

std::vector<HistoryEntry> UnitHistory::entries(std::int64_t productId, std::int64_t serial) const {
  std::vector<HistoryEntry> list;
  for (const auto& [parsed, path] : listed(folderOf(productId, serial))) list.push_back({path, parsed.when, parsed.kind});
  return list;
}

const std::string& historyKindText(HistoryKind kind) {
  return kind == HistoryKind::found ? t().history_found : t().history_left;
}
