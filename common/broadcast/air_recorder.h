#pragma once
// The air-check recording: the tapped air into hourly files "<folder>/YYYY-MM-DD/HH-00.<ext>"
// (Opus, MP3 or FLAC). A file is complete at the change of hour; one being written when the
// program dies is playable up to its last second, because every format is written as a stream that
// needs nothing rewritten at its end (see AirEncoder). Day folders older than the kept number of
// days are removed when a new file begins.
//
// Threads: the public functions are for the control thread; the files are written on the
// consumer's thread.
#include <QDateTime>
#include <QString>
#include <functional>
#include <mutex>

#include "common/audio/air_encoder.h"
#include "common/broadcast/tap_consumer.h"

namespace broadcast {

struct RecorderSettings {
  QString folder;  // absolute
  audio::AirFormat format = audio::AirFormat::Opus;
  int bitrateKbps = 96;
  int keepDays = 31;
};

class AirRecorder : public TapConsumer {
 public:
  // `clock` gives the wall-clock time of a tap frame (called on the consumer's thread).
  AirRecorder(audio::AirTap& tap, const RecorderSettings& settings, std::function<QDateTime(uint64_t)> clock);
  ~AirRecorder() override;

  const RecorderSettings& Settings() const { return settings_; }
  // Any thread.
  QString CurrentFile() const;
  QString LastError() const;
  int FilesStarted() const;

  // The file of an hour: "<folder>/YYYY-MM-DD/HH-00.<ext>".
  static QString HourFile(const QString& folder, const QDateTime& time, audio::AirFormat format);
  // Removes the day folders below `folder` whose date is `keepDays` or more days before `today`
  // (only folders named "YYYY-MM-DD", only the recording's own files in them).
  static void RemoveOldDays(const QString& folder, const QDate& today, int keepDays);

 protected:
  void Consume(const float* samples, size_t frames, uint64_t firstFrame) override;
  void End() override;

 private:
  void OpenFile(uint64_t frame);
  void CloseFile();
  void SetError(const QString& text);

  const RecorderSettings settings_;
  std::function<QDateTime(uint64_t)> clock_;
  audio::AirEncoder encoder_;
  int fd_ = -1;
  bool writeFailed_ = false;
  uint64_t boundary_ = 0;  // the tap frame at which the next hour's file begins
  mutable std::mutex mutex_;
  QString currentFile_;
  QString lastError_;
  int filesStarted_ = 0;
};

}  // namespace broadcast
