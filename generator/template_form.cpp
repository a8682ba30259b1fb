/*
 * Keeps the template values, options and result labels in memory and applies the operator's
 * actions to them as plain assignments. Choosing the amount kind or the start-time box also resets
 * the labels and zeroes the amount not in use, while the setters for numbers, texts and paths
 * leave the labels alone. Enabling works out the control states from the values at each call, so
 * there is no second copy to keep in step. ShowResult fills the labels after a run.
 */
#include "generator/template_form.h"

#include <algorithm>

// The double divisor keeps the fraction: 1500 gives "1.5K" and 50000 gives "50.0K".
QString TryCountText(int tryCount) { return QString::asprintf("%.1fK", tryCount / 1000.0); }

TemplateForm::TemplateForm() { ResetResults(); }

// The two list flags follow their own check box alone, whatever the mode; only the boxes
// themselves depend on time mode and the start-time choice.
TemplateEnabling TemplateForm::Enabling() const {
  TemplateEnabling e;
  const bool timeMode = value_.step1Type == 2;
  e.startTime = timeMode;
  e.clock = e.ads = timeMode && value_.isStartTime;
  e.comment = value_.step2Type == 2;
  e.rotation = value_.isRotation;
  e.jingles = value_.isJingles;
  e.clockList = value_.isClock;
  e.adLists = value_.isAds;
  return e;
}

void TemplateForm::SetStrings(const GeneratorStrings& strings) {
  // Compared before strings_ is replaced, because the labels still hold the old s2 text. A shown
  // "OK" or "error" does not match and survives the change of language.
  const bool reset = results_.result == strings_.none && results_.deviation == strings_.none;
  strings_ = strings;
  if (reset) ResetResults();
}

// --- click rules -------------------------------------------------------------------------------

void TemplateForm::ZeroOtherAmount() {
  // Reads step1Type, so a caller that changes the type must store it first, as ClickStep1 does.
  if (value_.step1Type == 1) value_.minutes = 0;
  else value_.trackCount = 0;
}

void TemplateForm::ClickStep1(int tag) {
  ResetResults();
  value_.step1Type = tag == 1 ? 1 : 2;
  ZeroOtherAmount();
}

void TemplateForm::ClickStartTime(bool checked) {
  ResetResults();
  value_.isStartTime = checked;
  ZeroOtherAmount();
}

void TemplateForm::ClickStep2(int tag) { value_.step2Type = tag == 1 ? 1 : 2; }

// The other box is cleared on unchecking too, so a call with false leaves both off.
void TemplateForm::ClickDontRepeat(bool checked) {
  value_.dontRepeat = checked;
  value_.noRepeatArtists = false;
}

void TemplateForm::ClickNoRepeatArtists(bool checked) {
  value_.noRepeatArtists = checked;
  value_.dontRepeat = false;
}

void TemplateForm::ClickRotation(bool checked) { value_.isRotation = checked; }
void TemplateForm::ClickRotationType(int tag) { value_.rotationType = tag == 1 ? 1 : 2; }
void TemplateForm::ClickJingles(bool checked) { value_.isJingles = checked; }
void TemplateForm::ClickClock(bool checked) { value_.isClock = checked; }
void TemplateForm::ClickAds(bool checked) { value_.isAds = checked; }

// --- plain values --------------------------------------------------------------------------------

void TemplateForm::SetTrackCount(int count) { value_.trackCount = std::clamp(count, 0, 10000); }
void TemplateForm::SetMinutes(int minutes) { value_.minutes = std::clamp(minutes, 0, 1440); }
void TemplateForm::SetStartHour(int hour) { value_.startHour = std::clamp(hour, 0, 23); }
void TemplateForm::SetComment(const QString& text) { value_.comment = text; }
void TemplateForm::SetRotationEvery(int n) { value_.rotationEvery = std::clamp(n, 1, 100); }
void TemplateForm::SetRotationList(const QString& path) { value_.rotationList = path; }
void TemplateForm::SetJingleEvery(int n) { value_.jingleEvery = std::clamp(n, 1, 100); }
void TemplateForm::SetJingleList(const QString& path) { value_.jingleList = path; }
void TemplateForm::SetClockList(const QString& path) { value_.clockList = path; }
void TemplateForm::SetAdLists(const QStringList& lines) { value_.adLists = lines; }

QStringList TemplateForm::AddAdLists(const QStringList& paths) {
  // Accepted paths keep their order after the existing lines, and a path already listed is added
  // again.
  QStringList refused;
  for (const QString& path : paths) {
    if (path.contains('?')) refused << path;
    else value_.adLists << path;
  }
  return refused;
}

// --- presets ---------------------------------------------------------------------------------------

void TemplateForm::ApplyPreset(const GeneratorTemplate& preset) {
  // The preset reader has already applied what the load's clicks do to the values (the other
  // amount zeroed, the no-repeat box applied last winning); the clicks also reset the labels.
  value_ = preset;
  ResetResults();
}

void TemplateForm::ClearTemplate(const std::optional<GeneratorTemplate>& defaultTemplate) {
  if (defaultTemplate) ApplyPreset(*defaultTemplate);
  // Comes after the preset, which replaces the whole of value_. Without a default template only
  // the minutes and the name change, and the labels stay.
  value_.minutes = 1;
  presetName_.clear();
}

// --- options and results ---------------------------------------------------------------------------

void TemplateForm::SetOptions(const GeneratorOptions& o) {
  options_.minTime = std::clamp(o.minTime, 0, 5);
  options_.findTime = std::clamp(o.findTime, 0, 10);
  options_.tryCount = std::clamp(o.tryCount, 0, 50000);
  // The one slider whose range does not start at 0: a value of 0 becomes 10.
  options_.findTry = std::clamp(o.findTry, 10, 100);
  options_.cfadeLen = std::clamp(o.cfadeLen, 0, 10);
}

void TemplateForm::ResetResults() {
  results_.deviation = results_.result = strings_.none;
  results_.colour = ResultLabels::Colour::Normal;
}

void TemplateForm::ShowResult(const GenerationResult& result, bool timeMode) {
  if (result.cancelled) {
    ResetResults();
    return;
  }
  results_.result = result.ok ? QStringLiteral("OK") : QStringLiteral("error");
  results_.colour = result.ok ? ResultLabels::Colour::Green : ResultLabels::Colour::Red;
  // Count mode leaves the deviation label untouched; ClickStep1 has already reset it when the
  // operator changed the mode.
  if (timeMode) results_.deviation = result.deviation;
}
