// The virtual amplifier tag as a program: puts a device's (or a bridge's) tag
// on pcscd's virtual reader until it is stopped, so the NFC screens can be
// tried without hardware (tools/demo --nfc).
//
//   orvusb-virtual-tag [--device ID] [--bridge-to ID] [--end N] [--iso14443] [--answer-at-once]
//
// The device answers a request as one on a desktop reader does, a little
// later; --answer-at-once makes it answer at once.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "virtual_amplifier_tag.h"

int main(int argc, char** argv) {
  int deviceId = 103;
  int end = 576;
  int attached = 0;
  bool iso14443 = false;
  bool atOnce = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--device" && hasValue) {
      deviceId = std::atoi(argv[++i]);
    } else if (arg == "--bridge-to" && hasValue) {
      attached = std::atoi(argv[++i]);
    } else if (arg == "--end" && hasValue) {
      end = std::atoi(argv[++i]);
    } else if (arg == "--iso14443") {
      iso14443 = true;
    } else if (arg == "--answer-at-once") {
      atOnce = true;
    } else {
      std::cerr << "usage: orvusb-virtual-tag [--device ID] [--bridge-to ID] [--end N] [--iso14443] [--answer-at-once]\n";
      return 2;
    }
  }
  VirtualAmplifierTag tag(deviceId, end);
  if (iso14443) tag.setStandard(VirtualAmplifierTag::kIso14443A);
  if (atOnce) tag.withPeer([](ScriptedNfcPeer& peer) { peer.answerAfterReads(0); });
  if (attached != 0) {
    tag.withPeer([attached](ScriptedNfcPeer& peer) {
      peer.actAsBridge();
      peer.setAttachedDevice(attached);
    });
  }
  // The reader takes the tag away now and then (pcscd restarts): put it back.
  while (true) {
    if (tag.present()) {
      std::cout << "virtual tag on the reader (device " << deviceId << ")" << std::endl;
      tag.serve();
      std::cout << "virtual tag taken away" << std::endl;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}
