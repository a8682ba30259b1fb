/*
 * Connects the main window to the AirOutputs object, which takes its settings from player.ini at
 * start-up and from the dialog later. Row starts flow into it as now-playing data, and its status
 * texts flow back to a label that a one-second timer refreshes. The audio tap's device is set
 * before the outputs are applied and cleared before they are destroyed.
 */
#include "player/app/air_wiring.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>

#include "common/audio/air_tap.h"
#include "common/platform/program_folder.h"
#include "common/settings/ini_file.h"
#include "player/app/stream_dialog.h"
#include "player/playback/sequencer.h"
#include "player/playback/sequencer_hooks.h"

namespace {
QString PlayerIni() { return ProgramFolder() + QStringLiteral("player.ini"); }
}  // namespace

TAirWiring::TAirWiring(QMainWindow& window, PlaybackSequencer& sequencer, SequencerHooks& hooks, int mainDevice,
                       bool startTimer)
    : window_(window), sequencer_(sequencer), hooks_(hooks), outputs_(ProgramFolder()) {
  audio::SetAirTapDevice(mainDevice);
  outputs_.Apply(ReadAirOutputSettings(IniFile(PlayerIni())));
  status_ = new QLabel(&window);
  status_->setObjectName(QStringLiteral("AirStatusPanel"));
  window.statusBar()->addPermanentWidget(status_);
  // Fills the label at once; the first timer tick is a second away, or never comes when startTimer
  // is false.
  UpdateStatus();
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &TAirWiring::UpdateStatus);
  if (startTimer) timer_.start();
}

TAirWiring::~TAirWiring() {
  timer_.stop();
  // The destructor's body runs before members are destroyed, so the tap is off while outputs_
  // still exists.
  audio::SetAirTapDevice(-1);  // the consumers stop with outputs_
}

void TAirWiring::FillSettingsMenu(QMenu* settings) {
  QAction* action = settings->addAction(QStringLiteral("Трансляция и запись..."));
  action->setObjectName(QStringLiteral("StreamDialogAction"));
  connect(action, &QAction::triggered, this, &TAirWiring::ShowDialog);
}

void TAirWiring::RowStarted(int row) {
  PlaylistModel& main = sequencer_.Main();
  // A row outside the list, such as -1 or Count(), gives an empty path instead of an invalid
  // access.
  const QString path = row >= 0 && row < main.Count() ? main.Row(row).Path() : QString();
  outputs_.RowStarted(NowPlayingFromSequencer(sequencer_, row, hooks_.ReadTrackInfo(path), QDateTime::currentDateTime()));
}

bool TAirWiring::SaveAndApply(const AirOutputSettings& settings, QString* error) {
  const bool saved = SaveAirOutputSettings(PlayerIni(), settings, error);
  // Applied even when saving failed: the new settings then hold for this run, while the caller
  // gets false and the error.
  outputs_.Apply(settings);
  UpdateStatus();
  return saved;
}

void TAirWiring::ShowDialog() {
  TStreamDialog dialog(&window_);
  dialog.SetSettings(outputs_.Settings());
  if (dialog.exec() != QDialog::Accepted) return;
  QString error;
  if (!SaveAndApply(dialog.Settings(), &error)) QMessageBox::warning(&window_, dialog.windowTitle(), error);
}

void TAirWiring::UpdateStatus() {
  // The line shows each state in short; the whole texts (with the reasons) are its tip.
  const QStringList texts = outputs_.StatusTexts();
  QStringList shortTexts;
  for (const QString& text : texts) {
    const int reason = text.indexOf(QStringLiteral(" ("));
    const int retry = text.indexOf(QStringLiteral("), "));
    // Cuts out the bracketed reason when more text follows it: "A (timeout), retry in 5 s" has its
    // marks at 1 and 10 and becomes "A, retry in 5 s". A text without both marks in that order
    // stays whole.
    shortTexts << (reason > 0 && retry > reason ? text.left(reason) + QStringLiteral(",") + text.mid(retry + 2) : text);
  }
  status_->setText(shortTexts.join(QStringLiteral("  |  ")));
  status_->setToolTip(texts.join(QLatin1Char('\n')));
  status_->setVisible(!texts.isEmpty());
}
