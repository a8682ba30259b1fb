// GetFileInfo over 10 000 small MP3 files with varied ID3v1 tags, warm cache: files per second
// without and with the description line, beside the targets. Prints figures; asserts nothing.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "common/tags/file_info.h"
#include "common/testsupport/testsupport.h"

namespace {

// Writes many files that share one MP3 body and differ only in the 128-byte tag appended to it,
// then times GetFileInfo over the whole list. BaseMp3 supplies the body, Tag the ending, and Pass
// one timed run that returns files per second. main makes an unmeasured pass first, then keeps the
// best of three rounds for each mode.
constexpr int kFiles = 10000;
constexpr double kTargetPlain = 50000;
constexpr double kTargetDescription = 10000;

// One small lame file; without lame, a run of silent MPEG-1 layer III frames.
QByteArray BaseMp3(const QString& folder) {
  const QString wav = folder + "/tone.wav";
  const QString mp3 = folder + "/tone.mp3";
  // The steps run in order and stop at the first that fails, so lame is started only once the WAV
  // exists. If any of them fails, the synthetic frames below are used.
  if (testsupport::HaveTool("lame") &&
      testsupport::WriteWav(wav, testsupport::MakeTone({{0.3, 440, 0.5}}, 22050, 1), 22050, 1) &&
      testsupport::RunTool("lame", {"--quiet", "-b", "32", wav, mp3})) {
    QFile f(mp3);
    if (f.open(QIODevice::ReadOnly)) return f.readAll();
  }
  std::printf("lame not found: using synthetic frames\n");
  // Only the four header bytes are set and the rest stays zero; twelve copies give a body of 5004
  // bytes.
  QByteArray frame(417, '\0');
  frame[0] = '\xFF';
  frame[1] = '\xFB';
  frame[2] = '\x90';
  frame[3] = '\x64';
  return frame.repeated(12);
}

// An ID3v1 tag has fixed offsets and must be exactly the last 128 bytes of the file. The copies
// are not checked against the field sizes: the title has 30 bytes before the artist at 33, and
// "Title 9999" takes 10.
QByteArray Tag(int i) {
  QByteArray tag(128, '\0');
  std::memcpy(tag.data(), "TAG", 3);
  const QByteArray title = "Title " + QByteArray::number(i);
  const QByteArray artist = "Artist " + QByteArray::number(i % 97);
  std::memcpy(tag.data() + 3, title.constData(), static_cast<size_t>(title.size()));
  std::memcpy(tag.data() + 33, artist.constData(), static_cast<size_t>(artist.size()));
  std::memcpy(tag.data() + 93, "2001", 4);
  // The genre byte cycles through 0 to 147; the cast keeps the byte's value above 127 even where
  // char is signed.
  tag[127] = static_cast<char>(i % 148);
  return tag;
}

double Pass(const QStringList& files, bool withDescription, int* found) {
  QElapsedTimer timer;
  timer.start();
  int count = 0;
  QString description;
  for (const QString& path : files) {
    // The record starts empty for each file, so nothing of the previous file's tag can remain in
    // it.
    TagRecord record = EmptyTagRecord();
    if (GetFileInfo(path, record, withDescription ? &description : nullptr)) ++count;
  }
  const double seconds = timer.nsecsElapsed() / 1e9;
  *found = count;
  return files.size() / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QByteArray base = BaseMp3(dir.path());
  QStringList files;
  for (int i = 0; i < kFiles; ++i) {
    const QString path = dir.path() + QString("/track%1.mp3").arg(i, 5, 10, QChar('0'));
    QFile f(path);
    // The full size is compared, so a short write, as on a full disk, ends the run instead of
    // leaving a truncated file to be measured.
    if (!f.open(QIODevice::WriteOnly) || f.write(base + Tag(i)) != base.size() + 128) {
      std::printf("cannot write %s\n", qPrintable(path));
      return 1;
    }
    files << path;
  }
  std::printf("GetFileInfo over %d MP3 files of %lld bytes, warm cache\n", kFiles, static_cast<long long>(base.size() + 128));
  int found = 0;
  Pass(files, true, &found);  // warm the page cache and the readers
  double plain = 0, described = 0;
  for (int round = 0; round < 3; ++round) {
    // These are rates, so the best round is the largest. Each pass overwrites found, and the count
    // printed comes from the last one.
    plain = std::max(plain, Pass(files, false, &found));
    described = std::max(described, Pass(files, true, &found));
  }
  std::printf("  without description: %9.0f files/s  (target %6.0f, ratio %.2f), %d tags found\n", plain,
              kTargetPlain, plain / kTargetPlain, found);
  std::printf("  with description:    %9.0f files/s  (target %6.0f, ratio %.2f)\n", described, kTargetDescription,
              described / kTargetDescription);
  // Both are rates, so plain over described gives the ratio of times: 40000 against 16000 files
  // per second prints 2.50x.
  std::printf("  description costs %.2fx the plain read\n", plain / described);
  return 0;
}
