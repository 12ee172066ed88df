#pragma once
// A record's JSON form, described once: a table of its keys and the members
// they fill, in the order the record is written. A record lists it as
//
//   static constexpr auto jsonFields() {
//     using json_fields::field;
//     return std::tuple{field("support", &Lte::support), field("value", &Lte::value)};
//   }
//
// The member's type says what the key holds (utils/json_record.h reads and
// writes it): an integer, a number, true/false, a text, an enumeration (by the
// names its `enumNames` gives), a list, another record with a table, or
// std::optional of one of these (the key may be absent or null; written as null).
// An integer field may carry the range it accepts.

#include <cstdint>
#include <string_view>

namespace json_fields {

template <class Owner, class Member>
struct Field {
  std::string_view key;
  Member Owner::*member;
  bool ranged = false;
  std::int64_t low = 0;
  std::int64_t high = 0;

  constexpr Field within(std::int64_t from, std::int64_t to) const {
    Field limited = *this;
    limited.ranged = true;
    limited.low = from;
    limited.high = to;
    return limited;
  }
};

template <class Owner, class Member>
constexpr Field<Owner, Member> field(std::string_view key, Member Owner::*member) {
  return {key, member};
}

}  // namespace json_fields
