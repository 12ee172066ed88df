#include "password_text.h"

#include <algorithm>
#include <cctype>

std::optional<std::int64_t> parsePassword(const std::optional<std::string>& line) {
  if (!line) return std::nullopt;
  std::string text = *line;
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
  text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
  if (text.empty() || text.size() > 3) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) return std::nullopt;
  return std::stoll(text);
}

std::optional<std::int64_t> readPasswordLine(std::istream& in) {
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  return parsePassword(text);
}
