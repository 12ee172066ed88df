/*
 * Splits byte ranges into block-addressed APDUs and sends them one by one through the caller's
 * transmit function. Each answer passes one status check, which hands back the data, shrinks the
 * shared chunk size so that the same block is asked for again, or throws. Reads and writes
 * therefore move on only after an accepted chunk, and a size learnt in one call stays for the
 * later ones.
 */
#include "nfc_pcsc/storage_card.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kClass = 0xFF;
constexpr std::uint8_t kGetData = 0xCA;
constexpr std::uint8_t kReadBinary = 0xB0;
constexpr std::uint8_t kUpdateBinary = 0xD6;
// A short APDU carries at most 255 data bytes.
constexpr std::size_t kLargestChunkBytes = 240;

// The block number goes high byte first: block 300 (0x012C) gives 0x01, 0x2C. The last byte is the
// expected length of a read, or the data length of an update, whose data the caller appends.
CardBytes command(std::uint8_t instruction, std::size_t block, std::size_t length) {
  return {kClass, instruction, static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block & 0xFF),
          static_cast<std::uint8_t>(length)};
}

}  // namespace

std::string hexText(std::span<const std::uint8_t> bytes) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

// A block size of 0 counts as 1, which keeps the divisions valid. Blocks of 4 bytes start with
// chunks of 240 / 4 = 60 blocks.
StorageCard::StorageCard(Transmit transmit, std::size_t blockSize)
    : transmit_(std::move(transmit)),
      blockSize_(std::max<std::size_t>(blockSize, 1)),
      chunkBlocks_(std::max<std::size_t>(kLargestChunkBytes / blockSize_, 1)) {}

std::optional<CardBytes> StorageCard::exchange(const CardBytes& apdu, std::size_t block, const char* what) {
  std::string cause;
  std::optional<CardBytes> response = transmit_(apdu, cause);
  const std::string where = std::string(what) + " at block " + std::to_string(block);
  if (!response) throw StorageCardError(where + ": " + cause);
  if (response->size() < 2) throw StorageCardError(where + ": the reader gave no status");
  const std::uint8_t sw1 = (*response)[response->size() - 2];
  const std::uint8_t sw2 = (*response)[response->size() - 1];
  if (sw1 == 0x90 && sw2 == 0x00) {
    response->resize(response->size() - 2);
    return response;
  }
  const bool wrongLength = sw1 == 0x67 || sw1 == 0x6C;
  if (wrongLength && chunkBlocks_ > 1) {
    // 0x6C carries the right length in SW2: 16 with 4-byte blocks makes the chunk 4 blocks.
    // Without a usable smaller offer it is halved (60, 30, 15, 7, 3, 1). It shrinks each time, so
    // the callers' retries come to an end.
    const std::size_t offered = sw1 == 0x6C && sw2 > 0 ? sw2 / blockSize_ : 0;
    chunkBlocks_ = std::max<std::size_t>(offered > 0 && offered < chunkBlocks_ ? offered : chunkBlocks_ / 2, 1);
    return std::nullopt;
  }
  throw StorageCardError(where + ": the tag answered " + hexText(std::span(*response).last(2)));
}

CardBytes StorageCard::uid() {
  // The final 0 asks for as many bytes as there are, since UID lengths vary. Block 0 serves the
  // error text only.
  std::optional<CardBytes> data = exchange({kClass, kGetData, 0x00, 0x00, 0x00}, 0, "UID");
  if (!data || data->empty()) throw StorageCardError("UID: the reader gave none");
  return *data;
}

CardBytes StorageCard::read(std::size_t offset, std::size_t count) {
  CardBytes bytes;
  bytes.reserve(count);
  std::size_t block = offset / blockSize_;
  while (bytes.size() < count) {
    const std::size_t wanted = std::min(chunkBlocks_ * blockSize_, count - bytes.size());
    // Whole blocks are asked for: 10 bytes left with 4-byte blocks ask for 12, keep 10 and move on
    // by 3 blocks.
    const std::size_t asked = (wanted + blockSize_ - 1) / blockSize_ * blockSize_;
    std::optional<CardBytes> data = exchange(command(kReadBinary, block, asked), block, "READ BINARY");
    if (!data) continue;  // the chunk was made smaller
    if (data->size() < wanted) {
      throw StorageCardError("READ BINARY at block " + std::to_string(block) + ": " + std::to_string(data->size()) +
                             " of " + std::to_string(asked) + " bytes");
    }
    bytes.insert(bytes.end(), data->begin(), data->begin() + static_cast<std::ptrdiff_t>(wanted));
    block += asked / blockSize_;
  }
  return bytes;
}

void StorageCard::writeBlocks(std::size_t firstBlock, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Worked out anew in each pass, because a refused exchange may have shrunk the chunk.
    const std::size_t length = std::min(chunkBlocks_ * blockSize_, bytes.size() - done);
    const std::size_t block = firstBlock + done / blockSize_;
    // Sized up front and filled in place (GCC 12 warns falsely on growing it).
    CardBytes apdu = command(kUpdateBinary, block, length);
    const std::size_t header = apdu.size();
    apdu.resize(header + length);
    const std::span<const std::uint8_t> chunk = bytes.subspan(done, length);
    std::copy(chunk.begin(), chunk.end(), apdu.begin() + static_cast<std::ptrdiff_t>(header));
    // Set before the exchange: a command that fails may still have reached the tag.
    writeBegan_ = true;
    if (!exchange(apdu, block, "UPDATE BINARY")) continue;  // the chunk was made smaller
    done += length;
  }
}

void StorageCard::write(std::span<const std::uint8_t> bytes) {
  writeBegan_ = false;
  const std::size_t whole = bytes.size() / blockSize_ * blockSize_;
  CardBytes padded(bytes.begin(), bytes.end());
  if (whole < bytes.size()) {
    // The last block is partly ours: it keeps the tag's bytes after the frame
    // (read before anything is written, so the device never sees a half frame).
    const CardBytes last = read(whole, blockSize_);
    padded.insert(padded.end(), last.begin() + static_cast<std::ptrdiff_t>(bytes.size() - whole), last.end());
  }
  writeBlocks(0, padded);
}
