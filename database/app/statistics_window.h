#pragma once
// TStatFrm, the statistics window ("Statistics"): the rows of counts, times and sizes, the
// gauge (busy, then the progress of the last pass), the pie chart of the file types with its
// legend, and "Закрыть". It shows what the worker (TStatThrd) reports; clicking the shortest or
// longest track shows its "Track information". UI thread only.
#include <QByteArray>
#include <QDialog>
#include <QTimer>
#include <array>

class QLabel;
class QProgressBar;
class TStatThrd;

// The pie chart: slices from the leftmost point clockwise, shares below 0.1 not drawn.
class TStatPie : public QWidget {
  Q_OBJECT
 public:
  explicit TStatPie(QWidget* parent = nullptr);
  void SetShares(const std::array<double, 4>& shares);
  const std::array<double, 4>& Shares() const { return shares_; }
  static const std::array<QColor, 4>& Colours();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<double, 4> shares_{};
  bool ready_ = false;
};

class TStatFrm : public QDialog {
  Q_OBJECT
 public:
  // `count` and `totalTime` are shown at once; the rest comes from `worker`.
  TStatFrm(qsizetype count, const QString& totalTime, TStatThrd& worker, QWidget* parent = nullptr);

  QLabel* Value(const QString& objectName) const;
  TStatPie* Pie() const { return pie_; }
  QLabel* Legend(int type) const { return legend_[type]; }
  QProgressBar* Gauge() const { return gauge_; }
  // A click on the shortest (true) or longest track.
  void ShowTrack(bool shortest);

 private:
  void Lengths(const QString& shortest, const QString& longest, const QString& average, const QByteArray& shortestRecord,
               const QByteArray& longestRecord);
  void Texts(const QString& year, const QString& genre, const QString& artists);
  void Sizes(const QString& fileSize, double mp3, double wav, double wma, double ogg);
  bool eventFilter(QObject* watched, QEvent* event) override;

  qsizetype count_;
  QProgressBar* gauge_ = nullptr;
  QTimer busy_;
  TStatPie* pie_ = nullptr;
  std::array<QLabel*, 4> legend_{};
  QByteArray shortestRecord_, longestRecord_;
};
