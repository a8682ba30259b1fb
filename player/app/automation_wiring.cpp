#include "player/app/automation_wiring.h"

#include <QStatusBar>

#include "common/platform/program_folder.h"
#include "player/app/editing_wiring.h"
#include "player/app/jingles_wiring.h"
#include "player/app/language_wiring.h"
#include "player/app/main_window.h"
#include "player/app/schedule_tab.h"
#include "player/frame/player_frame.h"
#include "player/frame/player_frame_host.h"
#include "player/frame/profile_data.h"

TAutomationWiring::TAutomationWiring(TForm1& window, PlayerFrame* frame)
    : QObject(&window), window_(window), frame_(frame) {
  automation_ = std::make_unique<PlayerAutomation>(window.Sequencer());
  PlayerScheduleActions& actions = automation_->Actions();
  // A progress operation lets events run: the schedule waits until it is over.
  actions.busy = [this] { return window_.Editing().Progress().Visible() || (frame_ && frame_->Progress().Visible()); };
  // The frame loads the profile; a name that would leave "Profile" is refused without a box.
  actions.loadProfile = [this](const QString& name) {
    if (!frame_) return false;
    const std::optional<QString> path = ResolveProfileName(name, ProgramFolder());
    if (!path) return false;
    frame_->LoadProfile(*path);
    return true;
  };
  actions.report = [this](const QString& line) { window_.WriteReport(line); };
  actions.status = [this](const QString& line) { Problem(line); };
  actions.renumber = [this] { window_.RenumberMain(); };
  automation_->Jingles().SetReport([this](const QString& line) { window_.WriteReport(line); });

  jingles_ = new TJinglesWiring(automation_->Jingles(), &window_, this);
  QString filter;
  window_.Sequencer().Current().GetFileFilter(filter);
  jingles_->SetEngineFilter(filter);
}

// The jingles' wiring, its windows and connections go before the jingle bank they show (as a
// QObject child it would only go after the bank, in QObject's destructor).
TAutomationWiring::~TAutomationWiring() {
  Shutdown();
  delete jingles_;
}

void TAutomationWiring::FillJinglesMenu(QMenu* menu) { jingles_->FillMenu(menu); }

void TAutomationWiring::FillJinglesToolBar(QToolBar* toolbar) { jingles_->FillToolBar(toolbar); }

TScheduleTab* TAutomationWiring::MakeScheduleTab(QWidget* parent) {
  scheduleTab_ = new TScheduleTab(automation_->Schedule(), automation_->Runner(), parent);
  QString filter;
  window_.Sequencer().Current().GetFileFilter(filter);
  scheduleTab_->SetEngineFilter(filter);
  scheduleTab_->SetProblemSink([this](const QString& text) { Problem(text); });
  // The page of the language in use when the editor opens (the Russian one when it has none).
  scheduleTab_->SetHelpFile([this] { return window_.Language().HelpPageOrRussian(QStringLiteral("schedule.htm")); });
  return scheduleTab_;
}

void TAutomationWiring::StartTimers() { automation_->StartTimers(); }

void TAutomationWiring::ApplyProfile(const ProfileData& data, const ProfileApplyInfo& info) {
  JingleBank& bank = automation_->Jingles();
  bank.SetSlots(data.jinglePaths);
  bank.SetJingleVolume(data.jinglVolume);
  bank.SetMusicLevelWhilePlaying(data.jVol);
  bank.SetOutput({window_.Sequencer().Deck(0).device, data.mainOutput});
  jingles_->Refresh();
  if (scheduleTab_) {
    scheduleTab_->SetScheduleOn(data.scheduleState);
    scheduleTab_->LoadProfileSchedule(info.scheduleFile);
  }
}

void TAutomationWiring::GatherProfile(ProfileData& data) const {
  const JingleBank& bank = automation_->Jingles();
  data.jinglePaths = bank.Slots();
  data.jinglVolume = bank.JingleVolume();
  data.jVol = bank.MusicLevelWhilePlaying();
  if (scheduleTab_) data.scheduleState = scheduleTab_->ScheduleOn();
}

void TAutomationWiring::SaveSchedule(const QString& file) {
  if (scheduleTab_) scheduleTab_->SaveProfileSchedule(file);
}

void TAutomationWiring::PlayJingl(int slot) { jingles_->PlayJingl(slot); }

bool TAutomationWiring::ScheduleRuns() const { return automation_->Runner().Running(); }

void TAutomationWiring::Shutdown() {
  if (automation_) automation_->Shutdown();
}

void TAutomationWiring::Problem(const QString& text) { window_.statusBar()->showMessage(text, 15000); }
