// The template tabs' rules without the window: enabling, the click rules, presets and clearing.
#include <gtest/gtest.h>

#include "common/settings/ini_file.h"
#include "generator/template_form.h"

namespace {

// Exercises the template form's rules through direct calls and reads the outcome back from its
// value, enabling flags and label texts. Each test makes its own TemplateForm, so no state passes
// between tests, while the steps inside a test build on one another. Preset text is parsed in
// memory by the helper here and goes through ReadPreset, so ApplyPreset and ClearTemplate receive
// values the reader has already adjusted.
GeneratorTemplate PresetOf(const QByteArray& text) {
  IniFile file;
  file.FromBytes(text);
  return ReadPreset(file);
}

TEST(TemplateForm, StepOneChoicesZeroTheOtherAmountAndResetTheResultLabels) {
  TemplateForm form;
  form.SetTrackCount(40);
  // Fills the labels first, so that the "нет" texts after the click prove a reset.
  form.ShowResult(GenerationResult{true, {}, 40}, false);
  EXPECT_EQ(form.Results().result, "OK");
  form.ClickStep1(2);
  EXPECT_EQ(form.Value().trackCount, 0);
  EXPECT_EQ(form.Results().result, "нет");
  EXPECT_EQ(form.Results().deviation, "нет");
  EXPECT_EQ(form.Results().colour, ResultLabels::Colour::Normal);
  form.SetMinutes(90);
  form.ClickStartTime(true);  // applies the zeroing to the current (time) choice: minutes stay
  EXPECT_EQ(form.Value().minutes, 90);
  // Going back to the track count zeroes the time amount: 90 minutes become 0, mirroring the 40
  // tracks lost above.
  form.ClickStep1(1);
  EXPECT_EQ(form.Value().minutes, 0);
}

TEST(TemplateForm, EnablingFollowsTheChecksAndADisabledBoxKeepsItsCheck) {
  TemplateForm form;
  TemplateEnabling e = form.Enabling();
  EXPECT_FALSE(e.startTime || e.clock || e.ads || e.comment || e.rotation || e.jingles || e.clockList || e.adLists);
  form.ClickStep1(2);
  EXPECT_TRUE(form.Enabling().startTime);
  // Time mode alone is not enough for the clock box; it also needs the start time check made next.
  EXPECT_FALSE(form.Enabling().clock);
  form.ClickStartTime(true);
  form.ClickClock(true);
  form.ClickAds(true);
  e = form.Enabling();
  EXPECT_TRUE(e.clock && e.ads && e.clockList && e.adLists);
  // Unchecking "Начать в указанное время" disables the two boxes but leaves them checked.
  form.ClickStartTime(false);
  e = form.Enabling();
  EXPECT_FALSE(e.clock || e.ads);
  EXPECT_TRUE(form.Value().isClock && form.Value().isAds);
  EXPECT_TRUE(e.clockList);  // the list of a checked box stays usable

  // The three flags checked below were false on the new form, so these clicks are what raises
  // them.
  form.ClickStep2(2);
  form.ClickRotation(true);
  form.ClickJingles(true);
  e = form.Enabling();
  EXPECT_TRUE(e.comment && e.rotation && e.jingles);
  form.ClickRotationType(2);
  EXPECT_EQ(form.Value().rotationType, 2);
}

TEST(TemplateForm, NoRepeatBoxesExcludeEachOther) {
  TemplateForm form;
  form.ClickNoRepeatArtists(true);
  form.ClickDontRepeat(true);
  EXPECT_TRUE(form.Value().dontRepeat);
  EXPECT_FALSE(form.Value().noRepeatArtists);
  form.ClickNoRepeatArtists(true);
  EXPECT_FALSE(form.Value().dontRepeat);
  EXPECT_TRUE(form.Value().noRepeatArtists);
  // A preset that sets both keeps the one applied last.
  form.ApplyPreset(PresetOf("[Step2]\r\nDontRepeat=1\r\nNoRepeatArtists=1\r\n"));
  // ReadPreset already reduces this pair to NoRepeatArtists alone, so the form is handed one set
  // flag.
  EXPECT_FALSE(form.Value().dontRepeat);
  EXPECT_TRUE(form.Value().noRepeatArtists);
}

TEST(TemplateForm, PresetsAndClearing) {
  TemplateForm form;
  form.SetPresetName("Day");
  // A failed result with a deviation is shown first, so the later "нет" proves that applying a
  // preset resets the labels too.
  form.ShowResult(GenerationResult{false, "01:00", 0}, true);
  form.ApplyPreset(PresetOf("[Step1]\r\nType=2\r\nCount=120\r\n[Step6]\r\nIsAds=1\r\nLists=/a/14-30.m3u?/a/09-05.m3u\r\n"));
  // Type=2 makes Count mean minutes, so 120 lands there and the track count is 0.
  EXPECT_EQ(form.Value().minutes, 120);
  EXPECT_EQ(form.Value().trackCount, 0);
  EXPECT_EQ(form.Value().adLists, QStringList{"/a/14-30.m3u"});  // the part after the last "?" is lost
  EXPECT_EQ(form.Results().result, "нет");

  // Without a default template only the minutes and the name change.
  form.SetMinutes(300);
  form.ClearTemplate(std::nullopt);
  EXPECT_EQ(form.Value().minutes, 1);
  EXPECT_EQ(form.Value().step1Type, 2);
  EXPECT_EQ(form.Value().adLists, QStringList{"/a/14-30.m3u"});
  EXPECT_TRUE(form.PresetName().isEmpty());
  // With one, it is loaded first.
  form.ClearTemplate(PresetOf("[Step1]\r\nType=1\r\nCount=25\r\n"));
  EXPECT_EQ(form.Value().step1Type, 1);
  EXPECT_EQ(form.Value().trackCount, 25);
  // A Type=1 preset is read with 0 minutes, so the 1 here shows that clearing sets the minutes
  // after loading the default template.
  EXPECT_EQ(form.Value().minutes, 1);
  EXPECT_TRUE(form.Value().adLists.isEmpty());
}

TEST(TemplateForm, AdvertisementPathsWithTheSeparatorAreRefused) {
  TemplateForm form;
  // "?" ends each path in a preset's Lists value, so a path containing one would come back in
  // pieces. The refused paths are returned, and the others are still added in their order.
  const QStringList refused = form.AddAdLists({"/ads/14-30 block.m3u", "/ads/what?.m3u", "/ads/09-05.m3u"});
  EXPECT_EQ(refused, QStringList{"/ads/what?.m3u"});
  EXPECT_EQ(form.Value().adLists, QStringList({"/ads/14-30 block.m3u", "/ads/09-05.m3u"}));
}

TEST(TemplateForm, SliderLabelsAndRanges) {
  struct Case { int tryCount; const char* text; };
  // Thousands with one decimal, halves rounded up: 1250 is 1.25 thousand and shows as "1.3K".
  for (const Case c : {Case{0, "0.0K"}, Case{100, "0.1K"}, Case{1250, "1.3K"}, Case{50000, "50.0K"}})
    EXPECT_EQ(TryCountText(c.tryCount), c.text) << c.tryCount;
  TemplateForm form;
  // Values outside the slider ranges are pulled to the nearest end: 9 to 5, -3 to 0, 70000 to
  // 50000, 5 up to 10 and 11 down to 10.
  form.SetOptions(GeneratorOptions{9, -3, 70000, 5, 11});
  EXPECT_EQ(form.MinTimeText(), "5");
  EXPECT_EQ(form.FindTimeText(), "0");
  EXPECT_EQ(form.TryCountLabel(), "50.0K");
  EXPECT_EQ(form.Options().findTry, 10);
  EXPECT_EQ(form.CfadeLenText(), "10");
}

}  // namespace
