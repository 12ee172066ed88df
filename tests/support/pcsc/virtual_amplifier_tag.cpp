/*
 * Plays a card over a TCP connection to the virtual reader, with a scripted peer deciding what the
 * device puts on the tag. present() connects and starts a thread in loop(), which reads
 * length-prefixed messages, handles the one-byte controls itself and passes commands to answer().
 * What the tool writes gathers in pending_ and goes to the peer as one frame in flushWrites(),
 * after which memory_ is filled again from the peer. The mutex guards peer, memory and counters
 * between that thread and the test.
 */
#include "virtual_amplifier_tag.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "virtual_reader.h"

namespace {

constexpr std::uint8_t kPowerOff = 0;
constexpr std::uint8_t kPowerOn = 1;
constexpr std::uint8_t kAtrRequest = 4;
constexpr std::uint16_t kSuccess = 0x9000;
constexpr std::uint16_t kWrongLength = 0x6700;
constexpr std::uint16_t kBeyondEnd = 0x6B00;
constexpr std::uint16_t kUnknownInstruction = 0x6D00;
constexpr std::size_t kBlockSize = 4;
constexpr std::uint8_t kUid[] = {0xE0, 0x04, 0x01, 0x50, 0x12, 0x34, 0x56, 0x78};

bool readAll(int socket, std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // recv may deliver less than asked for, so the loop goes on until the whole size has come; a
    // closed connection or an error gives false.
    const ssize_t got = ::recv(socket, data, size, 0);
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool sendMessage(int socket, const std::vector<std::uint8_t>& payload) {
  // The length goes first, high byte before low: a payload of 300 bytes starts with 01 2C, an
  // empty one is just 00 00.
  std::vector<std::uint8_t> message{static_cast<std::uint8_t>(payload.size() >> 8),
                                    static_cast<std::uint8_t>(payload.size() & 0xFF)};
  message.insert(message.end(), payload.begin(), payload.end());
  // MSG_NOSIGNAL turns a write to a closed connection into a failed send instead of a signal that
  // would end the process.
  return ::send(socket, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
}

std::vector<std::uint8_t> status(std::uint16_t word, std::vector<std::uint8_t> data = {}) {
  data.push_back(static_cast<std::uint8_t>(word >> 8));
  data.push_back(static_cast<std::uint8_t>(word & 0xFF));
  return data;
}

}  // namespace

VirtualAmplifierTag::VirtualAmplifierTag(int deviceId, int end, int customerId)
    : peer_(deviceId, end, customerId), memory_(kMemorySize) {
  peer_.answerAfterReads(kDesktopAnswerReads);
}

VirtualAmplifierTag::~VirtualAmplifierTag() { remove(); }

void VirtualAmplifierTag::withPeer(const std::function<void(ScriptedNfcPeer&)>& use) {
  // The lock is held while `use` runs and is not recursive: calling commandsHeard() or written()
  // from inside it would deadlock.
  std::lock_guard lock(mutex_);
  use(peer_);
}

std::size_t VirtualAmplifierTag::commandsHeard() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::vector<std::uint8_t> VirtualAmplifierTag::instructionsHeard() const {
  std::lock_guard lock(mutex_);
  return instructions_;
}

std::vector<std::uint8_t> VirtualAmplifierTag::written() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

std::vector<std::uint8_t> VirtualAmplifierTag::atr() const {
  std::vector<std::uint8_t> bytes{0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
                                  0x03, 0x06, standard_, 0x00, 0x12, 0x00, 0x00, 0x00, 0x00};
  std::uint8_t check = 0;
  // The last byte is the XOR of all bytes after the first, so it must be computed after standard_
  // is in place.
  for (std::size_t i = 1; i < bytes.size(); ++i) check ^= bytes[i];
  bytes.push_back(check);
  return bytes;
}

// A new session of the peer: the device puts its frame (or its answer) on the tag.
void VirtualAmplifierTag::startPeerSession() {
  // Flushed first, so that the peer knows of a waiting request before the new session decides
  // whether to put its frame back.
  flushWrites();
  // The handler does nothing but must not be empty: the peer's present() refuses without one, and
  // then no tag is held and reads return nothing.
  peer_.startSession([](const NfcTag&) {}, "", {});
  peer_.present();
  refreshFromPeer();
}

// What the tool wrote reaches the device when it next looks at the tag; the
// device takes the frame its header announces (writes end on a whole block).
void VirtualAmplifierTag::flushWrites() {
  if (pending_.empty()) return;
  if (pending_.size() >= 16) {
    // Bytes 6 and 7 hold the payload length, low byte first. With 42 announced the frame is 58
    // bytes; the tool wrote 60 to fill its last block, and the two extra bytes are cut because the
    // peer compares sizes exactly.
    const std::size_t frame = 16 + static_cast<std::size_t>(pending_[6] | pending_[7] << 8);
    if (frame < pending_.size()) pending_.resize(frame);
  }
  peer_.writeRaw(pending_);
  pending_.clear();
  refreshFromPeer();
}

void VirtualAmplifierTag::refreshFromPeer() {
  // Counts as one read for the peer, so each refresh brings a delayed answer one step nearer.
  const NfcBytes content = peer_.readRaw(kMemorySize);
  std::fill(memory_.begin(), memory_.end(), 0);
  std::copy(content.begin(), content.end(), memory_.begin());
}

std::vector<std::uint8_t> VirtualAmplifierTag::answer(const std::vector<std::uint8_t>& command) {
  // Checked before the command is looked at, so a failed command has no effect on the tag.
  if (failAt_ && commands_ == *failAt_) return status(failStatus_);
  if (command.size() < 5 || command[0] != 0xFF) return status(kUnknownInstruction);
  // The address counts blocks, high byte first: 00 10 is block 16, byte offset 64.
  const std::size_t offset = static_cast<std::size_t>(command[2] << 8 | command[3]) * kBlockSize;
  const std::size_t length = command[4];
  switch (command[1]) {
    case 0xCA:
      startPeerSession();
      return status(kSuccess, std::vector<std::uint8_t>(std::begin(kUid), std::end(kUid)));
    case 0xB0: {
      if (length > largestChunk_) return status(kWrongLength);
      if (offset + length > kMemorySize) return status(kBeyondEnd);
      // A read from the start finds what the device has placed on the tag by
      // now: a slow device's answer appears on a tag left on the reader.
      if (!pending_.empty()) {
        // Flushing refreshes the memory as well, so this read costs the peer one read, not two.
        flushWrites();
      } else if (offset == 0) {
        // Reads further in keep the memory as it is, so an image fetched in chunks is not mixed
        // from two states of the peer.
        refreshFromPeer();
      }
      return status(kSuccess, std::vector<std::uint8_t>(memory_.begin() + static_cast<std::ptrdiff_t>(offset),
                                                        memory_.begin() + static_cast<std::ptrdiff_t>(offset + length)));
    }
    case 0xD6: {
      if (length > largestChunk_ || command.size() != 5 + length || length % kBlockSize != 0) {
        return status(kWrongLength);
      }
      if (offset + length > kMemorySize) return status(kBeyondEnd);
      // Grows to the highest byte written; a gap left by skipped blocks is zero.
      if (pending_.size() < offset + length) pending_.resize(offset + length);
      std::copy(command.begin() + 5, command.end(), pending_.begin() + static_cast<std::ptrdiff_t>(offset));
      std::copy(command.begin() + 5, command.end(), memory_.begin() + static_cast<std::ptrdiff_t>(offset));
      return status(kSuccess);
    }
    default:
      return status(kUnknownInstruction);
  }
}

bool VirtualAmplifierTag::present() { return present(virtual_reader::readerPort()); }

bool VirtualAmplifierTag::present(std::uint16_t port) {
  // Now and then the virtual reader fails to power a tag put on it just after
  // another left ("Error powering up card") and never reports it: as a person
  // would, the tag is put on it again.
  const std::string reader = virtual_reader::readerName(port - virtual_reader::readerPort());
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A refused connection is not tried again; only a tag that was connected but not powered is.
    if (!connectToReader(port)) return false;
    if (virtual_reader::waitUntilPowered(reader, std::chrono::seconds(2))) return true;
    remove();
    virtual_reader::waitUntilEmpty(reader);
  }
  return false;
}

bool VirtualAmplifierTag::connectToReader(std::uint16_t port) {
  // The old thread must be joined first: assigning to a joinable std::thread terminates the
  // program.
  remove();
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  // Sends the short replies at once instead of letting TCP gather them.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  {
    std::lock_guard lock(mutex_);
    commands_ = 0;
    instructions_.clear();
  }
  // Set before the thread starts, as loop() reads it without the lock.
  socket_ = fd;
  presented_ = true;
  thread_ = std::thread([this] { loop(); });
  return true;
}

void VirtualAmplifierTag::remove() {
  // The shutdown wakes the thread from its blocking recv so that the join returns. The descriptor
  // is closed only after that, or its number could be reused while the thread still reads from it.
  // Harmless when no tag is presented.
  if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  presented_ = false;
}

void VirtualAmplifierTag::serve() {
  if (thread_.joinable()) thread_.join();
}

void VirtualAmplifierTag::loop() {
  while (true) {
    std::uint8_t head[2];
    if (!readAll(socket_, head, 2)) break;
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(head[0] << 8 | head[1]));
    if (!readAll(socket_, payload.data(), payload.size())) break;
    std::vector<std::uint8_t> reply;
    {
      std::lock_guard lock(mutex_);
      if (payload.size() == 1) {
        // Losing power also hands over a write that no read followed.
        if (payload[0] == kPowerOff) flushWrites();
        // Only an ATR request directly after a power-on counts as a power-up, so other requests do
        // not use up the mute count.
        const bool poweredOn = lastControl_ == kPowerOn;
        lastControl_ = payload[0];
        // The other controls get no reply.
        if (payload[0] != kAtrRequest) continue;
        if (poweredOn && muteAtPowerUps_ > 0) {
          --muteAtPowerUps_;
        } else {
          reply = atr();
        }
      } else {
        ++commands_;
        instructions_.push_back(payload[1]);
        if (vanishAt_ && commands_ == *vanishAt_) break;
        // Goes on reading without a reply, so the connection stays open; the vanishing cases leave
        // the loop and close it.
        if (stallAt_ && commands_ >= *stallAt_) continue;
        const bool writing = payload.size() > 1 && payload[1] == 0xD6;
        // Looks at the bytes that came before this command: with a limit of 16 and chunks of 8,
        // two writes are taken and the third finds the tag gone.
        if (writing && vanishAfterWritten_ && pending_.size() >= *vanishAfterWritten_) break;
        reply = answer(payload);
      }
    }
    if (!sendMessage(socket_, reply)) break;
  }
  ::shutdown(socket_, SHUT_RDWR);
  presented_ = false;
}
