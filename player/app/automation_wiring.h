#pragma once
// TAutomationWiring: the main window's side of the schedule and the jingles. It owns the
// windowless PlayerAutomation over the window's sequencer, the Schedule tab and the jingles'
// menu, toolbar and windows, and fills them from and into the profile. The main window creates
// it, places its controls and routes to it; the logic is in player/automation. UI thread only.
#include <QObject>
#include <memory>

#include "player/automation/player_automation.h"

class PlayerFrame;
class QMenu;
class QToolBar;
class TForm1;
class TJinglesWiring;
class TScheduleTab;
struct ProfileApplyInfo;
struct ProfileData;

class TAutomationWiring : public QObject {
  Q_OBJECT
 public:
  // `frame` (may be nullptr: a window without the application frame) loads the schedule's
  // profiles.
  TAutomationWiring(TForm1& window, PlayerFrame* frame);
  ~TAutomationWiring() override;

  PlayerAutomation& Automation() { return *automation_; }
  TScheduleTab* ScheduleTab() const { return scheduleTab_; }
  TJinglesWiring& Jingles() { return *jingles_; }

  // --- building --------------------------------------------------------------------------
  void FillJinglesMenu(QMenu* menu);
  void FillJinglesToolBar(QToolBar* toolbar);
  // The Schedule tab, parented to `parent` (the window places it).
  TScheduleTab* MakeScheduleTab(QWidget* parent);
  void StartTimers();

  // --- profile ---------------------------------------------------------------------------
  // "Jingles", "JinglVolume", "JVol", the main output for the jingle decks, "ScheduleState" with
  // its handler, then the profile's schedule file.
  void ApplyProfile(const ProfileData& data, const ProfileApplyInfo& info);
  void GatherProfile(ProfileData& data) const;
  void SaveSchedule(const QString& file);

  // --- actions ---------------------------------------------------------------------------
  // PlayJingl (0..9): a jingle window for the slot's file; nothing for an empty slot.
  void PlayJingl(int slot);
  bool ScheduleRuns() const;
  // Before the player shuts down: the schedule stops, every jingle window closes.
  void Shutdown();

 private:
  void Problem(const QString& text);

  TForm1& window_;
  PlayerFrame* frame_;
  std::unique_ptr<PlayerAutomation> automation_;
  TJinglesWiring* jingles_ = nullptr;
  TScheduleTab* scheduleTab_ = nullptr;
};
