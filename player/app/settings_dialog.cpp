/*
 * Builds the dialog's frame and its first four tab pages, and moves encoder text between the form
 * and the preset editor. The constructor copies its inputs, creates encoder_, runs the nine page
 * builders in tab order and then calls ShowValues, which writes to controls on every page. After
 * that, signal handlers keep value labels and enabled states in step with the controls. Encoder
 * text goes both ways: FieldsToEncoder before an edit or on accept, EncoderToFields after an edit
 * or a choice. A colour box carries its value on the button itself, as a property.
 */
#include "player/app/settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "player/playback/playback_profile.h"
#include "player/sound/encoder_settings.h"
#include "ui/program_look.h"

namespace {

// Returns the same pointer with its own type, so creation, naming and assignment fit in one
// expression.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Both parts are padded to two digits: 125 gives "02 m 05 s" and 600 gives "10 m 00 s".
QString IntervalText(int seconds) { return QString::asprintf("%.2d m %.2d s", seconds / 60, seconds % 60); }
// Dividing by 1000.0 keeps the fraction that integer division would drop: 1500 ms gives "1.50 s".
QString BufferText(int ms) { return QString::asprintf("%.2f s", ms / 1000.0); }

QSlider* AmpSlider(QWidget* parent, const char* name) {
  auto* slider = Named(new QSlider(Qt::Horizontal, parent), name);
  slider->setRange(-CrossfadeOptions::kAmpLimit, CrossfadeOptions::kAmpLimit);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setTickInterval(5);
  return slider;
}

}  // namespace

// The button is both display and storage: SetColourBox writes the colour, and the click handler
// reads it back. A new box has no colour until SetColourBox is called.
QToolButton* MakeColourBox(QWidget* parent, const char* name) {
  auto* box = Named(new QToolButton(parent), name);
  box->setFixedSize(40, 20);
  QObject::connect(box, &QToolButton::clicked, box, [box] {
    // The dialog's parent is the window and not the box, because a child of the box would inherit
    // its style sheet with the background and border.
    const QColor chosen = QColorDialog::getColor(ColourFromWindows(ColourOfBox(box)), box->window());
    // Cancelling the colour dialog returns an invalid QColor, and the box then keeps its colour.
    if (chosen.isValid()) SetColourBox(box, ColourToWindows(chosen));
  });
  return box;
}

// Property and style sheet must change together: ColourOfBox reads the first, the user sees the
// second.
void SetColourBox(QToolButton* box, int windowsColour) {
  box->setProperty("colour", windowsColour);
  box->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #606060;").arg(ColourFromWindows(windowsColour).name()));
}

// A box that was never given a colour lacks the property, and the invalid QVariant reads as 0.
int ColourOfBox(const QToolButton* box) { return box->property("colour").toInt(); }

TfrmSettings::TfrmSettings(const Preferences& values, const SettingsDialogSources& sources, QWidget* parent)
    : QDialog(parent), start_(values), sources_(sources) {
  setObjectName(QStringLiteral("TfrmSettings"));
  setWindowTitle(QStringLiteral("Preferences"));
  EncoderSettings encoder{values.encoderOutDir, values.encoderExt, values.encoderCommand, values.encoderPresetIndex,
                          values.encoderPresetName, values.encoderShowParam};
  // The editor has to exist before ShowValues, which calls EncoderToFields and so reads its
  // presets and fields.
  encoder_ = std::make_unique<EncoderPresetEditor>(sources_.presetFile, encoder);

  auto* layout = new QVBoxLayout(this);
  tabs_ = Named(new QTabWidget(this), "PageControl1");
  // Array order is tab order. A new page needs an entry here, and its controls need a line in both
  // ShowValues and Values.
  const std::pair<QWidget* (TfrmSettings::*)(), const char*> pages[] = {
      {&TfrmSettings::BuildGeneral, "General"},     {&TfrmSettings::BuildSilence, "Silence Detector"},
      {&TfrmSettings::BuildEncoder, "Encoder"},     {&TfrmSettings::BuildSystem, "System"},
      {&TfrmSettings::BuildRecording, "Recodring"}, {&TfrmSettings::BuildWinamp, "Winamp Plugins"},
      {&TfrmSettings::BuildPlayback, "Playback"},   {&TfrmSettings::BuildProgram, "Program"},
      {&TfrmSettings::BuildView, "View"}};
  // The builders return pages without a parent; addTab hands them to the tab widget, which then
  // owns them.
  for (const auto& [build, caption] : pages) tabs_->addTab((this->*build)(), QString::fromLatin1(caption));
  layout->addWidget(tabs_);

  auto* buttons = new QHBoxLayout;
  auto* help = Named(new QPushButton(QStringLiteral("?"), this), "btnHelp");
  help->setFixedWidth(32);
  connect(help, &QPushButton::clicked, this, [this] {
    // Calling an empty std::function throws, so without a help function the button does nothing.
    if (sources_.help) sources_.help();
  });
  buttons->addWidget(help);
  if (!sources_.webSite.isEmpty()) buttons->addWidget(Named(new TLinkLabel(sources_.webSite, sources_.webSite, this), "lnkSite"));
  buttons->addStretch();
  auto* ok = Named(new QPushButton(QStringLiteral("ОК"), this), "btnOk");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &TfrmSettings::accept);
  auto* cancel = Named(new QPushButton(QStringLiteral("Отмена"), this), "btnCancel");
  connect(cancel, &QPushButton::clicked, this, &TfrmSettings::reject);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  // Has to follow the loop: the control pointers are null until their page's builder has run.
  ShowValues(values);
  // Wide enough for the nine tabs side by side.
  resize(std::max(width(), tabs_->tabBar()->sizeHint().width() + 40), height());
}

// Defaulted here, where EncoderPresetEditor is complete. The header only forward-declares it, and
// unique_ptr cannot delete an incomplete type.
TfrmSettings::~TfrmSettings() = default;

bool TfrmSettings::EncoderPresetsRead() const { return !encoder_->LoadFailed(); }

// --- General ------------------------------------------------------------------------------------

QWidget* TfrmSettings::BuildGeneral() {
  // The builders create and connect controls; the stored values are filled in later by ShowValues.
  auto* page = Named(new QWidget, "tsGeneral");
  auto* layout = new QVBoxLayout(page);
  auto* ids = Named(new QGroupBox(QStringLiteral(" Идентификатор кроссфейдов "), page), "gbIdentifiers");
  auto* grid = new QGridLayout(ids);
  idA_ = Named(new QLineEdit(ids), "edIdA");
  idJ_ = Named(new QLineEdit(ids), "edIdJ");
  colourA_ = MakeColourBox(ids, "clColorA");
  colourJ_ = MakeColourBox(ids, "clColorJ");
  ampA_ = AmpSlider(ids, "tbAmpA");
  ampJ_ = AmpSlider(ids, "tbAmpJ");
  grid->addWidget(Named(new QLabel(QStringLiteral("Реклама:"), ids), "lbIdA"), 0, 0);
  grid->addWidget(idA_, 0, 1);
  grid->addWidget(colourA_, 0, 2);
  grid->addWidget(Named(new QLabel(QStringLiteral("Amp"), ids), "lbAmpA"), 0, 3);
  grid->addWidget(ampA_, 0, 4);
  grid->addWidget(Named(new QLabel(QStringLiteral("Джингл:"), ids), "lbIdJ"), 1, 0);
  grid->addWidget(idJ_, 1, 1);
  grid->addWidget(colourJ_, 1, 2);
  grid->addWidget(Named(new QLabel(QStringLiteral("Amp"), ids), "lbAmpJ"), 1, 3);
  grid->addWidget(ampJ_, 1, 4);
  layout->addWidget(ids);

  auto* base = new QHBoxLayout;
  base->addWidget(Named(new QLabel(QStringLiteral("Музыкальная база:"), page), "lbDefBase"));
  defBase_ = Named(new QLineEdit(page), "edDefBase");
  base->addWidget(defBase_, 1);
  auto* browse = Named(new QPushButton(QStringLiteral("..."), page), "btnDefBase");
  browse->setFixedWidth(28);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, QString(), sources_.databaseFolder,
                                                      QStringLiteral("Database files (*.dfs)"));
    // Cancelling gives an empty string, which must not wipe the current path.
    if (!file.isEmpty()) defBase_->setText(file);
  });
  base->addWidget(browse);
  layout->addLayout(base);
  report_ = Named(new QCheckBox(QStringLiteral("Создавать файл отчета"), page), "cbReport");
  allowSort_ = Named(new QCheckBox(QStringLiteral("Клик по колонке сортирует плейлист"), page), "cbAllowSort");
  layout->addWidget(report_);
  layout->addWidget(allowSort_);
  volumeGroup_ = Named(new QGroupBox(QStringLiteral("Громкость "), page), "rgVolume");
  auto* curve = new QHBoxLayout(volumeGroup_);
  volumeCurve_ = new QButtonGroup(page);
  for (int i = 0; i < 2; ++i) {
    // value(i) gives an empty caption when the list is too short, where operator[] needs a valid
    // index.
    auto* choice = new QRadioButton(sources_.volumeChoices.value(i), volumeGroup_);
    choice->setObjectName(QStringLiteral("rbVolume%1").arg(i));
    // The id carries the meaning: Values sets lg when id 1 is checked.
    volumeCurve_->addButton(choice, i);
    curve->addWidget(choice);
  }
  layout->addWidget(volumeGroup_);
  layout->addStretch();
  return page;
}

// --- Silence Detector ---------------------------------------------------------------------------

QWidget* TfrmSettings::BuildSilence() {
  auto* page = Named(new QWidget, "tsSilence");
  auto* layout = new QVBoxLayout(page);
  quietOn_ = Named(new QCheckBox(QStringLiteral("Вкл"), page), "cbQuietOn");
  layout->addWidget(quietOn_);
  auto* row = new QHBoxLayout;
  row->addWidget(Named(new QLabel(QStringLiteral("Интервал"), page), "lbInterval"));
  interval_ = Named(new QSlider(Qt::Horizontal, page), "tbInterval");
  // Seconds, up to ten minutes. The range is set before the handler is connected, since it moves
  // the slider from 0 to 1 and so emits valueChanged.
  interval_->setRange(1, 600);
  intervalLabel_ = Named(new QLabel(page), "lbIntervalValue");
  connect(interval_, &QSlider::valueChanged, this, [this](int s) { intervalLabel_->setText(IntervalText(s)); });
  row->addWidget(interval_, 1);
  row->addWidget(intervalLabel_);
  layout->addLayout(row);
  auto* actions = Named(new QGroupBox(QStringLiteral("При обнаружении тишины:"), page), "rgQuietAction");
  auto* actionsLayout = new QVBoxLayout(actions);
  quietAction_ = new QButtonGroup(page);
  const char* captions[] = {"Перейти к следующему треку", "Начать плейлист заново", "Загрузить  аварийный плейлист"};
  for (int i = 0; i < 3; ++i) {
    auto* choice = new QRadioButton(QString::fromUtf8(captions[i]), actions);
    choice->setObjectName(QStringLiteral("rbQuietAction%1").arg(i + 1));
    // Ids run from 1 to 3 and equal the stored quietAction; ShowValues clamps to that range and
    // UpdateEnabled tests for 3.
    quietAction_->addButton(choice, i + 1);
    actionsLayout->addWidget(choice);
  }
  auto* list = new QHBoxLayout;
  quietList_ = Named(new QLineEdit(actions), "edQuietList");
  quietBrowse_ = Named(new QPushButton(QStringLiteral("..."), actions), "btnQuietList");
  quietBrowse_->setFixedWidth(28);
  connect(quietBrowse_, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, QString(), quietList_->text(), QStringLiteral("M3U Playlist (*.m3u)"));
    if (!file.isEmpty()) quietList_->setText(file);
  });
  list->addWidget(quietList_, 1);
  list->addWidget(quietBrowse_);
  actionsLayout->addLayout(list);
  // A new choice emits this twice, for the button released and the button pressed. UpdateEnabled
  // reads the state afresh, so the repeat has no further effect.
  connect(quietAction_, &QButtonGroup::idToggled, this, [this] { UpdateEnabled(); });
  layout->addWidget(actions);
  layout->addStretch();
  return page;
}

// --- Encoder ------------------------------------------------------------------------------------

QWidget* TfrmSettings::BuildEncoder() {
  auto* page = Named(new QWidget, "tsEncoder");
  auto* form = new QFormLayout(page);
  auto* out = new QHBoxLayout;
  outDir_ = Named(new QLineEdit(page), "edto");
  auto* browse = Named(new QPushButton(QStringLiteral("..."), page), "btnOutDir");
  browse->setFixedWidth(28);
  connect(browse, &QPushButton::clicked, this, [this] {
    // The folder chooser can make a new folder.
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), outDir_->text());
    if (!folder.isEmpty()) outDir_->setText(folder);
  });
  out->addWidget(outDir_, 1);
  out->addWidget(browse);
  form->addRow(Named(new QLabel(QStringLiteral("Выход:"), page), "lbOutDir"), out);
  codecs_ = Named(new QComboBox(page), "cbcodec");
  form->addRow(Named(new QLabel(QStringLiteral("Кодек:"), page), "lbCodec"), codecs_);
  presetName_ = Named(new QLineEdit(page), "prsname");
  presetCommand_ = Named(new QLineEdit(page), "prscomm");
  presetExt_ = Named(new QLineEdit(page), "prsext");
  presetExt_->setMaxLength(kEncoderExtChars);
  form->addRow(Named(new QLabel(QStringLiteral("Name:"), page), "lbPrsName"), presetName_);
  form->addRow(Named(new QLabel(QStringLiteral("Command:"), page), "lbPrsComm"), presetCommand_);
  form->addRow(Named(new QLabel(QStringLiteral("Менять расширение на"), page), "lbPrsExt"), presetExt_);
  auto* buttons = new QHBoxLayout;
  const std::pair<const char*, void (EncoderPresetEditor::*)()> edits[] = {
      {"Add", &EncoderPresetEditor::Add}, {"Save", &EncoderPresetEditor::Save}, {"Del", &EncoderPresetEditor::Delete}};
  for (const auto& [caption, edit] : edits) {
    auto* b = new QPushButton(QString::fromLatin1(caption), page);
    b->setObjectName(QStringLiteral("btn") + QString::fromLatin1(caption));
    // The init capture copies the member pointer, as a structured binding cannot be captured by
    // its bare name before C++20.
    connect(b, &QPushButton::clicked, this, [this, edit = edit] {
      // The typed text must reach the editor before the edit runs. Otherwise the edit would work
      // on the old fields, and EncoderToFields would then overwrite what the user typed.
      FieldsToEncoder();
      ((*encoder_).*edit)();
      EncoderToFields();
    });
    buttons->addWidget(b);
  }
  buttons->addStretch();
  form->addRow(buttons);
  showParam_ = Named(new QCheckBox(QStringLiteral("Show encoder parameters window before encoding"), page), "cbencparam");
  form->addRow(showParam_);
  // activated is emitted for the user's choice and not for setCurrentIndex, so refilling the list
  // does not lead back here.
  connect(codecs_, &QComboBox::activated, this, [this](int index) {
    // The form is not copied to the editor first: unsaved text gives way to what encoder_->fields
    // holds after Choose.
    encoder_->Choose(index);
    EncoderToFields();
  });
  return page;
}

void TfrmSettings::EncoderToFields() {
  {
    // Clearing, filling and selecting can each emit currentIndexChanged; the blocker silences
    // codecs_ until the inner scope ends.
    const QSignalBlocker block(codecs_);
    codecs_->clear();
    for (const EncoderPreset& preset : encoder_->Presets()) codecs_->addItem(preset.name);
    // Filling an empty box selects its first entry, so the editor's own selection has to be put
    // back.
    codecs_->setCurrentIndex(encoder_->Selected());
  }
  presetName_->setText(encoder_->fields.name);
  presetCommand_->setText(encoder_->fields.command);
  presetExt_->setText(encoder_->fields.ext);
}

// Assigns the editor's members and calls none of its methods, so on its own it adds or saves no
// preset.
void TfrmSettings::FieldsToEncoder() {
  encoder_->fields = {presetName_->text(), presetCommand_->text(), presetExt_->text()};
  encoder_->outDir = outDir_->text();
  encoder_->showParam = showParam_->isChecked();
}

// --- System -------------------------------------------------------------------------------------

QWidget* TfrmSettings::BuildSystem() {
  auto* page = Named(new QWidget, "tsSystem");
  auto* layout = new QVBoxLayout(page);
  auto* row = new QHBoxLayout;
  row->addWidget(Named(new QLabel(QStringLiteral("Buffer size:"), page), "lbBuffer"));
  buffer_ = Named(new QSlider(Qt::Horizontal, page), "tbBuffer");
  // Milliseconds. As with the interval slider, the range comes before the connection.
  buffer_->setRange(1, 10000);
  buffer_->setSingleStep(10);
  buffer_->setPageStep(100);
  bufferLabel_ = Named(new QLabel(page), "lbBufferValue");
  connect(buffer_, &QSlider::valueChanged, this, [this](int ms) { bufferLabel_->setText(BufferText(ms)); });
  row->addWidget(buffer_, 1);
  row->addWidget(bufferLabel_);
  layout->addLayout(row);
  layout->addWidget(Named(new QLabel(QStringLiteral("The buffer size is used from the next start of the sound device."), page),
                          "lbBufferNote"));
  fxTempo_ = Named(new QCheckBox(QStringLiteral("Allow to use Tempo FX (tempo/pitch/samplerate effects)"), page), "cbFXTempo");
  layout->addWidget(fxTempo_);
  auto* mute = new QHBoxLayout;
  mute->addWidget(Named(new QLabel(QStringLiteral("Mute level:"), page), "lbMuteLevel"));
  muteLevel_ = Named(new QSpinBox(page), "seMuteLevel");
  // A spin box starts with the range 0 to 99, which would turn a stored -20 into 0.
  muteLevel_->setRange(-30, 0);
  muteLevel_->setSuffix(QStringLiteral(" dB"));
  mute->addWidget(muteLevel_);
  mute->addStretch();
  layout->addLayout(mute);
  layout->addStretch();
  return page;
}

// --- values -------------------------------------------------------------------------------------

void TfrmSettings::accept() {
  // The copy comes first, because QDialog::accept closes the dialog and emits accepted; code that
  // then reads Encoder() finds the final text.
  FieldsToEncoder();
  QDialog::accept();
}

// Works out each state from the controls and not from signal arguments, so it serves three
// handlers and ShowValues alike.
void TfrmSettings::UpdateEnabled() {
  const bool emergency = quietAction_->checkedId() == 3;
  quietList_->setEnabled(emergency);
  quietBrowse_->setEnabled(emergency);
  // Disabling the group also disables the device and source boxes inside it, yet Values still
  // reads them.
  lineInGroup_->setEnabled(!noLineFx_->isChecked());
  secondDev_->setEnabled(!stereoSplit_->isChecked());
  secondSpeakers_->setEnabled(!stereoSplit_->isChecked());
}
