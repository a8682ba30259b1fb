/*
 * Runs a schedule file against simulated time. Load reads the events and holds them, Start builds
 * the automation and hands it those events, each Tick sets the clock and lets the automation act
 * on it, and Finish destroys the automation. Tick needs a Start before it and no Finish since,
 * because it uses the automation without a check.
 */
#include "player/automation/schedule_render.h"

#include <QFileInfo>

#include "common/platform/program_folder.h"

#include "player/automation/player_automation.h"
#include "player/playback/sequencer.h"
#include "player/playback/sequencer_hooks.h"

// The render's clocks: the wall clock of the rendered air and its elapsed time.
class ScheduleRenderExtension::RenderClock : public ScheduleClock {
 public:
  QDateTime WallNow() override { return wall; }
  int64_t MonotonicMs() override { return airMs; }
  QDateTime wall;
  int64_t airMs = 0;
};

ScheduleRenderExtension::ScheduleRenderExtension() : clock_(std::make_unique<RenderClock>()) {}

// Defined here because the owned types are incomplete in the header.
ScheduleRenderExtension::~ScheduleRenderExtension() = default;

bool ScheduleRenderExtension::Load(const QString& sdlFile, QString* error) {
  // A missing file is an error here, while ScheduleList::Load takes it as an empty schedule.
  if (!QFileInfo(sdlFile).isFile()) {
    if (error) *error = QStringLiteral("cannot read schedule \"%1\"").arg(sdlFile);
    return false;
  }
  QString reason;
  events_ = LoadScheduleFile(sdlFile, &reason);
  if (!reason.isEmpty()) {
    if (error) *error = reason;
    return false;
  }
  return true;
}

void ScheduleRenderExtension::Start(PlaybackSequencer& sequencer, SequencerHooks& hooks,
                                    const std::function<QString(const QString& name)>& loadProfile) {
  loadProfile_ = loadProfile;
  // The clock is passed as a plain pointer; clock_ is declared before automation_ and so outlives
  // it.
  automation_ = std::make_unique<PlayerAutomation>(sequencer, clock_.get());
  PlayerScheduleActions& actions = automation_->Actions();
  // Holds `hooks` by reference, so the hooks must live until Finish.
  auto report = [&hooks](const QString& line) {
    hooks.WriteReport(line);
    hooks.Event(SequencerEvent::Report, -1, line);
  };
  actions.report = report;
  automation_->Jingles().SetReport(report);
  actions.renumber = [&sequencer] { sequencer.Main().Renumber(QStringLiteral("Треков")); };
  // A "profile" event: the profile's values for the rest of the air, and its schedule ("Presets/
  // Schedule/" + its file name without the last four characters + ".sdl"; none: an empty one).
  actions.loadProfile = [this](const QString& name) {
    const QString path = loadProfile_ ? loadProfile_(name) : QString();
    if (path.isEmpty()) return false;
    const QString file = QFileInfo(path).fileName();
    // "Morning.ini" gives "Presets/Schedule/Morning.sdl"; the max stops a name under four
    // characters from giving a negative length.
    automation_->Schedule().Load(ProgramFolder() + QStringLiteral("Presets/Schedule/") + file.left(std::max<qsizetype>(0, file.size() - 4)) +
                                 QStringLiteral(".sdl"));
    return true;
  };
  automation_->Schedule().ReplaceAll(events_);
  automation_->Runner().SetRunning(true);
}

void ScheduleRenderExtension::Tick(const QDateTime& wallNow, int64_t airMs) {
  // Set first, since the automation reads the time during its Tick.
  clock_->wall = wallNow;
  clock_->airMs = airMs;
  automation_->Tick();
}

void ScheduleRenderExtension::Finish() { automation_.reset(); }
