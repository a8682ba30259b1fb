#include "common/audio/quiet_probe.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace audio {
namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Standard error goes to /dev/null while the object lives.
class SilencedStderr {
 public:
  SilencedStderr() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~SilencedStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  SilencedStderr(const SilencedStderr&) = delete;
  SilencedStderr& operator=(const SilencedStderr&) = delete;

 private:
  int saved_ = -1;
};

std::mutex g_probeMutex;  // two probes at once would restore each other's standard error

}  // namespace

PaError InitialisePortAudioQuietly() {
  std::lock_guard<std::mutex> lock(g_probeMutex);
  // A probe must never start a JACK server (it would take the sound card from everyone else).
  // JACK looks only at whether the variable exists; it is set once, at the first probe.
  if (!std::getenv("JACK_NO_START_SERVER")) ::setenv("JACK_NO_START_SERVER", "1", 1);
  snd_lib_error_set_handler(IgnoreAlsaError);
  PaError result;
  {
    SilencedStderr silenced;
    result = Pa_Initialize();
  }
  snd_lib_error_set_handler(nullptr);
  return result;
}

}  // namespace audio
