#pragma once
// LADSPA 1.1 plug-ins: a loaded plug-in file, what each of its plug-ins looks like (shape, control
// ports with their ranges and defaults), and the processor that runs one plug-in on a stream's
// interleaved float blocks.
//
// Shapes: a plug-in with one audio input and one audio output is "mono" and runs as two
// instances on a stereo stream (one per channel); two inputs and two outputs is "stereo" and runs
// as one instance. Everything else (generators without inputs, 1-in/2-out, 6 channels, ...) is
// listed as unusable with the reason.
//
// Threads: LadspaLibrary, DescribePlugins and LadspaProcessor::Prepare / Release / SetControl are
// for the UI thread (Prepare instantiates and allocates; nothing of that happens while the
// processor is attached to a stream). LadspaProcessor::Process is for the mixing thread: it does
// not allocate, lock or touch a file.
#include <ladspa.h>

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ladspa_host {

enum class PluginShape { Mono, Stereo, Unusable };

struct ControlPort {
  unsigned long port = 0;  // index among the plug-in's ports
  QString name;
  bool output = false;     // an output control (a meter): connected, never shown for editing
  bool boundedBelow = false;
  bool boundedAbove = false;
  float lower = 0.0f;      // as given (multiplied by the rate when sampleRateRelative)
  float upper = 0.0f;
  bool sampleRateRelative = false;
  bool toggled = false;
  bool integer = false;
  bool logarithmic = false;
  int defaultHint = 0;     // LADSPA_HINT_DEFAULT_* bits
};

// The range the operator may choose from at `sampleRate` (bounds the plug-in leaves open get a
// usable span: 0..1 for toggles, the other bound ± 1000 otherwise).
float ControlMinimum(const ControlPort& control, int sampleRate);
float ControlMaximum(const ControlPort& control, int sampleRate);
// The plug-in's default at `sampleRate` by its hints (rounded for integer ports); without a
// default hint the lower bound when there is one, else 0 clamped into the range. Always within
// the bounds the port has.
float ControlDefault(const ControlPort& control, int sampleRate);
// `value` within the port's bounds (the bounds it has; an open side is not limited).
float ClampControl(const ControlPort& control, int sampleRate, float value);

struct PluginInfo {
  int index = 0;               // descriptor index in its file
  QString label;
  QString name;
  unsigned long uniqueId = 0;
  PluginShape shape = PluginShape::Unusable;
  QString unusableReason;      // why, when unusable
  std::vector<unsigned long> audioInputs;
  std::vector<unsigned long> audioOutputs;
  std::vector<ControlPort> controls;   // input and output controls, in port order
  bool inPlaceBroken = false;
  // Input controls only, in port order (what the Configure dialog and the presets hold).
  std::vector<const ControlPort*> InputControls() const;
};

// A plug-in file opened with dlopen; closed in the destructor. Move-only.
class LadspaLibrary {
 public:
  LadspaLibrary() = default;
  ~LadspaLibrary();
  LadspaLibrary(LadspaLibrary&& other) noexcept;
  LadspaLibrary& operator=(LadspaLibrary&& other) noexcept;
  LadspaLibrary(const LadspaLibrary&) = delete;
  LadspaLibrary& operator=(const LadspaLibrary&) = delete;

  // Loads the file and finds "ladspa_descriptor". False with the reason ("cannot be loaded: ...",
  // "has no ladspa_descriptor", "lists no plug-ins").
  bool Open(const QString& path, QString* error);
  bool IsOpen() const { return handle_ != nullptr; }
  // Descriptor `index`, nullptr past the last one.
  const LADSPA_Descriptor* Descriptor(int index) const;
  int Count() const;

 private:
  void Close();
  void* handle_ = nullptr;
  const LADSPA_Descriptor* (*descriptorFunction_)(unsigned long) = nullptr;
};

// Every plug-in of the file, with its shape.
std::vector<PluginInfo> DescribePlugins(const LadspaLibrary& library);
PluginInfo DescribePlugin(const LADSPA_Descriptor* descriptor, int index);

// Why Process bypassed the plug-in for good.
enum class BypassReason : int { None = 0, TooSlow = 1, NotFinite = 2 };

// One plug-in instantiated for one stream's rate and channel count.
class LadspaProcessor {
 public:
  // Nanoseconds of a steady clock; the tests give their own to make every run look slow.
  using Clock = int64_t (*)();
  // A run longer than half the block's time this many blocks in a row bypasses the plug-in.
  static constexpr int kSlowBlocksInRow = 8;
  // Output that is not finite this many blocks in a row bypasses the plug-in (each such block is
  // silence): a plug-in whose state went to NaN would otherwise keep the air silent.
  static constexpr int kNonFiniteBlocksInRow = 16;
  // Frames the buffers hold; longer blocks are run in pieces.
  static constexpr int kBufferFrames = 4096;

  LadspaProcessor() = default;
  ~LadspaProcessor();
  LadspaProcessor(const LadspaProcessor&) = delete;
  LadspaProcessor& operator=(const LadspaProcessor&) = delete;

  // Instantiates the plug-in (twice for a mono plug-in on a stereo stream), allocates the
  // buffers, connects the ports and activates it. `values`: one per input control (missing ones
  // take the default). False with the reason when the plug-in is unusable or refuses the rate.
  bool Prepare(const LADSPA_Descriptor* descriptor, const PluginInfo& info, int sampleRate, int channels,
               const std::vector<float>& values, QString* error);
  // Deactivates and frees the instances. Not while attached.
  void Release();
  bool Prepared() const { return !instances_.empty(); }
  int SampleRate() const { return sampleRate_; }
  int Channels() const { return channels_; }

  // Input control `i` (InputControls order), kept within the port's bounds; any thread, takes
  // effect with the next block.
  void SetControl(int i, float value);
  float Control(int i) const;
  int ControlCount() const { return static_cast<int>(mailbox_.size()); }

  void SetClock(Clock clock) { clock_ = clock; }

  // Runs the plug-in over `frames` interleaved frames in place (Channels() channels). Mixing
  // thread. A block whose output is not finite becomes silence; see the bypass rules above.
  void Process(float* samples, int frames);

  // Any thread.
  BypassReason Bypassed() const { return static_cast<BypassReason>(bypass_.load(std::memory_order_acquire)); }
  int64_t BlocksRun() const { return blocksRun_.load(std::memory_order_relaxed); }
  int64_t SilencedBlocks() const { return silencedBlocks_.load(std::memory_order_relaxed); }

 private:
  void RunPiece(float* samples, int frames);

  const LADSPA_Descriptor* descriptor_ = nullptr;
  std::vector<void*> instances_;                  // LADSPA_Handle
  int sampleRate_ = 0;
  int channels_ = 0;
  bool stereoPlugin_ = false;
  std::vector<std::vector<float>> inputs_;        // per plug-in input channel
  std::vector<std::vector<float>> outputs_;       // per plug-in output channel
  std::vector<unsigned long> inputControlPorts_;
  std::vector<float> controlLower_;               // the bounds each input control is kept in
  std::vector<float> controlUpper_;
  std::unique_ptr<std::atomic<float>[]> mailboxStorage_;
  std::vector<std::atomic<float>*> mailbox_;
  std::vector<float> controlValues_;              // what the ports are connected to
  std::vector<float> outputControlValues_;        // per instance, the meters' outputs
  Clock clock_ = nullptr;
  int slowInRow_ = 0;
  int nonFiniteInRow_ = 0;
  std::atomic<int> bypass_{0};
  std::atomic<int64_t> blocksRun_{0};
  std::atomic<int64_t> silencedBlocks_{0};
};

}  // namespace ladspa_host
