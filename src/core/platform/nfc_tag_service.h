#pragma once
// The platform's NFC tag session service. One instance serves the whole
// process (NfcHelper::service()).
//
// A session polls for one tag (ISO 14443, ISO 15693, ISO 18092). When a tag is
// presented the discovery handler runs once, on the user-interface thread,
// with what was read at discovery. The tag then stays presented for the raw
// operations until the controller releases it (releaseTag with the tag's
// handle) or a new session starts: stopping the session does not release it,
// so a controller may close the platform's sheet and still finish its
// exchange, also after a timed pause. The error handler runs when the
// platform ends the session with an error. Without a reader the raw
// operations fail at once. Screens that wait for a reader watch the
// service's availability instead of asking it again and again.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct NfcTag {
  // Names this presentation of a tag (for releaseTag).
  std::uint64_t handle = 0;
  // The tag's data as the platform describes it, for the log.
  std::string description;
  // Value of the first record of the tag's NDEF message, read at discovery
  // (a text record's text, without its language code); nothing when the tag
  // carries no NDEF record.
  std::optional<std::vector<std::uint8_t>> firstNdefRecordValue;
};

// A session that could not be started.
class NfcSessionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a wait for a tag ended.
enum class TagArrival {
  laid,     // a tag lies on the reader and answered
  none,     // `stop` was set, or no tag came within the patience
  silent,   // a tag came but left a command unanswered: it is not usable
};

// How a write to a tag ended.
enum class TagWrite {
  written,  // the tag took every byte
  nothing,  // it failed before the first byte went out: the tag holds what it held
  cut,      // it failed after bytes went out: the tag may hold part of them
};

// A tag on a reader reached from a link's own thread, one call after the
// other: for device operations that block (the CLI, a screen's worker).
// Every call is bounded, whatever the tag does.
class NfcTagChannel {
 public:
  virtual ~NfcTagChannel() = default;
  // Waits until a tag lies on the reader and answers, up to `patience` or
  // until `stop` is set.
  virtual TagArrival awaitTag(const std::atomic<bool>& stop, std::chrono::milliseconds patience) = 0;
  // n bytes from the start of the tag's memory; empty when the tag did not answer.
  virtual std::vector<std::uint8_t> read(std::size_t count) = 0;
  // Writes from the start of the tag's memory.
  virtual TagWrite write(const std::vector<std::uint8_t>& bytes) = 0;
  // What the reader and the tag are, for the log.
  virtual std::string description() const = 0;
  // The readers a tag lay on when this channel's tag was found, its own
  // first: more than one means the tool chose among them.
  virtual std::vector<std::string> readersWithTag() const { return {}; }
};

class NfcTagService {
 public:
  using DiscoveryHandler = std::function<void(const NfcTag& tag)>;
  using ErrorHandler = std::function<void(const std::string& error)>;

  virtual ~NfcTagService() = default;

  // Whether the platform has a usable NFC reader.
  virtual bool isAvailable() = 0;

  // Opens a session; `waitingText` is shown while waiting on platforms that
  // show a sheet. `onError` may be empty. Throws NfcSessionError when the
  // session cannot start.
  virtual void startSession(DiscoveryHandler onDiscovered, const std::string& waitingText,
                            ErrorHandler onError) = 0;
  // Ends the session with a text for the platform's sheet: a success text or,
  // with isError, an error text.
  virtual void stopSession(const std::string& text, bool isError) = 0;

  // n bytes read from the presented tag, beginning with the frame the device
  // or the bridge placed there; empty on failure. Blocks while the tag
  // answers: the user-interface thread uses readRawThen.
  virtual std::vector<std::uint8_t> readRaw(std::size_t count) = 0;
  // Writes the bytes where the device or the bridge picks them up. Blocks as
  // readRaw does: the user-interface thread uses writeRawThen.
  virtual bool writeRaw(const std::vector<std::uint8_t>& bytes) = 0;

  // As readRaw and writeRaw, without holding the caller: `done` runs on the
  // user-interface thread with the result once the tag has answered or
  // failed (never when the service is gone by then). A service whose tag
  // answers at once may run `done` before returning.
  using ReadDone = std::function<void(std::vector<std::uint8_t> bytes)>;
  using WriteDone = std::function<void(bool written)>;
  virtual void readRawThen(std::size_t count, ReadDone done) { done(readRaw(count)); }
  virtual void writeRawThen(const std::vector<std::uint8_t>& bytes, WriteDone done) { done(writeRaw(bytes)); }
  // Done with the tag of that presentation; a stale handle is ignored.
  virtual void releaseTag(std::uint64_t handle) = 0;

  // A channel to the tag on `reader` (any reader when empty), for the device
  // operations; nothing when this service has no such channel.
  virtual std::unique_ptr<NfcTagChannel> openChannel(const std::string& reader) {
    (void)reader;
    return nullptr;
  }

  // Keeps its handler watching while it lives (also past the service).
  class AvailabilityWatch;
  // The handler runs on the user-interface thread whenever isAvailable() may
  // have changed: a reader plugged in or taken out, the daemon back or gone.
  [[nodiscard]] AvailabilityWatch watchAvailability(std::function<void()> handler);
  // As watchAvailability, for a screen waiting for a reader: the handler runs
  // only when one is there.
  [[nodiscard]] AvailabilityWatch watchReaderArrival(std::function<void()> handler);

 protected:
  // For the service, on the user-interface thread.
  void availabilityChanged();

 private:
  struct Watchers {
    std::map<std::uint64_t, std::function<void()>> handlers;
    std::uint64_t next = 1;
  };
  std::shared_ptr<Watchers> watchers_ = std::make_shared<Watchers>();
};

class NfcTagService::AvailabilityWatch {
 public:
  AvailabilityWatch(std::weak_ptr<Watchers> watchers, std::uint64_t id) : watchers_(std::move(watchers)), id_(id) {}
  AvailabilityWatch(AvailabilityWatch&& other) noexcept : watchers_(std::move(other.watchers_)), id_(other.id_) {}
  AvailabilityWatch& operator=(AvailabilityWatch&&) = delete;
  ~AvailabilityWatch();

 private:
  std::weak_ptr<Watchers> watchers_;
  std::uint64_t id_;
};
