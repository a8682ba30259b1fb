#pragma once
// The progress window of scans and time counting: a small tool window centred on the main
// window with its title, "Current operation:" and the phase, "Поиск: " with the folder being
// searched, a bar and "Отмена". The main window is disabled while it is shown. UI thread only.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class TBaseProgressForm : public QDialog {
  Q_OBJECT
 public:
  explicit TBaseProgressForm(QWidget* owner);
  void Open(const QString& title);
  void Phase(const QString& phase, bool walk);
  void Folder(const QString& folder);
  void Percent(int percent);
  void Finish();

 signals:
  void cancelled();

 private:
  QWidget* owner_;
  QLabel* phase_ = nullptr;
  QLabel* searchCaption_ = nullptr;
  QLabel* folder_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
};
