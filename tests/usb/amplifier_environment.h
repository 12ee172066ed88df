#pragma once
// The one emulated amplifier (product 210, "DSP 5E USB") that every USB test
// of this process talks to. It is created before libusb starts, as it must be.

#include "emulated_amplifier.h"

inline constexpr int kAmplifierProductId = 210;

EmulatedAmplifier& amplifier();
// Enumerates until the amplifier is (or is no longer) there; uevents arrive asynchronously.
bool waitForEnumeration(bool present);
