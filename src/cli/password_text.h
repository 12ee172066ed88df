#pragma once
// The password a user types for a locked unit: one line, a number from 0 to
// 999, blanks around it allowed, leading zeros too ("0432" is 432). Anything
// else is no entry, never a guess; what was wrong with it is told.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>

enum class PasswordProblem { notGiven, notANumber };

struct PasswordEntry {
  std::optional<std::int64_t> value;                    // 0 to 999
  PasswordProblem problem = PasswordProblem::notGiven;  // when there is no value
};

PasswordEntry parsePassword(const std::optional<std::string>& line);

// The most of a line read as a password: blanks, leading zeros and a line end
// leave room to spare; anything longer is not a number from 0 to 999, and is
// refused unread (an endless input such as /dev/zero is not waited for).
inline constexpr std::size_t kLongestPasswordLine = 64;

// The first line of `in` as a password (--password-stdin).
PasswordEntry readPasswordLine(std::istream& in);

// Why an entry is no password, `where` saying where it was typed: "no
// password was given <where>" or "the password given <where> is not a number
// from 0 to 999".
std::string passwordProblemText(PasswordProblem problem, const std::string& where);
