/*
 * Builds a dialog of effect tabs and keeps it in step with the effect records held by
 * SoundControls. An edit by the user goes through TabChanged or OnChanged, which copy widget
 * values into the records and then call ApplyEffects; in the other direction FillControls and
 * FillPresets load the widgets from SoundControls. The flags filling_ and randomFill_ keep signals
 * raised during such loading from being taken for edits. Sliders are tied to parameters by
 * position alone, so the bar lists in the constructor, TabChanged and FillControls have to agree
 * in order and length.
 */
#include "player/app/effects_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "player/sound/sound_controls.h"
#include "ui/labelled_slider.h"

// The window holds controls by reference, so that object has to outlive it.
TAdditionalFxWindow::TAdditionalFxWindow(SoundControls& controls, QWidget* parent)
    : QDialog(parent), controls_(controls) {
  setObjectName(QStringLiteral("AdditionalFx"));
  setWindowTitle(QStringLiteral("Additional FX"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Closing deletes the object, so it has to live on the heap, and a plain pointer kept elsewhere
  // dangles after the close.
  setAttribute(Qt::WA_DeleteOnClose, true);
  auto* layout = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("FxTabs"));
  using Bar = std::tuple<QString, QString, double, double, int, QString>;
  // Each Bar gives object name, caption, minimum, maximum, precision and unit; the two flags after
  // the list ask for a Reset and a Random button. The order of these BuildTab calls is also the
  // order of the lastPreset array in ShowSettings.
  BuildTab(tabs, DeckEffect::Reverb, QStringLiteral("Reverb"), QStringLiteral("preverb"),
           {Bar{"rvgain", "Gain", -96, 0, 0, "dB"}, Bar{"rvmix", "ReverbMix", -96, 0, 0, "dB"},
            Bar{"rvtime", "ReverbTime", 0.001, 3000, 3, "ms"}, Bar{"rvhf", "HFRTRatio", 0.001, 0.999, 3, ""}},
           true, true);
  BuildTab(tabs, DeckEffect::Echo, QStringLiteral("Echo"), QStringLiteral("pecho"),
           {Bar{"ecwet", "Wet/Dry", 0, 100, 0, "%"}, Bar{"ecfeed", "Feedback", 0, 100, 0, "%"},
            Bar{"ecleft", "Left delay", 1, 2000, 0, "ms"}, Bar{"ecright", "Right delay", 1, 2000, 0, "ms"}},
           true, true);
  // Position links a slider to its value: "dsCenter" is the third bar, so it is v(2) in TabChanged
  // and values[2], postEqCentreHz, in FillControls. Moving a bar here means moving it in both
  // places.
  BuildTab(tabs, DeckEffect::Distortion, QStringLiteral("Distortion"), QStringLiteral("pfl2"),
           {Bar{"dsGain", "Gain", -60, 0, 0, "dB"}, Bar{"dsEdge", "Edge", 0, 100, 0, "%"},
            Bar{"dsCenter", "Center", 100, 8000, 0, "Hz"}, Bar{"dsBand", "Bandwidth", 100, 8000, 0, "Hz"},
            Bar{"dsCutOff", "Cutoff", 100, 8000, 0, "Hz"}},
           true, false);
  BuildTab(tabs, DeckEffect::AutoAmp, QStringLiteral("AutoAmp"), QStringLiteral("pda"),
           {Bar{"datarg", "Target lev.", 0, 1, 2, ""}, Bar{"daquiet", "Quiet lev.", 0, 1, 2, ""},
            Bar{"darate", "Rate", 0.01, 1, 2, ""}, Bar{"dadelay", "Delay", 0.1, 10, 1, "sec"}},
           true, false, QStringLiteral("Not recommended to change parameters during playback."));
  BuildTab(tabs, DeckEffect::Echo2, QStringLiteral("Echo 2.0"), QStringLiteral("pe2"),
           {Bar{"e2dry", "DryMix", -2, 2, 1, ""}, Bar{"e2wet", "WetMix", -2, 2, 1, ""},
            Bar{"e2feed", "Feedback", -1, 1, 2, ""}, Bar{"e2delay", "Delay", 0.02, 6, 2, "s"}},
           false, true);
  layout->addWidget(tabs);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("btnClose"));
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(close);
  layout->addLayout(row);
  // Has to come last: it walks tabs_ and uses swap_, which exist only once every BuildTab call is
  // done.
  ShowSettings();
}

// Creates one page and its connections, then stores the widget pointers in tabs_. The lambdas
// capture the effect and look the tab up through TabOf when they run; a pointer to a Tab would go
// stale as tabs_ grows and moves its elements.
void TAdditionalFxWindow::BuildTab(QTabWidget* tabs, DeckEffect effect, const QString& title, const QString& presetBoxName,
                                   const std::vector<std::tuple<QString, QString, double, double, int, QString>>& bars,
                                   bool reset, bool random, const QString& note) {
  auto* page = new QWidget(tabs);
  auto* layout = new QVBoxLayout(page);
  Tab tab;
  tab.effect = effect;
  auto* top = new QHBoxLayout;
  tab.on = new QToolButton(page);
  // Names built from the effect differ from tab to tab, unlike the button names shared by all
  // tabs.
  tab.on->setObjectName(QStringLiteral("On") + SoundControls::EffectName(effect));
  page->setObjectName(QStringLiteral("ts") + SoundControls::EffectName(effect));
  tab.on->setText(QStringLiteral("On"));
  tab.on->setCheckable(true);
  tab.presets = new QComboBox(page);
  tab.presets->setObjectName(presetBoxName);
  tab.presets->setEditable(true);
  // Text typed into the box is not added to its list by Enter; the entries come from EffectPresets
  // alone.
  tab.presets->setInsertPolicy(QComboBox::NoInsert);
  tab.presets->setMinimumWidth(140);
  // The buttons of every tab carry one name each: one key of the language file reaches all.
  auto* save = new QToolButton(page);
  save->setObjectName(QStringLiteral("btnSavePreset"));
  save->setText(QStringLiteral("Save"));
  auto* remove = new QToolButton(page);
  remove->setObjectName(QStringLiteral("btnDeletePreset"));
  remove->setText(QStringLiteral("Delete"));
  top->addWidget(tab.on);
  top->addWidget(tab.presets, 1);
  top->addWidget(save);
  top->addWidget(remove);
  layout->addLayout(top);
  for (const auto& [name, caption, min, max, prec, unit] : bars) {
    auto* bar = new TLBar(caption, min, max, prec, unit, page);
    bar->setObjectName(name);
    layout->addWidget(bar);
    tab.bars.push_back(bar);
    connect(bar, &TLBar::ValueChanged, this, [this, effect] { TabChanged(effect); });
  }
  // Only Echo has this box. TabChanged and FillControls use swap_ without a null check in their
  // Echo branches, so the Echo tab has to be built before either runs for it.
  if (effect == DeckEffect::Echo) {
    swap_ = new QCheckBox(QStringLiteral("Swap left and right delays between successful echo"), page);
    swap_->setObjectName(QStringLiteral("ecswap"));
    layout->addWidget(swap_);
    connect(swap_, &QCheckBox::toggled, this, [this] { TabChanged(DeckEffect::Echo); });
  }
  if (!note.isEmpty()) {
    auto* label = new QLabel(note, page);
    label->setObjectName(QStringLiteral("lbNote") + SoundControls::EffectName(effect));
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  if (reset) {
    auto* b = new QPushButton(QStringLiteral("Reset"), page);
    b->setObjectName(QStringLiteral("btnReset"));
    // A push button in a dialog is otherwise auto-default and would take over the Enter key from
    // Close while it has the focus.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, effect] {
      // The records are reset first and the sliders then read from them; as FillControls blocks
      // TabChanged, ApplyEffects has to be called here.
      controls_.ResetEffect(effect);
      FillControls(effect);
      controls_.ApplyEffects();
    });
  }
  if (random) {
    auto* b = new QPushButton(QStringLiteral("Random"), page);
    b->setObjectName(QStringLiteral("btnRandom"));
    b->setAutoDefault(false);
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, effect] {
      // Random values are written to the records first, shown on the sliders, and then read back
      // by TabChanged, so what is applied is what the sliders report.
      controls_.RandomEffect(effect);
      // The values go in together and are applied once, after all are in place.
      randomFill_ = true;
      FillControls(effect);
      randomFill_ = false;
      TabChanged(effect);
    });
  }
  layout->addLayout(buttons);
  layout->addStretch(1);
  tabs->addTab(page, title);
  connect(tab.on, &QToolButton::toggled, this, &TAdditionalFxWindow::OnChanged);
  connect(tab.presets, &QComboBox::textActivated, this, [this, effect](const QString& name) {
    if (filling_) return;
    // When loading fails, the sliders and the sound stay as they were.
    if (controls_.LoadEffectPreset(effect, name.trimmed())) {
      FillControls(effect);
      controls_.ApplyEffects();
    }
  });
  connect(save, &QToolButton::clicked, this, [this, effect] {
    Tab& t = TabOf(effect);
    QString error;
    // The name is taken before FillPresets rebuilds the list, and the trimmed form is put back
    // afterwards, so the box shows the name that was passed for saving.
    const QString name = t.presets->currentText().trimmed();
    if (!controls_.SaveEffectPreset(effect, name, &error)) {
      QMessageBox::warning(this, windowTitle(), error);
      return;
    }
    FillPresets(t);
    t.presets->setCurrentText(name);
  });
  connect(remove, &QToolButton::clicked, this, [this, effect] {
    Tab& t = TabOf(effect);
    controls_.DeleteEffectPreset(effect, t.presets->currentText().trimmed());
    FillPresets(t);
    // FillPresets restores the old text, so the deleted name has to be cleared after it.
    t.presets->setCurrentText(QString());
  });
  tabs_.push_back(tab);
}

// Falls back to the first tab for an effect without one, so tabs_ must not be empty. The public
// lookups below return nullptr in that case instead.
TAdditionalFxWindow::Tab& TAdditionalFxWindow::TabOf(DeckEffect effect) {
  for (Tab& t : tabs_)
    if (t.effect == effect) return t;
  return tabs_.front();
}

// findChild searches the pages too and returns one match, so slider names have to be unique across
// all tabs.
TLBar* TAdditionalFxWindow::Bar(const QString& name) const { return findChild<TLBar*>(name); }
QToolButton* TAdditionalFxWindow::OnButton(DeckEffect effect) const {
  for (const Tab& t : tabs_)
    if (t.effect == effect) return t.on;
  return nullptr;
}
QComboBox* TAdditionalFxWindow::PresetBox(DeckEffect effect) const {
  for (const Tab& t : tabs_)
    if (t.effect == effect) return t.presets;
  return nullptr;
}

// Sends all values of one tab, not just the one that changed, because the setters take a complete
// parameter set.
void TAdditionalFxWindow::TabChanged(DeckEffect effect) {
  if (filling_ || randomFill_) return;
  const std::vector<TLBar*>& b = TabOf(effect).bars;
  auto v = [&](size_t i) { return float(b[i]->Value()); };
  switch (effect) {
    case DeckEffect::Reverb: controls_.SetReverb({v(0), v(1), v(2), v(3)}); break;
    // The swap flag is stored as -1 for on and 0 for off; FillControls takes any nonzero value as
    // on.
    case DeckEffect::Echo: controls_.SetEcho({v(0), v(1), v(2), v(3), swap_->isChecked() ? -1 : 0}); break;
    case DeckEffect::Distortion: controls_.SetDistortion({v(0), v(1), v(2), v(3), v(4)}); break;
    case DeckEffect::AutoAmp: controls_.SetAutoAmp({v(0), v(1), v(2), v(3)}); break;
    case DeckEffect::Echo2: controls_.SetEcho2({v(0), v(1), v(2), v(3)}); break;
  }
  controls_.ApplyEffects();
}

// Serves the switches of all tabs: it writes every on state again, so it need not know which
// button was toggled.
void TAdditionalFxWindow::OnChanged() {
  if (filling_) return;
  for (const Tab& t : tabs_) controls_.SetEffectOn(t.effect, t.on->isChecked());
  controls_.ApplyEffects();
}

void TAdditionalFxWindow::FillControls(DeckEffect effect) {
  const SoundSettings& s = controls_.Settings();
  std::vector<double> values;
  switch (effect) {
    case DeckEffect::Reverb: {
      const auto& p = s.reverb.parameters;
      values = {p.inputGainDb, p.reverbMixDb, p.reverbTimeMs, p.highFrequencyRatio};
      break;
    }
    case DeckEffect::Echo: {
      const auto& p = s.echo.parameters;
      values = {p.wetDryMixPercent, p.feedbackPercent, p.leftDelayMs, p.rightDelayMs};
      break;
    }
    case DeckEffect::Distortion: {
      const auto& p = s.distortion.parameters;
      values = {p.gainDb, p.edgePercent, p.postEqCentreHz, p.postEqBandwidthHz, p.preLowpassCutoffHz};
      break;
    }
    case DeckEffect::AutoAmp: {
      const auto& p = s.autoAmp.parameters;
      values = {p.targetLevel, p.quietLevel, p.rate, p.delaySeconds};
      break;
    }
    case DeckEffect::Echo2: {
      const auto& p = s.echo2.parameters;
      values = {p.dryMix, p.wetMix, p.feedback, p.delaySeconds};
      break;
    }
  }
  // The old flag is restored instead of being cleared, because ShowSettings calls this with
  // filling_ already set and still has switches to set afterwards. During a random fill
  // randomFill_ does the blocking, so filling_ is left alone.
  const bool wasFilling = filling_;
  if (!randomFill_) filling_ = true;
  Tab& tab = TabOf(effect);
  // Stops at the shorter of the two lists, so a mismatch leaves sliders unfilled but never reads
  // out of range.
  for (size_t i = 0; i < tab.bars.size() && i < values.size(); ++i) tab.bars[i]->SetValue(values[i]);
  if (effect == DeckEffect::Echo) swap_->setChecked(s.echo.parameters.swapDelays != 0);
  filling_ = wasFilling;
}

void TAdditionalFxWindow::FillPresets(Tab& tab) {
  // clear() also empties the edit field, so text the user has typed is saved here and put back
  // after the refill.
  const QString text = tab.presets->currentText();
  filling_ = true;
  tab.presets->clear();
  tab.presets->addItems(controls_.EffectPresets(tab.effect));
  tab.presets->setCurrentText(text);
  // Clears the flag outright, so this must not be called from within another filling section;
  // ShowSettings calls it only after its own has ended.
  filling_ = false;
}

void TAdditionalFxWindow::ShowSettings() {
  const SoundSettings& s = controls_.Settings();
  filling_ = true;
  for (Tab& t : tabs_) {
    // The switches are set under filling_ as well: setChecked emits toggled, and OnChanged would
    // then write the states of tabs not yet loaded over the real ones.
    FillControls(t.effect);
    t.on->setChecked(controls_.EffectOn(t.effect));
  }
  filling_ = false;
  controls_.ApplyEffectsKeepingGain();
  // Indexed like tabs_, so a new tab needs an entry at the same position, or the loop below reads
  // past the end.
  const QString last[] = {s.reverb.lastPreset, s.echo.lastPreset, s.distortion.lastPreset, s.autoAmp.lastPreset,
                          s.echo2.lastPreset};
  for (size_t i = 0; i < tabs_.size(); ++i) {
    FillPresets(tabs_[i]);
    tabs_[i].presets->setCurrentText(last[i]);
  }
}
