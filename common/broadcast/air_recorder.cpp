/*
 * Cuts the tapped stereo air into one encoded file per clock hour. Consume passes samples to the
 * encoder, whose packets a callback writes straight to fd_, and calls OpenFile when boundary_ is
 * reached. The clock is asked only when a file is opened; from there the frame count decides when
 * the hour ends. mutex_ covers just the status fields that other threads read.
 */
#include "common/broadcast/air_recorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace broadcast {

AirRecorder::AirRecorder(audio::AirTap& tap, const RecorderSettings& settings, std::function<QDateTime(uint64_t)> clock)
    : TapConsumer(tap), settings_(settings), clock_(std::move(clock)) {}

// The consumer's thread uses this class's members and overrides, so it has to end before they are
// destroyed.
AirRecorder::~AirRecorder() { StopAndJoin(); }

QString AirRecorder::HourFile(const QString& folder, const QDateTime& time, audio::AirFormat format) {
  return QStringLiteral("%1/%2/%3-00.%4")
      .arg(folder, time.date().toString(QStringLiteral("yyyy-MM-dd")), time.time().toString(QStringLiteral("HH")),
           audio::AirFormatExtension(format));
}

void AirRecorder::RemoveOldDays(const QString& folder, const QDate& today, int keepDays) {
  static const QRegularExpression dayName(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  static const QRegularExpression fileName(QStringLiteral("^\\d{2}-00(-\\d+)?\\.(opus|mp3|flac|ogg)$"));
  const QDir root(folder);
  for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (!dayName.match(name).hasMatch()) continue;
    const QDate day = QDate::fromString(name, QStringLiteral("yyyy-MM-dd"));
    // With keepDays 31, on 31 March the folder of 1 March (30 days) stays and that of 28 February
    // (31 days or more) goes.
    if (!day.isValid() || day.daysTo(today) < keepDays) continue;
    QDir dayFolder(root.filePath(name));
    for (const QString& file : dayFolder.entryList(QDir::Files))
      if (fileName.match(file).hasMatch()) dayFolder.remove(file);
    root.rmdir(name);  // only when nothing else is left in it
  }
}

QString AirRecorder::CurrentFile() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return currentFile_;
}

QString AirRecorder::LastError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastError_;
}

int AirRecorder::FilesStarted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return filesStarted_;
}

void AirRecorder::SetError(const QString& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  lastError_ = text;
}

void AirRecorder::OpenFile(uint64_t frame) {
  CloseFile();
  const int rate = Rate() > 0 ? Rate() : 44100;
  const QDateTime time = clock_(frame);
  const QDateTime hour(time.date(), QTime(time.time().hour(), 0));
  // Starting at 14:59:30 with 48000 Hz leaves 30000 ms, so the boundary lies 1440000 frames ahead.
  // The minimum of 1 keeps it beyond `frame`, so Consume always moves on. It is set before
  // anything can fail, because Consume skips a lost hour by it.
  boundary_ = frame + static_cast<uint64_t>(std::max<qint64>(1, time.msecsTo(hour.addSecs(3600)) * rate / 1000));
  RemoveOldDays(settings_.folder, time.date(), settings_.keepDays);
  QString path = HourFile(settings_.folder, time, settings_.format);
  QDir().mkpath(QFileInfo(path).absolutePath());
  // A program started again within the hour keeps the file it wrote before and starts another.
  for (int n = 2; QFileInfo::exists(path) && n < 100; ++n)
    path = QStringLiteral("%1/%2-00-%3.%4")
               .arg(QFileInfo(path).absolutePath(), time.time().toString(QStringLiteral("HH")))
               .arg(n)
               .arg(audio::AirFormatExtension(settings_.format));
  // O_EXCL makes the call fail on an existing file instead of writing into it, also when every
  // number up to 99 is taken.
  fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    SetError(QStringLiteral("cannot create \"%1\": %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    return;
  }
  writeFailed_ = false;
  audio::AirEncoderSettings encoding;
  encoding.format = settings_.format;
  encoding.bitrateKbps = settings_.bitrateKbps;
  encoding.sampleRate = rate;
  encoding.channels = 2;
  QString error;
  // Each packet goes to the file at once: a write() is in the system's cache the moment it
  // returns, so a killed program loses nothing written.
  const bool opened = encoder_.Open(encoding, rate, [this, path](const uint8_t* data, size_t size) {
    // write() may take only part of a packet, so the rest is tried again. After a failure, packets
    // are discarded until the next OpenFile clears the flag.
    while (size > 0 && fd_ >= 0 && !writeFailed_) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        writeFailed_ = true;
        SetError(QStringLiteral("cannot write \"%1\": %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
        return;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
  }, &error);
  if (!opened) SetError(error);
  // Locked only here, since SetError takes the same mutex, which is not recursive.
  std::lock_guard<std::mutex> lock(mutex_);
  currentFile_ = path;
  ++filesStarted_;
}

void AirRecorder::CloseFile() {
  // Finish comes before the close, while packets it still hands out can reach fd_.
  encoder_.Finish();
  if (fd_ >= 0) {
    ::fdatasync(fd_);
    ::close(fd_);
    fd_ = -1;
  }
}

void AirRecorder::Consume(const float* samples, size_t frames, uint64_t firstFrame) {
  while (frames > 0) {
    // boundary_ starts at 0, so the very first block passes this test and opens a file.
    if (fd_ < 0 && boundary_ > firstFrame) {
      // The file of this hour could not be made: the hour is lost, the next one is tried.
      const size_t skip = static_cast<size_t>(std::min<uint64_t>(frames, boundary_ - firstFrame));
      samples += skip * 2;
      frames -= skip;
      firstFrame += skip;
      continue;
    }
    if (fd_ < 0 || firstFrame >= boundary_) OpenFile(firstFrame);
    // A block of 512 frames at 1000 with the boundary at 1200 gives 200 frames to the old file;
    // the other 312 open the next one.
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(frames, boundary_ - firstFrame));
    if (fd_ >= 0 && encoder_.IsOpen()) encoder_.Encode(samples, piece);
    samples += piece * 2;
    frames -= piece;
    firstFrame += piece;
  }
}

void AirRecorder::End() { CloseFile(); }

}  // namespace broadcast
