#pragma once
// The schedule's event editor (caption "Schedule"): date and time pickers, "Учитывать дату",
// "Запускать немедленно", "Запускать поверх эфира" with the music-level slider, the days of the
// week, the file or command with its "..." browser, "?" for the help page, OK and "Отмена". The
// rules are ScheduleEditorState's; the dialog shows them. UI thread.
#include <QDialog>
#include <array>

#include "player/automation/schedule_editor_state.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimeEdit;

class TScheduleEditor : public QDialog {
  Q_OBJECT
 public:
  // `engineFilter`: the audio engine's filter of playable files ("caption|patterns|...").
  TScheduleEditor(const ScheduleEditorState& state, const QString& engineFilter, QWidget* parent = nullptr);

  ScheduleEditorState State() const;
  void SetState(const ScheduleEditorState& state);

  // "?": the schedule page of the language folder ("Lang/" + folder + "/schedule.htm").
  void SetHelpFile(const QString& file) { helpFile_ = file; }

  // OK: the "Cannot run playlists in that mode." warning when it applies, then accept.
  void OkClicked();

  QCheckBox* UseDateBox() const { return useDate_; }
  QCheckBox* ImmediateBox() const { return immediate_; }
  QCheckBox* AboveAirBox() const { return aboveAir_; }
  QCheckBox* AllDaysBox() const { return allDays_; }
  QCheckBox* DayBox(int weekday) const { return days_[static_cast<size_t>(weekday)]; }
  QSlider* LevelSlider() const { return level_; }
  QLabel* LevelValue() const { return levelValue_; }
  QLabel* Warning() const { return warning_; }
  QLineEdit* TargetEdit() const { return target_; }

 private:
  void UpdateEnabled();
  void Browse();
  void OpenHelp();

  QDateEdit* date_ = nullptr;
  QTimeEdit* time_ = nullptr;
  QCheckBox* useDate_ = nullptr;
  QCheckBox* immediate_ = nullptr;
  QCheckBox* aboveAir_ = nullptr;
  QLabel* levelCaption_ = nullptr;
  QSlider* level_ = nullptr;
  QLabel* levelValue_ = nullptr;
  QCheckBox* allDays_ = nullptr;
  std::array<QCheckBox*, 7> days_{};
  QLineEdit* target_ = nullptr;
  QLabel* warning_ = nullptr;
  QString engineFilter_;
  QString helpFile_;
  bool updating_ = false;
};
