// TBase_main_window's preview panel: the name label, the five buttons, the position bar, the time
// label and the volume slider over PreviewPlayer.
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QGridLayout>

#include "common/engine/audio_engine.h"
#include "database/app/base_window.h"
#include "database/operations/catalogue_table_model.h"
#include "database/operations/preview_player.h"
#include "ui/vx_track.h"

// Lays the widgets out on a grid of seven columns: name, buttons and time, and bar share columns 0
// to 5 on rows 0, 1 and 2, and the volume slider fills column 6 beside them. The widgets kept in
// members are the ones the handlers below update. The buttons are not kept: they are found again
// by object name when connected, so a name changed in the table must change in its connect call
// too.
QWidget* TBase_main_window::BuildPreview(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("PreviewPanel"));
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setSpacing(2);
  previewName_ = new QLabel(box);
  previewName_->setObjectName(QStringLiteral("PreviewName"));
  previewName_->setMinimumWidth(240);
  previewName_->setMaximumWidth(320);
  grid->addWidget(previewName_, 0, 0, 1, 6);
  const struct {
    const char* name;
    QStyle::StandardPixmap icon;
  } buttons[] = {{"btnPrevious", QStyle::SP_MediaSkipBackward}, {"btnPlay", QStyle::SP_MediaPlay},
                 {"btnStop", QStyle::SP_MediaStop},            {"btnPause", QStyle::SP_MediaPause},
                 {"btnNext", QStyle::SP_MediaSkipForward}};
  int column = 0;
  for (const auto& entry : buttons) {
    auto* b = new QToolButton(box);
    b->setObjectName(QLatin1String(entry.name));
    b->setIcon(style()->standardIcon(entry.icon));
    grid->addWidget(b, 1, column++);
  }
  previewTime_ = new QLabel(QStringLiteral("00:00/00:00"), box);
  previewTime_->setObjectName(QStringLiteral("PreviewTime"));
  grid->addWidget(previewTime_, 1, 5);
  previewBar_ = new TVxTrack(box);
  previewBar_->setObjectName(QStringLiteral("PreviewPosition"));
  previewBar_->SetTrackType(TVxTrack::tr2);
  previewBar_->SetBackColor(QColor(0xd8, 0xdc, 0xe0));
  previewBar_->SetTrackColor(QColor(0x20, 0x30, 0x60));
  previewBar_->SetFrameColor(QColor(0x70, 0x78, 0x80));
  previewBar_->setFixedHeight(14);
  grid->addWidget(previewBar_, 2, 0, 1, 6);
  volumeSlider_ = new QSlider(Qt::Vertical, box);
  volumeSlider_->setObjectName(QStringLiteral("VolumeSlider"));
  volumeSlider_->setRange(0, 100);
  volumeSlider_->setInvertedAppearance(true);  // top = loudest = position 0
  volumeSlider_->setFixedHeight(58);
  grid->addWidget(volumeSlider_, 0, 6, 3, 1);

  connect(box->findChild<QToolButton*>("btnPrevious"), &QToolButton::clicked, this, [this] { PreviewStep(-1); });
  connect(box->findChild<QToolButton*>("btnPlay"), &QToolButton::clicked, this, [this] { PreviewPlay(); });
  connect(box->findChild<QToolButton*>("btnStop"), &QToolButton::clicked, this, [this] { PreviewStop(); });
  connect(box->findChild<QToolButton*>("btnPause"), &QToolButton::clicked, this, [this] { PreviewPause(); });
  connect(box->findChild<QToolButton*>("btnNext"), &QToolButton::clicked, this, [this] { PreviewStep(1); });
  // The player takes the slider position as it stands, while the options keep the volume counted
  // the other way: position 30 is stored as 70.
  connect(volumeSlider_, &QSlider::valueChanged, this, [this](int value) {
    preview_->SetSliderPosition(value);
    options_.volume = 100 - value;
  });
  // Dragging seeks while the button is held; the release seeks once more.
  connect(previewBar_, &TVxTrack::OnMouseDown, this, [this] { seeking_ = true; });
  // Moves without a held button are ignored. On a bar 200 pixels wide, x = 50 seeks to 25 percent;
  // the width test prevents a division by zero.
  connect(previewBar_, &TVxTrack::OnMouseMove, this, [this](int x, int) {
    if (seeking_ && previewBar_->width() > 0) preview_->SeekPercent(x * 100.0 / previewBar_->width());
  });
  connect(previewBar_, &TVxTrack::OnMouseUp, this, [this](Qt::MouseButton, int x, int) {
    // The divisor here is two pixels less than the width, so on a 202 pixel bar x = 100 seeks to
    // 50 percent. The test for more than 2 keeps that divisor above zero.
    if (seeking_ && previewBar_->width() > 2) preview_->SeekPercent(x * 100.0 / (previewBar_->width() - 2));
    seeking_ = false;
  });
  return box;
}

void TBase_main_window::PreviewPlay() {
  const int row = SelectedRow();
  // The row indexes the catalogue below, so it must lie inside it, and a busy catalogue is left
  // alone.
  if (row < 0 || row >= catalogue_.RowCount() || catalogue_.Busy()) return;
  // The device is opened at the first play, not when the panel is built; the flag makes later
  // plays skip this.
  if (!deckOpened_) {
    deck_->InitDevice(deck_->device);
    deckOpened_ = true;
  }
  previewTimer_.start();
  const CatalogueRecord& record = catalogue_.Row(row);
  preview_->Play(record.file.Text());
  previewName_->setText(PreviewPlayer::NameOf(record));
}

// Resets the bar and clears the name at once instead of waiting for the next PreviewTimerTick.
void TBase_main_window::PreviewStop() {
  preview_->Stop();
  previewBar_->SetPosition(0);
  previewName_->clear();
}

void TBase_main_window::PreviewPause() {
  // False means the deck is now paused. PreviewTimerTick clears the name when nothing plays, so
  // stopping the timer keeps the name on show during the pause.
  if (preview_->Pause())
    previewTimer_.start();
  else
    previewTimer_.stop();
}

void TBase_main_window::PreviewStep(int delta) {
  const int row = SelectedRow();
  if (row < 0) return;
  const int target = row + delta;
  // There is no wrapping round: -1 from row 0 gives -1 and is refused, as is a step past the last
  // row. The target must fit both the list's rows and the catalogue's.
  if (target < 0 || target >= model_->rowCount() || target >= catalogue_.RowCount() || catalogue_.Busy()) return;
  previewTimer_.start();
  SelectOnlyRow(target);
  previewName_->setText(PreviewPlayer::NameOf(catalogue_.Row(target)));
}

void TBase_main_window::PreviewTimerTick() {
  const PreviewPlayer::Display d = preview_->Tick();
  previewTime_->setText(d.time);
  // The bar counts in tenths of a percent, so 30 percent is position 300. It is left alone during
  // a drag, or the tick would pull it away from the mouse.
  if (!seeking_) previewBar_->SetPosition(d.percent * 10);
  if (!d.playing) previewName_->clear();
}
