// Fuzzes the generator with arbitrary presets, catalogue bytes and list files:
// input = preset text, "\0\0", catalogue (".dfs") bytes, "\0\0", M3U text used by every list.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>

#include "common/platform/report.h"
#include "common/settings/ini_file.h"
#include "generator/playlist_generator.h"

namespace {

class SilentReporter : public MessageReporter {
 public:
  void ShowMessage(MessageKind, const QString&, const QString&) override {}
};

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentReporter reporter;
  static QTemporaryDir dir;
  SetMessageReporter(&reporter);
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QList<QByteArray> parts = input.split('\0');
  QByteArray preset, catalogue, list;
  // Parts are separated by an empty part (two zero bytes); zero bytes inside the catalogue are
  // kept by joining the parts back.
  int section = 0;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (parts[i].isEmpty() && section < 2 && i + 1 < parts.size()) {
      ++section;
      continue;
    }
    QByteArray& target = section == 0 ? preset : section == 1 ? catalogue : list;
    if (!target.isEmpty()) target += '\0';
    target += parts[i];
  }
  const QString folder = dir.path() + "/";
  Write(folder + "base.dfs", catalogue);
  Write(folder + "list.m3u", list);
  Write(folder + "10-30 block.m3u", list);

  IniFile presetFile;
  presetFile.FromBytes(preset);
  GeneratorTemplate t = ReadPreset(presetFile);
  // Keep each run short and inside the temporary folder.
  t.trackCount = std::min(t.trackCount, 300);
  t.minutes = std::min(t.minutes, 240);
  t.rotationList = t.jingleList = t.clockList = folder + "list.m3u";
  t.adLists = {folder + "10-30 block.m3u", folder + "missing.m3u"};

  GeneratorRandom random(static_cast<uint32_t>(size));
  PlaylistGenerator generator(random);
  generator.LoadCatalogue(folder + "base.dfs");
  generator.OpenLogs(folder + "log.txt");
  generator.Generate(folder + "out.m3u", t, GeneratorOptions());
  return 0;
}
