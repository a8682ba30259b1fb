/*
 * Keeps a two-level table of destinations and their source lines, addressed by zero-based indices.
 * Queries and reads look a line up there, and a write changes the same entry, so a later read
 * returns what was written. Both vectors are public: a test can arrange the lines directly,
 * without adding to the write log, and then compare that log with what it expects.
 */
#pragma once
// A sound-card mixer for tests: lines held in memory, every write recorded.
#include <QString>
#include <vector>

#include "common/audio/alsa_mixer.h"

class FakeMixer : public audio::SoundCardMixer {
 public:
  struct Line {
    QString name;
    audio::MixerLineState state;
  };
  struct Destination {
    int type = audio::kMixerDestinationSpeakers;
    QString name;
    std::vector<Line> lines;
  };
  struct Write {
    int destination, source, left, right, mute;
    bool operator==(const Write&) const = default;
  };

  // Speakers with "Wave", "Line", "Mic"; recording with "Mic", "Line" as selectors.
  static FakeMixer Typical() {
    FakeMixer mixer;
    mixer.destinations = {
        {audio::kMixerDestinationSpeakers, "Master", {{"Wave", {40000, 40000, false, false}},
                                                      {"Line", {30000, 30000, true, false}},
                                                      {"Mic", {20000, 20000, true, false}}}},
        {audio::kMixerDestinationRecording, "Capture", {{"Mic", {50000, 50000, true, true}},
                                                        {"Line", {45000, 45000, false, true}}}},
    };
    return mixer;
  }

  QString ProductName() const override { return "Fake card"; }
  int DestinationCount() const override { return int(destinations.size()); }
  int DestinationType(int d) const override { return ValidDestination(d) ? destinations[size_t(d)].type : 0; }
  QString DestinationName(int d) const override { return ValidDestination(d) ? destinations[size_t(d)].name : QString(); }
  int SourceCount(int d) const override { return ValidDestination(d) ? int(destinations[size_t(d)].lines.size()) : 0; }
  QString SourceName(int d, int s) const override { return Valid(d, s) ? LineAt(d, s).name : QString(); }
  bool ReadLine(int d, int s, audio::MixerLineState* state) override {
    if (!Valid(d, s)) return false;
    *state = LineAt(d, s).state;
    return true;
  }
  bool WriteLine(int d, int s, int left, int right, int mute) override {
    if (!Valid(d, s)) return false;
    // Logged after the index check but before clamping, so rejected writes leave no entry and the
    // log holds the raw arguments: a left of 70000 is logged as 70000 and stored as 65535.
    writes.push_back({d, s, left, right, mute});
    audio::MixerLineState& state = destinations[size_t(d)].lines[size_t(s)].state;
    // A negative left, right or mute leaves that part of the state as it was.
    if (left >= 0) state.left = left > 65535 ? 65535 : left;
    if (right >= 0) state.right = right > 65535 ? 65535 : right;
    if (mute >= 0) state.mute = mute != 0;
    return true;
  }

  std::vector<Destination> destinations;
  std::vector<Write> writes;

 private:
  bool ValidDestination(int d) const { return d >= 0 && d < int(destinations.size()); }
  bool Valid(int d, int s) const { return ValidDestination(d) && s >= 0 && s < int(destinations[size_t(d)].lines.size()); }
  // Does no range check, so callers must test Valid(d, s) first.
  const Line& LineAt(int d, int s) const { return destinations[size_t(d)].lines[size_t(s)]; }
};
