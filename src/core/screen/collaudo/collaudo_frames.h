#pragma once
// The frames of the factory commands: a copy of the command's predefined
// header with device id 252, the command's data, and the CRC-16 of the data
// low byte first. The shared header instances are copied, not changed, so
// other users of them keep seeing the header they set up.

#include <cstdint>
#include <optional>
#include <string>

#include "nfc_management/nfc_map_memory_v1.h"
#include "screen/collaudo/general_value.h"

// The frame a general value row sends; nothing for rows without a command of
// their own (GBL_PSW) and for UPGRADE, which sends two steps.
std::optional<NfcBytes> generalValueFrame(const GeneralValue& row, const GeneralParams& params);

// The upgrade step frames.
inline constexpr int kUpgradeSteps = 2;
inline constexpr int kUpgradeStepBytes = 240;
inline constexpr int kUpgradeBaseAddress = 0x38000;
int upgradeStepAddress(int step);
NfcBytes upgradeStepFrame(int step);

// The station panel's frames: serial number, global password and barcode
// together; and the start of the device's test mode.
NfcBytes serialAndBarcodeFrame(int serial, int globalPsw, const std::string& barcode);
NfcBytes collaudoFrame();

// A factory frame as log text, the password bytes and the CRC masked
// (SERIAL, SERIAL&BC and USR_PSW frames carry a password).
std::string maskedCollaudoFrameText(const NfcBytes& frame);
// The data part (after the header) of such a frame, masked the same way.
std::string maskedCollaudoDataText(const NfcBytes& frame);
