// libFuzzer target for the Ogg (FUZZ_OGG) or WMA tag write: the bytes go to a temporary file,
// which is read, given new texts and rewritten; a rewritten file must read again.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/tags/ogg_vorbis.h"
#include "common/tags/wma_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
#ifdef FUZZ_OGG
  const QString path = dir.path() + "/f.ogg";
#else
  const QString path = dir.path() + "/f.wma";
#endif
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
#ifdef FUZZ_OGG
  TOggVorbis writer;
  if (!writer.ReadFromFile(path)) return 0;
  writer.SetTitle(QByteArray(size % 300, 't'));
  writer.SetArtist("Artist");
  writer.SetTrack(static_cast<int>(size % 3));
  if (writer.SaveTag(path)) {
    TOggVorbis again;
    if (!again.ReadFromFile(path)) std::abort();  // a rewrite must stay readable
  }
#else
  TWMA writer;
  if (!writer.ReadFromFile(path)) return 0;
  writer.SetTag(kWmaTitle, QString(static_cast<qsizetype>(size % 300), QChar('t')));
  writer.SetTag(kWmaAlbum, "Album");
  writer.SetTag(kWmaGenreId, "(3)");
  if (writer.SaveTag(path)) {
    TWMA again;
    if (!again.ReadFromFile(path)) std::abort();
  }
#endif
  return 0;
}
