// libFuzzer target of the texts the conversion and the plug-in check read: the preset records
// (any bytes give whole records, and a preset saved once reads back unchanged when saved again), the
// command split (never more words than characters), and the child check's output lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/util/codepage.h"
#include "player/sound/encoder_presets.h"
#include "player/sound/plugin_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  codepage::Select(data[0] & 1 ? "CP1251" : "UTF-8");
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

  const std::vector<EncoderPreset> presets = DecodeEncoderPresets(bytes);
  if (static_cast<qsizetype>(presets.size()) != bytes.size() / kEncoderRecordBytes) std::abort();
  for (const EncoderPreset& p : presets) {
    const QByteArray record = EncodeEncoderPreset(p);
    if (record.size() != kEncoderRecordBytes) std::abort();
    // One save settles a preset: saving what was read back changes nothing more.
    const EncoderPreset once = CutEncoderPreset(p);
    if (CutEncoderPreset(once) != once) std::abort();
  }

  const QString text = QString::fromUtf8(bytes);
  QStringList words;
  if (SplitEncoderCommand(text, &words) && words.size() > text.size()) std::abort();

  const ladspa_host::PluginCheckResult r =
      ladspa_host::ParsePluginCheckOutput("x.so", bytes, data[0] >> 4, data[0] & 2 ? 11 : 0, data[0] & 4, 2000);
  if (r.fileUsable != r.fileReason.isEmpty()) std::abort();
  if (!r.fileUsable && !r.badPlugins.empty()) std::abort();
  return 0;
}
