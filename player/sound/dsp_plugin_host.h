#pragma once
// The player's DSP plug-in host: the LADSPA files of "Plugins/LADSPA", each tried in a child
// process first, one row per plug-in ("file.so:label"); at most one plug-in runs, as a DSP of
// deck A's output stream at priority 49, and follows deck A to every new track (instantiated
// again, while detached, when the new track's rate or channel count differs). The input control
// values of each plug-in are kept in "Presets/LADSPA/<file>.<label>.ini" and restored when it
// starts. A running plug-in that turns too slow or keeps giving values that are not numbers is
// bypassed by its processor; Poll reports it once.
// UI thread only (the DSP itself runs on the mixing thread through LadspaProcessor::Process).
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/audio/audio_types.h"
#include "player/sound/ladspa_plugin.h"
#include "player/sound/plugin_check.h"

// The place of the plug-in in a deck's DSP chain (the equalizer runs at 60, the amplification
// at 50, the additional effects at 49 too, installed before it).
constexpr int kPluginPriority = 49;

struct DspPluginRow {
  QString fileName;          // as found in the folder ("tap_echo.so")
  QString path;              // the file it stands for (symbolic links followed)
  QString label;             // empty for a file that cannot be used at all
  QString name;
  int fileIndex = -1;        // into the loaded files; -1 for a file that is not loaded
  int pluginIndex = -1;
  bool usable = false;
  QString reason;            // why not, when not usable
  // "file.so:label" (the file name alone for a file without usable rows).
  QString Key() const { return label.isEmpty() ? fileName : fileName + ':' + label; }
  // The text of the list.
  QString DisplayText() const;
};

class DspPluginHost {
 public:
  // Tries the files; the default runs `valmora plugin-check` beside the running program.
  using Checker = std::function<std::vector<ladspa_host::PluginCheckResult>(const QStringList& paths)>;
  explicit DspPluginHost(Checker checker = {});
  // The checker of hosts made without one from now on (tests, whose programs do not live beside
  // `valmora`); an empty one restores the default.
  static void SetDefaultChecker(Checker checker);
  ~DspPluginHost();  // detaches the running plug-in
  DspPluginHost(const DspPluginHost&) = delete;
  DspPluginHost& operator=(const DspPluginHost&) = delete;

  // Lists "*.so" of `folder` (name order), checks them, loads the files that passed and lists
  // their plug-ins; replaces an earlier list (stopping the running plug-in). A missing folder
  // gives an empty list.
  void Scan(const QString& folder);
  const std::vector<DspPluginRow>& Rows() const { return rows_; }
  int ActiveRow() const { return active_; }

  // Runs `row` on `output` (Stop first); with no stream (nothing on deck A) it is attached at the
  // next FollowOutput. False with the reason for an unusable row, a stream the plug-in refuses,
  // or one the layer refuses the DSP on.
  bool Start(int row, audio::Stream output, QString* error = nullptr);
  void Stop();
  // Deck A started a new track on `output`: moves the running plug-in there. False (the plug-in
  // stays stopped, reason in `error`) when it cannot run on the new stream.
  bool FollowOutput(audio::Stream output, QString* error = nullptr);
  audio::Stream AttachedStream() const { return stream_; }

  // The active plug-in's key for the profile, "" when none runs.
  QString ActivePluginName() const;
  // Profile load: starts the plug-in a profile names ("-", "?none?" and "" name none: true). False
  // with the text for the report and status line when the name matches no row (the file is gone)
  // or the row cannot run. Attached with the next track (FollowOutput).
  bool StartByProfileName(const QString& name, QString* message);
  // The row a profile name stands for: "file.so:label", or a bare file name for that file's first
  // plug-in; -1 when nothing matches (the rows of unusable plug-ins match too: Start says why).
  int FindRow(const QString& name) const;

  // Configure: the input controls of a usable row, their values (running, stored or default).
  const ladspa_host::PluginInfo* Info(int row) const;
  std::vector<float> Values(int row) const;
  // Changes one value (at once when the row runs) and keeps it for the preset.
  void SetValue(int row, int control, float value);
  // Writes the row's values to its preset file; false with the reason.
  bool SavePreset(int row, QString* error = nullptr);
  QString PresetPath(int row) const;
  // The rate the ranges and defaults of the dialog are given for (the running stream's, else 44 100).
  int ConfigureRate() const;

  // A text for the status line when the running plug-in was bypassed since the last call, once.
  QString Poll();
  const ladspa_host::LadspaProcessor& Processor() const { return processor_; }
  void SetProcessorClock(ladspa_host::LadspaProcessor::Clock clock) { clock_ = clock; }

 private:
  struct LoadedFile {
    ladspa_host::LadspaLibrary library;
    std::vector<ladspa_host::PluginInfo> plugins;
  };
  bool Attach(audio::Stream output, QString* error);
  void Detach();
  std::vector<float> StoredValues(int row) const;
  static void RunDsp(audio::Dsp dsp, audio::Stream stream, float* samples, int frames, int channels,
                     int sampleRate, void* user);

  Checker checker_;
  std::vector<std::unique_ptr<LoadedFile>> files_;
  std::vector<DspPluginRow> rows_;
  std::map<int, std::vector<float>> values_;  // per row, once read or changed
  int active_ = -1;
  ladspa_host::LadspaProcessor processor_;
  ladspa_host::LadspaProcessor::Clock clock_ = nullptr;
  audio::Stream stream_ = audio::Stream::None;
  audio::Dsp dsp_ = audio::Dsp::None;
  bool bypassReported_ = false;
};
