#pragma once
// One generation on a worker thread, so that Weaver's window stays responsive: the engine runs
// with a cancel flag and publishes its progress; the message boxes it raises are collected and
// handed over with the result when the run ends (the worker never waits for the screen).
// Start, Cancel, Progress, Wait and the finished signal: UI thread. While a run is under way the
// generator belongs to the worker; the caller leaves it alone until finished.
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <thread>

#include "common/platform/report.h"
#include "generator/generator_template.h"
#include "generator/playlist_generator.h"

struct CollectedMessage {
  MessageKind kind;
  QString caption;
  QString text;
};

class GenerationJob : public QObject {
  Q_OBJECT
 public:
  explicit GenerationJob(PlaylistGenerator& generator, QObject* parent = nullptr);
  ~GenerationJob() override;  // cancels a run under way and waits for it

  // "Генерировать": runs PlaylistGenerator::Generate into `outputPath`. False when a run is
  // under way already.
  bool Start(const QString& outputPath, const GeneratorTemplate& value, const GeneratorOptions& options);
  bool Running() const { return running_; }
  void Cancel() { cancel_.store(true); }
  // The run's progress in per-mille.
  int Progress() const { return progress_.load(std::memory_order_relaxed); }
  // Waits for the run under way to end and delivers `finished` before returning (closing the
  // window, tests). Nothing happens when no run is under way.
  void Wait();

 signals:
  // The run has ended (also when it was cancelled): its result and the messages it raised, in
  // order, for the window to show.
  void finished(const GenerationResult& result, const QList<CollectedMessage>& messages);

 private:
  class Collector;
  void Deliver();

  PlaylistGenerator& generator_;
  std::thread worker_;
  std::atomic<bool> cancel_{false};
  std::atomic<int> progress_{0};
  bool running_ = false;
  int run_ = 0;  // numbers the runs, so a late delivery of an earlier one is ignored
  GenerationResult result_;
  QList<CollectedMessage> messages_;
};
