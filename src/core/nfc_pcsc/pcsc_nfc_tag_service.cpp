#include "nfc_pcsc/pcsc_nfc_tag_service.h"

#include <PCSC/winscard.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "nfc_pcsc/card_standards.h"
#include "nfc_pcsc/ndef_message.h"
#include "nfc_pcsc/storage_card.h"
#include "utils/debug_console.h"

namespace {

constexpr std::string_view kTag = "pcsc_nfc_tag_service";
constexpr char kPnpReader[] = "\\\\?PnP?\\Notification";
// How long a blocked wait may take to notice that the service is going away.
constexpr DWORD kWaitSlice = 500;  // ms
// The most of a tag read at discovery to find its NDEF message.
constexpr std::size_t kLargestNdefRead = 1024;
// A tag answers a command in milliseconds; one that takes this long is gone.
constexpr std::chrono::milliseconds kTransmitBound{2000};

static_assert(sizeof(SCARDCONTEXT) <= sizeof(std::intptr_t));

std::string pcscText(LONG result) { return pcsc_stringify_error(result); }

std::optional<SCARDCONTEXT> establish() {
  SCARDCONTEXT context = 0;
  if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return std::nullopt;
  return context;
}

// The reader names, or nothing when the daemon no longer answers.
std::optional<std::vector<std::string>> listReaders(SCARDCONTEXT context) {
  DWORD size = 0;
  LONG result = SCardListReaders(context, nullptr, nullptr, &size);
  if (result == SCARD_E_NO_READERS_AVAILABLE) return std::vector<std::string>{};
  if (result != SCARD_S_SUCCESS) return std::nullopt;
  std::string names(size, '\0');
  result = SCardListReaders(context, nullptr, names.data(), &size);
  if (result == SCARD_E_NO_READERS_AVAILABLE) return std::vector<std::string>{};
  if (result != SCARD_S_SUCCESS) return std::nullopt;
  std::vector<std::string> readers;
  for (std::size_t at = 0; at < names.size() && names[at] != '\0';) {
    readers.emplace_back(names.c_str() + at);
    at += readers.back().size() + 1;
  }
  return readers;
}

// Runs a PC/SC call that a stuck reader may hold on a thread of its own, and
// gives it up after `bound`: the call then ends on its thread, which keeps
// what the call needs (the caller's captures) until it does. The client
// library holds a context's lock for a whole call, so nothing may use a
// context again once a call on it was given up.
std::optional<LONG> callWithin(std::chrono::milliseconds bound, std::function<LONG()> call) {
  struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<LONG> result;
  };
  auto outcome = std::make_shared<Outcome>();
  std::thread([outcome, call = std::move(call)] {
    const LONG result = call();
    std::lock_guard lock(outcome->mutex);
    outcome->result = result;
    outcome->done.notify_all();
  }).detach();
  std::unique_lock lock(outcome->mutex);
  outcome->done.wait_for(lock, bound, [&] { return outcome->result.has_value(); });
  return outcome->result;
}

}  // namespace

// A connected tag: its handle on the reader and how its memory is reached.
// It has a context of its own, so a command it gives up holds nothing else:
// a tag left a command unanswered for kTransmitBound is given up, the
// caller hears the tag stopped answering, the card takes no further command,
// and the waiting call ends on its own thread, which keeps the card until then.
struct PcscCard : std::enable_shared_from_this<PcscCard> {
  SCARDCONTEXT context = 0;
  SCARDHANDLE card = 0;
  DWORD protocol = 0;
  CardStandard standard{};
  std::string reader;
  std::uint64_t handle = 0;

  PcscCard() = default;
  PcscCard(const PcscCard&) = delete;
  PcscCard& operator=(const PcscCard&) = delete;
  ~PcscCard() {
    if (card != 0) SCardDisconnect(card, SCARD_LEAVE_CARD);
    if (context != 0) SCardReleaseContext(context);
  }

  // Made once the standard is known; it keeps the chunk size the reader takes.
  std::optional<StorageCard> storage;

  std::atomic<bool> givenUp{false};

  StorageCard& memory() {
    if (!storage) {
      storage.emplace([this](const CardBytes& command, std::string& cause) { return transmit(command, cause); },
                      standard.blockSize);
    }
    return *storage;
  }

  // Runs `call` on this card's context within kTransmitBound; false (and the
  // card given up) when it did not end in time.
  bool within(const std::function<LONG(PcscCard&)>& call, LONG& result) {
    if (givenUp) return false;
    const std::optional<LONG> ended =
        callWithin(kTransmitBound, [self = shared_from_this(), call] { return call(*self); });
    if (!ended) {
      givenUp = true;
      return false;
    }
    result = *ended;
    return true;
  }

 private:
  std::optional<CardBytes> transmit(const CardBytes& command, std::string& cause) {
    if (givenUp) {
      cause = "the tag stopped answering";
      return std::nullopt;
    }
    auto response = std::make_shared<CardBytes>(258);
    LONG result = SCARD_S_SUCCESS;
    const bool ended = within(
        [command, response](PcscCard& card) {
          const SCARD_IO_REQUEST* pci = card.protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
          DWORD length = static_cast<DWORD>(response->size());
          const LONG sent = SCardTransmit(card.card, pci, command.data(), static_cast<DWORD>(command.size()), nullptr,
                                          response->data(), &length);
          response->resize(sent == SCARD_S_SUCCESS ? length : 0);
          return sent;
        },
        result);
    if (!ended) {
      cause = "the tag left a command unanswered for " + std::to_string(kTransmitBound.count()) + " ms";
      return std::nullopt;
    }
    if (result != SCARD_S_SUCCESS) {
      cause = pcscText(result);
      return std::nullopt;
    }
    return std::move(*response);
  }
};

// One wait for a tag, on its own thread and PC/SC context. Stopping it
// cancels the wait without waiting for its thread (which may be finishing a
// bounded command on a tag): the thread and the service share it, the last
// one lets the context go. The tag it finds has a context of its own.
struct PcscWait {
  SCARDCONTEXT context = 0;
  std::atomic<bool> stopped{false};

  explicit PcscWait(SCARDCONTEXT context) : context(context) {}
  PcscWait(const PcscWait&) = delete;
  PcscWait& operator=(const PcscWait&) = delete;
  ~PcscWait() { SCardReleaseContext(context); }
  void stop() {
    stopped = true;
    SCardCancel(context);
  }
};

namespace {

// The raw operations on a connected tag (none: nothing presented); failures
// are logged with their cause, never with the tag's content.
std::vector<std::uint8_t> readCard(PcscCard* card, std::size_t count) {
  if (card == nullptr) {
    logError("read of " + std::to_string(count) + " bytes: no tag presented", kTag);
    return {};
  }
  try {
    return card->memory().read(0, count);
  } catch (const StorageCardError& error) {
    logError("read of " + std::to_string(count) + " bytes failed: " + error.what(), kTag);
    return {};
  }
}

TagWrite writeCard(PcscCard* card, const std::vector<std::uint8_t>& bytes) {
  if (card == nullptr) {
    logError("write of " + std::to_string(bytes.size()) + " bytes: no tag presented", kTag);
    return TagWrite::nothing;
  }
  try {
    card->memory().write(bytes);
    return TagWrite::written;
  } catch (const StorageCardError& error) {
    const bool began = card->memory().writeBegan();
    logError("write of " + std::to_string(bytes.size()) + " bytes failed" +
                 (began ? "" : " before any byte went out") + ": " + error.what(),
             kTag);
    return began ? TagWrite::cut : TagWrite::nothing;
  }
}

// How a connection to a tag ended: the card, or why there is none.
struct Connection {
  std::shared_ptr<PcscCard> card;
  bool silent = false;  // the reader held the connection past the bound
};

// Connects to the tag on `reader` in a context of its own; no card (with the
// reason logged) when it went away again, is of a standard we do not read,
// or the reader does not answer.
Connection connect(const std::string& reader) {
  const std::optional<SCARDCONTEXT> context = establish();
  if (!context) {
    logWarning("tag on " + reader + " not connected: the PC/SC daemon does not answer", kTag);
    return {};
  }
  auto card = std::make_shared<PcscCard>();
  card->context = *context;
  card->reader = reader;
  auto atr = std::make_shared<std::vector<std::uint8_t>>(MAX_ATR_SIZE);
  auto step = std::make_shared<std::string>();
  LONG result = SCARD_S_SUCCESS;
  const bool ended = card->within(
      [reader, atr, step](PcscCard& target) {
        LONG connected = SCardConnect(target.context, reader.c_str(), SCARD_SHARE_SHARED,
                                      SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &target.card, &target.protocol);
        if (connected != SCARD_S_SUCCESS) {
          target.card = 0;
          *step = "not connected";
          return connected;
        }
        DWORD atrLength = static_cast<DWORD>(atr->size());
        DWORD state = 0;
        DWORD protocol = 0;
        *step = "gave no ATR";
        const LONG status = SCardStatus(target.card, nullptr, nullptr, &state, &protocol, atr->data(), &atrLength);
        atr->resize(status == SCARD_S_SUCCESS ? atrLength : 0);
        return status;
      },
      result);
  if (!ended) {
    logWarning("tag on " + reader + " does not answer: the reader held the connection for " +
                   std::to_string(kTransmitBound.count()) + " ms",
               kTag);
    return {nullptr, true};
  }
  if (result != SCARD_S_SUCCESS) {
    logWarning("tag on " + reader + " " + *step + ": " + pcscText(result), kTag);
    return {};
  }
  const std::optional<CardStandard> standard = cardStandardOf(*atr);
  if (!standard) {
    logWarning("tag on " + reader + " is not an ISO 15693 or ISO 14443-A memory tag (ATR " + hexText(*atr) + ")",
               kTag);
    return {};
  }
  card->standard = *standard;
  return {card, false};
}

// What the discovery handler is told: the tag's standard, UID and reader, and
// the payload of its first NDEF record when it carries a message. Nothing when
// the tag does not answer (taken away again, a swap the daemon has not seen
// yet, or a command left unanswered: then the card is given up).
std::optional<NfcTag> describe(PcscCard& card) {
  NfcTag tag;
  StorageCard& memory = card.memory();
  try {
    tag.description = std::string(card.standard.name) + " tag, UID " + hexText(memory.uid()) + ", on " + card.reader;
  } catch (const StorageCardError& error) {
    logWarning("tag on " + card.reader + " does not answer: " + error.what(), kTag);
    return std::nullopt;
  }
  try {
    const CardBytes start = memory.read(0, ndef::kProbeBytes);
    if (const std::optional<std::size_t> end = ndef::messageEnd(start)) {
      tag.firstNdefRecordValue = ndef::firstRecordValue(memory.read(0, std::min(*end, kLargestNdefRead)));
    }
  } catch (const StorageCardError& error) {
    logWarning("tag on " + card.reader + ": no NDEF message read: " + error.what(), kTag);
    if (card.givenUp) return std::nullopt;
  }
  return tag;
}

struct Discovery {
  std::shared_ptr<PcscCard> card;
  NfcTag tag;
  std::vector<std::string> readersWithTag;  // its own first
};

// Why a wait for a tag found none.
struct WaitFailure {
  std::string text;     // empty when the wait was stopped
  bool silent = false;  // a tag came but left a command unanswered
};

// Waits until a known tag that answers lies on one of the readers. Nothing
// when the wait was stopped, the deadline passed, the daemon went away or a
// tag stopped answering (then `failure` says so). A tag that stops answering
// ends the wait: it lies there still and nothing can be done with it.
std::optional<Discovery> waitForTag(SCARDCONTEXT context, const std::atomic<bool>& stopped,
                                   const std::function<void(const std::vector<std::string>&)>& seen,
                                   WaitFailure& failure, const std::string& onlyReader = {},
                                   std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
  std::vector<std::string> readers;
  std::vector<SCARD_READERSTATE> states;
  bool relist = true;
  while (!stopped) {
    if (deadline && std::chrono::steady_clock::now() >= *deadline) {
      failure.text = "no tag was laid on the reader in time";
      return std::nullopt;
    }
    if (relist) {
      const std::optional<std::vector<std::string>> listed = listReaders(context);
      if (!listed) {
        failure.text = "the PC/SC daemon stopped answering";
        return std::nullopt;
      }
      if (listed->empty()) {
        failure.text = "the NFC reader was unplugged";
        return std::nullopt;
      }
      readers = *listed;
      seen(readers);
      states.assign(readers.size() + 1, SCARD_READERSTATE{});
      for (std::size_t i = 0; i < readers.size(); ++i) states[i].szReader = readers[i].c_str();
      states.back().szReader = kPnpReader;
      for (SCARD_READERSTATE& state : states) state.dwCurrentState = SCARD_STATE_UNAWARE;
      relist = false;
    }
    const LONG result = SCardGetStatusChange(context, kWaitSlice, states.data(), static_cast<DWORD>(states.size()));
    if (result == SCARD_E_TIMEOUT) continue;
    if (result == SCARD_E_CANCELLED || stopped) return std::nullopt;
    if (result != SCARD_S_SUCCESS) {
      failure.text = "waiting for a tag failed: " + pcscText(result);
      return std::nullopt;
    }
    for (std::size_t i = 0; i < readers.size(); ++i) {
      SCARD_READERSTATE& state = states[i];
      // A tag lies there that was not there before (the daemon counts tags in the high word).
      const bool arrived = (state.dwEventState & SCARD_STATE_PRESENT) != 0 &&
                           ((state.dwCurrentState & SCARD_STATE_PRESENT) == 0 ||
                            (state.dwEventState >> 16) != (state.dwCurrentState >> 16));
      const bool gone = (state.dwEventState & (SCARD_STATE_UNKNOWN | SCARD_STATE_IGNORE)) != 0;
      state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
      if (gone) relist = true;
      if (!arrived || (state.dwEventState & SCARD_STATE_MUTE) != 0) continue;
      if (!onlyReader.empty() && readers[i] != onlyReader) continue;
      const Connection connection = connect(readers[i]);
      if (connection.card) {
        if (std::optional<NfcTag> tag = describe(*connection.card)) {
          std::vector<std::string> withTag{readers[i]};
          for (std::size_t j = 0; j < readers.size(); ++j) {
            if (j != i && (states[j].dwEventState & SCARD_STATE_PRESENT) != 0) withTag.push_back(readers[j]);
          }
          return Discovery{connection.card, *tag, std::move(withTag)};
        }
      }
      if (connection.silent || (connection.card && connection.card->givenUp)) {
        failure = {"the tag on " + readers[i] + " stopped answering", true};
        return std::nullopt;
      }
    }
    SCARD_READERSTATE& pnp = states.back();
    if ((pnp.dwEventState & SCARD_STATE_CHANGED) != 0) relist = true;
    pnp.dwCurrentState = pnp.dwEventState & ~SCARD_STATE_CHANGED;
  }
  return std::nullopt;
}

}  // namespace

PcscNfcTagService::PcscNfcTagService(Scheduler& scheduler, LinkWorker& tagWorker)
    : scheduler_(scheduler), tagWorker_(tagWorker) {
  if (std::optional<SCARDCONTEXT> context = establish()) {
    answeredAtStart_ = true;
    if (std::optional<std::vector<std::string>> readers = listReaders(*context)) {
      setReaders(std::move(*readers), life_);
    }
    SCardReleaseContext(*context);
  }
  monitor_ = std::thread([this, life = std::weak_ptr<char>(life_)] { followReaders(life); });
}

PcscNfcTagService::~PcscNfcTagService() {
  life_.reset();
  endWait();
  {
    // Session threads use the service until they end.
    std::unique_lock lock(sessionsMutex_);
    sessionsEnded_.wait(lock, [this] { return runningSessions_ == 0; });
  }
  held_.reset();
  {
    std::lock_guard lock(wakeMutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (const std::intptr_t context = monitorContext_.load()) SCardCancel(static_cast<SCARDCONTEXT>(context));
  monitor_.join();
}

std::vector<std::string> PcscNfcTagService::readers() const {
  std::lock_guard lock(readersMutex_);
  return readers_;
}

bool PcscNfcTagService::isAvailable() { return !readers().empty(); }

void PcscNfcTagService::setReaders(std::vector<std::string> readers, const std::weak_ptr<char>& life) {
  std::lock_guard lock(readersMutex_);
  if (readers == readers_) return;
  std::string names;
  for (const std::string& reader : readers) names += (names.empty() ? "" : ", ") + reader;
  logInfo(readers.empty() ? std::string("no NFC reader") : "NFC readers: " + names, kTag);
  const bool availabilityChanges = readers.empty() != readers_.empty();
  readers_ = std::move(readers);
  if (availabilityChanges) {
    scheduler_.post([this, life] {
      if (!life.expired()) availabilityChanged();
    });
  }
}

// Keeps the reader list current: waits on the daemon's plug-and-play
// notification, and for the daemon itself while it does not answer.
void PcscNfcTagService::followReaders(const std::weak_ptr<char>& life) {
  while (!stopping_) {
    const std::optional<SCARDCONTEXT> context = establish();
    if (!context) {
      setReaders({}, life);
      std::unique_lock lock(wakeMutex_);
      wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_.load(); });
      continue;
    }
    monitorContext_ = static_cast<std::intptr_t>(*context);
    SCARD_READERSTATE pnp{};
    pnp.szReader = kPnpReader;
    pnp.dwCurrentState = SCARD_STATE_UNAWARE;
    while (!stopping_) {
      // A session's wait follows the readers meanwhile (see waitMutex_); a
      // session about to wait goes first.
      std::unique_lock wait(waitMutex_, std::defer_lock);
      if (sessionWants_ || !wait.try_lock()) {
        std::unique_lock lock(wakeMutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(kWaitSlice), [this] { return stopping_.load(); });
        continue;
      }
      const std::optional<std::vector<std::string>> readers = listReaders(*context);
      if (!readers) break;
      setReaders(*readers, life);
      const LONG result = SCardGetStatusChange(*context, kWaitSlice, &pnp, 1);
      if (result == SCARD_E_TIMEOUT) continue;
      if (result != SCARD_S_SUCCESS) break;
      pnp.dwCurrentState = pnp.dwEventState & ~SCARD_STATE_CHANGED;
    }
    monitorContext_ = 0;
    SCardReleaseContext(*context);
  }
}

void PcscNfcTagService::waitInTurn(const std::function<void()>& wait) {
  sessionWants_ = true;
  std::lock_guard waiting(waitMutex_);
  sessionWants_ = false;
  wait();
}

void PcscNfcTagService::startSession(DiscoveryHandler onDiscovered, const std::string& waitingText,
                                     ErrorHandler onError) {
  endWait();
  held_.reset();
  const std::optional<SCARDCONTEXT> context = establish();
  if (!context) throw NfcSessionError("the PC/SC daemon does not answer");
  auto wait = std::make_shared<PcscWait>(*context);
  session_ = wait;
  const std::uint64_t generation = ++generation_;
  const std::uint64_t handle = nextHandle_++;
  logInfo("waiting for a tag" + (waitingText.empty() ? std::string() : " (" + waitingText + ")"), kTag);
  std::weak_ptr<char> life = life_;
  {
    std::lock_guard lock(sessionsMutex_);
    ++runningSessions_;
  }
  std::thread([this, wait, life, generation, handle, onDiscovered = std::move(onDiscovered),
               onError = std::move(onError)] {
    WaitFailure waited;
    std::optional<Discovery> found;
    waitInTurn([&] {
      found = waitForTag(
          wait->context, wait->stopped,
          [this, &life](const std::vector<std::string>& readers) { setReaders(readers, life); }, waited);
    });
    if (!wait->stopped) {
      if (found) {
        found->card->handle = handle;
        found->tag.handle = handle;
        logInfo("tag found: " + found->tag.description, kTag);
      }
      // The handlers run on the UI thread, unless the session ended meanwhile
      // (then the tag is let go with the last reference).
      scheduler_.post([this, life, generation, found, failure = waited.text, onDiscovered, onError] {
        if (life.expired() || generation != generation_) return;
        if (!found) {
          logError("NFC session ended: " + failure, kTag);
          if (onError) onError(failure);
          return;
        }
        held_ = found->card;
        onDiscovered(found->tag);
      });
    }
    std::lock_guard lock(sessionsMutex_);
    --runningSessions_;
    sessionsEnded_.notify_all();
  }).detach();
}

void PcscNfcTagService::endWait() {
  if (session_) session_->stop();
  session_.reset();
}

void PcscNfcTagService::stopSession(const std::string& text, bool isError) {
  if (!session_) return;
  ++generation_;
  endWait();
  if (!text.empty()) logInfo(std::string(isError ? "session ended with an error: " : "session ended: ") + text, kTag);
}

std::vector<std::uint8_t> PcscNfcTagService::readRaw(std::size_t count) { return readCard(held_.get(), count); }

bool PcscNfcTagService::writeRaw(const std::vector<std::uint8_t>& bytes) {
  return writeCard(held_.get(), bytes) == TagWrite::written;
}

template <typename Result>
void PcscNfcTagService::onTagWorker(std::function<Result(PcscCard*)> work, std::function<void(Result)> done,
                                    Result refused) {
  // The job keeps the card: a tag let go meanwhile still ends its command.
  auto job = [card = held_, &scheduler = scheduler_, life = std::weak_ptr<char>(life_), work, done] {
    Result result = work(card.get());
    scheduler.post([life, done, result = std::move(result)] {
      if (!life.expired()) done(result);
    });
  };
  if (!tagWorker_.post(std::move(job))) done(std::move(refused));
}

void PcscNfcTagService::readRawThen(std::size_t count, ReadDone done) {
  onTagWorker<std::vector<std::uint8_t>>([count](PcscCard* card) { return readCard(card, count); }, std::move(done),
                                         {});
}

void PcscNfcTagService::writeRawThen(const std::vector<std::uint8_t>& bytes, WriteDone done) {
  onTagWorker<bool>([bytes](PcscCard* card) { return writeCard(card, bytes) == TagWrite::written; }, std::move(done),
                    false);
}

void PcscNfcTagService::releaseTag(std::uint64_t handle) {
  if (held_ && held_->handle == handle) held_.reset();
}

// The device operations' way to the tag: the wait for it takes its turn with
// the reader monitor, as a session's does; then the tag is the channel's
// until the channel goes.
class PcscTagChannel : public NfcTagChannel {
 public:
  PcscTagChannel(PcscNfcTagService& service, std::string reader) : service_(service), reader_(std::move(reader)) {}

  TagArrival awaitTag(const std::atomic<bool>& stop, std::chrono::milliseconds patience) override {
    card_.reset();
    const std::optional<SCARDCONTEXT> context = establish();
    if (!context) {
      logError("no tag: the PC/SC daemon does not answer", kTag);
      return TagArrival::none;
    }
    WaitFailure failure;
    std::optional<Discovery> found;
    service_.waitInTurn([&] {
      found = waitForTag(
          *context, stop,
          [this](const std::vector<std::string>& readers) { service_.setReaders(readers, service_.life_); }, failure,
          reader_, std::chrono::steady_clock::now() + patience);
    });
    SCardReleaseContext(*context);
    if (!found) {
      if (!failure.text.empty()) logError("no tag: " + failure.text, kTag);
      return failure.silent ? TagArrival::silent : TagArrival::none;
    }
    card_ = found->card;
    description_ = found->tag.description;
    readersWithTag_ = found->readersWithTag;
    return TagArrival::laid;
  }

  std::vector<std::uint8_t> read(std::size_t count) override { return readCard(card_.get(), count); }
  TagWrite write(const std::vector<std::uint8_t>& bytes) override { return writeCard(card_.get(), bytes); }

  std::string description() const override { return description_; }
  std::vector<std::string> readersWithTag() const override { return readersWithTag_; }

 private:
  PcscNfcTagService& service_;
  std::string reader_;
  std::shared_ptr<PcscCard> card_;
  std::string description_;
  std::vector<std::string> readersWithTag_;
};

std::unique_ptr<NfcTagChannel> PcscNfcTagService::openChannel(const std::string& reader) {
  return std::make_unique<PcscTagChannel>(*this, reader);
}
