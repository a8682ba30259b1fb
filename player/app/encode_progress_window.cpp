/*
 * Shows the progress of a ConversionRun that the window owns, and reports failed files at its end.
 * The run's changed signal drives Refresh, and its closed signal leads to RunClosed, which
 * disposes of the window and the run with it.
 */
#include "player/app/encode_progress_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "common/platform/report.h"
#include "player/sound/conversion_run.h"

TProgFrm::TProgFrm(std::unique_ptr<ConversionRun> run, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), run_(std::move(run)) {
  setObjectName(QStringLiteral("ProgFrm"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QStringLiteral("Encoding files..."));
  auto* layout = new QVBoxLayout(this);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("Label2"));
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("ProgressBar1"));
  layout->addWidget(label_);
  layout->addWidget(bar_);
  resize(380, 90);
  connect(run_.get(), &ConversionRun::changed, this, &TProgFrm::Refresh);
  // Queued, so RunClosed starts from the event loop and not inside the run's own emit.
  connect(run_.get(), &ConversionRun::closed, this, &TProgFrm::RunClosed, Qt::QueuedConnection);
}

TProgFrm::~TProgFrm() = default;

void TProgFrm::Refresh() {
  // Until the first file has started, the title from the constructor stays.
  if (run_->CurrentNumber() > 0) setWindowTitle(run_->Caption());
  label_->setText(run_->PresetLabel());
  // A maximum of 0 would turn the bar into Qt's busy indicator, so it is at least 1.
  bar_->setMaximum(std::max(run_->BarMaximum(), 1));
  bar_->setValue(std::clamp(run_->BarPosition(), 0, bar_->maximum()));
}

void TProgFrm::closeEvent(QCloseEvent* event) {
  if (!run_->Closed()) {
    // Termination asked for; the window goes on answering the helper, hidden.
    run_->RequestTermination();
    hide();
    event->ignore();
    return;
  }
  event->accept();
}

void TProgFrm::RunClosed() {
  hide();
  if (!run_->Failures().isEmpty()) {
    QStringList lines;
    for (const ConversionRun::Failure& f : run_->Failures()) lines << QStringLiteral("%1: %2").arg(f.source, f.reason);
    ReportMessage(MessageKind::Warning, QStringLiteral("Encoding files..."),
                  QStringLiteral("Not converted:\n") + lines.join('\n'));
  }
  deleteLater();
}
