#pragma once
// The jingle list ("Назначить..." in the "Джинглы" menu; caption "Jingles list"; modal): nine
// rows of number, file name and (hidden) full path; "Выбрать...", "Удалить", "Прослушать",
// "Загрузить...", "Сохранить...", the music level while jingles play, "ОК" and "Отмена". The
// rows are JingleListRows'; OK is what copies them into the slots. UI thread.
#include <QDialog>
#include <QTimer>

#include "player/automation/jingle_list_rows.h"

class JingleBank;
class QPushButton;
class QSlider;
class QTreeWidget;

class TJingleListDialog : public QDialog {
  Q_OBJECT
 public:
  // `engineFilter`: the audio engine's filter of playable files.
  TJingleListDialog(JingleBank& bank, const QString& engineFilter, QWidget* parent = nullptr);

  JingleListRows& Rows() { return rows_; }
  // The file dialogs, replaceable by tests ("" for a cancelled dialog).
  std::function<QString()> chooseFile;
  std::function<QString()> chooseListToLoad;
  std::function<QString()> chooseListToSave;

  void ChooseClicked();
  void RemoveClicked();
  void ListenClicked();
  void LoadClicked();
  void SaveClicked();
  void OkClicked();
  // The 50 ms timer: the three row buttons follow the selection.
  void UpdateButtons();

  QTreeWidget* List() const { return list_; }
  QSlider* LevelSlider() const { return level_; }
  QPushButton* ChooseButton() const { return choose_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* ListenButton() const { return listen_; }

 private:
  void ShowRows();
  void SelectionChanged();

  JingleBank& bank_;
  JingleListRows rows_;
  QString engineFilter_;
  QTreeWidget* list_ = nullptr;
  QPushButton* choose_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* listen_ = nullptr;
  QSlider* level_ = nullptr;
  QTimer timer_;
  bool showing_ = false;
};
