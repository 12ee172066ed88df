#pragma once
// What the first screen needs that can be had without the toolkit, prepared on
// another core while the toolkit connects to the display (about 20 ms): the
// font configuration, which fontconfig otherwise reads (dozens of XML files,
// about 5 ms) on the UI thread when the first font is asked for, and, for the
// window, the USB library and its first device list (the start screen marks
// the attached units). Fontconfig's loading is thread-safe: if the toolkit
// asks first, both load and one copy is kept.

#include <thread>

class StartUpPreparation {
 public:
  enum class Need { nothing, fonts, fontsAndUsbLink };

  explicit StartUpPreparation(Need need);
  ~StartUpPreparation();  // finish()

  StartUpPreparation(const StartUpPreparation&) = delete;
  StartUpPreparation& operator=(const StartUpPreparation&) = delete;

  // Waits for the preparation; done on this thread when no other was to be
  // had. Before anything that may end the process (the command line's
  // checks), so that no preparation outlives main.
  void finish();

 private:
  Need need_;
  bool done_ = false;
  std::thread worker_;
};
