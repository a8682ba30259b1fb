/*
 * Loads LADSPA libraries, describes their plug-ins and runs one of them on interleaved audio. A
 * library yields descriptors, each is turned into a description with its ports and its usable
 * shape, and the processor builds instances from the two. Control changes are posted to atomic
 * mailboxes and copied into the connected port values before each piece of audio, so a setter
 * never touches memory the plug-in is reading. A plug-in that is repeatedly too slow or produces
 * non-finite samples is bypassed. The library must stay open as long as a processor holds
 * instances of it, since their code lives there.
 */
#include "player/sound/ladspa_plugin.h"

#include <dlfcn.h>

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace ladspa_host {

namespace {

// A steady clock, so that setting the system time during a run cannot make a plug-in look slow.
int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Flush-to-zero and denormals-are-zero for the plug-in's run: recursive filters and reverbs
// decaying into denormals would otherwise cost many times their normal time. The previous mode is
// restored afterwards, so the rest of the mixing thread is untouched.
class DenormalsFlushed {
 public:
  DenormalsFlushed() {
#if defined(__x86_64__) || defined(__i386__)
    saved_ = _mm_getcsr();
    _mm_setcsr(saved_ | 0x8040u);  // FTZ (bit 15) | DAZ (bit 6)
#endif
  }
  ~DenormalsFlushed() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(saved_);
#endif
  }
  // The mode belongs to the thread, and a copy would restore it a second time at the wrong moment.
  DenormalsFlushed(const DenormalsFlushed&) = delete;
  DenormalsFlushed& operator=(const DenormalsFlushed&) = delete;

 private:
  unsigned saved_ = 0;
};

// Some ports give their bounds as a fraction of the sample rate: 0.5 at 48000 Hz means 24000.
float Scaled(float value, bool byRate, int sampleRate) {
  return byRate ? value * static_cast<float>(sampleRate) : value;
}

}  // namespace

// A port without a lower bound still needs a finite one for its range, so one is made up. With
// only an upper bound it lies 1000 below that bound but never above 0: an upper bound of 20 gives
// -980, one of 5000 gives 0.
float ControlMinimum(const ControlPort& c, int sampleRate) {
  if (c.boundedBelow) return Scaled(c.lower, c.sampleRateRelative, sampleRate);
  if (c.toggled) return 0.0f;
  if (c.boundedAbove) return std::min(0.0f, Scaled(c.upper, c.sampleRateRelative, sampleRate) - 1000.0f);
  return -1000.0f;
}

// The mirror of the minimum: a lone lower bound of 20 gives 1020, and one of -5000 gives 1.
float ControlMaximum(const ControlPort& c, int sampleRate) {
  if (c.boundedAbove) return Scaled(c.upper, c.sampleRateRelative, sampleRate);
  if (c.toggled) return 1.0f;
  if (c.boundedBelow) return std::max(1.0f, Scaled(c.lower, c.sampleRateRelative, sampleRate) + 1000.0f);
  return 1000.0f;
}

float ControlDefault(const ControlPort& c, int sampleRate) {
  const float lo = ControlMinimum(c, sampleRate);
  const float hi = ControlMaximum(c, sampleRate);
  // Between the bounds at `part` of the way, geometrically for logarithmic ports with positive
  // bounds (the hint's own rule).
  auto between = [&](float part) {
    // For bounds of 20 and 20000 the middle is about 632 here, against 10010 on the linear scale.
    // Logarithms need positive bounds, so other ranges fall through to the linear rule.
    if (c.logarithmic && lo > 0.0f && hi > 0.0f)
      return std::exp(std::log(lo) * (1.0f - part) + std::log(hi) * part);
    return lo * (1.0f - part) + hi * part;
  };
  float value;
  switch (c.defaultHint & LADSPA_HINT_DEFAULT_MASK) {
    case LADSPA_HINT_DEFAULT_MINIMUM: value = lo; break;
    case LADSPA_HINT_DEFAULT_LOW: value = between(0.25f); break;
    case LADSPA_HINT_DEFAULT_MIDDLE: value = between(0.5f); break;
    case LADSPA_HINT_DEFAULT_HIGH: value = between(0.75f); break;
    case LADSPA_HINT_DEFAULT_MAXIMUM: value = hi; break;
    case LADSPA_HINT_DEFAULT_0: value = 0.0f; break;
    case LADSPA_HINT_DEFAULT_1: value = 1.0f; break;
    case LADSPA_HINT_DEFAULT_100: value = 100.0f; break;
    case LADSPA_HINT_DEFAULT_440: value = 440.0f; break;
    // Without a default hint the lower bound is used, or else the value nearest to 0 within the
    // range: a lone upper bound of -5 gives -5.
    default: value = c.boundedBelow ? lo : std::clamp(0.0f, lo, hi); break;
  }
  // Rounded before the bounds are applied, so that rounding up cannot carry the value past the
  // upper one.
  if (c.integer) value = std::round(value);
  // A default outside the port's own bounds (cmt's fbdelay_0.01s says 1 s of at most 0.01 s)
  // would make the plug-in read past its buffers: bounded ports keep within their bounds.
  if (c.boundedBelow) value = std::max(value, lo);
  if (c.boundedAbove) value = std::min(value, hi);
  return value;
}

// Applies only bounds the port declares; the made-up limits of an open side do not restrict a
// value.
float ClampControl(const ControlPort& c, int sampleRate, float value) {
  if (c.boundedBelow) value = std::max(value, ControlMinimum(c, sampleRate));
  if (c.boundedAbove) value = std::min(value, ControlMaximum(c, sampleRate));
  return value;
}

// The position in this list is the control index used for Prepare's values and for SetControl. The
// pointers lead into `controls`, so they hold only while this description lives and its list is
// unchanged.
std::vector<const ControlPort*> PluginInfo::InputControls() const {
  std::vector<const ControlPort*> out;
  for (const ControlPort& c : controls)
    if (!c.output) out.push_back(&c);
  return out;
}

// ---- LadspaLibrary ----

LadspaLibrary::~LadspaLibrary() { Close(); }

// The source is left empty, so its destructor does not unload the library now owned here.
LadspaLibrary::LadspaLibrary(LadspaLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      descriptorFunction_(std::exchange(other.descriptorFunction_, nullptr)) {}

LadspaLibrary& LadspaLibrary::operator=(LadspaLibrary&& other) noexcept {
  // Moving onto itself would otherwise close the very handle it is meant to keep.
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    descriptorFunction_ = std::exchange(other.descriptorFunction_, nullptr);
  }
  return *this;
}

// Descriptors obtained from this library point into it and are invalid afterwards. A processor
// must be released first, because its Release calls through its descriptor.
void LadspaLibrary::Close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  descriptorFunction_ = nullptr;
}

bool LadspaLibrary::Open(const QString& path, QString* error) {
  // Whatever was open is given up first, so a failed Open leaves the object empty.
  Close();
  // RTLD_LOCAL: two files defining the same symbols do not see each other's.
  void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) *error = QStringLiteral("cannot be loaded: %1").arg(QString::fromLocal8Bit(dlerror()));
    return false;
  }
  auto function = reinterpret_cast<const LADSPA_Descriptor* (*)(unsigned long)>(dlsym(handle, "ladspa_descriptor"));
  if (!function) {
    dlclose(handle);
    if (error) *error = QStringLiteral("has no ladspa_descriptor");
    return false;
  }
  // Stored before the first descriptor is asked for, so that Close can undo everything if there is
  // none.
  handle_ = handle;
  descriptorFunction_ = function;
  if (!function(0)) {
    Close();
    if (error) *error = QStringLiteral("lists no plug-ins");
    return false;
  }
  return true;
}

// A null result for an index past the end is how a LADSPA library marks the end of its list, and
// Count relies on it.
const LADSPA_Descriptor* LadspaLibrary::Descriptor(int index) const {
  if (!descriptorFunction_ || index < 0) return nullptr;
  return descriptorFunction_(static_cast<unsigned long>(index));
}

int LadspaLibrary::Count() const {
  int n = 0;
  // A file listing thousands of plug-ins is not a DSP library; the cap keeps a broken one finite.
  while (n < 4096 && Descriptor(n)) ++n;
  return n;
}

// `d` must not be null. Ports are sorted by kind but keep the descriptor's own port numbers, which
// connect_port needs later. A plug-in that cannot be used is still described, with the first
// reason that applies.
PluginInfo DescribePlugin(const LADSPA_Descriptor* d, int index) {
  PluginInfo info;
  info.index = index;
  info.label = QString::fromUtf8(d->Label ? d->Label : "");
  info.name = QString::fromUtf8(d->Name ? d->Name : "");
  info.uniqueId = d->UniqueID;
  info.inPlaceBroken = LADSPA_IS_INPLACE_BROKEN(d->Properties);
  // Counts ports that are neither audio nor control, and audio ports without a direction. Nothing
  // would be connected to them, so one is enough to rule the plug-in out.
  int otherPorts = 0;
  for (unsigned long p = 0; p < d->PortCount; ++p) {
    const LADSPA_PortDescriptor pd = d->PortDescriptors[p];
    if (LADSPA_IS_PORT_AUDIO(pd)) {
      if (LADSPA_IS_PORT_INPUT(pd)) info.audioInputs.push_back(p);
      else if (LADSPA_IS_PORT_OUTPUT(pd)) info.audioOutputs.push_back(p);
      else ++otherPorts;
    } else if (LADSPA_IS_PORT_CONTROL(pd)) {
      ControlPort c;
      c.port = p;
      c.name = QString::fromUtf8(d->PortNames && d->PortNames[p] ? d->PortNames[p] : "");
      // A control port that is not marked as output is treated as an input.
      c.output = LADSPA_IS_PORT_OUTPUT(pd);
      const LADSPA_PortRangeHint hint = d->PortRangeHints ? d->PortRangeHints[p] : LADSPA_PortRangeHint{0, 0, 0};
      const LADSPA_PortRangeHintDescriptor h = hint.HintDescriptor;
      c.boundedBelow = LADSPA_IS_HINT_BOUNDED_BELOW(h);
      c.boundedAbove = LADSPA_IS_HINT_BOUNDED_ABOVE(h);
      c.lower = std::isfinite(hint.LowerBound) ? hint.LowerBound : 0.0f;
      c.upper = std::isfinite(hint.UpperBound) ? hint.UpperBound : 0.0f;
      // Reversed bounds are put in order because SetControl's std::clamp requires the lower limit
      // not to exceed the upper.
      if (c.boundedBelow && c.boundedAbove && c.upper < c.lower) std::swap(c.lower, c.upper);
      c.sampleRateRelative = LADSPA_IS_HINT_SAMPLE_RATE(h);
      c.toggled = LADSPA_IS_HINT_TOGGLED(h);
      c.integer = LADSPA_IS_HINT_INTEGER(h);
      c.logarithmic = LADSPA_IS_HINT_LOGARITHMIC(h);
      c.defaultHint = h & LADSPA_HINT_DEFAULT_MASK;
      info.controls.push_back(c);
    } else {
      ++otherPorts;
    }
  }
  const size_t in = info.audioInputs.size();
  const size_t out = info.audioOutputs.size();
  if (!d->instantiate || !d->connect_port || !d->run)
    info.unusableReason = QStringLiteral("incomplete descriptor");
  else if (otherPorts)
    info.unusableReason = QStringLiteral("has ports of an unknown kind");
  else if (in == 0)
    info.unusableReason = QStringLiteral("a generator (no audio input)");
  else if (in == 1 && out == 1)
    info.shape = PluginShape::Mono;
  else if (in == 2 && out == 2)
    info.shape = PluginShape::Stereo;
  else
    info.unusableReason = QStringLiteral("%1 audio inputs and %2 outputs (1/1 or 2/2 are usable)").arg(in).arg(out);
  return info;
}

std::vector<PluginInfo> DescribePlugins(const LadspaLibrary& library) {
  std::vector<PluginInfo> out;
  const int n = library.Count();
  for (int i = 0; i < n; ++i) out.push_back(DescribePlugin(library.Descriptor(i), i));
  return out;
}

// ---- LadspaProcessor ----

LadspaProcessor::~LadspaProcessor() { Release(); }

// Builds everything the audio path needs so that Process has nothing to allocate: buffers, control
// values, instances and their connections. On failure the instances made so far are released and
// Process then leaves the audio alone.
bool LadspaProcessor::Prepare(const LADSPA_Descriptor* descriptor, const PluginInfo& info, int sampleRate,
                              int channels, const std::vector<float>& values, QString* error) {
  // Old instances have to go while `descriptor_` still points to the plug-in that made them.
  Release();
  auto fail = [&](const QString& why) {
    Release();
    if (error) *error = why;
    return false;
  };
  if (!descriptor || info.shape == PluginShape::Unusable)
    return fail(info.unusableReason.isEmpty() ? QStringLiteral("unusable") : info.unusableReason);
  if (channels < 1 || channels > 2 || sampleRate <= 0) return fail(QStringLiteral("unsupported stream"));
  // Set before the first instance is made, because Release needs it to clean up if a later one
  // fails.
  descriptor_ = descriptor;
  sampleRate_ = sampleRate;
  channels_ = channels;
  stereoPlugin_ = info.shape == PluginShape::Stereo;
  // A mono plug-in on a stereo stream runs as two instances, one per channel, with shared control
  // values. A stereo plug-in runs as one instance with two buffers each way, even on a mono
  // stream.
  const int instanceCount = stereoPlugin_ ? 1 : channels;
  const int pluginChannels = stereoPlugin_ ? 2 : channels;

  // The plug-in is given the addresses of these buffers below, so they must not be resized while
  // instances exist. The same goes for `controlValues_` and `outputControlValues_`.
  inputs_.assign(static_cast<size_t>(pluginChannels), std::vector<float>(kBufferFrames, 0.0f));
  outputs_.assign(static_cast<size_t>(pluginChannels), std::vector<float>(kBufferFrames, 0.0f));

  const std::vector<const ControlPort*> controls = info.InputControls();
  inputControlPorts_.clear();
  controlLower_.clear();
  controlUpper_.clear();
  controlValues_.assign(controls.size(), 0.0f);
  // Atomics cannot be moved, so they live in an array of fixed size and `mailbox_` holds pointers
  // to them.
  mailboxStorage_ = std::make_unique<std::atomic<float>[]>(controls.size());
  mailbox_.clear();
  for (size_t i = 0; i < controls.size(); ++i) {
    inputControlPorts_.push_back(controls[i]->port);
    const ControlPort& c = *controls[i];
    // An open side gets the full float range here, not the made-up limit of 1000, so SetControl
    // accepts any finite value on it.
    controlLower_.push_back(c.boundedBelow ? ControlMinimum(c, sampleRate) : -std::numeric_limits<float>::max());
    controlUpper_.push_back(c.boundedAbove ? ControlMaximum(c, sampleRate) : std::numeric_limits<float>::max());
    // A saved list that is too short or holds a non-finite value falls back to the port's default
    // for that control.
    float v = i < values.size() && std::isfinite(values[i]) ? ClampControl(c, sampleRate, values[i])
                                                             : ControlDefault(c, sampleRate);
    mailboxStorage_[i].store(v);
    mailbox_.push_back(&mailboxStorage_[i]);
    controlValues_[i] = v;
  }
  size_t outputControls = 0;
  for (const ControlPort& c : info.controls) outputControls += c.output ? 1 : 0;
  // Each instance writes its output controls to its own stretch: with two of them, the second
  // instance starts at index 2.
  outputControlValues_.assign(outputControls * static_cast<size_t>(instanceCount), 0.0f);

  for (int k = 0; k < instanceCount; ++k) {
    LADSPA_Handle h = descriptor->instantiate(descriptor, static_cast<unsigned long>(sampleRate));
    if (!h) return fail(QStringLiteral("refuses to start at %1 Hz").arg(sampleRate));
    // Recorded at once, so that a failure of the next instance also cleans up this one.
    instances_.push_back(h);
    size_t meter = outputControls * static_cast<size_t>(k);
    for (const ControlPort& c : info.controls) {
      if (c.output) {
        descriptor->connect_port(h, c.port, &outputControlValues_[meter++]);
      } else {
        // The search finds an entry for each input control, since the loop above added all of
        // their ports.
        const auto it = std::find(inputControlPorts_.begin(), inputControlPorts_.end(), c.port);
        descriptor->connect_port(h, c.port, &controlValues_[static_cast<size_t>(it - inputControlPorts_.begin())]);
      }
    }
    // Separate input and output buffers always: correct for every plug-in, in-place broken or not.
    if (stereoPlugin_) {
      for (int ch = 0; ch < 2; ++ch) {
        descriptor->connect_port(h, info.audioInputs[static_cast<size_t>(ch)], inputs_[static_cast<size_t>(ch)].data());
        descriptor->connect_port(h, info.audioOutputs[static_cast<size_t>(ch)], outputs_[static_cast<size_t>(ch)].data());
      }
    } else {
      descriptor->connect_port(h, info.audioInputs[0], inputs_[static_cast<size_t>(k)].data());
      descriptor->connect_port(h, info.audioOutputs[0], outputs_[static_cast<size_t>(k)].data());
    }
    // Activation comes after the connections and is optional in LADSPA, so the pointer may be
    // null.
    if (descriptor->activate) descriptor->activate(h);
  }
  slowInRow_ = 0;
  nonFiniteInRow_ = 0;
  // A bypass set during an earlier run is lifted by preparing again.
  bypass_.store(0);
  blocksRun_.store(0);
  silencedBlocks_.store(0);
  return true;
}

// Deactivates before cleaning up, as LADSPA requires. Calling it again does nothing, because the
// instance list is empty by then.
void LadspaProcessor::Release() {
  if (descriptor_) {
    for (void* h : instances_) {
      if (descriptor_->deactivate) descriptor_->deactivate(h);
      if (descriptor_->cleanup) descriptor_->cleanup(h);
    }
  }
  instances_.clear();
  descriptor_ = nullptr;
}

void LadspaProcessor::SetControl(int i, float value) {
  if (i < 0 || i >= ControlCount() || !std::isfinite(value)) return;
  const size_t k = static_cast<size_t>(i);
  // Relaxed order is enough because each control is a single independent value. The plug-in sees
  // it from the next piece on; several changes before that leave just the last one.
  mailbox_[k]->store(std::clamp(value, controlLower_[k], controlUpper_[k]), std::memory_order_relaxed);
}

float LadspaProcessor::Control(int i) const {
  if (i < 0 || i >= ControlCount()) return 0.0f;
  // This is the value last posted, which the plug-in may not have received yet.
  return mailbox_[static_cast<size_t>(i)]->load(std::memory_order_relaxed);
}

void LadspaProcessor::Process(float* samples, int frames) {
  // While bypassed the samples pass through unchanged. The flag is read once per call, so a bypass
  // set by one piece takes effect from the next call.
  if (instances_.empty() || bypass_.load(std::memory_order_relaxed) != 0) return;
  // Cut into pieces because the connected buffers hold kBufferFrames frames.
  for (int at = 0; at < frames; at += kBufferFrames) RunPiece(samples + static_cast<size_t>(at) * channels_,
                                                              std::min(kBufferFrames, frames - at));
}

void LadspaProcessor::RunPiece(float* samples, int frames) {
  const size_t n = static_cast<size_t>(frames);
  const size_t ch = static_cast<size_t>(channels_);
  // Deinterleave; a stereo plug-in on a mono stream gets the channel on both inputs.
  for (size_t c = 0; c < inputs_.size(); ++c) {
    float* in = inputs_[c].data();
    // With one channel this is 0 for both inputs; with two, each input takes its own channel.
    const size_t from = std::min(c, ch - 1);
    for (size_t i = 0; i < n; ++i) in[i] = samples[i * ch + from];
  }
  // Copied once per piece, so the input controls stay constant while the plug-in runs and all
  // instances see the same values.
  for (size_t i = 0; i < controlValues_.size(); ++i) controlValues_[i] = mailbox_[i]->load(std::memory_order_relaxed);

  const Clock clock = clock_ ? clock_ : &SteadyNanoseconds;
  const int64_t started = clock();
  {
    // The inner block ends the flushed mode before the clock is read and before the samples are
    // checked.
    DenormalsFlushed flushed;
    for (void* h : instances_) descriptor_->run(h, static_cast<unsigned long>(frames));
  }
  const int64_t took = clock() - started;
  blocksRun_.fetch_add(1, std::memory_order_relaxed);

  // The whole piece is checked before anything is copied back, so a single bad sample in either
  // channel keeps all of it out of the stream.
  bool finite = true;
  for (const std::vector<float>& out : outputs_)
    for (size_t i = 0; i < n; ++i) finite &= std::isfinite(out[i]);

  if (finite) {
    nonFiniteInRow_ = 0;
    if (stereoPlugin_ && ch == 1) {
      // Half the sum keeps the level: two equal outputs of 0.8 give 0.8, not 1.6.
      for (size_t i = 0; i < n; ++i) samples[i] = 0.5f * (outputs_[0][i] + outputs_[1][i]);
    } else {
      for (size_t c = 0; c < ch; ++c) {
        const float* out = outputs_[c].data();
        for (size_t i = 0; i < n; ++i) samples[i * ch + c] = out[i];
      }
    }
  } else {
    // The piece becomes silence, since a NaN or infinity would spread through later mixing. One
    // finite piece resets the count, so only an unbroken run of bad ones leads to the bypass.
    std::fill(samples, samples + n * ch, 0.0f);
    silencedBlocks_.fetch_add(1, std::memory_order_relaxed);
    if (++nonFiniteInRow_ >= kNonFiniteBlocksInRow) bypass_.store(static_cast<int>(BypassReason::NotFinite));
  }

  // More than half of the block's own time (frames / rate) spent in the plug-in.
  const bool slow = static_cast<double>(took) * sampleRate_ > 0.5e9 * frames;
  // At 48000 Hz a piece of 480 frames lasts 10 ms, so it is slow above 5 ms. One piece in time
  // starts the count again, which forgives a single delay.
  slowInRow_ = slow ? slowInRow_ + 1 : 0;
  if (slowInRow_ >= kSlowBlocksInRow) bypass_.store(static_cast<int>(BypassReason::TooSlow));
}

}  // namespace ladspa_host
