/*
 * Steers one engine deck for previews and turns its state into display values. The slider position
 * is kept here, and the deck's volume is set again from it before each start, pause or resume. The
 * deck's own state decides whether a call starts, pauses or resumes.
 */
#include "database/operations/preview_player.h"

#include "common/engine/audio_engine.h"
#include "common/util/utilities.h"
#include "database/catalogue/catalogue_record.h"

void PreviewPlayer::SetSliderPosition(int position) {
  slider_ = position < 0 ? 0 : (position > 100 ? 100 : position);
  deck_.SetVolume(100 - slider_);
}

void PreviewPlayer::Play(const QString& file) {
  deck_.SetVolume(100 - slider_);
  // While the deck is paused `file` is ignored, even if it names another track.
  if (deck_.state == kStatePause) {
    deck_.Resume();
    return;
  }
  deck_.Play(file, false);
  if (left_) deck_.SetPan(-100);
}

void PreviewPlayer::Stop() { deck_.Stop(); }

bool PreviewPlayer::Paused() const { return deck_.state == kStatePause; }

bool PreviewPlayer::Pause() {
  deck_.SetVolume(100 - slider_);
  if (deck_.state == kStatePause) {
    deck_.Resume();
    return true;
  }
  deck_.Pause();
  return false;
}

PreviewPlayer::Display PreviewPlayer::Tick() const {
  Display d;
  const int length = deck_.lengthMs;
  // The length check also protects the division below from zero.
  if (length <= 0 || deck_.state != kStatePlay) {
    d.time = QStringLiteral("00:00/00:00");
    return d;
  }
  const int position = deck_.GetPosition();
  d.time = FormatMinSec(static_cast<uint32_t>(position)) + u'/' + FormatMinSec(static_cast<uint32_t>(length));
  // Widened to 64 bits because position * 100 would overflow an int just under six hours in.
  d.percent = static_cast<int>(int64_t(position) * 100 / length);
  d.playing = true;
  return d;
}

void PreviewPlayer::SeekPercent(double percent) {
  if (deck_.lengthMs <= 0) return;
  const double p = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
  deck_.SetPosition(static_cast<int>(deck_.lengthMs * p / 100.0));
}

QString PreviewPlayer::NameOf(const CatalogueRecord& record) {
  const QString artist = record.artist.Text().trimmed();
  const QString title = record.title.Text().trimmed();
  // With one part missing the dash stays: the title "Intro" alone gives " - Intro".
  if (artist.isEmpty() && title.isEmpty()) return FileTitle(record.file.Text());
  return artist + QStringLiteral(" - ") + title;
}
