#pragma once
// Fontconfig reads its configuration (dozens of XML files) when the first font
// is asked for: about 5 ms on the UI thread before the first screen can be laid
// out. Made first thing in main, FontConfigWarmUp has that reading done on
// another core while the toolkit connects to the display; the toolkit then finds
// it loaded. Fontconfig's loading is thread-safe: if the toolkit asks first, both
// load and one copy is kept.

#include <thread>

class FontConfigWarmUp {
 public:
  FontConfigWarmUp();
  ~FontConfigWarmUp();  // waits for the reading, long over by then

  FontConfigWarmUp(const FontConfigWarmUp&) = delete;
  FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

 private:
  std::thread reader_;
};
