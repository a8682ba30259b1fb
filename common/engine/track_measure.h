#pragma once
// Measuring a track off the UI thread. A file whose length has no exact shortcut (AAC in MP4, a
// cut FLAC, a damaged MP3) is decoded through once to learn the length the deck plays, which takes
// a few hundred milliseconds for a long track. The deck starts such a file at once with the
// container's estimate and has it measured here (with the silence at its end, which is placed by
// that length); the sequencer measures the next row ahead, so that its start finds the result.
//
// ScanSilence is the deck's silence rule (TAudioEngine::AnalyzeSilence) for any thread.
//
// Threads: TrackMeasurer and MeasureJob may be called from any thread; the work runs on one
// worker thread of their own, which reads the files with audio::FileReader (not the layer's
// streams, whose lock the UI thread takes on every call).
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <QHash>

#include "common/engine/audio_engine.h"

// Leading and trailing silence of `path` by the deck's rule. `headOnly`: only the leading
// silence (the file is not measured first; tailBytes and totalBytes stay 0).
SilenceInfo ScanSilence(const QString& path, float threshold, bool headOnly = false);

struct TrackMeasurement {
  int64_t frames = -1;       // the frames the deck plays; -1 when the file could not be opened
  int sampleRate = 0;
  int channels = 0;
  bool silenceScanned = false;
  SilenceInfo silence;       // when silenceScanned
};

class MeasureJob {
 public:
  const QString& Path() const { return path_; }
  bool Done() const;
  // Blocks until the worker has measured the file (never while TrackMeasurer::Hold is on).
  void Wait() const;
  // The result; default (frames -1) before Done().
  TrackMeasurement Result() const;

 private:
  friend class TrackMeasurer;
  QString path_;
  bool silence_ = false;
  float threshold_ = 0;
  bool urgent_ = false;      // asked for by a deck that plays the file
  int wanted_ = 0;           // decks holding the job (TrackMeasurer's lock)
  mutable std::mutex mutex_;
  mutable std::condition_variable doneChanged_;
  bool done_ = false;
  TrackMeasurement result_;
};

class TrackMeasurer {
 public:
  static TrackMeasurer& Instance();
  ~TrackMeasurer();
  TrackMeasurer(const TrackMeasurer&) = delete;
  TrackMeasurer& operator=(const TrackMeasurer&) = delete;

  // A deck plays `path`: its measurement (with the silence, when `silence`) goes before every
  // measurement ahead. Asking again for a file being measured with the same settings shares the job.
  std::shared_ptr<MeasureJob> Measure(const QString& path, bool silence, float threshold);
  // The deck no longer needs the job: one that nobody else holds and that has not started is dropped.
  void Release(const std::shared_ptr<MeasureJob>& job);
  // Measures `path` ahead of its start, behind the decks' measurements; a file whose length is
  // known without decoding is left alone (its start is quick as it is).
  void Prefetch(const QString& path, bool silence, float threshold);
  // The silence measured here for `path` with `threshold`, while the file is unchanged.
  std::optional<SilenceInfo> CachedSilence(const QString& path, float threshold) const;

  // Tests: while held, no job starts (a job already running finishes).
  void Hold(bool on);
  // Jobs waiting or running (tests).
  int Pending() const;
  // Blocks until no job waits or runs (tests; never while held).
  void WaitIdle();

 private:
  TrackMeasurer();
  struct CachedScan {
    qint64 size;
    qint64 modified;
    float threshold;
    SilenceInfo silence;
  };
  void Run();
  std::shared_ptr<MeasureJob> FindLocked(const QString& path, bool silence, float threshold) const;

  mutable std::mutex mutex_;
  std::condition_variable queueChanged_;
  std::condition_variable jobFinished_;
  std::deque<std::shared_ptr<MeasureJob>> queue_;
  std::shared_ptr<MeasureJob> running_;
  QHash<QString, CachedScan> silenceCache_;
  bool held_ = false;
  bool stopping_ = false;
  std::thread worker_;
};
