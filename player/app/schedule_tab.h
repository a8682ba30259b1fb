#pragma once
// The Schedule tab: the on/off box "Вкл", the list of events (a view over ScheduleList, sorted by
// a header click), the buttons "Add...", "Edit...", "Delete", "Clear", "Save...", "Load..." and
// the list's pop-up menu with the first three. The firing is ScheduleRunner's; the tab starts and
// stops it and edits the list. UI thread.
#include <QWidget>
#include <functional>
#include <optional>

#include "player/automation/schedule_editor_state.h"

class QCheckBox;
class QPushButton;
class QTableView;
class ScheduleList;
class ScheduleRunner;
class ScheduleTableModel;

class TScheduleTab : public QWidget {
  Q_OBJECT
 public:
  TScheduleTab(ScheduleList& list, ScheduleRunner& runner, QWidget* parent = nullptr);
  ~TScheduleTab() override;

  // The engine's filter of playable files, for the editor's "..." dialog.
  void SetEngineFilter(const QString& filter) { engineFilter_ = filter; }
  // The editor's help page, asked for each time the editor opens ("" keeps the editor's own).
  void SetHelpFile(std::function<QString()> file) { helpFile_ = std::move(file); }
  QString HelpFile() const { return helpFile_ ? helpFile_() : QString(); }
  // How the editor is run: the real one shows the dialog modally; tests answer in its place
  // (nullopt: "Отмена").
  using EditorRunner = std::function<std::optional<ScheduleEditorState>(const ScheduleEditorState& start)>;
  void SetEditorRunner(EditorRunner runner) { editorRunner_ = std::move(runner); }

  // "Вкл" and its handler (loading a profile sets it, then runs the handler).
  void SetScheduleOn(bool on);
  bool ScheduleOn() const;

  void AddClicked();
  void EditClicked();
  void DeleteClicked();
  void ClearClicked();
  void SaveClicked();
  void LoadClicked();
  // With every profile: the profile's schedule file (a missing one leaves an empty list). A
  // failed load or save goes to `problem` (the status line): profiles are also loaded by the
  // schedule itself, where no message box may stop it.
  void LoadProfileSchedule(const QString& file);
  void SaveProfileSchedule(const QString& file);
  void SetProblemSink(std::function<void(const QString&)> sink) { problem_ = std::move(sink); }

  QCheckBox* OnBox() const { return onBox_; }
  QTableView* View() const { return view_; }
  ScheduleTableModel* Model() const { return model_; }
  int SelectedRow() const;
  void SelectRow(int row);

 private:
  std::optional<ScheduleEditorState> RunEditor(const ScheduleEditorState& start);
  QString ScheduleFolder() const;

  ScheduleList& list_;
  ScheduleRunner& runner_;
  ScheduleTableModel* model_ = nullptr;
  QCheckBox* onBox_ = nullptr;
  QTableView* view_ = nullptr;
  QString engineFilter_;
  std::function<QString()> helpFile_;
  EditorRunner editorRunner_;
  std::function<void(const QString&)> problem_;
};
