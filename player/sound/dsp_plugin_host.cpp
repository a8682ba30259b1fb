/*
 * Checks and loads a folder's LADSPA files, keeps one row per plug-in, and runs at most one row as
 * a DSP on an audio stream. Scan builds the rows that the other calls index, so a row number holds
 * only until the next Scan. Start marks a row active and attaches it at once or, without a stream,
 * leaves that to FollowOutput. Control values pass from the preset file through values_ to the
 * processor, and SavePreset writes them back. The processor is shared with the mixing callback, so
 * the DSP is detached before the processor is prepared again or released.
 */
#include "player/sound/dsp_plugin_host.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

#include "common/audio/audio_stream.h"
#include "common/platform/program_launcher.h"
#include "common/settings/ini_file.h"
#include "common/platform/program_folder.h"

using ladspa_host::BypassReason;
using ladspa_host::LadspaProcessor;
using ladspa_host::PluginCheckResult;
using ladspa_host::PluginInfo;
using ladspa_host::PluginShape;

namespace {

constexpr int kDefaultConfigureRate = 44100;
const char* const kPresetSection = "Controls";

// A name from a plug-in file used in a file name: anything but letters, digits, "_", "-" and "."
// becomes "_", and it never starts with a dot.
QString SafeFilePart(QString text) {
  // Replacing "/" keeps a name inside the preset folder: "../x" becomes ".._x" here and "_.._x"
  // after the next line.
  text.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
  if (text.startsWith('.')) text.prepend('_');
  return text.isEmpty() ? QStringLiteral("_") : text;
}

// A function-local static is built on first use, so SetDefaultChecker also works during static
// initialisation.
DspPluginHost::Checker& DefaultChecker() {
  static DspPluginHost::Checker checker;
  return checker;
}

}  // namespace

void DspPluginHost::SetDefaultChecker(Checker checker) { DefaultChecker() = std::move(checker); }

QString DspPluginRow::DisplayText() const {
  if (!usable) return QStringLiteral("%1 - unusable: %2").arg(Key(), reason);
  return QStringLiteral("%1 (%2)").arg(name, Key());
}

// The checker is chosen in order: the caller's own, the one set by SetDefaultChecker, then the
// `valmora` program. The choice is fixed here, so a later SetDefaultChecker does not affect an
// existing host.
DspPluginHost::DspPluginHost(Checker checker) : checker_(std::move(checker)) {
  if (!checker_) checker_ = DefaultChecker();
  if (!checker_) {
    checker_ = [](const QStringList& paths) {
      return ladspa_host::CheckPluginFiles(paths, SuiteProgramPath(QStringLiteral("valmora")));
    };
  }
}

// The DSP holds a bare pointer to this host as its user data, so it must be off the stream before
// the members are destroyed.
DspPluginHost::~DspPluginHost() { Stop(); }

void DspPluginHost::Scan(const QString& folder) {
  // The running processor works on a descriptor from a library in files_, so it is released before
  // those libraries go.
  Stop();
  rows_.clear();
  // Keyed by row number, which may mean another plug-in after this scan.
  values_.clear();
  files_.clear();
  const QDir dir(folder);
  if (!dir.exists()) return;
  // Symbolic links are followed: the station may link the system's plug-ins in.
  const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.so")}, QDir::Files, QDir::Name);
  QStringList paths;
  QStringList names;
  for (const QFileInfo& entry : entries) {
    const QString target = entry.canonicalFilePath();
    if (target.isEmpty()) continue;  // a dangling link
    // The target is checked and loaded, but the row carries the link's own name, so keys and
    // preset names follow the link.
    paths << target;
    names << entry.fileName();
  }
  // Results are matched to paths by position; a file past the end of a shorter answer is listed as
  // "not checked".
  const std::vector<PluginCheckResult> checks = checker_(paths);
  for (qsizetype f = 0; f < paths.size(); ++f) {
    const PluginCheckResult* check = static_cast<size_t>(f) < checks.size() ? &checks[static_cast<size_t>(f)] : nullptr;
    DspPluginRow fileRow;
    fileRow.fileName = names[f];
    fileRow.path = paths[f];
    if (!check || !check->fileUsable) {
      fileRow.reason = check ? check->fileReason : QStringLiteral("not checked");
      rows_.push_back(fileRow);
      continue;
    }
    // The library is opened in this process only after the checker has passed the file.
    auto loaded = std::make_unique<LoadedFile>();
    QString error;
    if (!loaded->library.Open(paths[f], &error)) {
      fileRow.reason = error;
      rows_.push_back(fileRow);
      continue;
    }
    loaded->plugins = ladspa_host::DescribePlugins(loaded->library);
    // The position the file will take when it is pushed below; nothing else is added to files_ in
    // between.
    const int fileIndex = static_cast<int>(files_.size());
    for (const PluginInfo& info : loaded->plugins) {
      DspPluginRow row = fileRow;
      row.fileIndex = fileIndex;
      row.pluginIndex = info.index;
      row.label = info.label;
      row.name = info.name;
      // A file can pass while single plug-ins in it fail: those keep a row with a reason, and the
      // file's other plug-ins stay usable.
      const auto bad = check->badPlugins.find(info.index);
      row.usable = info.shape != PluginShape::Unusable && bad == check->badPlugins.end();
      row.reason = info.shape == PluginShape::Unusable ? info.unusableReason
                   : bad != check->badPlugins.end()     ? bad->second
                                                        : QString();
      rows_.push_back(row);
    }
    files_.push_back(std::move(loaded));
  }
}

// Gives a plug-in's description even when its row is unusable, so Start tests `usable` as well.
// Null means a row out of range or a file that was not loaded. The pointer stays valid until the
// next Scan. info.index serves as the position in `plugins`, so the two must agree.
const PluginInfo* DspPluginHost::Info(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  const DspPluginRow& r = rows_[static_cast<size_t>(row)];
  if (r.fileIndex < 0) return nullptr;
  return &files_[static_cast<size_t>(r.fileIndex)]->plugins[static_cast<size_t>(r.pluginIndex)];
}

bool DspPluginHost::Start(int row, audio::Stream output, QString* error) {
  Stop();
  const PluginInfo* info = Info(row);
  if (!info || !rows_[static_cast<size_t>(row)].usable) {
    if (error) *error = row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)].reason
                                                                         : QStringLiteral("no such plug-in");
    return false;
  }
  // Set before Attach, which reads the row to prepare from active_.
  active_ = row;
  // Without a track on deck A the plug-in is attached with the next one.
  if (output == audio::Stream::None) return true;
  if (!Attach(output, error)) {
    active_ = -1;
    return false;
  }
  return true;
}

void DspPluginHost::Stop() {
  // Detach comes first: the callback must have ended before the processor it uses is released.
  Detach();
  processor_.Release();
  active_ = -1;
  bypassReported_ = false;
}

bool DspPluginHost::FollowOutput(audio::Stream output, QString* error) {
  if (active_ < 0) return true;
  // Only the DSP is removed; the processor stays prepared, so Attach can reuse it with its state.
  Detach();
  if (output == audio::Stream::None) return true;
  if (Attach(output, error)) return true;
  Stop();
  return false;
}

bool DspPluginHost::Attach(audio::Stream output, QString* error) {
  audio::StreamInfo stream;
  if (output == audio::Stream::None || !audio::GetInfo(output, &stream)) {
    if (error) *error = QStringLiteral("deck A has no stream");
    return false;
  }
  // A new instance only when the stream's shape changed (a 48 kHz track after a 44.1 kHz one);
  // otherwise the plug-in keeps its state (an echo's tail goes on into the next track).
  if (!processor_.Prepared() || processor_.SampleRate() != stream.sampleRate ||
      processor_.Channels() != stream.channels) {
    // Values is evaluated before Prepare replaces the instance, so after a change from 44100 to
    // 48000 the new instance starts with the old one's current control values. On a first start
    // they come from values_ or the preset.
    const PluginInfo* info = Info(active_);
    const DspPluginRow& row = rows_[static_cast<size_t>(active_)];
    if (!processor_.Prepare(files_[static_cast<size_t>(row.fileIndex)]->library.Descriptor(info->index), *info,
                            stream.sampleRate, stream.channels, Values(active_), error))
      return false;
    processor_.SetClock(clock_);
  }
  // Installed last, because the callback may run on the mixing thread from this moment and needs a
  // prepared processor.
  dsp_ = audio::SetDsp(output, &DspPluginHost::RunDsp, this, kPluginPriority);
  if (dsp_ == audio::Dsp::None) {
    if (error) *error = QStringLiteral("the stream refuses the plug-in");
    return false;
  }
  stream_ = output;
  return true;
}

void DspPluginHost::Detach() {
  // RemoveDsp returns when the callback no longer runs; a stream already freed took it along.
  if (dsp_ != audio::Dsp::None) audio::RemoveDsp(stream_, dsp_);
  dsp_ = audio::Dsp::None;
  stream_ = audio::Stream::None;
}

void DspPluginHost::RunDsp(audio::Dsp, audio::Stream, float* samples, int frames, int channels, int, void* user) {
  LadspaProcessor& p = static_cast<DspPluginHost*>(user)->processor_;
  // A block with another channel count than the instance was prepared for passes through
  // unchanged.
  if (channels == p.Channels()) p.Process(samples, frames);
}

QString DspPluginHost::ActivePluginName() const {
  if (active_ < 0 || active_ >= static_cast<int>(rows_.size())) return QString();
  return rows_[static_cast<size_t>(active_)].Key();
}

bool DspPluginHost::StartByProfileName(const QString& name, QString* message) {
  if (name.isEmpty() || name == QLatin1String("-") || name == QLatin1String("?none?")) return true;
  const int row = FindRow(name);
  QString error;
  if (row < 0) {
    // The chosen plug-in's file is gone: said where the operator looks, not dropped silently.
    if (message) *message = QStringLiteral("Plug-in %1 is missing from \"Plugins/LADSPA\" and was not started").arg(name);
    return false;
  }
  // Without a stream, Start only marks the row active; the plug-in is prepared at the next
  // FollowOutput.
  if (!Start(row, audio::Stream::None, &error)) {
    if (message) *message = QStringLiteral("Plug-in %1 was not started: %2").arg(name, error);
    return false;
  }
  return true;
}

int DspPluginHost::FindRow(const QString& name) const {
  if (name.isEmpty()) return -1;
  // Full keys are tried before file names: "tap_echo.so:x" finds exactly that plug-in, while
  // "tap_echo.so" falls to the second loop and its first row.
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].Key() == name) return static_cast<int>(i);
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].fileName == name) return static_cast<int>(i);
  return -1;
}

QString DspPluginHost::PresetPath(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return QString();
  const DspPluginRow& r = rows_[static_cast<size_t>(row)];
  // File "tap_echo.so" with label "my echo" gives "Presets/LADSPA/tap_echo.my_echo.ini".
  return StationFilePath(QStringLiteral("Presets/LADSPA/%1.%2.ini")
                             .arg(SafeFilePart(QFileInfo(r.fileName).completeBaseName()), SafeFilePart(r.label)));
}

int DspPluginHost::ConfigureRate() const {
  return processor_.Prepared() ? processor_.SampleRate() : kDefaultConfigureRate;
}

std::vector<float> DspPluginHost::StoredValues(int row) const {
  const PluginInfo* info = Info(row);
  if (!info) return {};
  const IniFile preset(PresetPath(row));
  std::vector<float> values;
  for (const ladspa_host::ControlPort* c : info->InputControls()) {
    const float lo = ladspa_host::ControlMinimum(*c, ConfigureRate());
    const float hi = ladspa_host::ControlMaximum(*c, ConfigureRate());
    const double def = ladspa_host::ControlDefault(*c, ConfigureRate());
    double v = preset.ReadFloat(kPresetSection, QStringLiteral("Port%1").arg(c->port), def);
    // A NaN would pass through std::clamp unchanged, so it is replaced before clamping.
    if (!std::isfinite(v)) v = def;
    // std::clamp needs its lower bound first, hence the min and max for a port whose limits come
    // in reverse.
    values.push_back(std::clamp(static_cast<float>(v), std::min(lo, hi), std::max(lo, hi)));
  }
  return values;
}

// The running processor's values come first, then values changed since the scan, then the preset.
// The order is that of InputControls, so an index means the same control in all three.
std::vector<float> DspPluginHost::Values(int row) const {
  if (row == active_ && processor_.Prepared()) {
    std::vector<float> v;
    for (int i = 0; i < processor_.ControlCount(); ++i) v.push_back(processor_.Control(i));
    return v;
  }
  const auto it = values_.find(row);
  return it != values_.end() ? it->second : StoredValues(row);
}

void DspPluginHost::SetValue(int row, int control, float value) {
  std::vector<float> values = Values(row);
  if (control < 0 || control >= static_cast<int>(values.size()) || !std::isfinite(value)) return;
  value = ladspa_host::ClampControl(*Info(row)->InputControls()[static_cast<size_t>(control)], ConfigureRate(), value);
  values[static_cast<size_t>(control)] = value;
  // The whole set is kept, so the change outlasts the processor and is there for a later start or
  // SavePreset.
  values_[row] = values;
  if (row == active_) processor_.SetControl(control, value);
}

bool DspPluginHost::SavePreset(int row, QString* error) {
  const PluginInfo* info = Info(row);
  if (!info) {
    if (error) *error = QStringLiteral("no such plug-in");
    return false;
  }
  QDir().mkpath(QFileInfo(PresetPath(row)).absolutePath());
  IniFile preset(PresetPath(row));
  const std::vector<float> values = Values(row);
  const std::vector<const ladspa_host::ControlPort*> controls = info->InputControls();
  preset.WriteString(kPresetSection, QStringLiteral("Plugin"), rows_[static_cast<size_t>(row)].Key());
  for (size_t i = 0; i < controls.size() && i < values.size(); ++i)
    preset.WriteFloat(kPresetSection, QStringLiteral("Port%1").arg(controls[i]->port), values[i]);
  return preset.Save(error);
}

QString DspPluginHost::Poll() {
  if (active_ < 0 || bypassReported_) return QString();
  const BypassReason reason = processor_.Bypassed();
  if (reason == BypassReason::None) return QString();
  // Stays set until the next Stop, so repeated polls report a bypass once.
  bypassReported_ = true;
  const QString key = ActivePluginName();
  return reason == BypassReason::TooSlow
             ? QStringLiteral("Plug-in %1 is too slow for the air and is bypassed").arg(key)
             : QStringLiteral("Plug-in %1 gives values that are not numbers and is bypassed").arg(key);
}
