#include "password_text.h"

#include <algorithm>
#include <cctype>

namespace {

// Spaces, tabs and the carriage return a Windows line ends with.
bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; }

constexpr PasswordEntry kNotGiven{std::nullopt, PasswordProblem::notGiven};
constexpr PasswordEntry kNotANumber{std::nullopt, PasswordProblem::notANumber};

}  // namespace

PasswordEntry parsePassword(const std::optional<std::string>& line) {
  if (!line) return kNotGiven;
  const std::string& text = *line;
  const auto first = std::find_if_not(text.begin(), text.end(), blank);
  const auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), blank).base();
  if (first == last) return kNotGiven;
  if (!std::all_of(first, last, [](unsigned char c) { return std::isdigit(c); })) return kNotANumber;
  // Leading zeros count for nothing: what is left is one to three digits.
  const auto significant = std::find_if(first, last, [](char c) { return c != '0'; });
  if (last - significant > 3) return kNotANumber;
  return {significant == last ? 0 : std::stoll(std::string(significant, last)), PasswordProblem::notGiven};
}

PasswordEntry readPasswordLine(std::istream& in) {
  std::string text;
  for (char c; in.get(c);) {
    if (c == '\n') return parsePassword(text);
    // A line this long is no password, whatever follows: reading stops here.
    if (text.size() == kLongestPasswordLine) return kNotANumber;
    text += c;
  }
  // No line at all is no entry; a last line without its line end is one.
  if (text.empty()) return kNotGiven;
  return parsePassword(text);
}

std::string passwordProblemText(PasswordProblem problem, const std::string& where) {
  if (problem == PasswordProblem::notGiven) return "no password was given " + where;
  return "the password given " + where + " is not a number from 0 to 999";
}
