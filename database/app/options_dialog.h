#pragma once
// TOptFrm, the options dialog ("Settings"): the pages "Общие" (the eight switches), "Цвет" (the
// four row colours and the list font) and "Output" (the preview's playback type). Every change
// goes into the options at once and `changed` tells the main window to apply them. UI thread only.
#include <QDialog>
#include <functional>

#include "database/operations/base_options.h"

class QCheckBox;
class QFrame;
class QRadioButton;

class TOptFrm : public QDialog {
  Q_OBJECT
 public:
  // `options` is the main window's, changed in place; `listFont` the list's current font.
  TOptFrm(BaseOptions& options, const QFont& listFont, QWidget* parent = nullptr);

  QCheckBox* Switch(int index) const { return switches_[index]; }
  QRadioButton* Output(int monType) const { return outputs_[monType]; }
  // A colour slot changed (the colour dialog's answer), and the font.
  void SetColour(int slot, const QColor& colour);
  void SetFont(const QFont& font);

 signals:
  void changed();

 private:
  void ShowSamples();

  BaseOptions& options_;
  QFont font_;
  QCheckBox* switches_[8] = {};
  QFrame* samples_[4] = {};
  QRadioButton* outputs_[4] = {};
};
