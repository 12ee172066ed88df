#pragma once
// A memory tag reached through the PC/SC storage-card commands: GET DATA for
// the UID, READ BINARY and UPDATE BINARY by block. Reads and writes go in the
// largest chunks the reader takes: a reader that answers "wrong length" gets
// smaller ones. Any other answer than success, or no answer (tag taken away,
// reader unplugged), throws StorageCardError with its cause; a write returns
// only when every block was acknowledged.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

using CardBytes = std::vector<std::uint8_t>;

// "E0 04 01": bytes as the log and a tag's description show them.
std::string hexText(std::span<const std::uint8_t> bytes);

class StorageCardError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class StorageCard {
 public:
  // Sends one command APDU; the response APDU (data, SW1, SW2), or nothing
  // with `cause` set when the exchange itself failed.
  using Transmit = std::function<std::optional<CardBytes>(const CardBytes& command, std::string& cause)>;

  StorageCard(Transmit transmit, std::size_t blockSize);

  CardBytes uid();
  // `count` bytes from byte `offset` (a multiple of the block size).
  CardBytes read(std::size_t offset, std::size_t count);
  // The bytes from block 0; a last partial block keeps the tag's other bytes.
  void write(std::span<const std::uint8_t> bytes);
  // Whether the last write sent any of its bytes (a failed one may have left part).
  bool writeBegan() const { return writeBegan_; }

  // The largest chunk the reader took so far, in blocks.
  std::size_t chunkBlocks() const { return chunkBlocks_; }

 private:
  // Data of a successful answer; a "wrong length" answer gives nothing after
  // making the chunk smaller (throws when one block is already refused).
  std::optional<CardBytes> exchange(const CardBytes& command, std::size_t block, const char* what);
  void writeBlocks(std::size_t firstBlock, std::span<const std::uint8_t> bytes);

  Transmit transmit_;
  std::size_t blockSize_;
  std::size_t chunkBlocks_;
  bool writeBegan_ = false;
};
