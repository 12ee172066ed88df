#pragma once
// A virtual amplifier tag: a card of the virtual reader driver (vpcd), reached
// by the tool through pcscd like a tag on a USB reader. It answers the
// storage-card commands over a tag memory and plays the device's or the
// bridge's side of the NFC frames there (the scripted NFC peer's logic): each
// UID request starts a session of the peer, what the tool writes is handed to
// the peer when the tool next reads, and reads see what the peer leaves.
// Like a tag on a desktop reader it stays there, and the device behind it
// answers a request only after the tool has read the tag kDesktopAnswerReads
// more times (answerAfterReads(0) through the peer: at once). It can be told
// to stall or vanish mid-exchange, to answer an error status, to take only
// small chunks, or (through the peer) to corrupt a CRC or keep its old image.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "scripted_nfc_peer.h"

class VirtualAmplifierTag {
 public:
  static constexpr std::size_t kMemorySize = 1024;
  static constexpr int kDesktopAnswerReads = 3;
  static constexpr std::uint8_t kIso15693 = 0x0B;
  static constexpr std::uint8_t kIso14443A = 0x03;

  VirtualAmplifierTag(int deviceId, int end, int customerId = 1);
  ~VirtualAmplifierTag();
  VirtualAmplifierTag(const VirtualAmplifierTag&) = delete;
  VirtualAmplifierTag& operator=(const VirtualAmplifierTag&) = delete;

  // The peer's settings and what it saw, under the tag's lock.
  void withPeer(const std::function<void(ScriptedNfcPeer&)>& use);

  void setStandard(std::uint8_t atrCode) { standard_ = atrCode; }
  // Commands carrying more data bytes than this are refused as "wrong length".
  void setLargestChunk(std::size_t bytes) { largestChunk_ = bytes; }
  // Command number `n` (counted from the presentation, from 1) is never answered: the tag is gone.
  void vanishAtCommand(std::size_t n) { vanishAt_ = n; }
  // From command number `n` on the tag stays on the reader but answers nothing.
  void stallAtCommand(std::size_t n) { stallAt_ = n; }
  // The tag is gone once this many bytes of a write have reached it.
  void vanishMidWrite(std::size_t afterBytes) { vanishAfterWritten_ = afterBytes; }
  // The ATR asked for at the first `n` power-ups is not given: the daemon
  // cannot power the tag and calls it mute.
  void muteAtPowerUp(int n) { muteAtPowerUps_ = n; }
  // Command number `n` is answered with this status.
  void failCommand(std::size_t n, std::uint16_t status) { failAt_ = n, failStatus_ = status; }
  // Commands that reached the tag since it was presented, answered or not.
  std::size_t commandsHeard() const;
  // Their instruction bytes, in order (0xCA UID, 0xB0 read, 0xD6 write).
  std::vector<std::uint8_t> instructionsHeard() const;
  // Bytes of the tag memory as the tool left them (written, not yet taken by the peer).
  std::vector<std::uint8_t> written() const;

  // Puts the tag on the reader listening on `port` (connects to vpcd), by
  // default vpcd's first (virtual_reader::readerPort()), and waits until the
  // daemon has powered it; false when vpcd does not answer or never powers it.
  bool present();
  bool present(std::uint16_t port);
  // Takes it away (closes the connection).
  void remove();
  bool presented() const { return presented_; }
  // Runs until the tag is taken away (the demo program's loop).
  void serve();

 private:
  std::vector<std::uint8_t> answer(const std::vector<std::uint8_t>& command);
  std::vector<std::uint8_t> atr() const;
  bool connectToReader(std::uint16_t port);
  void startPeerSession();
  void flushWrites();
  // The tag's memory as the device has left it now.
  void refreshFromPeer();
  void loop();

  mutable std::mutex mutex_;
  ScriptedNfcPeer peer_;
  std::vector<std::uint8_t> memory_;
  std::vector<std::uint8_t> pending_;  // written since the peer last took a frame
  std::uint8_t standard_ = kIso15693;
  std::size_t largestChunk_ = 240;
  std::optional<std::size_t> vanishAt_;
  std::optional<std::size_t> stallAt_;
  std::optional<std::size_t> vanishAfterWritten_;
  std::optional<std::size_t> failAt_;
  std::uint16_t failStatus_ = 0x6581;
  std::size_t commands_ = 0;
  std::vector<std::uint8_t> instructions_;
  int muteAtPowerUps_ = 0;
  std::uint8_t lastControl_ = 0;

  int socket_ = -1;
  std::atomic<bool> presented_{false};
  std::thread thread_;
};
