#pragma once
// TProgFrm: the progress window of a conversion run ("Encoding files...", on top): the caption,
// `Label2` with the preset name and `ProgressBar1`, all from the ConversionRun it owns. Closing
// it requests termination and only hides it while the run goes on; when the run is over it shows
// the files that were not converted and frees itself. UI thread.
#include <QWidget>
#include <memory>

class ConversionRun;
class QLabel;
class QProgressBar;

class TProgFrm : public QWidget {
  Q_OBJECT
 public:
  TProgFrm(std::unique_ptr<ConversionRun> run, QWidget* owner = nullptr);
  ~TProgFrm() override;
  ConversionRun& Run() { return *run_; }
  QLabel* PresetLabel() const { return label_; }
  QProgressBar* Bar() const { return bar_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Refresh();
  void RunClosed();

  std::unique_ptr<ConversionRun> run_;
  QLabel* label_;
  QProgressBar* bar_;
};
