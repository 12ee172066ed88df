// Identity: the framing byte, the model, the releases, the layout number, the
// passwords, the serial number and the bar code.

#include <string>
#include <vector>

#include "models/codec/codec_areas.h"
#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"
#include "utils/debug_console.h"

namespace codec {

namespace {

// Latin-1 byte → UTF-8, so any bar code byte stays one character.
void appendCodePoint(std::string& text, std::uint8_t code) {
  // Codes below 0x80 stay one UTF-8 byte. Higher ones split into a lead byte with the top two bits
  // and a second byte with the low six: 0xE9 becomes 0xC3 0xA9.
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

// Turns UTF-8 text back into code points, undoing appendCodePoint. A byte that starts no valid
// sequence is taken alone at its own value, so malformed text is never dropped or rejected. The
// configuration check counts bar code characters with this same function, so both sides agree on
// the length.
std::vector<std::int64_t> codePoints(const std::string& text) {
  std::vector<std::int64_t> codes;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    std::int64_t code = lead;
    if (lead >= 0xC0 && lead < 0xE0) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF8) {
      length = 4;
      code = lead & 0x07;
    }
    // The length test comes first and stops the loop below from reading past the end of a cut-off
    // sequence.
    bool valid = length == 1 || i + length <= text.size();
    for (std::size_t j = 1; valid && j < length; ++j) {
      const auto next = static_cast<unsigned char>(text[i + j]);
      if ((next & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (next & 0x3F);
    }
    // Only the lead byte is used up here, so the bytes after it are decoded afresh: 0xE9 0x41
    // gives the two codes 0xE9 and 0x41.
    if (!valid) {
      length = 1;
      code = lead;
    }
    codes.push_back(code);
    i += length;
  }
  return codes;
}

void encodeIdentity(const OrvDeviceDsp& model, const Encoding& to) {
  const cfg_version& layout = to.layout;
  dsp_image::writeByte(to.image, "start", layout.start, kFramingByte);
  // A DecodeError in this block ends in a warning, and the remaining identity fields are still
  // written.
  try {
    if (!layout.model) throw DecodeError("model: missing from the layout");
    dsp_image::writeByte(to.image, "model", *layout.model, model.deviceId);
  } catch (const DecodeError&) {
    logWarning("model not preset", kTag);
  }
  dsp_image::writeByte(to.image, "relHW", layout.relHW, model.info.hw);
  dsp_image::writeByte(to.image, "relFW", layout.relFW, model.info.fw);
  dsp_image::writeByte(to.image, "cfgver", layout.cfgver, layout.index);
  dsp_image::writeNumber(to.image, "pswUser", layout.pswUser, model.info.psw_usr);
  logInfo("pswUser: [***]", kTag);
  dsp_image::writeNumber(to.image, "pswGlobal", layout.pswGlobal, model.info.psw_gbl);
  logInfo("pswGlobal: [***]", kTag);
  dsp_image::writeNumber(to.image, "serialNbr", layout.serialNbr, model.info.serial);
  // The serial number is read back from the image, so the log shows the stored bytes and not the
  // model's value.
  logInfo("Serial: " + bytesToText(dsp_image::readSpan(to.image, "serialNbr", layout.serialNbr)), kTag);
  try {
    if (!layout.barcode) throw DecodeError("barcode: missing from the layout");
    const std::vector<std::int64_t> codes = codePoints(model.info.barcode);
    // The last place of the field stays 0.
    for (std::int64_t i = 0; i + 1 < layout.barcode->nbytes; ++i) {
      // A text that is too short stops the loop after its own characters are written: with an
      // 8-byte field and 5 characters, places 0 to 4 are set and the sixth raises the warning.
      if (i >= static_cast<std::int64_t>(codes.size())) throw DecodeError("barcode: shorter than its field");
      dsp_image::writeByte(to.image, "barcode", layout.barcode->start, codes[static_cast<std::size_t>(i)],
                           dsp_image::at("barcode", i));
    }
  } catch (const DecodeError&) {
    logWarning("barcode not preset", kTag);
  }
}

void decodeIdentity(OrvDeviceDsp& model, const Decoding& from) {
  const cfg_version& layout = from.layout;
  Info& info = model.info;
  info.hw = dsp_image::readByte(from.image, "relHW", layout.relHW);
  info.fw = dsp_image::readByte(from.image, "relFW", layout.relFW);
  info.serial = twoBytes(from.image, "serialNbr", layout.serialNbr);
  info.psw_gbl = twoBytes(from.image, "pswGlobal", layout.pswGlobal);
  info.psw_usr = twoBytes(from.image, "pswUser", layout.pswUser);
  logInfo("hw=" + std::to_string(info.hw) + " fw=" + std::to_string(info.fw) +
              " serial=" + std::to_string(info.serial) + " psw_gbl=*** psw_usr=***",
          kTag);
  // Implausible releases are only logged; decoding goes on with the values as read.
  if (info.hw < 10 || info.fw < 10) logError("HW or FW error", kTag);
  // Without a bar code field the model keeps the bar code it had.
  if (!layout.barcode) {
    logWarning("barcode not present", kTag);
    return;
  }
  std::string text;
  std::vector<std::uint8_t> raw;
  for (std::int64_t i = 0; i < layout.barcode->nbytes; ++i) {
    const std::uint8_t code = dsp_image::readByte(from.image, "barcode", layout.barcode->start, i);
    raw.push_back(code);
    // Zero bytes become blanks, so the text has as many characters as the field has bytes and is
    // long enough to be encoded again. The raw list keeps the zeros for the log.
    appendCodePoint(text, code == 0 ? ' ' : code);
  }
  info.barcode = text;
  logInfo("BARCODE: <" + text + ">", kTag);
  logInfo("BARCODE RAW: " + bytesToText(raw), kTag);
}

}  // namespace codec
