#pragma once
// The schedule in an offline render (valmora render --schedule): the events of a ".sdl" file fire
// as in the player, against the simulated wall clock of the render, with their files over the
// air on decks of their own and the music level on the rendered air. Their report lines go to
// the station's daily report and the render's event lines. UI (main) thread.
#include <QString>
#include <functional>
#include <memory>

#include "player/playback/offline_render.h"

class PlayerAutomation;

class ScheduleRenderExtension : public OfflineRenderExtension {
 public:
  ScheduleRenderExtension();
  ~ScheduleRenderExtension() override;
  // Reads the schedule; false with `error` when the file cannot be read.
  bool Load(const QString& sdlFile, QString* error);

  void Start(PlaybackSequencer& sequencer, SequencerHooks& hooks,
             const std::function<QString(const QString& name)>& loadProfile) override;
  void Tick(const QDateTime& wallNow, int64_t airMs) override;
  void Finish() override;

 private:
  class RenderClock;
  QList<struct ScheduleEvent> events_;
  std::unique_ptr<RenderClock> clock_;
  std::unique_ptr<PlayerAutomation> automation_;
  std::function<QString(const QString&)> loadProfile_;
};
