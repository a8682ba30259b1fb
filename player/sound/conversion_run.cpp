/*
 * Encodes a list of files one at a time, with HandleMessage as the engine: code 2 books the file
 * in progress through FileDone, then tries files until StartCurrent gets one going or none is
 * left. A helper that exits without reporting is fed back into the same path by HelperFinished.
 * running_ marks a file whose result is still due, so a result is booked once; closed_ turns later
 * messages into no-ops. Begin comes first, because the handle it registers is passed to the
 * helpers.
 */
#include "player/sound/conversion_run.h"

#include <QFile>

#include "common/ipc/message_bus.h"
#include "common/ipc/protocol.h"
#include "common/platform/program_launcher.h"
#include "player/sound/encoder_presets.h"

ConversionRun::ConversionRun(const QStringList& files, SettingsSource settings, QObject* parent)
    : QObject(parent), files_(files), settings_(std::move(settings)) {
  killTimer_.setSingleShot(true);
  killTimer_.setInterval(kKillDelayMs);
  connect(&killTimer_, &QTimer::timeout, this, [this] {
    if (helper_ && helper_->state() != QProcess::NotRunning) helper_->kill();
  });
}

ConversionRun::~ConversionRun() {
  if (handle_) ipc::MessageBus::Instance().UnregisterWindow(handle_);
  if (helper_) {
    // Disconnected before the wait, which can emit finished and would otherwise start the next
    // file from the destructor.
    helper_->disconnect(this);
    helper_->kill();
    helper_->waitForFinished(1000);
    delete helper_;
  }
  // Helpers that reported their file end by themselves right after it.
  for (QProcess* done : findChildren<QProcess*>()) {
    if (!done->waitForFinished(1000)) {
      done->kill();
      done->waitForFinished(1000);
    }
  }
}

void ConversionRun::Begin() {
  handle_ = ipc::MessageBus::Instance().RegisterWindow(
      QStringLiteral("TProgFrm"), QStringLiteral("Encoding files..."),
      [this](uint32_t message, int64_t wParam, int64_t lParam) -> int64_t {
        return message == UM_ENCODER_PROGRESS ? HandleMessage(wParam, lParam) : 0;
      });
  // running_ is still false here, so code 2 books no result and goes straight to the first file.
  HandleMessage(2, 0);
}

QString ConversionRun::Caption() const {
  QString caption = QStringLiteral("Encoding file %1 of %2...").arg(current_).arg(files_.size());
  if (terminate_) caption += QStringLiteral(" [terminating]");
  return caption;
}

int64_t ConversionRun::HandleMessage(int64_t wParam, int64_t lParam) {
  if (closed_) return 0;
  if (wParam == 0) {
    barMaximum_ = static_cast<int>(lParam);
    emit changed();
    return 0;
  }
  if (wParam == 1) {
    barPosition_ = static_cast<int>(lParam);
    emit changed();
    if (!terminate_) return 0;
    // The file still counts as running: its own code 2 books the result, then finds finished_ set
    // and closes.
    finished_ = true;
    return 1;
  }
  if (wParam != 2) return 0;
  if (running_) FileDone(static_cast<int>(lParam));
  // With three files where the second cannot start, current_ goes from 2 to 3 in the same call. An
  // empty list closes at once, as 1 > 0.
  for (;;) {
    if (finished_) {
      Close();
      return 0;
    }
    barMaximum_ = 10;
    barPosition_ = 0;
    ++current_;
    if (current_ > FileCount() || terminate_) {
      finished_ = true;
      Close();
      return 0;
    }
    QString error;
    if (StartCurrent(&error)) {
      emit changed();
      return 0;
    }
    // A file that cannot start is reported and the run goes on with the next.
    failures_.append({files_[current_ - 1], error});
  }
}

bool ConversionRun::StartCurrent(QString* error) {
  const Settings s = settings_ ? settings_() : Settings{};
  presetName_ = s.presetName;
  EncoderJob job;
  job.source = files_[current_ - 1];
  job.outDir = s.outDir;
  job.ext = s.ext;
  job.command = s.command;
  job.output = EncoderOutputPath(job.source, s.outDir, s.ext, outputs_, error);
  if (job.output.isEmpty()) return false;
  currentOutput_ = job.output;
  if (launcher_) {
    if (!launcher_(handle_, job, error)) return false;
  } else {
    auto* helper = new QProcess(this);
    PrepareSuiteProgram(*helper, helperProgram_, EncoderHelperArguments(handle_, job));
    helper->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(helper, &QProcess::finished, this,
            [this, helper](int code, QProcess::ExitStatus status) { HelperFinished(helper, code, status); });
    helper->start();
    if (!helper->waitForStarted(-1)) {
      if (error) *error = QStringLiteral("%1 cannot start: %2").arg(helperProgram_, helper->errorString());
      delete helper;
      return false;
    }
    helper_ = helper;
  }
  // Recorded only after a successful start, so a file that never started does not reserve its
  // name.
  outputs_ << job.output;
  running_ = true;
  return true;
}

void ConversionRun::FileDone(int code, const QString& reason) {
  running_ = false;
  // Stopped here so that a pending kill cannot hit a later file's helper.
  killTimer_.stop();
  if (helper_) {
    // The helper ends by itself after its done message; it frees itself then.
    QProcess* done = helper_;
    helper_ = nullptr;
    done->disconnect(this);
    // An ended process emits no further finished signal, so it is released here; deleteLater
    // because this may run inside that very signal.
    if (done->state() == QProcess::NotRunning) done->deleteLater();
    else connect(done, &QProcess::finished, done, &QObject::deleteLater);
  }
  if (code != static_cast<int>(EncoderResult::Ok)) {
    failures_.append({files_[current_ - 1], reason.isEmpty() ? EncoderResultText(code) : reason});
    // The failed file's name becomes free for later files of the run.
    outputs_.removeAll(currentOutput_);
  }
}

void ConversionRun::HelperFinished(QProcess* helper, int exitCode, QProcess::ExitStatus status) {
  if (helper != helper_ || !running_) return;
  // Ended without its done message (killed, crashed): the file failed, its partial output goes.
  QFile::remove(currentOutput_ + QStringLiteral(".part"));
  const QString reason = status == QProcess::CrashExit
                             ? QStringLiteral("the encoder helper was killed")
                             : QStringLiteral("the encoder helper ended without a result (%1)").arg(exitCode);
  FileDone(static_cast<int>(EncoderResult::EncoderFailed), reason);
  // FileDone has already cleared running_, so the -1 is not booked as a second result; the call
  // only moves the run on.
  HandleMessage(2, -1);
}

void ConversionRun::RequestTermination() {
  if (closed_) return;
  terminate_ = true;
  emit changed();
  // With a custom launcher helper_ stays null: nothing is signalled, and the helper learns of the
  // stop from the reply to code 1.
  if (helper_ && helper_->state() != QProcess::NotRunning) {
    helper_->terminate();
    killTimer_.start();
  }
}

void ConversionRun::Close() {
  if (closed_) return;
  closed_ = true;
  finished_ = true;
  // Unregistered from the event loop: Close runs inside the window's own message handler.
  QMetaObject::invokeMethod(this, [this] {
    if (handle_) ipc::MessageBus::Instance().UnregisterWindow(handle_);
    handle_ = 0;
  }, Qt::QueuedConnection);
  emit changed();
  emit closed();
}
