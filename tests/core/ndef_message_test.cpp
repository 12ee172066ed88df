/*
 * Checks how the value of the first NDEF record is found in a tag's raw memory, and how the end of
 * the message is worked out from its first bytes. The samples are a capability container, a TLV
 * with the record, and a terminator, padded with zeros.
 */
#include "nfc_pcsc/ndef_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A short text record "Hi" (status byte 02, "en"): its value is the text alone.
const Bytes kRecord{0xD1, 0x01, 0x05, 'T', 0x02, 'e', 'n', 'H', 'i'};
const Bytes kPayload{'H', 'i'};

// The length takes one byte, so the record must stay below 255 bytes: 0xFF announces the longer
// form. Padding never cuts a longer message.
Bytes withTlv(Bytes head, const Bytes& record, std::size_t padTo = 64) {
  head.push_back(0x03);
  head.push_back(static_cast<std::uint8_t>(record.size()));
  head.insert(head.end(), record.begin(), record.end());
  head.push_back(0xFE);
  head.resize(std::max(head.size(), padTo));
  return head;
}

TEST(NdefMessage, FirstRecordValueByTagLayout) {
  struct Case {
    const char* name;
    Bytes memory;
    std::optional<Bytes> payload;
  };
  // The container starts at byte 0 on a type 5 tag but at byte 12 on a type 2 tag, after the
  // serial number and lock bytes.
  const Bytes type5Cc{0xE1, 0x40, 0x40, 0x00};
  const Bytes type2Head{0x04, 0xA2, 0x19, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xE1, 0x10, 0x12, 0x00};
  Bytes afterNull = type5Cc;
  afterNull.push_back(0x00);  // a NULL TLV before the message
  // In the zh-Hans record the payload is 10 bytes: one status byte, 7 of language code and "OK". A
  // language length of 63 in a 3-byte payload gives an empty value, not nullopt.
  const std::vector<Case> cases = {
      {"type 5", withTlv(type5Cc, kRecord), kPayload},
      {"type 2", withTlv(type2Head, kRecord), kPayload},
      {"NULL TLV first", withTlv(afterNull, kRecord), kPayload},
      {"amplifier frame", Bytes{0x01, 0x37, 0x01, 0x64, 0x01, 0xAA, 0x4B, 0x02}, std::nullopt},
      {"terminator only", Bytes{0xE1, 0x40, 0x40, 0x00, 0xFE, 0, 0, 0}, std::nullopt},
      {"payload longer than the record", withTlv(type5Cc, Bytes{0xD1, 0x01, 0x30, 'T', 0x02}), std::nullopt},
      {"message cut by the end of memory", Bytes{0xE1, 0x40, 0x40, 0x00, 0x03, 0x20, 0xD1, 0x01}, std::nullopt},
      {"empty", Bytes{}, std::nullopt},
      // Only a text record loses its status byte and language code.
      {"URI record", withTlv(type5Cc, Bytes{0xD1, 0x01, 0x04, 'U', 0x04, 'o', 'r', 'v'}), Bytes{0x04, 'o', 'r', 'v'}},
      {"text record in zh-Hans", withTlv(type5Cc, Bytes{0xD1, 0x01, 0x0A, 'T', 0x07, 'z', 'h', '-', 'H', 'a', 'n', 's', 'O', 'K'}),
       Bytes{'O', 'K'}},
      {"text record whose language code runs past it", withTlv(type5Cc, Bytes{0xD1, 0x01, 0x03, 'T', 0x3F, 'e', 'n'}),
       Bytes{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ndef::firstRecordValue(c.memory), c.payload) << c.name;
  }
}

TEST(NdefMessage, MessageEndFromTheFirstBytes) {
  const Bytes memory = withTlv(Bytes{0xE1, 0x40, 0x40, 0x00}, kRecord);
  // The end is 15: four container bytes, the TLV's tag and length, and nine record bytes, without
  // the terminator.
  EXPECT_EQ(ndef::messageEnd(std::span(memory).first(ndef::kProbeBytes)), 6u + kRecord.size());
  EXPECT_FALSE(ndef::messageEnd(Bytes(32, 0x55)));
}

}  // namespace
