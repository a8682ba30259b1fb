#pragma once
// The progress window's operations, as a model the long commands drive (adding folders, copying
// files to a folder, recalculating times) and TProgressForm shows: show with a caption, step
// with a position and a detail line, hide; Esc in the window and the shutdown set the cancel
// flag that the commands poll. Every call lets pending events run so that the interface stays
// responsive. UI thread.
#include <QObject>
#include <QString>
#include <functional>

class ProgressOperation : public QObject {
  Q_OBJECT
 public:
  // Milliseconds of a steady clock; tests give their own.
  using Clock = std::function<qint64()>;

  explicit ProgressOperation(QObject* parent = nullptr);

  void SetClock(Clock clock) { clock_ = std::move(clock); }
  // What runs the pending events (by default the application's event processing).
  void SetEventPump(std::function<void()> pump) { pump_ = std::move(pump); }

  // Position 0, the start time taken, the cancel flag cleared, the detail line back to its hint,
  // the window shown on top.
  void Show(const QString& caption);
  // `position` 0..100 (clamped); a negative one leaves the bar as it is. Refreshes the elapsed time.
  void Step(int position, const QString& detail);
  void Hide();
  // Esc in the window, and the shutdown.
  void Cancel() { cancelled_ = true; }

  bool Cancelled() const { return cancelled_; }
  bool Visible() const { return visible_; }
  int Position() const { return position_; }
  const QString& Caption() const { return caption_; }
  const QString& Detail() const { return detail_; }
  // The time since Show as "%d:%.2d:%.2d".
  QString ElapsedText() const;

  static QString InitialDetail() { return QStringLiteral("Press ESC to cancel"); }

 signals:
  void changed();

 private:
  void Pump();

  Clock clock_;
  std::function<void()> pump_;
  QString caption_;
  QString detail_;
  int position_ = 0;
  qint64 startMs_ = 0;
  qint64 elapsedMs_ = 0;
  bool visible_ = false;
  bool cancelled_ = false;
};
