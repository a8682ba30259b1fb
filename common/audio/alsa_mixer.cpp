/*
 * Presents a sound card's ALSA controls as two destinations, speakers and recording, each with a
 * numbered list of source lines. The AlsaMixer constructor opens the card and sorts its elements
 * into lines_; the other methods look a line up through Find and translate between the card's own
 * volume range and a scale of 0 to 65535. A card that cannot be opened leaves mixer_ null, which
 * makes the object report no destinations and refuse reads and writes. The functions at the end
 * choose the card from an output device's name.
 */
#include "common/audio/alsa_mixer.h"

#include <alsa/asoundlib.h>

#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/audio/audio_device.h"

namespace audio {
namespace {

// Both numbers serve as destination numbers and as indexes into lines_.
constexpr int kSpeakers = 0;
constexpr int kRecording = 1;
constexpr long kFullScale = 65535;

struct MixerHandleCloser {
  void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using MixerHandle = std::unique_ptr<snd_mixer_t, MixerHandleCloser>;

// The element belongs to the open mixer and is valid only as long as that mixer is; nothing here
// frees it.
struct Line {
  snd_mixer_elem_t* element = nullptr;
  QString name;
};

// Rounds to the nearest step: with a range of 0 to 87, 32768 gives 44. Out-of-range values are
// clamped first.
long ToRaw(int value, long min, long max) {
  const long clamped = std::clamp<long>(value, 0, kFullScale);
  return min + ((max - min) * clamped + kFullScale / 2) / kFullScale;
}

// The rounded inverse of ToRaw: 44 in a range of 0 to 87 gives 33144, which ToRaw turns back into
// 44. A coarse card thus returns a nearby value, not always the one written.
int FromRaw(long raw, long min, long max) {
  // Avoids a division by zero, and gives 0 for a line without a volume control, whose range
  // ReadLine leaves at 0 to 0.
  if (max <= min) return 0;
  return int(((std::clamp(raw, min, max) - min) * kFullScale + (max - min) / 2) / (max - min));
}

// Falls back to the name it was given when the card cannot be opened or queried.
QString CardProductName(const QString& cardName) {
  const QByteArray name = cardName.toLocal8Bit();
  snd_ctl_t* control = nullptr;
  if (snd_ctl_open(&control, name.constData(), 0) < 0) return cardName;
  QString product = cardName;
  snd_ctl_card_info_t* info = nullptr;
  // Allocated on the stack, so it needs no free; the name is copied into `product` before the
  // control is closed.
  snd_ctl_card_info_alloca(&info);
  if (snd_ctl_card_info(control, info) >= 0) product = QString::fromLocal8Bit(snd_ctl_card_info_get_name(info));
  snd_ctl_close(control);
  return product;
}

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// A machine without the card (no sound card at all, a card unplugged) gets a mixer without lines,
// not ALSA's lines about it on standard error at every start.
struct QuietAlsaErrors {
  // The handler applies to the whole library, not to one mixer; null in the destructor puts ALSA's
  // default back.
  QuietAlsaErrors() { snd_lib_error_set_handler(IgnoreAlsaError); }
  ~QuietAlsaErrors() { snd_lib_error_set_handler(nullptr); }
};

class AlsaMixer : public SoundCardMixer {
 public:
  // Each early return leaves mixer_ null and product_ as the card name passed in.
  explicit AlsaMixer(const QString& cardName) : product_(cardName) {
    // Lives to the end of the constructor, so it also covers the calls made by CardProductName.
    QuietAlsaErrors quiet;
    snd_mixer_t* raw = nullptr;
    if (snd_mixer_open(&raw, 0) < 0) return;
    // Owns the handle from here on, so the return after a failed attach or load closes it.
    MixerHandle mixer(raw);
    const QByteArray name = cardName.toLocal8Bit();
    if (snd_mixer_attach(raw, name.constData()) < 0 || snd_mixer_selem_register(raw, nullptr, nullptr) < 0 ||
        snd_mixer_load(raw) < 0)
      return;
    // Stored only once the elements are loaded; a non-null mixer_ therefore means a usable card.
    mixer_ = std::move(mixer);
    product_ = CardProductName(cardName);
    for (snd_mixer_elem_t* element = snd_mixer_first_elem(raw); element; element = snd_mixer_elem_next(element)) {
      if (!snd_mixer_selem_is_active(element)) continue;
      QString lineName = QString::fromLocal8Bit(snd_mixer_selem_get_name(element));
      const unsigned index = snd_mixer_selem_get_index(element);
      // Elements may share a name and differ by index: a second "Capture" with index 1 is listed
      // as "Capture 1".
      if (index > 0) lineName += QStringLiteral(" %1").arg(index);
      // A switch alone is enough. An element with both playback and capture controls gets a line
      // in both lists.
      const bool playback = snd_mixer_selem_has_playback_volume(element) || snd_mixer_selem_has_playback_switch(element);
      const bool capture = snd_mixer_selem_has_capture_volume(element) || snd_mixer_selem_has_capture_switch(element);
      // "Master" is the speakers destination itself, not one of its sources.
      if (playback && lineName != QLatin1String("Master")) lines_[kSpeakers].push_back({element, lineName});
      if (capture) lines_[kRecording].push_back({element, lineName});
    }
  }

  QString ProductName() const override { return product_; }
  int DestinationCount() const override { return mixer_ ? 2 : 0; }
  int DestinationType(int destination) const override {
    if (!ValidDestination(destination)) return 0;
    return destination == kSpeakers ? kMixerDestinationSpeakers : kMixerDestinationRecording;
  }
  // Fixed names, whatever the card calls its controls.
  QString DestinationName(int destination) const override {
    if (!ValidDestination(destination)) return {};
    return destination == kSpeakers ? QStringLiteral("Master") : QStringLiteral("Capture");
  }
  int SourceCount(int destination) const override {
    return ValidDestination(destination) ? int(lines_[destination].size()) : 0;
  }
  QString SourceName(int destination, int source) const override {
    const Line* line = Find(destination, source);
    return line ? line->name : QString();
  }

  // `state` is written only when the line exists; on false it keeps its old content.
  bool ReadLine(int destination, int source, MixerLineState* state) override {
    const Line* line = Find(destination, source);
    if (!line) return false;
    snd_mixer_handle_events(mixer_.get());  // pick up changes made by other programs
    snd_mixer_elem_t* e = line->element;
    MixerLineState result;
    long min = 0, max = 0, left = 0, right = 0;
    // Stays 1 when a playback line has no switch, so such a line reads as not muted.
    int on = 1;
    if (destination == kSpeakers) {
      if (snd_mixer_selem_has_playback_volume(e)) {
        snd_mixer_selem_get_playback_volume_range(e, &min, &max);
        snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &left);
        // A mono line reports its one level on both sides.
        right = left;
        if (!snd_mixer_selem_is_playback_mono(e)) snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, &right);
      }
      if (snd_mixer_selem_has_playback_switch(e)) snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on);
      result.mute = on == 0;
    } else {
      if (snd_mixer_selem_has_capture_volume(e)) {
        snd_mixer_selem_get_capture_volume_range(e, &min, &max);
        snd_mixer_selem_get_capture_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &left);
        right = left;
        if (!snd_mixer_selem_is_capture_mono(e)) snd_mixer_selem_get_capture_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, &right);
      }
      // Without a capture switch the line is no selector, and its mute flag stays false.
      result.selector = snd_mixer_selem_has_capture_switch(e) != 0;
      if (result.selector) snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on);
      result.mute = result.selector && on != 0;  // a selector's "mute" is "selected"
    }
    result.left = FromRaw(left, min, max);
    result.right = FromRaw(right, min, max);
    *state = result;
    return true;
  }

  // A negative level or mute leaves that setting as it is, so one side can be changed alone. True
  // means that the line exists; controls it lacks are passed over.
  bool WriteLine(int destination, int source, int left, int right, int mute) override {
    const Line* line = Find(destination, source);
    if (!line) return false;
    snd_mixer_elem_t* e = line->element;
    long min = 0, max = 0;
    if (destination == kSpeakers) {
      if (snd_mixer_selem_has_playback_volume(e)) {
        snd_mixer_selem_get_playback_volume_range(e, &min, &max);
        const bool mono = snd_mixer_selem_is_playback_mono(e);
        if (left >= 0) snd_mixer_selem_set_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, ToRaw(left, min, max));
        // On a mono line `left` alone sets the level.
        if (right >= 0 && !mono) snd_mixer_selem_set_playback_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, ToRaw(right, min, max));
      }
      // ALSA's switch is on when sound passes, hence the inversion.
      if (mute >= 0 && snd_mixer_selem_has_playback_switch(e)) snd_mixer_selem_set_playback_switch_all(e, mute ? 0 : 1);
    } else {
      if (snd_mixer_selem_has_capture_volume(e)) {
        snd_mixer_selem_get_capture_volume_range(e, &min, &max);
        const bool mono = snd_mixer_selem_is_capture_mono(e);
        if (left >= 0) snd_mixer_selem_set_capture_volume(e, SND_MIXER_SCHN_FRONT_LEFT, ToRaw(left, min, max));
        if (right >= 0 && !mono) snd_mixer_selem_set_capture_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, ToRaw(right, min, max));
      }
      // Not inverted, unlike playback: for a capture line a non-zero "mute" means selected,
      // matching what ReadLine reports.
      if (mute >= 0 && snd_mixer_selem_has_capture_switch(e)) snd_mixer_selem_set_capture_switch_all(e, mute ? 1 : 0);
    }
    return true;
  }

 private:
  // Testing mixer_ here is what turns every lookup on an unopened card into "not found".
  bool ValidDestination(int destination) const { return mixer_ && (destination == kSpeakers || destination == kRecording); }
  // The pointer stays valid because lines_ is filled in the constructor and not changed
  // afterwards.
  const Line* Find(int destination, int source) const {
    if (!ValidDestination(destination) || source < 0 || source >= int(lines_[destination].size())) return nullptr;
    return &lines_[destination][size_t(source)];
  }

  MixerHandle mixer_;
  QString product_;
  std::vector<Line> lines_[2];
};

}  // namespace

// Never returns null; a card that failed to open shows as a mixer with a DestinationCount of 0.
std::unique_ptr<SoundCardMixer> OpenAlsaMixer(const QString& cardName) {
  return std::make_unique<AlsaMixer>(cardName);
}

// Keeps the card number and drops the rest: "USB Audio (hw:1,0)" gives "hw:1". The word boundary
// means that "plughw:1,0" does not match and gives "default", as does a name without a card
// number.
QString AlsaCardOfDeviceName(const QString& deviceName) {
  static const QRegularExpression card(QStringLiteral("\\bhw:(\\d+)"));
  const QRegularExpressionMatch match = card.match(deviceName);
  return match.hasMatch() ? QStringLiteral("hw:") + match.captured(1) : QStringLiteral("default");
}

// Devices on the same card, such as hw:1,0 and hw:1,3, lead to the same card's mixer, though each
// call opens its own handle.
std::unique_ptr<SoundCardMixer> OpenOutputDeviceMixer(int device) {
  return OpenAlsaMixer(AlsaCardOfDeviceName(GetDeviceInfo(device).name));
}

}  // namespace audio
