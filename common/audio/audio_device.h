#pragma once
// Output devices and the layer's global settings.
//
// A device mixes every stream that plays on it: the PortAudio outputs (device 1 = the system's
// default output, 2 upward the others), "No sound" (device 0: a thread that consumes the mix at
// real-time pace and plays nothing), and the offline device (kOfflineDevice), which mixes only
// when Render is called and can write what it renders to a WAV file. Every device runs at the rate
// given to DeviceInit (the suite uses 44 100 Hz) and has two channels unless a multichannel sound
// card is opened with speaker assignment.
//
// Threads: every function here is for the program's control thread (the UI thread; the layer
// serialises its calls internally, so a worker thread may use it too), never for a DSP or user
// stream callback. None of them blocks on the audio thread except where noted.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "common/audio/audio_types.h"

namespace audio {

// The error code of the last layer call of this thread that failed (Ok after a success).
Error LastError();
// A short English description of a code, for logs.
QString ErrorText(Error error);

struct DeviceInfo {
  QString name;        // "No sound", "Default", "Offline", or the PortAudio device name
  bool exists = false;
  bool initialised = false;
  bool isDefault = false;
  int minRate = 0;     // Hz
  int maxRate = 0;
  int speakers = 0;    // output channels of the device
};

// Number of device numbers 0..DeviceCount()-1 (No sound, default output, the other outputs).
int DeviceCount();
// Information about a device number (kOfflineDevice included); `exists` false for an unknown one.
DeviceInfo GetDeviceInfo(int device);

// Speaker assignment enabled: a multichannel card is opened with its channels (4, 6 or 8) so that
// the speaker bits can route streams to them; otherwise devices are stereo.
constexpr uint32_t kDeviceSpeakers = 0x800;

// Initialises a device at `sampleRate` and selects it. A number that names no device falls back to
// "No sound" (said once in the log); a sound card that fails to open falls back the same way, so
// there is always a device to play on and nothing needs a sound card. Initialising a device that
// is already initialised only selects it. True when the device (or its fallback) is ready.
bool DeviceInit(int device, int sampleRate = 44100, uint32_t flags = 0);
// Selects the device that new streams are created on (and that DeviceStop / DeviceFree act on).
// False (Error::Init) when it is not initialised.
bool SetDevice(int device);
int GetDevice();
// The device number a requested number actually runs on after the fallbacks above.
int EffectiveDevice(int device);
// Stops all output of the selected device (every stream on it is stopped, not freed).
bool DeviceStop();
// Frees the selected device and every stream created on it.
bool DeviceFree();
// Frees every device and stream (the program's shutdown).
void FreeAll();

// Makes every device number map to the one offline device: DeviceInit of any number initialises
// the offline device, and streams created "on" any device play there. Tests of the decks and of
// the programs use it so that nothing needs a sound card and time is simulated exactly.
void SetOfflineRendering(bool on);
bool OfflineRendering();

// ---- The offline device (all on the thread that drives it; no other thread mixes it) ----

// Mixes `frames` frames of every stream playing on the offline device: each stream is decoded as
// far as needed inline, so the result is exact and deterministic. When `out` is given it receives
// frames × OfflineChannels() interleaved floats. Slides, positions and ends advance by exactly the
// frames rendered. Returns the frames rendered (0 when the offline device is not initialised).
int Render(int frames, float* out = nullptr);
// Frames rendered since the offline device was initialised.
int64_t RenderedFrames();
int OfflineChannels();   // 2
int OfflineRate();       // the rate given to DeviceInit (44 100)
// Writes everything rendered from now on to a WAV file (32-bit float, or 16-bit PCM when `asFloat`
// is false); the header is completed by StopWavCapture, by a new StartWavCapture or by freeing the
// device. False (Error::FileOpen) when the file cannot be created.
bool StartWavCapture(const QString& path, bool asFloat = true);
bool StopWavCapture();

// ---- Global settings ----

// Playback buffer length of the real-time devices in ms (default 500): how far the mix runs
// ahead of what is heard, in addition to the sound card's own latency. Takes effect at the next
// DeviceInit.
void SetBufferLength(int ms);
int BufferLength();
// Global stream volume 0..100, applied to every stream of every device (default 100).
void SetGlobalStreamVolume(int volume);
int GlobalStreamVolume();
// Volume curve of stream volumes: false linear (gain = volume / 100), true logarithmic
// (volume 100 = 0 dB, each 10 below it -6 dB, 0 = silence).
void SetVolumeCurve(bool logarithmic);
bool VolumeCurveLogarithmic();
// DSPs always see float samples; kept so that callers can state it.
void SetFloatDsp(bool on);

// Counters of a device, for diagnostics and benchmarks.
struct DeviceCounters {
  uint64_t framesMixed = 0;   // frames the device has mixed
  uint64_t underruns = 0;     // blocks in which a stream had no decoded audio ready (silence filled)
  double latencySeconds = 0;  // buffer plus sound-card latency: how far the mix runs ahead
};
DeviceCounters GetDeviceCounters(int device);

}  // namespace audio
