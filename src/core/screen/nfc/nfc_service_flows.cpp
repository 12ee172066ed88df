// The service screens' flows: the reader test (a tag's first NDEF record) and
// the factory station's temperature read.

#include <exception>
#include <string>

#include "i18n/strings.h"
#include "screen/nfc/bloc_nfc.h"
#include "screen/nfc/nfc_log_text.h"
#include "utils/debug_console.h"

namespace {

using nfc_log::kTag;

// Texts of these flows that are not in the text catalogue.
constexpr const char* kTagNotReadable = "Tag not readable\n Your device is ok anymore";
constexpr const char* kTempReadFailed = "Error while reading Temp";
constexpr const char* kValueReadCanceled = "Op canceled by user";

// Each byte as the character of that code (Latin-1), written as UTF-8.
std::string textFromCharCodes(const NfcBytes& bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    if (b < 0x80) {
      text += static_cast<char>(b);
    } else {
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

}  // namespace

void NfcBloc::testReader() {
  if (!nfcAvailable()) {
    emit(NfcState_NotAvailable{});
    return;
  }
  emit(NfcState_TestNfc{});
  beginSession(
      t().reading,
      [this](const NfcTag& tag) {
        logInfo("Tag discovered! " + tag.description, kTag);
        if (tag.firstNdefRecordValue) {
          const std::string text = textFromCharCodes(*tag.firstNdefRecordValue);
          logInfo("tag value=" + text, kTag);
          emit(NfcState_TestNfcOK{text});
        } else {
          emit(NfcState_TestNfcOK{kTagNotReadable});
        }
        stopSessionWithSuccess(t().ok);
      },
      cancelOnPlatformError(),
      t().errorunknown);
}

void NfcBloc::readValue() {
  logInfo("NfcBloc-> Start Nfc ReadValue Session for real", kTag);
  try {
    openSession(
        "",
        [this](const NfcTag&) {
          // A tag left on the reader holds the tool's request until the device has put its value there.
          awaitAnswer(
              [this](const std::optional<NfcBytes>& bytes) {
                logInfo("NfcBloc-> Stop Session for real", kTag);
                if (!bytes) return endUnanswered();
                stopSessionWithSuccess("");
                if (bytes->empty()) {
                  emit(NfcState_CommKO{kTempReadFailed});
                } else {
                  emit(NfcState_ReadedTemp{*bytes});
                }
              },
              18);
        },
        [this](const std::string&) { emit(NfcState_CommKO{kValueReadCanceled}); });
  } catch (const std::exception& error) {
    logError(std::string("NfcBloc-> ReadValue session not started: ") + error.what(), kTag);
  }
}
