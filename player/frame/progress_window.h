#pragma once
// TProgressForm: the small tool window that shows a ProgressOperation, stays on top, and sets
// its cancel flag on Esc. It holds no logic of its own. UI thread.
#include <QWidget>

class ProgressOperation;
class QLabel;
class QProgressBar;

class TProgressForm : public QWidget {
  Q_OBJECT
 public:
  explicit TProgressForm(ProgressOperation& operation, QWidget* owner = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Refresh();

  ProgressOperation& operation_;
  QWidget* owner_;
  QLabel* caption_;
  QLabel* detail_;
  QLabel* elapsed_;
  QProgressBar* bar_;
};
