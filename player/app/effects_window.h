#pragma once
// TAdditionalFxWindow: the "Additional FX" window (stays on top): five tabs (Reverb, Echo,
// Distortion, AutoAmp, Echo 2.0), each with its "On" switch, labelled sliders, preset box with
// save and delete, and "Reset" / "Random" where the effect has them. Each change copies the tab's
// values into SoundControls and runs ApplyEffects; the rules live there. Closing frees the
// window; the next "Add effect..." creates it anew.
// UI thread only.
#include <QDialog>
#include <array>
#include <vector>

#include "common/engine/deck_sound.h"

class QCheckBox;
class QComboBox;
class QTabWidget;
class QToolButton;
class SoundControls;
class TLBar;

class TAdditionalFxWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TAdditionalFxWindow(SoundControls& controls, QWidget* parent = nullptr);

  // The labelled slider of a control name ("rvgain", "ecwet", ...), nullptr if none.
  TLBar* Bar(const QString& name) const;
  QToolButton* OnButton(DeckEffect effect) const;
  QComboBox* PresetBox(DeckEffect effect) const;
  // Fills every control from the records and on flags, applies once (keeping the AutoAmp gain).
  void ShowSettings();

 private:
  struct Tab {
    DeckEffect effect;
    QToolButton* on = nullptr;
    QComboBox* presets = nullptr;
    std::vector<TLBar*> bars;
  };
  void BuildTab(QTabWidget* tabs, DeckEffect effect, const QString& title, const QString& presetBoxName,
                const std::vector<std::tuple<QString, QString, double, double, int, QString>>& bars, bool reset,
                bool random, const QString& note = QString());
  void TabChanged(DeckEffect effect);
  void OnChanged();
  void FillControls(DeckEffect effect);
  void FillPresets(Tab& tab);
  Tab& TabOf(DeckEffect effect);

  SoundControls& controls_;
  std::vector<Tab> tabs_;
  QCheckBox* swap_ = nullptr;
  bool filling_ = false;  // controls filled from the records: no rule runs
  bool randomFill_ = false;
};
