/*
 * Connects encoder conversion to the main window and holds the encoder settings in settings_.
 * These come from a profile through ApplyProfile or from the dialog through ShowSettings, and
 * GatherProfile writes them back. Convert turns the selected playlist rows into a ConversionRun
 * owned by a progress window.
 */
#include "player/app/encoder_wiring.h"

#include <QMenu>

#include "common/platform/program_folder.h"
#include "player/app/encode_progress_window.h"
#include "player/app/encoder_dialog.h"
#include "player/app/main_window.h"
#include "player/frame/profile_data.h"
#include "player/sound/conversion_run.h"

TEncoderWiring::TEncoderWiring(TForm1& window) : window_(window) {
  // A starting value that stays until a profile or the dialog replaces it.
  settings_.outDir = ProgramFolder() + QStringLiteral("Temp");
  convertAction_ = new QAction(QStringLiteral("Конвертировать"), &window_);
  convertAction_->setObjectName(QStringLiteral("actConvert"));
  connect(convertAction_, &QAction::triggered, this, &TEncoderWiring::Convert);
}

TEncoderWiring::~TEncoderWiring() = default;

// lastRun_ is a QPointer, so this turns null by itself once the window is deleted.
TProgFrm* TEncoderWiring::LastRun() const { return lastRun_; }

void TEncoderWiring::FillSettingsMenu(QMenu* menu) {
  QAction* action = menu->addAction(QStringLiteral("Encoder..."));
  action->setObjectName(QStringLiteral("actEncoder"));
  connect(action, &QAction::triggered, this, [this] { ShowSettings(); });
}

void TEncoderWiring::FillPlaylistMenu(QMenu* menu) {
  // Evaluated at each call, so the entry is greyed out when no row is selected at that moment.
  convertAction_->setEnabled(!window_.ActiveList().SelectedRows().isEmpty());
  menu->addAction(convertAction_);
}

bool TEncoderWiring::ShowSettings() {
  TEncoderDialog dialog(StationFilePath(QStringLiteral("Presets/Encoder.prs")), settings_, &window_);
  if (dialog.exec() != QDialog::Accepted) return false;
  settings_ = dialog.Result();
  return true;
}

void TEncoderWiring::Convert() {
  if (settings_.showParam && !ShowSettings()) return;
  // The rows are read after the dialog has closed, and the paths are copied, so later playlist
  // changes do not affect this run.
  QStringList files;
  const PlaylistModel& list = window_.ActiveList();
  for (int row : list.SelectedRows()) files << list.Row(row).Path();
  // The settings are read anew for every file: a change made during the run reaches the next.
  auto run = std::make_unique<ConversionRun>(files, [this] {
    return ConversionRun::Settings{settings_.outDir, settings_.ext, settings_.command, settings_.presetName};
  });
  if (!helperProgram_.isEmpty()) run->SetHelperProgram(helperProgram_);
  // The plain pointer is taken before the move, since run is empty afterwards.
  ConversionRun* started = run.get();
  auto* progress = new TProgFrm(std::move(run), &window_);
  lastRun_ = progress;
  progress->show();
  // Begins last, when TProgFrm has connected to the run's signals and is visible, so no early
  // progress is missed.
  started->Begin();
}

// GatherProfile has to mirror this field by field; a setting added to only one of them would not
// survive a save and load.
void TEncoderWiring::ApplyProfile(const ProfileData& data) {
  settings_.outDir = data.encoderOutDir;
  settings_.ext = data.encoderExt;
  settings_.command = data.encoderCommand;
  settings_.presetIndex = data.encoderPresetIndex;
  settings_.presetName = data.encoderPresetName;
  settings_.showParam = data.encoderShowParam;
}

void TEncoderWiring::GatherProfile(ProfileData& data) const {
  data.encoderOutDir = settings_.outDir;
  data.encoderExt = settings_.ext;
  data.encoderCommand = settings_.command;
  data.encoderPresetIndex = settings_.presetIndex;
  data.encoderPresetName = settings_.presetName;
  data.encoderShowParam = settings_.showParam;
}
