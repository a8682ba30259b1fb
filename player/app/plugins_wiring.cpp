/*
 * Connects the main window to the plug-in host and to a dialog that is built on demand. Button
 * presses, a new track on deck A, profile loads and a periodic poll come in here, are passed to
 * the host, and any failure text goes out through Say. Calls that start, stop, move, configure or
 * store a plug-in return early while plug-ins are not allowed.
 */
#include "player/app/plugins_wiring.h"

#include <QMenu>
#include <QStatusBar>

#include "common/engine/audio_engine.h"
#include "common/platform/program_folder.h"
#include "player/app/ladspa_config_dialog.h"
#include "player/app/language_wiring.h"
#include "player/app/main_window.h"
#include "player/app/plugins_dialog.h"
#include "player/frame/profile_data.h"

TPluginsWiring::TPluginsWiring(TForm1& window, bool allowed, DspPluginHost::Checker checker)
    : window_(window), allowed_(allowed), host_(std::move(checker)) {
  if (allowed_) host_.Scan(StationFilePath(QStringLiteral("Plugins/LADSPA")));
}

TPluginsWiring::~TPluginsWiring() = default;

TPluginsDialog* TPluginsWiring::Dialog() const { return dialog_; }

void TPluginsWiring::FillMenu(QMenu* menu) {
  QAction* action = menu->addAction(QStringLiteral("Plug-ins..."));
  action->setObjectName(QStringLiteral("actPlugins"));
  connect(action, &QAction::triggered, this, &TPluginsWiring::ShowDialog);
}

void TPluginsWiring::ShowDialog() {
  // Built on first use and owned by the window. The QPointer turns null if the dialog is
  // destroyed, so a later call builds a new one.
  if (!dialog_) dialog_ = new TPluginsDialog(*this, &window_);
  dialog_->Refresh();
  dialog_->show();
  dialog_->raise();
}

void TPluginsWiring::RefreshDialog() {
  if (dialog_) dialog_->Refresh();
}

// The status line always gets the text. Only messages with `report` set also go to the report; a
// failed press of Start does not.
void TPluginsWiring::Say(const QString& text, bool report) {
  window_.statusBar()->showMessage(text);
  if (report) window_.WriteReport(text);
}

void TPluginsWiring::StartRow(int row) {
  if (!allowed_ || row < 0) return;
  QString error;
  if (!host_.Start(row, window_.Sequencer().Current().GetOutputHandle(), &error))
    Say(QStringLiteral("Plug-in %1 cannot start: %2").arg(host_.Rows()[static_cast<size_t>(row)].Key(), error), false);
  RefreshDialog();
}

void TPluginsWiring::StopPlugin() {
  if (!allowed_) return;
  host_.Stop();
  RefreshDialog();
}

void TPluginsWiring::Configure(int row) {
  if (!allowed_ || !host_.Info(row)) return;
  TLadspaConfigDialog dialog(host_, row, dialog_ ? static_cast<QWidget*>(dialog_.data()) : &window_);
  dialog.exec();
}

void TPluginsWiring::MovePlugin(TAudioEngine& deckA) {
  if (!allowed_ || host_.ActiveRow() < 0) return;
  QString error;
  // The name is read before the move, because the message needs it after FollowOutput has failed.
  const QString key = host_.ActivePluginName();
  if (!host_.FollowOutput(deckA.GetOutputHandle(), &error)) {
    Say(QStringLiteral("Plug-in %1 stopped: %2").arg(key, error), true);
    RefreshDialog();
  }
}

void TPluginsWiring::ApplyProfile(const ProfileData& data) {
  if (!allowed_) return;
  QString message;
  if (!host_.StartByProfileName(data.activePluginName, &message)) Say(message, true);
  // On deck A at once when a track plays there; otherwise with the next track.
  QString error;
  if (host_.ActiveRow() >= 0 && !host_.FollowOutput(window_.Sequencer().Current().GetOutputHandle(), &error))
    Say(QStringLiteral("Plug-in %1 was not started: %2").arg(data.activePluginName, error), true);
  RefreshDialog();
}

void TPluginsWiring::GatherProfile(ProfileData& data) const {
  // While not allowed, the name already in `data` is left untouched, so saving does not blank it.
  if (!allowed_) return;
  data.activePluginName = host_.ActivePluginName();  // "" is written as "?none?"
}

void TPluginsWiring::Poll() {
  const QString text = host_.Poll();
  if (text.isEmpty()) return;
  Say(text, true);
  RefreshDialog();
}

QString TPluginsWiring::RestartNeededText() const { return window_.Language().String(kStrRestartNeeded); }
