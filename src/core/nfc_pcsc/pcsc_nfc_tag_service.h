#pragma once
// The NFC tag session service on a PC: contactless USB readers through the
// PC/SC daemon (pcsc-lite). NFC is available while the daemon answers and at
// least one reader is plugged in; readers coming and going are followed. A
// session waits on every reader, off the user-interface thread, for a memory
// tag of a known card standard (nfc_pcsc/card_standards.h; the session ends
// with an error when the last reader is unplugged), connects to it,
// reads its UID (and the first NDEF record, if it carries one) and hands it to
// the discovery handler on the user-interface thread. The raw operations read
// and write the tag's memory from block 0 (nfc_pcsc/storage_card.h); their
// failures are logged with their cause. Tag contents never reach the log.
// The raw operations' "Then" forms run on the NFC link's worker, so a tag
// that stops answering never holds the user-interface thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "utils/link_worker.h"
#include "platform/nfc_tag_service.h"
#include "platform/scheduler.h"

struct PcscCard;
struct PcscWait;

class PcscNfcTagService : public NfcTagService {
 public:
  // `tagWorker` runs the raw operations' "Then" forms; it outlives the service.
  PcscNfcTagService(Scheduler& scheduler, LinkWorker& tagWorker);
  ~PcscNfcTagService() override;
  PcscNfcTagService(const PcscNfcTagService&) = delete;
  PcscNfcTagService& operator=(const PcscNfcTagService&) = delete;

  // Whether the PC/SC daemon answered when the service was made.
  bool daemonAnsweredAtStart() const { return answeredAtStart_; }

  bool isAvailable() override;
  void startSession(DiscoveryHandler onDiscovered, const std::string& waitingText, ErrorHandler onError) override;
  void stopSession(const std::string& text, bool isError) override;
  std::vector<std::uint8_t> readRaw(std::size_t count) override;
  bool writeRaw(const std::vector<std::uint8_t>& bytes) override;
  void readRawThen(std::size_t count, ReadDone done) override;
  void writeRawThen(const std::vector<std::uint8_t>& bytes, WriteDone done) override;
  void releaseTag(std::uint64_t handle) override;
  // The channel waits for a tag in turn with the reader monitor and sessions.
  std::unique_ptr<NfcTagChannel> openChannel(const std::string& reader) override;

  // The readers seen last, by name.
  std::vector<std::string> readers() const;

 private:
  friend class PcscTagChannel;

  // Both run off the UI thread too; `life` tells whether the service still
  // stands when the availability notice reaches the UI thread.
  void followReaders(const std::weak_ptr<char>& life);
  void setReaders(std::vector<std::string> readers, const std::weak_ptr<char>& life);
  // Runs a wait for a tag in turn with the reader monitor (see waitMutex_),
  // the monitor letting it go first.
  void waitInTurn(const std::function<void()>& wait);
  // Cancels the session's wait, if any, without waiting for its thread.
  void endWait();
  // Runs `work` on the held card on tagWorker_, then `done` with its result
  // on the UI thread; `refused` at once when the worker takes no more work.
  template <typename Result>
  void onTagWorker(std::function<Result(PcscCard*)> work, std::function<void(Result)> done, Result refused);

  Scheduler& scheduler_;
  LinkWorker& tagWorker_;
  bool answeredAtStart_ = false;
  std::shared_ptr<char> life_ = std::make_shared<char>();

  // The client library keeps one process-wide copy of the readers' states,
  // which two waits in parallel would both write: the monitor and a session
  // take turns (a session holds it for its whole wait and keeps the list).
  std::mutex waitMutex_;
  std::atomic<bool> sessionWants_{false};
  mutable std::mutex readersMutex_;
  std::vector<std::string> readers_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::intptr_t> monitorContext_{0};
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  std::thread monitor_;

  std::shared_ptr<PcscWait> session_;
  // Session threads still running (stopped ones finish a bounded command first).
  std::mutex sessionsMutex_;
  std::condition_variable sessionsEnded_;
  int runningSessions_ = 0;
  std::uint64_t generation_ = 0;  // of the session whose discovery may still be delivered
  std::shared_ptr<PcscCard> held_;
  std::uint64_t nextHandle_ = 1;
};
