// libFuzzer target over a whole file, for the readers that read little of the bytes by
// themselves (ID3v1, ID3v2, the WAV header): the bytes go to a temporary file with the
// extension FUZZ_EXTENSION ("mp3": ID3v1, the ID3v2 skip and the MPEG audio header; "wav": the
// WAV header and ID3v1), which is read with its description line as the programs read it, given
// an ID3v1 tag, read again and stripped of the tag. The tag written must read back, and a file
// that had none must be back to its own bytes once it is stripped.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/platform/report.h"
#include "common/tags/file_info.h"

namespace {

class QuietReporter : public MessageReporter {
 public:
  void ShowMessage(MessageKind, const QString&, const QString&) override {}
};

QByteArray ReadBack(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietReporter reporter;
  SetMessageReporter(&reporter);
  static QTemporaryDir dir;
  const QString path = dir.path() + "/f." FUZZ_EXTENSION;
  const QByteArray original(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(original);
  }
  TagRecord record = EmptyTagRecord();
  QString description, error;
  const bool hadTag = GetFileInfo(path, record, &description, &error);
  (void)DescriptionLine(path);

  TagRecord written = EmptyTagRecord();
  std::memcpy(written.marker, "TAG", 3);
  SetTagField(written.title, "Fuzz title");
  SetTagGenreText(written, "Rock");
  if (!SetFileTag(path, written, 17)) return 0;
  TagRecord again = EmptyTagRecord();
  if (!GetFileInfo(path, again, &description, &error)) std::abort();  // the tag just written
  if (TagFieldText(again.title) != "Fuzz title") std::abort();

  TagRecord strip = EmptyTagRecord();
  std::memcpy(strip.marker, "000", 3);
  if (!SetFileTag(path, strip, kGenreNone)) return 0;
  const QByteArray stripped = ReadBack(path);
  if (!hadTag && stripped != original) std::abort();
  return 0;
}
