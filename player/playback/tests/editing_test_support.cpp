/*
 * Creates small audio files with tags for the playlist editing tests, turns lists into plain
 * strings for comparison, and plays the user's part through FakeHost. The file makers create
 * missing parent folders and put the tag behind the audio. During a long operation FakeHost
 * records each progress step and can raise its cancel flag, which the editor reads through
 * ProgressCancelled.
 */
#include "player/playback/tests/editing_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace editing_test {

void EnsureApp() {
  if (QCoreApplication::instance()) return;
  // QCoreApplication keeps references to argc and argv, so they must live as long as the
  // application does.
  static int argc = 1;
  static char name[] = "test_editing";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

QByteArray Id3v1(const QByteArray& title, const QByteArray& artist, uint8_t genre) {
  QByteArray tag(128, '\0');
  tag.replace(0, 3, "TAG");
  // Each replace removes as many bytes as it inserts, at most 30, so the tag stays 128 bytes long
  // and short texts stay padded with zeros.
  tag.replace(3, qMin<qsizetype>(title.size(), 30), title.left(30));
  tag.replace(33, qMin<qsizetype>(artist.size(), 30), artist.left(30));
  tag[127] = static_cast<char>(genre);
  return tag;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteTaggedWav(const QString& path, double seconds, const QByteArray& artist, const QByteArray& title) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  testsupport::WriteWav(path, testsupport::MakeTone({{seconds, 440, 0.3}}, 8000, 2), 8000, 2);
  if (artist.isEmpty() && title.isEmpty()) return;
  QFile f(path);
  // An ID3v1 tag is looked for in the last 128 bytes of a file, so it is appended after the
  // finished WAV.
  if (f.open(QIODevice::Append)) f.write(Id3v1(title, artist));
}

bool WriteTaggedMp3(const QString& path, const QByteArray& artist, const QByteArray& title) {
  static QTemporaryDir dir;
  // Encoded on the first call only. A failure is kept too, as an empty path, so later calls also
  // return false.
  static const QString plain = [] {
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    const QString mp3 = dir.filePath(QStringLiteral("tone.mp3"));
    testsupport::WriteWav(wav, testsupport::MakeTone({{1.0, 440, 0.3}}, 44100, 2), 44100, 2);
    return testsupport::RunTool(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"),
                                                        QStringLiteral("64"), wav, mp3})
               ? mp3
               : QString();
  }();
  if (plain.isEmpty()) return false;
  WriteFile(path, ReadFile(plain) + Id3v1(title, artist));
  return true;
}

QStringList Names(const PlaylistModel& list) {
  QStringList names;
  for (const TVirtualItem& row : list.Rows()) names << row.DisplayName();
  return names;
}

QStringList Paths(const PlaylistModel& list) {
  QStringList paths;
  for (const TVirtualItem& row : list.Rows()) paths << row.Path();
  return paths;
}

TVirtualItem Row(const QString& name, const QString& path, const QString& duration) {
  TVirtualItem row;
  row.text[kTextName] = name;
  row.text[kTextDuration] = duration;
  row.text[kTextPath] = path;
  return row;
}

QString FakeHost::Take(std::deque<QString>& q) {
  if (q.empty()) return {};
  QString s = q.front();
  q.pop_front();
  return s;
}

void FakeHost::ProgressShow(const QString& caption) {
  progressCaptions << caption;
  progressVisible = true;
  // Cancel flag and step count start afresh with each progress window, while captions, positions
  // and details keep growing over several.
  cancelled_ = false;
  steps = 0;
}

void FakeHost::ProgressStep(int position, const QString& detail) {
  if (position >= 0) positions << position;
  details << detail;
  ++steps;
  // The step is counted first, so a limit of 1 cancels during the first step. onStep runs last and
  // sees the updated state.
  if (cancelAfterSteps >= 0 && steps >= cancelAfterSteps) cancelled_ = true;
  if (onStep) onStep();
}

}  // namespace editing_test
