#pragma once
// The rules of Weaver's template tabs without the widgets: the six steps' values, the choices the
// radio buttons set, which controls are enabled, the click rules that zero an amount or clear the
// other no-repeat box, preset loading and "Очистить шаблон", the five sliders with their number
// labels, and the two result labels. The window shows this state and hands every operator action
// to it; tests drive it directly. UI thread.
#include <QString>
#include <QStringList>
#include <optional>

#include "generator/generator_template.h"
#include "generator/playlist_generator.h"

// Which controls of the template are enabled.
struct TemplateEnabling {
  bool startTime = false;  // CheckBox1, Edit9 / udBegTime and "час 00 мин": time mode only
  bool clock = false;      // cbClock: time mode with "Начать в указанное время"
  bool ads = false;        // cbAds: the same
  bool comment = false;    // "Комментарий:" and edComment: "Выбрать из списка"
  bool rotation = false;   // the rest of step 3: cbRotation checked
  bool jingles = false;    // the rest of step 4: cbJingl checked
  bool clockList = false;  // "Плейлист с отбивками:", Edit6, Button5: cbClock checked
  bool adLists = false;    // Button6 and Memo1: cbAds checked
};

// What the "Погрешность:" and "Результат:" labels show.
struct ResultLabels {
  enum class Colour { Normal, Green, Red };
  QString deviation;
  QString result;
  Colour colour = Colour::Normal;
};

// "%.1fK" of the iteration count in thousands (Label24).
QString TryCountText(int tryCount);

class TemplateForm {
 public:
  TemplateForm();

  const GeneratorTemplate& Value() const { return value_; }
  TemplateEnabling Enabling() const;
  // The strings s0..s4 (the language file may replace them); s2 fills the reset result labels.
  void SetStrings(const GeneratorStrings& strings);
  const GeneratorStrings& Strings() const { return strings_; }

  // --- click rules (each also runs when a preset load clicks the control) --------------------
  void ClickStep1(int tag);             // cbTrack (1), cbTime (2)
  void ClickStartTime(bool checked);    // CheckBox1
  void ClickStep2(int tag);             // cbRand (1), cbFromList (2)
  void ClickDontRepeat(bool checked);   // CheckBox2: clears CheckBox3
  void ClickNoRepeatArtists(bool checked);  // CheckBox3: clears CheckBox2
  void ClickRotation(bool checked);     // cbRotation
  void ClickRotationType(int tag);      // cbRand_r (1), cbList_r (2)
  void ClickJingles(bool checked);      // cbJingl
  void ClickClock(bool checked);        // cbClock
  void ClickAds(bool checked);          // cbAds

  // --- plain values (clamped to the controls' ranges) ----------------------------------------
  void SetTrackCount(int count);        // UpDown3, 0..10000
  void SetMinutes(int minutes);         // UpDown4, 0..1440
  void SetStartHour(int hour);          // udBegTime, 0..23
  void SetComment(const QString& text);
  void SetRotationEvery(int n);         // UpDown1, 1..100
  void SetRotationList(const QString& path);
  void SetJingleEvery(int n);           // UpDown2, 1..100
  void SetJingleList(const QString& path);
  void SetClockList(const QString& path);
  // The lines of Memo1 as the operator edits them.
  void SetAdLists(const QStringList& lines);
  // Button6: appends the chosen paths; a path holding "?" (the preset's line separator) is
  // refused: the refused paths are returned and the others appended.
  QStringList AddAdLists(const QStringList& paths);

  // --- presets ---------------------------------------------------------------------------
  // A template read from a preset file applied in the load order: every click rule runs, so the
  // result labels are reset and the amount the preset's Count does not hold is 0.
  void ApplyPreset(const GeneratorTemplate& preset);
  // "Очистить шаблон": the default template when there is one, then the minutes set to 1 and the
  // preset name emptied.
  void ClearTemplate(const std::optional<GeneratorTemplate>& defaultTemplate);
  // The text of ComboBox1.
  const QString& PresetName() const { return presetName_; }
  void SetPresetName(const QString& name) { presetName_ = name; }

  // --- options (tab "Параметры") -----------------------------------------------------------
  const GeneratorOptions& Options() const { return options_; }
  void SetOptions(const GeneratorOptions& options);  // clamped to the sliders' ranges
  QString MinTimeText() const { return QString::number(options_.minTime); }    // Label17
  QString FindTimeText() const { return QString::number(options_.findTime); }  // Label20
  QString TryCountLabel() const { return TryCountText(options_.tryCount); }    // Label24
  QString CfadeLenText() const { return QString::number(options_.cfadeLen); }  // Label30

  // --- result labels ---------------------------------------------------------------------
  const ResultLabels& Results() const { return results_; }
  // Both labels show s2, the result label in the normal colour.
  void ResetResults();
  // After a run: "OK" in green or "error" in red, and in time mode the deviation. A cancelled
  // run resets the labels (there is no result).
  void ShowResult(const GenerationResult& result, bool timeMode);

 private:
  void ZeroOtherAmount();

  GeneratorTemplate value_;
  GeneratorOptions options_;
  GeneratorStrings strings_;
  ResultLabels results_;
  QString presetName_;
};
