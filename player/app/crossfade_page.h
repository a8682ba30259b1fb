#pragma once
// The Crossfade tab: seven check boxes with seven spin edits in the groups " Музыка ",
// " Реклама " and " Джингл", and the preset box "Presets" with its save and delete buttons.
// The page only shows values; the main window copies them into the crossfade table. UI thread.
#include <QWidget>
#include <array>

#include "player/playback/crossfade_tab.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class TVxSpinEdit;

class TCrossfadePage : public QWidget {
  Q_OBJECT
 public:
  explicit TCrossfadePage(QWidget* parent = nullptr);

  CrossfadeTabValues Values() const;
  // Sets all fourteen controls, then reports one change.
  void SetValues(const CrossfadeTabValues& values);

  QComboBox* PresetBox() const { return presetBox_; }
  QString PresetName() const;
  // Shows a name without choosing it (no PresetChosen).
  void SetPresetName(const QString& name);
  // Refills the preset list, keeping the text in the box.
  void SetPresetNames(const QStringList& names);

  QCheckBox* CheckBox(CrossfadeTabValues::Control c) const { return checks_[c]; }
  TVxSpinEdit* SpinEdit(CrossfadeTabValues::Control c) const { return spins_[c]; }
  QPushButton* SaveButton() const { return saveButton_; }
  QPushButton* DeleteButton() const { return deleteButton_; }

 signals:
  // Any of the fourteen controls changed.
  void Changed();
  // The preset box's choice changed (by the list or by typing).
  void PresetChosen(const QString& name);
  void SaveClicked();
  void DeleteClicked();

 private:
  std::array<QCheckBox*, CrossfadeTabValues::kCount> checks_{};
  std::array<TVxSpinEdit*, CrossfadeTabValues::kCount> spins_{};
  QComboBox* presetBox_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* deleteButton_ = nullptr;
  bool setting_ = false;
};
