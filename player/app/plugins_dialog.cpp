/*
 * Lists the plug-in host's rows and the available decoders, and turns button clicks into calls on
 * the wiring with the selected row number. Refresh rebuilds the plug-in list and the status text
 * from the host; the button handlers do not call it themselves. Two values of the permission are
 * in play: the check box shows and writes the one in system.ini, while the buttons and the status
 * text follow wiring_.Allowed().
 */
#include "player/app/plugins_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/audio/decoders.h"
#include "common/platform/program_folder.h"
#include "common/platform/report.h"
#include "common/settings/ini_file.h"
#include "player/app/plugins_wiring.h"

TPluginsDialog::TPluginsDialog(TPluginsWiring& wiring, QWidget* parent) : QDialog(parent), wiring_(wiring) {
  setObjectName(QStringLiteral("PluginsDialog"));
  setWindowTitle(QStringLiteral("Plug-ins"));
  auto* layout = new QVBoxLayout(this);

  allow_ = new QCheckBox(QStringLiteral("Allow to use Winamp plugins"), this);
  allow_->setObjectName(QStringLiteral("cbAllowWinampPlugins"));
  // Read from the file rather than from the wiring, so a change saved earlier shows here before it
  // takes effect; a missing key counts as off. The box is connected further down, so filling it
  // does not write the file.
  allow_->setChecked(IniFile(StationFilePath(QStringLiteral("system.ini")))
                         .ReadBool(QStringLiteral("Options"), QStringLiteral("AllowWinampPlugins"), false));
  layout->addWidget(allow_);
  note_ = new QLabel(QStringLiteral("A change takes effect at the next start. Copy or link LADSPA plug-ins (.so) "
                                    "into the folder \"Plugins/LADSPA\" of the program folder."),
                     this);
  note_->setObjectName(QStringLiteral("lbWinampNote"));
  note_->setWordWrap(true);
  layout->addWidget(note_);
  connect(allow_, &QCheckBox::toggled, this, &TPluginsDialog::AllowToggled);

  auto* pluginsCaption = new QLabel(QStringLiteral("Winamp plug-ins:"), this);
  pluginsCaption->setObjectName(QStringLiteral("lbPlugins"));
  layout->addWidget(pluginsCaption);
  plugins_ = new QListWidget(this);
  plugins_->setObjectName(QStringLiteral("lPlugins"));
  layout->addWidget(plugins_, 1);
  auto* buttons = new QHBoxLayout;
  start_ = new QPushButton(QStringLiteral("Start"), this);
  start_->setObjectName(QStringLiteral("btnStart"));
  stop_ = new QPushButton(QStringLiteral("Stop"), this);
  stop_->setObjectName(QStringLiteral("btnStop"));
  configure_ = new QPushButton(QStringLiteral("Configure"), this);
  configure_->setObjectName(QStringLiteral("btnConfigure"));
  buttons->addWidget(start_);
  buttons->addWidget(stop_);
  buttons->addWidget(configure_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  state_ = new QLabel(this);
  state_->setWordWrap(true);
  layout->addWidget(state_);

  auto* inputsCaption = new QLabel(QStringLiteral("Input plug-ins:"), this);
  inputsCaption->setObjectName(QStringLiteral("lbInputs"));
  layout->addWidget(inputsCaption);
  inputs_ = new QListWidget(this);
  inputs_->setObjectName(QStringLiteral("ListBox3"));
  // Filled once here; Refresh does not touch this list.
  inputs_->addItems(audio::AvailableDecoders());
  inputs_->setMaximumHeight(110);
  layout->addWidget(inputs_);

  // With nothing selected the wiring is called with -1, so it has to accept that as a row number.
  connect(start_, &QPushButton::clicked, this, [this] { wiring_.StartRow(SelectedRow()); });
  connect(plugins_, &QListWidget::itemDoubleClicked, this, [this] { wiring_.StartRow(SelectedRow()); });
  connect(stop_, &QPushButton::clicked, this, [this] { wiring_.StopPlugin(); });
  connect(configure_, &QPushButton::clicked, this, [this] { wiring_.Configure(SelectedRow()); });
  resize(520, 480);
  Refresh();
}

// Goes by the selection, not the current item, since a list can have a current row that is not
// selected. The result serves as an index into host.Rows(), which holds as long as the list keeps
// the order Refresh gives it and is not sorted.
int TPluginsDialog::SelectedRow() const {
  const QList<QListWidgetItem*> selected = plugins_->selectedItems();
  return selected.isEmpty() ? -1 : plugins_->row(selected.first());
}

// The selection is read before clear() removes it and is restored by number, not by name. With row
// 2 selected and two rows left, 2 < 2 fails and nothing is selected.
void TPluginsDialog::Refresh() {
  const int selected = SelectedRow();
  plugins_->clear();
  const DspPluginHost& host = wiring_.Host();
  for (size_t i = 0; i < host.Rows().size(); ++i) {
    const DspPluginRow& row = host.Rows()[i];
    // Giving the list as parent appends the item and hands over its ownership; clear() deletes it
    // at the next refresh.
    auto* item = new QListWidgetItem(row.DisplayText(), plugins_);
    // A row that cannot be used is greyed but stays in the list, which keeps list rows and host
    // rows in step.
    if (!row.usable) item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    // Compared as int because ActiveRow() can be negative when nothing runs; as size_t it would
    // turn into a huge number.
    if (static_cast<int>(i) == host.ActiveRow()) {
      QFont bold = item->font();
      bold.setBold(true);
      item->setFont(bold);
    }
  }
  if (selected >= 0 && selected < plugins_->count()) plugins_->setCurrentRow(selected);
  const bool allowed = wiring_.Allowed();
  start_->setEnabled(allowed);
  stop_->setEnabled(allowed);
  configure_->setEnabled(allowed);
  if (!allowed)
    state_->setText(QStringLiteral("Plug-ins are off (\"Allow to use Winamp plugins\" was not set at start)."));
  else if (host.ActiveRow() >= 0)
    state_->setText(QStringLiteral("Running on deck A: %1").arg(host.ActivePluginName()));
  else
    state_->setText(QStringLiteral("No plug-in runs."));
}

// Saves the new setting at once but leaves the running wiring as it is. If saving fails, the error
// is reported and the restart message is skipped, as there is no stored change to wait for.
void TPluginsDialog::AllowToggled(bool on) {
  IniFile system(StationFilePath(QStringLiteral("system.ini")));
  system.WriteBool(QStringLiteral("Options"), QStringLiteral("AllowWinampPlugins"), on);
  QString error;
  if (!system.Save(&error)) {
    ReportMessage(MessageKind::Error, QStringLiteral("Plug-ins"), QStringLiteral("system.ini: %1").arg(error));
    return;
  }
  // Compares with the value in force: if plug-ins are off now, ticking the box gives the message,
  // and unticking it again gives none because a restart would change nothing.
  if (on != wiring_.Allowed())
    ReportMessage(MessageKind::Warning, QString(), wiring_.RestartNeededText());
}
