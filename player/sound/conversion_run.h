#pragma once
// A conversion run ("Конвертировать"): the selected rows' files, encoded one after the other by
// the encoder helper (`valmora-encoder`, one process per file), driven by the progress message
// UM_ENCODER_PROGRESS that the helper sends to the run's window:
//   wParam 0  the bar's maximum becomes lParam;
//   wParam 1  the bar's position becomes lParam; the reply is 1 once termination has been
//             requested (the job is then finished), else 0;
//   wParam 2  a file is done (lParam its result code, EncoderResult) or the run starts: the next
//             file is started, or the run ends.
// The encoder settings are read anew for every file. Each file's output name comes from
// EncoderOutputPath with the names made earlier in the run, so no file of the run overwrites
// another or its source. A file that fails (the helper cannot start, ends without its done
// message, or reports an error) is kept in Failures() and the run goes on with the next one.
// Termination (the window closed) asks the running helper to stop with SIGTERM and kills it
// after kKillDelayMs. UI thread.
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

#include "player/sound/encoder_job.h"

class ConversionRun : public QObject {
  Q_OBJECT
 public:
  static constexpr int kKillDelayMs = 2000;

  struct Settings {
    QString outDir;
    QString ext;
    QString command;
    QString presetName;
  };
  using SettingsSource = std::function<Settings()>;
  // Starts the helper for one file (the default runs `valmora-encoder` beside the program);
  // false with the reason when it cannot start. Tests give their own.
  using Launcher = std::function<bool(uint32_t handle, const EncoderJob& job, QString* error)>;

  struct Failure {
    QString source;
    QString reason;
  };

  ConversionRun(const QStringList& files, SettingsSource settings, QObject* parent = nullptr);
  ~ConversionRun() override;  // ends a helper still running

  void SetLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
  // The helper program the default launcher starts (an absolute path, or a suite program's name).
  void SetHelperProgram(const QString& program) { helperProgram_ = program; }
  // How long a helper asked to stop may take before it is killed (kKillDelayMs; tests shorten it).
  void SetKillDelay(int ms) { killTimer_.setInterval(ms); }

  // Registers the run's window in the message layer and sends it wParam 2, lParam 0.
  void Begin();
  uint32_t WindowHandle() const { return handle_; }
  int64_t HandleMessage(int64_t wParam, int64_t lParam);
  // The operator closed the window.
  void RequestTermination();

  QString Caption() const;      // "Encoding file %d of %d..." (+ " [terminating]")
  QString PresetLabel() const { return presetName_; }  // Label2
  int BarMaximum() const { return barMaximum_; }
  int BarPosition() const { return barPosition_; }
  int FileCount() const { return static_cast<int>(files_.size()); }
  int CurrentNumber() const { return current_; }  // from 1
  bool TerminationRequested() const { return terminate_; }
  bool Finished() const { return finished_; }
  bool Closed() const { return closed_; }
  const QList<Failure>& Failures() const { return failures_; }
  const QStringList& Outputs() const { return outputs_; }  // the names given, in order

 signals:
  void changed();     // caption, label or bar
  void closed();      // the window closes: the run is over (Failures() final)

 private:
  bool StartCurrent(QString* error);
  void FileDone(int code, const QString& reason = QString());
  void Close();
  void HelperFinished(QProcess* helper, int exitCode, QProcess::ExitStatus status);
  void StopHelper();

  QStringList files_;
  SettingsSource settings_;
  Launcher launcher_;
  QString helperProgram_ = QStringLiteral("valmora-encoder");
  uint32_t handle_ = 0;
  int current_ = 0;
  bool running_ = false;  // a file's helper is running and has not reported 2
  bool terminate_ = false;
  bool finished_ = false;
  bool closed_ = false;
  int barMaximum_ = 10;
  int barPosition_ = 0;
  QString presetName_;
  QString currentOutput_;
  QStringList outputs_;
  QList<Failure> failures_;
  QProcess* helper_ = nullptr;  // the running file's helper (owned; older ones delete themselves)
  QTimer killTimer_;
};
