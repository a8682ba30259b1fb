#pragma once
// PortAudio's start without the noise of its host APIs: initialising PortAudio probes ALSA and
// JACK, which on a machine without a sound card or without a JACK server write dozens of lines
// to standard error. Here the probe runs with ALSA's error handler silenced and standard error
// sent to /dev/null, and JACK is told never to start a server. Control threads only (it swaps
// the process's standard error for the length of the call).
#include <portaudio.h>

namespace audio {

// Pa_Initialize, quietly. Sets JACK_NO_START_SERVER for this process and the programs it starts.
PaError InitialisePortAudioQuietly();

}  // namespace audio
