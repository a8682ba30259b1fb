/*
 * Builds the sound page and passes values both ways between its widgets and SoundControls. A
 * user's move runs from a widget signal through a handler to a setter of SoundControls, and the
 * handler also writes the value label. In the other direction ShowSettings, FillPresets and
 * AdjustRateRange write stored values into the widgets. The flag showing_ marks that second
 * direction, so that the band, preset and rate handlers don't send a value back as if the user had
 * set it. Gain sliders run upside down, so a gain is negated on its way in and out.
 */
#include "player/app/sound_tab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "common/engine/audio_engine.h"
#include "common/engine/line_in.h"
#include "player/app/level_views.h"
#include "player/sound/sound_controls.h"
#include "ui/labelled_slider.h"

namespace {

// The parent owns the button. Without a hint no tooltip is set: the MIC button relies on this,
// since CheckMicrophoneLine gives it a text that depends on the mixer.
QToolButton* SmallButton(QWidget* parent, const QString& name, const QString& text, const QString& hint = QString()) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  if (!hint.isEmpty()) b->setToolTip(hint);
  return b;
}

// A horizontal tone slider with its value label and the right-click reset hint.
TTBar* ToneSlider(QWidget* parent, const QString& name, int min, int max) {
  auto* s = new TTBar(Qt::Horizontal, parent);
  s->setObjectName(name);
  s->setRange(min, max);
  // The hint is true only because the constructor connects RightClicked for every slider made
  // here; a new tone slider needs its own connection.
  s->setToolTip(QStringLiteral("Reset: right click"));
  return s;
}

}  // namespace

// Creates all widgets first, connects them next and fills them last, so the start values set
// during construction reach no handler. ShowSettings and FillPresets at the end use nearly every
// member and can't move up.
TSoundTab::TSoundTab(SoundControls& controls, QSlider* gain, QLabel* gainLabel, QPushButton* mute, QLabel* silence,
                     bool fxTempo, QWidget* parent)
    : QWidget(parent), controls_(controls) {
  setObjectName(QStringLiteral("SoundTab"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);

  // Equalizer bands and the master gain beside them.
  auto* eqRow = new QHBoxLayout;
  auto* bandsGrid = new QGridLayout;
  bandsGrid->setHorizontalSpacing(3);
  bandsGrid->setVerticalSpacing(1);
  // LastBand is an index, not a count: with 9, bands 0 to 9 can be used, while 10 and 11 are still
  // created but disabled. All twelve array entries are therefore filled, and loops over 12 bands
  // need no null check.
  const int last = controls_.LastBand();
  for (int band = 0; band < 12; ++band) {
    auto* value = new QLabel(QStringLiteral("0"), this);
    value->setObjectName(QStringLiteral("leq%1").arg(band));
    value->setAlignment(Qt::AlignCenter);
    auto* slider = new QSlider(Qt::Vertical, this);
    slider->setObjectName(QStringLiteral("TrackBar%1").arg(band));
    slider->setRange(-kEqualizerGainLimit, kEqualizerGainLimit);
    slider->setInvertedAppearance(true);  // -10 at the top: the gain is the negated position
    slider->setMinimumHeight(70);
    auto* frequency = new QLabel(this);
    frequency->setObjectName(QStringLiteral("l_eq%1").arg(band));
    frequency->setAlignment(Qt::AlignCenter);
    QFont small = frequency->font();
    // A font sized in pixels reports a point size of -1, which the lower limit of 6 also catches.
    // A 10 point font gives 8, a 7 point font would give 5.6 and gets 6.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
    frequency->setFont(small);
    value->setFont(small);
    const int hz = ModuleAudioSettings().freq[size_t(band)];
    frequency->setText(BandFrequencyText(hz));
    // Bands past the layout, and bands at 0 Hz (a missing Freq key), stay flat and disabled.
    const bool inUse = band <= last && hz > 0;
    slider->setEnabled(inUse);
    frequency->setEnabled(inUse);
    bandsGrid->addWidget(value, 0, band);
    bandsGrid->addWidget(slider, 1, band, Qt::AlignHCenter);
    bandsGrid->addWidget(frequency, 2, band);
    bands_[size_t(band)] = slider;
    values_[size_t(band)] = value;
    frequencies_[size_t(band)] = frequency;
    // The band number is captured by value, since the loop variable is gone by the time the slider
    // moves.
    connect(slider, &QSlider::valueChanged, this, [this, band](int position) { BandMoved(band, position); });
  }
  eqRow->addLayout(bandsGrid, 1);
  // The gain slider, its label and the mute button come from the caller and are only arranged
  // here. No signal of theirs is connected in this class, so their behaviour stays with whoever
  // made them.
  auto* gainColumn = new QVBoxLayout;
  gain->setOrientation(Qt::Vertical);
  gain->setInvertedAppearance(true);  // -30 at the top: +30 dB
  gain->setMinimumHeight(70);
  gain->setFixedWidth(24);
  gainLabel->setAlignment(Qt::AlignCenter);
  gainColumn->addWidget(gainLabel);
  gainColumn->addWidget(gain, 1, Qt::AlignHCenter);
  // A small speaker button: its text is the hint, so the bands keep their width.
  mute->setToolTip(QStringLiteral("Mute (M)"));
  mute->setText(QString());
  mute->setIcon(style()->standardIcon(QStyle::SP_MediaVolumeMuted));
  mute->setFixedWidth(30);
  gainColumn->addWidget(mute);
  eqRow->addLayout(gainColumn);
  // The level meters of deck A and the MIC button under them.
  auto* meterColumn = new QVBoxLayout;
  // The tab only creates and places the meters; whoever feeds them with levels gets them through
  // Meters().
  meters_ = new TLevelMetersView(this);
  meterColumn->addWidget(meters_, 0, Qt::AlignHCenter);
  meterColumn->addStretch(1);
  eqRow->addLayout(meterColumn);
  // Attaching the row to the tab's own layout makes the tab the parent of everything in it,
  // including the gain slider, its label and the mute button passed in. From here on they are
  // destroyed with the tab.
  layout->addLayout(eqRow);

  // Switch, Auto, presets, Reset.
  auto* eqButtons = new QHBoxLayout;
  eqSwitch_ = SmallButton(this, QStringLiteral("SpeedButton1"), QStringLiteral("EQ"), QStringLiteral("Equalizer on/off"));
  eqSwitch_->setCheckable(true);
  autoEq_ = SmallButton(this, QStringLiteral("AutoEq"), QStringLiteral("Auto"), QStringLiteral("Preset by the track's genre"));
  autoEq_->setCheckable(true);
  presetBox_ = new QComboBox(this);
  presetBox_->setObjectName(QStringLiteral("eq_preset"));
  presetBox_->setEditable(true);
  // Enter in the edit field must not add an entry by itself: the list shows only what
  // EqualizerPresets returns, and a new name gets in through Save.
  presetBox_->setInsertPolicy(QComboBox::NoInsert);
  // The row is as wide as the tab: the box takes what the buttons leave and may shrink to a few
  // characters, so that it never slides under "Save".
  presetBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  presetBox_->setMinimumContentsLength(5);
  auto* save = SmallButton(this, QStringLiteral("SpeedButton9"), QStringLiteral("Save"), QStringLiteral("Save preset"));
  auto* remove = SmallButton(this, QStringLiteral("SpeedButton10"), QStringLiteral("Delete"), QStringLiteral("Delete preset"));
  auto* reset = SmallButton(this, QStringLiteral("SpeedButton13"), QStringLiteral("Reset"));
  // The casts give the braced list a single element type, which the loop needs. Only the preset
  // box gets a stretch factor, so spare width goes to it.
  for (QWidget* w : {static_cast<QWidget*>(eqSwitch_), static_cast<QWidget*>(autoEq_), static_cast<QWidget*>(presetBox_),
                     static_cast<QWidget*>(save), static_cast<QWidget*>(remove), static_cast<QWidget*>(reset)})
    eqButtons->addWidget(w, w == presetBox_ ? 1 : 0);
  layout->addLayout(eqButtons);

  // Pan, tempo, sample rate, pitch.
  auto* tone = new QGridLayout;
  tone->setVerticalSpacing(1);
  pan_ = ToneSlider(this, QStringLiteral("tbPanning"), -100, 100);
  tempo_ = ToneSlider(this, QStringLiteral("tbTempo"), -50, 50);
  sample_ = ToneSlider(this, QStringLiteral("tbSample"), 441, 1323);
  pitch_ = ToneSlider(this, QStringLiteral("tbPitch"), -15, 15);
  panLabel_ = new QLabel(QStringLiteral("0"), this);
  panLabel_->setObjectName(QStringLiteral("Label13"));
  tempoLabel_ = new QLabel(QStringLiteral("0%"), this);
  tempoLabel_->setObjectName(QStringLiteral("Label38"));
  sampleLabel_ = new QLabel(QStringLiteral("44100 Hz"), this);
  sampleLabel_->setObjectName(QStringLiteral("Label42"));
  pitchLabel_ = new QLabel(QStringLiteral("0"), this);
  pitchLabel_->setObjectName(QStringLiteral("Label44"));
  // Set before valueChanged is connected, so the start position changes no deck's rate.
  sample_->setValue(sampleReset_);
  const QList<std::tuple<QString, TTBar*, QLabel*>> rows = {{QStringLiteral("Pan"), pan_, panLabel_},
                                                           {QStringLiteral("Tempo"), tempo_, tempoLabel_},
                                                           {QStringLiteral("Rate"), sample_, sampleLabel_},
                                                           {QStringLiteral("Pitch"), pitch_, pitchLabel_}};
  // Two controls a row, so the tab fits the window's default height.
  for (int i = 0; i < rows.size(); ++i) {
    // Every control takes three columns: caption, slider, value. Pan (0) lands in row 0 from
    // column 0, Tempo (1) in row 0 from column 3, Rate (2) in row 1 from column 0 and Pitch (3) in
    // row 1 from column 3.
    const int row = i / 2, column = (i % 2) * 3;
    tone->addWidget(new QLabel(std::get<0>(rows[i]), this), row, column);
    tone->addWidget(std::get<1>(rows[i]), row, column + 1);
    // A minimum width keeps the sliders from changing length as the text grows or shrinks. Index 2
    // is Rate, whose text such as "44100 Hz" is the longest, so reordering the rows means changing
    // this index too.
    std::get<2>(rows[i])->setMinimumWidth(i == 2 ? 62 : 34);
    tone->addWidget(std::get<2>(rows[i]), row, column + 2);
  }
  // Columns 1 and 4 hold the sliders and share the spare width.
  tone->setColumnStretch(1, 1);
  tone->setColumnStretch(4, 1);
  // Pan is left out: it works whatever fxTempo says.
  for (TTBar* s : {tempo_, sample_, pitch_}) s->setEnabled(fxTempo);
  layout->addLayout(tone);

  // Read-outs and the effects window.
  auto* silenceRow = new QHBoxLayout;
  silenceCaption_ = new QLabel(QStringLiteral("Silence:"), this);
  silenceRow->addWidget(silenceCaption_);
  // The caller's label becomes a child of the tab; the pointer is kept so that SetSilenceShown can
  // hide it together with its caption.
  silence->setParent(this);
  silence_ = silence;
  silenceRow->addWidget(silence, 1);
  layout->addLayout(silenceRow);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("AutoAmp:"), this));
  autoAmpLabel_ = new QLabel(QStringLiteral("off"), this);
  autoAmpLabel_->setObjectName(QStringLiteral("AutoAmpLabel"));
  autoAmpLabel_->setMinimumWidth(44);
  bottom->addWidget(autoAmpLabel_);
  bottom->addStretch(1);
  mic_ = SmallButton(this, QStringLiteral("MicBtn"), QStringLiteral("MIC"));
  mic_->setCheckable(true);
  bottom->addWidget(mic_);
  auto* addEffect = new QPushButton(QStringLiteral("Add effect..."), this);
  addEffect->setObjectName(QStringLiteral("btnAddEffect"));
  bottom->addWidget(addEffect);
  layout->addLayout(bottom);
  layout->addStretch(1);

  // The signal is clicked, not toggled: setChecked in ShowSettings doesn't emit it, so showing
  // stored states never writes them back.
  connect(eqSwitch_, &QToolButton::clicked, this, &TSoundTab::SwitchClicked);
  connect(autoEq_, &QToolButton::clicked, this, &TSoundTab::SwitchClicked);
  connect(presetBox_, &QComboBox::textActivated, this, &TSoundTab::PresetChosen);
  // A typed name takes the same path as one picked from the list, on Enter or when the field loses
  // the focus.
  connect(presetBox_->lineEdit(), &QLineEdit::editingFinished, this, [this] { PresetChosen(presetBox_->currentText()); });
  connect(save, &QToolButton::clicked, this, [this] {
    QString error;
    const QString name = presetBox_->currentText().trimmed();
    if (!controls_.SaveEqualizerPreset(name, &error)) {
      QMessageBox::warning(this, QStringLiteral("Equalizer"), error);
      return;
    }
    // The list is read again to include the new preset. The trimmed name is then put in the box,
    // so the text matches what was saved even if it was typed with spaces around it.
    FillPresets();
    presetBox_->setCurrentText(name);
  });
  connect(remove, &QToolButton::clicked, this, [this] {
    // Only the preset and the box's text go; the sliders and the current gains stay as they are.
    controls_.DeleteEqualizerPreset(presetBox_->currentText().trimmed());
    FillPresets();
    presetBox_->setCurrentText(QString());
  });
  connect(reset, &QToolButton::clicked, this, [this] {
    // With showing_ set, moving the sliders to 0 doesn't call SetBandGain for every band; the
    // single ResetEqualizer call does the reset instead. The labels are then rewritten for all
    // twelve bands.
    showing_ = true;
    for (int band = 0; band <= controls_.LastBand(); ++band) bands_[size_t(band)]->setValue(0);
    showing_ = false;
    controls_.ResetEqualizer();
    for (int band = 0; band < 12; ++band) ShowBand(band);
  });
  // Pan, tempo and pitch don't look at showing_, so setValue from code reaches SoundControls just
  // as a drag does.
  connect(pan_, &QSlider::valueChanged, this, [this](int v) {
    controls_.SetPan(v);
    panLabel_->setText(QString::number(v));
  });
  connect(tempo_, &QSlider::valueChanged, this, [this](int v) {
    controls_.SetTempo(v);
    tempoLabel_->setText(TempoText(v));
  });
  connect(pitch_, &QSlider::valueChanged, this, [this](int v) {
    controls_.SetPitch(v);
    pitchLabel_->setText(QString::number(v));
  });
  connect(sample_, &QSlider::valueChanged, this, [this](int v) {
    // Positions count steps of 50 Hz: 960 is 48000 Hz. The label follows every change, but the
    // rate is sent only for a user's move and only once AdjustRateRange has named a deck.
    sampleLabel_->setText(QStringLiteral("%1 Hz").arg(v * 50));
    if (!showing_ && rateDeck_) controls_.SetRate(*rateDeck_, v * 50);
  });
  // The resets only move the slider; its valueChanged handler then updates both the sound and the
  // label.
  connect(pan_, &TTBar::RightClicked, this, [this] { pan_->setValue(0); });
  connect(tempo_, &TTBar::RightClicked, this, [this] { tempo_->setValue(0); });
  connect(pitch_, &TTBar::RightClicked, this, [this] { pitch_->setValue(0); });
  connect(sample_, &TTBar::RightClicked, this, [this] { sample_->setValue(sampleReset_); });
  connect(addEffect, &QPushButton::clicked, this, &TSoundTab::AddEffectClicked);
  // The toggled signal also comes from setChecked, so switching the button from code switches the
  // microphone as well.
  connect(mic_, &QToolButton::toggled, this, [](bool down) { SetMicrophoneAudible(down); });
  ShowSettings();
  FillPresets();
}

// Position -6 is a gain of 6. While the sliders are being filled the gain isn't sent back, but the
// label is still updated.
void TSoundTab::BandMoved(int band, int position) {
  if (!showing_) controls_.SetBandGain(band, -position);
  ShowBand(band);
}

// Reads the slider rather than SoundControls, so the slider must be in place before this is
// called.
void TSoundTab::ShowBand(int band) {
  values_[size_t(band)]->setText(BandValueText(-bands_[size_t(band)]->value()));
}

// One handler serves both buttons, so a click on either sends both states, "Auto" before the
// switch.
void TSoundTab::SwitchClicked() {
  controls_.SetEqualizerAuto(autoEq_->isChecked());
  controls_.SetEqualizerOn(eqSwitch_->isChecked());
}

// The sliders move only if the preset could be loaded. The trimmed text is stored either way, so
// an unknown name leaves the gains alone but is still remembered.
void TSoundTab::PresetChosen(const QString& name) {
  if (showing_) return;
  const QString text = name.trimmed();
  if (controls_.LoadEqualizerPreset(text)) SetBandPositionsFromControls();
  controls_.SetEqualizerPresetText(text);
}

// Leaves showing_ false whatever it was before. A caller that needs the flag must set it after
// this call, as ShowSettings does.
void TSoundTab::SetBandPositionsFromControls() {
  showing_ = true;
  for (int band = 0; band < 12; ++band) {
    bands_[size_t(band)]->setValue(-controls_.BandGain(band));
    ShowBand(band);
  }
  showing_ = false;
}

// Covers the equalizer only; pan, tempo, rate and pitch are not touched.
void TSoundTab::ShowSettings() {
  const SoundSettings& s = controls_.Settings();
  eqSwitch_->setChecked(s.equalizerOn);
  autoEq_->setChecked(s.equalizerAuto);
  SetBandPositionsFromControls();
  showing_ = true;
  presetBox_->setCurrentText(s.equalizerPreset);
  showing_ = false;
}

void TSoundTab::FillPresets() {
  // Clearing empties the edit field, and adding items to an empty box selects the first one. The
  // text is saved and put back so that refreshing the list doesn't change the chosen name.
  const QString text = presetBox_->currentText();
  showing_ = true;
  presetBox_->clear();
  presetBox_->addItems(controls_.EqualizerPresets());
  presetBox_->setCurrentText(text);
  showing_ = false;
}

void TSoundTab::AdjustRateRange(TAudioEngine& current, int sampleRate) {
  // The deck is remembered even when the rate is unknown; the slider then keeps its old range and
  // still controls this deck.
  rateDeck_ = &current;
  if (sampleRate <= 0) return;
  // For 48000 Hz the range is 480 to 1440 with the reset position at 960. Halves round away from
  // zero: 22050 Hz gives 661.5, so 662.
  const int maximum = int(std::lround(1.5 * sampleRate / 50.0));
  const int minimum = int(std::lround(0.5 * sampleRate / 50.0));
  // A new range can push the current position along and emit valueChanged; the flag keeps that
  // from changing the rate of the track that has just started.
  showing_ = true;
  sample_->setMaximum(maximum);
  sample_->setMinimum(minimum);
  sample_->setMaximum(maximum);
  sampleReset_ = sampleRate / 50;
  sample_->setValue(sampleReset_);
  // Written directly because setValue emits nothing when the position is already the same.
  sampleLabel_->setText(QStringLiteral("%1 Hz").arg(sampleReset_ * 50));
  showing_ = false;
}

void TSoundTab::UpdateAutoAmp() { autoAmpLabel_->setText(controls_.AutoAmpText()); }

void TSoundTab::SetSilenceShown(bool shown) {
  silenceCaption_->setVisible(shown);
  silence_->setVisible(shown);
}

void TSoundTab::CheckMicrophoneLine() {
  audio::MixerLineState state;
  const MixerLine line = MicrophoneLine();
  // Only the result of the read matters here, the state itself is not used. The line is asked for
  // on every call, and the constructor doesn't call this, so the button stays enabled until the
  // first check.
  const bool present = StationMixer().ReadLine(line.destination, line.source, &state);
  mic_->setEnabled(present);
  mic_->setToolTip(present ? QStringLiteral("Microphone on/off")
                           : QStringLiteral("The sound card's mixer has no microphone line to switch"));
}
