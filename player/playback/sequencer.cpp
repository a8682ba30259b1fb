#include "player/playback/sequencer.h"

#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <algorithm>
#include <exception>
#include <limits>

#include "common/engine/track_measure.h"
#include "common/platform/report.h"
#include "common/util/utilities.h"
#include "player/playback/row_factory.h"

namespace {

SequencerHooks& DefaultHooks() {
  static SequencerHooks hooks;
  return hooks;
}

// A tag text as the on-air text takes it: cut at the first NUL, trimmed.
QString OnAirPart(const QString& text) {
  const qsizetype nul = text.indexOf(QChar(0));
  return (nul >= 0 ? text.left(nul) : text).trimmed();
}

// The error of a row that was just started on `deck`: its last error, or for a deck that is still
// stopped without one (it opened nothing: "line.in" while the line input is switched off) the
// layer's "not available", so that the row is reported and the next one tried instead of the
// list standing on a silent row that never ends.
int StartError(const TAudioEngine& deck) {
  if (deck.lastError != 0) return deck.lastError;
  return deck.state == kStateStop ? static_cast<int>(audio::Error::NotAvailable) : 0;
}

bool IsCdPath(const QString& path) { return path.endsWith(QStringLiteral(".cda"), Qt::CaseInsensitive); }

// Nested playlist rows (a playlist that lists playlists) are expanded at most this deep, so a
// playlist that lists itself cannot expand for ever.
constexpr int kMaxPlaylistExpansions = 16;

// A playlist's identity on the chain of playlists being read.
QString PlaylistKey(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// The rows one expansion of a playlist row may add. Playlists that list each other many times
// multiply: seven that each list the next ten times (630 bytes) would make ten million rows.
constexpr qsizetype kMaxExpandedRows = 100000;

// One expansion's walk: the playlists read so far (a playlist listed again and again is read
// once), the chain being read, and the rows collected.
struct PlaylistWalk {
  int32_t image = kImagePlain;
  QHash<QString, QList<TVirtualItem>> read;
  QStringList chain;
  QList<TVirtualItem> out;
  bool capped = false;  // kMaxExpandedRows reached: the rest was left out
};

// Appends the tracks of the playlist `path` to `walk.out`, the playlists it lists read in their
// place (at most kMaxPlaylistExpansions deep, kMaxExpandedRows rows in all). A playlist that is
// already being read (one that lists itself, directly or through others) is left out: expanding
// it again and again would grow the list for ever. One that cannot be opened stays a row and is
// reported when it is reached. False when `path` itself cannot be opened.
bool CollectPlaylistTracks(const QString& path, PlaylistWalk& walk) {
  const QString key = PlaylistKey(path);
  auto found = walk.read.constFind(key);
  if (found == walk.read.constEnd()) {
    bool ok = false;
    QList<TVirtualItem> rows = RowsFromM3u(path, walk.image, &ok);
    if (!ok) return false;
    found = walk.read.insert(key, std::move(rows));
  }
  const QList<TVirtualItem> rows = found.value();
  walk.chain.append(key);
  for (const TVirtualItem& row : rows) {
    if (walk.out.size() >= kMaxExpandedRows) {
      walk.capped = true;
      break;
    }
    if (!IsPlaylistRow(row)) {
      walk.out.append(row);
      continue;
    }
    if (walk.chain.size() >= kMaxPlaylistExpansions || walk.chain.contains(PlaylistKey(row.Path()))) continue;
    if (!CollectPlaylistTracks(row.Path(), walk)) walk.out.append(row);
  }
  walk.chain.removeLast();
  return true;
}

}  // namespace

PlaybackSequencer::PlaybackSequencer(PlaylistModel& main, SequencerHooks* hooks)
    : main_(main), hooks_(hooks ? hooks : &DefaultHooks()) {
  decks_[0] = std::make_unique<TAudioEngine>(this);
  decks_[1] = std::make_unique<TAudioEngine>(this);
  // The next row starts, and a deck fades, on the exact sample of its point.
  for (auto& deck : decks_) deck->scheduleCues = true;
  renumberedConnection_ = QObject::connect(&main_, &PlaylistModel::Renumbered, [this] {
    if (mainActive_) random_.Rebuild(main_.Count());
  });
  random_.Rebuild(main_.Count());
}

PlaybackSequencer::~PlaybackSequencer() {
  *alive_ = false;
  QObject::disconnect(renumberedConnection_);
  // The decks go with the sequencer: the second one frees the layer's output.
  decks_[1 - current_].reset();
  decks_[current_].reset();
}

void PlaybackSequencer::SetHooks(SequencerHooks* hooks) { hooks_ = hooks ? hooks : &DefaultHooks(); }

void PlaybackSequencer::InitDevices(int mainDevice, bool cutSilence, float silenceThreshold) {
  for (auto& deck : decks_) {
    deck->device = mainDevice;
    deck->cutSilence = cutSilence;
    deck->silenceThreshold = silenceThreshold;
  }
  Current().InitDevice(mainDevice);
}

void PlaybackSequencer::SetCutSilence(bool on) {
  for (auto& deck : decks_) deck->cutSilence = on;
}

void PlaybackSequencer::StopDecks() {
  Current().Stop();
  Other().Stop();
}

bool PlaybackSequencer::IsMainDeck(const TAudioEngine* deck) const { return DeckIndex(deck) >= 0; }

int PlaybackSequencer::DeckIndex(const TAudioEngine* deck) const {
  for (int i = 0; i < 2; ++i)
    if (decks_[i].get() == deck) return i;
  return -1;
}

int PlaybackSequencer::RowOnDeck(const TAudioEngine* deck) const {
  const int i = DeckIndex(deck);
  return i >= 0 ? deckRow_[i] : -1;
}

QString PlaybackSequencer::RowNameOnDeck(const TAudioEngine* deck) const {
  const int row = RowOnDeck(deck);
  return row >= 0 && row < main_.Count() ? main_.Row(row).DisplayName() : QString();
}

bool PlaybackSequencer::Idle() {
  auto playingOrPaused = [](const TAudioEngine& d) {
    return d.state == kStatePlay || d.state == kStatePause;
  };
  return main_.PlayingIndex() == -1 && !playingOrPaused(Current()) && !playingOrPaused(Other());
}

// --- toggles ---------------------------------------------------------------------------------

void PlaybackSequencer::SetRepeatTrack(bool down) {
  repeatTrack_ = down;
  if (down) break_ = false;
}

void PlaybackSequencer::SetBreak(bool down) {
  break_ = down;
  if (down) repeatTrack_ = false;
}

void PlaybackSequencer::SetRandomPlay(bool down) {
  randomPlay_ = down;
  if (down) repeatPlaylist_ = false;
}

void PlaybackSequencer::SetRepeatPlaylist(bool down) {
  repeatPlaylist_ = down;
  if (down) randomPlay_ = false;
}

// --- NextIndex -------------------------------------------------------------------------------

int PlaybackSequencer::NextIndex(int step) {
  const int count = main_.Count();
  if (step == 0) {
    const int selected = main_.FirstSelected();
    if (selected >= 0 && selected == main_.NextMark()) main_.SetNext(-1);
    return selected;
  }
  const int marked = main_.NextMark();
  if (marked >= 0) {
    main_.SetNext(-1);
    if (marked < count) return marked;
  }
  if (count > 0 && randomPlay_) {
    const bool blockWaiting = std::any_of(main_.Rows().begin(), main_.Rows().end(), [](const TVirtualItem& r) {
      return r.imageIndex == kImageBlockWaiting;
    });
    if (!blockWaiting) {
      // The order is rebuilt at every renumbering of Main; one of another size (rows added
      // while Temp was the active list) is rebuilt here rather than giving rows that are gone.
      if (random_.Size() != count) random_.Rebuild(count);
      return step > 0 ? random_.Next() : random_.Previous();
    }
  }
  const int playing = main_.PlayingIndex();
  if (playing != -1 && playing + step >= 0 && playing + step < count) return playing + step;
  if (count > 0 && playing + step == count && repeatPlaylist_) return 0;
  return -1;
}

// --- PlayNextTrack ---------------------------------------------------------------------------

void PlaybackSequencer::PlayNextTrack(int step) {
  if (walking_) {
    // Re-entered while the walk over unplayable rows lets messages run (a transport action or a
    // deck's cue): the walk takes the request up itself when the messages have run, so no
    // second walk starts inside the first one.
    pendingStep_ = step;
    stopRequested_ = false;
    return;
  }
  const std::shared_ptr<bool> alive = alive_;
  walking_ = true;
  pendingStep_ = kNoRequest;
  try {
    PlayNextTrackWalk(step);
  } catch (const std::exception& e) {
    NoteException(e);
    if (*alive)
      ReportMessage(MessageKind::Error, QStringLiteral("Exception"),
                    QStringLiteral("Exception: ") + QString::fromLocal8Bit(e.what()) +
                        QStringLiteral("\r\nFunc: PlayNextTrack"));
  }
  if (*alive) walking_ = false;
}

void PlaybackSequencer::PlayNextTrackWalk(int step) {
  const std::shared_ptr<bool> alive = alive_;
  // Unplayable rows are walked one after the other in this loop (not by recursion), each with one
  // report line. With Repeat playlist or Random play a list of nothing but unplayable rows would
  // be walked for ever; after twice as many failures as there are rows the list goes idle.
  int failures = 0;
  for (;;) {
    stopRequested_ = false;                      // step 1
    const int index = NextIndex(step);           // step 2
    main_.SetPlaying(index >= 0 && index < main_.Count() ? index : -1);
    if (main_.PlayingIndex() == -1) {            // step 3
      SetOnAirText(QString());
      BlockCheck();
      return;
    }

    int errorCode = 0;
    // A playlist row (an .m3u file) cannot be played by a deck: when it is reached it is replaced
    // by the tracks of its playlist (playlists it lists read in their place), which keep the row's
    // image index and then play in order. A
    // playlist that cannot be read (or is empty) is reported like an unplayable row.
    for (int expansions = 0; errorCode == 0 && IsPlaylistRow(main_.Row(main_.PlayingIndex())); ++expansions) {
      if (expansions >= kMaxPlaylistExpansions || !ExpandPlaylistRow(main_.PlayingIndex(), &errorCode)) {
        if (errorCode == 0) errorCode = static_cast<int>(audio::Error::FileFormat);
      }
    }
    if (errorCode == 0) {
      StartRow();                                // steps 4 .. 17
      errorCode = StartError(Current());
    }
    if (errorCode == 0) return;

    // Step 18: report, let pending messages run (a Stop press ends the walk), try the next row.
    const int failedRow = main_.PlayingIndex();
    const QString line = QStringLiteral("Unable to play! Error code =  %1.").arg(errorCode);
    Report(line);
    Hooks().Event(SequencerEvent::Error, failedRow, line);
    pendingStep_ = kNoRequest;
    {
      // What the messages start (a Stop press, a schedule event) acts now, not on the segue's sample.
      const SegueScope now(-1);
      Hooks().ProcessPendingEvents();
    }
    if (!*alive) return;
    if (stopRequested_) {
      Stop();
      return;
    }
    if (++failures > 2 * main_.Count() && pendingStep_ == kNoRequest) {
      SetOnAirText(QString());
      main_.SetPlaying(-1);
      return;
    }
    step = pendingStep_ != kNoRequest ? pendingStep_ : 1;
    if (pendingStep_ != kNoRequest) failures = 0;
    pendingStep_ = kNoRequest;
  }
}

bool PlaybackSequencer::ExpandPlaylistRow(int index, int* errorCode) {
  const TVirtualItem playlistRow = main_.Row(index);
  PlaylistWalk walk;
  walk.image = playlistRow.imageIndex;
  const bool ok = CollectPlaylistTracks(playlistRow.Path(), walk);
  QList<TVirtualItem>& rows = walk.out;
  if (walk.capped)
    Report(QStringLiteral("Playlist %1 lists more than %2 tracks: the first %2 are added.")
               .arg(playlistRow.Path())
               .arg(kMaxExpandedRows));
  if (!ok || rows.isEmpty()) {
    *errorCode = static_cast<int>(ok ? audio::Error::FileFormat : audio::Error::FileOpen);
    return false;
  }
  rows.first().playing = true;  // the playing mark passes to the playlist's first track
  main_.DeleteRow(index);
  main_.InsertRows(index, rows);
  main_.RecomputeMarks();
  Hooks().RenumberMain();
  return true;
}

void PlaybackSequencer::StartRow() {
  const int playing = main_.PlayingIndex();
  TAudioEngine& deck = Current();

  if (settings_.followPlayingRow) main_.SelectOnly(playing);  // step 4
  RowRefresh(playing);                                        // step 5

  const TVirtualItem row = main_.Row(playing);
  const TrackKindDecision decision = DecideTrackKind(row.DisplayName(), row.Path(), kindRule_);  // 6
  currentKind_ = decision.kind;
  if (decision.kind == kKindOwnMixPoint) crossfade_.SetOwnMixPoint(decision.ownPoint);

  // Step 7: amplification = the kind's amplification + the gain shown on the gain control.
  deck.kindAmplificationDb = 0;
  ApplyGain();
  const int kindAmp = decision.kind == kKindAdvertisement ? settings_.advertisementAmp
                      : decision.kind == kKindJingle      ? settings_.jingleAmp
                                                          : 0;
  deck.kindAmplificationDb = kindAmp;
  deck.amplificationDb.store(deck.amplificationDb.load() + kindAmp);

  // Step 8: the kind's points.
  deck.mixThresholdMs = static_cast<float>(crossfade_.MixThresholdMs(decision.kind));
  deck.fadeThresholdMs = static_cast<float>(crossfade_.FadeThresholdMs(decision.kind));
  // Truncated to whole ms; an own point from a name ("*9999999") can exceed the int range, where
  // a plain cast would give a negative fade-out time, so it saturates instead.
  deck.fadeOutMs = static_cast<int32_t>(
      std::min<double>(deck.fadeThresholdMs, std::numeric_limits<int32_t>::max()));

  deck.Play(row.Path(), true);                                // step 9
  deckRow_[current_] = playing;
  Hooks().ApplyEffects(deck, Other());                        // step 10

  // Step 11: music with fade-in rises from silence; everything else starts at full volume.
  if (decision.kind == kKindMusic && crossfade_.entry[kKindMusic].fadeInOn) {
    deck.SetVolume(0);
    const double fadeIn = crossfade_.ClampMusicFadeIn();
    deck.FadeIn(static_cast<int>(fadeIn * 1000.0));
  } else {
    deck.SetVolume(100);
  }
  Hooks().MovePlugin(deck);                                   // step 12
  deck.Resume();                                              // step 13
  Hooks().AdjustRateRange(deck.sampleRate);                   // step 14

  ShowTrackMarkers(deck);                                     // step 15

  Hooks().ShowDescription(playing);                           // step 16
  lastStartedIndex_ = playing;

  // Step 17: block rows.
  if (playing < main_.Count() && (main_.Row(playing).imageIndex == kImageBlockWaiting || blockEnding_)) {
    if (!blockEnding_) main_.SetImageIndex(playing, kImageBlockPlayed);
    BlockCheck();
    // The block check may have removed played block rows above this one: the row that started
    // is then further up, and the silence detector must restart from where it really is.
    if (main_.PlayingIndex() >= 0) {
      lastStartedIndex_ = main_.PlayingIndex();
      deckRow_[current_] = lastStartedIndex_;
    }
  }
  if (StartError(deck) == 0) Hooks().Event(SequencerEvent::Start, lastStartedIndex_, row.DisplayName());
  MeasureNextAhead();
}

void PlaybackSequencer::ShowTrackMarkers(TAudioEngine& deck) {
  // The cut silence on the position bar and beside "Silence:".
  int startMarker = 0;
  int endMarker = 0;
  if (deck.lengthMs != 0) {
    startMarker = static_cast<int>(deck.silenceStartSeconds * 1000000.0 / deck.lengthMs);
    endMarker = static_cast<int>(deck.silenceTailSeconds * 1000000.0 / deck.lengthMs);
  }
  SilenceInfo silence;
  silence.startSeconds = deck.silenceStartSeconds;
  silence.tailSeconds = deck.silenceTailSeconds;
  Hooks().TrackMarkers(startMarker, endMarker, TAudioEngine::SilenceText(silence));
}

int PlaybackSequencer::PeekNextIndex() const {
  const int count = main_.Count();
  const int marked = main_.NextMark();
  if (marked >= 0 && marked < count) return marked;
  if (randomPlay_) return -1;  // the random order tells its next row only when it is taken
  const int playing = main_.PlayingIndex();
  if (playing >= 0 && playing + 1 < count) return playing + 1;
  if (count > 0 && playing + 1 == count && repeatPlaylist_) return 0;
  return -1;
}

void PlaybackSequencer::MeasureNextAhead() {
  const int next = PeekNextIndex();
  if (next < 0) return;
  const QString path = main_.Row(next).Path();
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (path.isEmpty() || IsCdPath(path) || suffix == QLatin1String("m3u") || FileTitle(path).isEmpty() ||
      path.endsWith(QStringLiteral("line.in"), Qt::CaseInsensitive))
    return;
  const TAudioEngine& deck = Current();
  TrackMeasurer::Instance().Prefetch(path, deck.cutSilence, deck.silenceThreshold);
}

void PlaybackSequencer::EngineLengthKnown(TAudioEngine* deck) {
  const int index = DeckIndex(deck);
  if (index < 0) return;
  // The row the deck plays, unless it was removed or now holds another file.
  const int row = index == current_ && main_.PlayingIndex() >= 0 ? main_.PlayingIndex() : deckRow_[index];
  if (row < 0 || row >= main_.Count() || main_.Row(row).Path() != deck->fileName) return;
  TVirtualItem item = main_.Row(row);
  item.text[kTextDuration] = DurationText(static_cast<uint32_t>(std::max(deck->lengthMs, 0)));
  main_.SetRow(row, item);
  Hooks().SummaryChanged();
  if (index == current_) ShowTrackMarkers(*deck);
}

void PlaybackSequencer::RowRefresh(int index) {
  TVirtualItem row = main_.Row(index);
  const QString path = row.Path();
  const TrackFileInfo info = Hooks().ReadTrackInfo(path);
  const QString artist = OnAirPart(info.artist);
  const QString title = OnAirPart(info.title);
  SetOnAirText((artist + title).isEmpty() ? FileTitle(path) : artist + QStringLiteral("\r\n") + title);
  Hooks().ChooseEqualizerByGenre(path);
  row.text[kTextName] = RowDisplayName(info.artist, info.title, path);
  // A CD track keeps a duration that is already known (reading it again would spin the disc).
  const bool keepDuration = IsCdPath(path) && DurationTextSeconds(row.Duration()) > 0;
  if (!keepDuration) row.text[kTextDuration] = DurationText(info.lengthMs);
  main_.SetRow(index, row);
  if (!keepDuration) Hooks().SummaryChanged();
  if (settings_.centreList) Hooks().CenterOn(index);
  if (Hooks().ReportOn()) Report(row.DisplayName());
  main_.ClearFocus();
}

void PlaybackSequencer::BlockCheck() {
  const QList<TVirtualItem>& rows = main_.Rows();
  if (std::any_of(rows.begin(), rows.end(), [](const TVirtualItem& r) { return r.imageIndex == kImageBlockWaiting; }))
    return;
  const int playing = main_.PlayingIndex();
  if (playing >= 0 && playing < main_.Count() && main_.Row(playing).imageIndex == kImageBlockPlayed) {
    blockEnding_ = true;
    return;
  }
  for (int i = main_.Count() - 1; i >= 0; --i) {
    if (main_.Row(i).imageIndex == kImageBlockPlayed) main_.DeleteRow(i);
  }
  if (settings_.centreList && main_.PlayingIndex() >= 0) Hooks().CenterOn(main_.PlayingIndex());
  main_.RecomputeMarks();
  blockEnding_ = false;
  Hooks().RenumberMain();
}

// --- engine notifications --------------------------------------------------------------------

void PlaybackSequencer::EngineEnded(TAudioEngine* deck) {
  // The end is handled as the mix point of the same deck.
  if (IsMainDeck(deck)) Hooks().Event(SequencerEvent::Ended, RowOnDeck(deck), RowNameOnDeck(deck));
  HandleMixPoint(deck, false);
}

void PlaybackSequencer::EngineCue(TAudioEngine* deck, int cue) {
  if (cue == kCueFadePoint) {
    if (IsMainDeck(deck)) Hooks().Event(SequencerEvent::Cue2, RowOnDeck(deck), RowNameOnDeck(deck));
    if (stopRequested_)
      deck->Stop();
    else
      deck->FadeOut();
    return;
  }
  if (cue == kCueMixPoint) HandleMixPoint(deck, true);
}

void PlaybackSequencer::HandleMixPoint(TAudioEngine* deck, bool logCue) {
  // Only the two main decks start rows: a jingle or pre-listen deck whose notifications reach the
  // sequencer neither triggers the Break handling nor starts the next row.
  if (!IsMainDeck(deck)) return;
  if (logCue) Hooks().Event(SequencerEvent::Cue1, RowOnDeck(deck), RowNameOnDeck(deck));
  if (break_) {
    if (breakOnlyOne_) {
      break_ = false;
      Hooks().BreakReleased();
    }
    const int index = NextIndex(1);
    SetOnAirText(QString());
    main_.SetPlaying(-1);
    if (index != -1) main_.SelectOnly(index);
    return;
  }
  if (stopRequested_ || deck != &Current()) return;
  SwapDecks();
  PlayNextTrack(repeatTrack_ ? 0 : 1);
}

// --- transport -------------------------------------------------------------------------------

void PlaybackSequencer::RequestDuringWalk(int step) {
  pendingStep_ = step;
  stopRequested_ = false;
}

void PlaybackSequencer::Play() {
  // During the walk over unplayable rows the current deck is a deck that failed to open (there
  // is nothing to fade), and the walk itself starts the requested row.
  if (walking_) return RequestDuringWalk(0);
  Current().FadeOut();
  SwapDecks();
  PlayNextTrack(0);
}

void PlaybackSequencer::NextTrack() {
  if (main_.PlayingIndex() == -1) return;
  if (walking_) return RequestDuringWalk(1);
  Current().FadeOut();
  SwapDecks();
  PlayNextTrack(1);
}

void PlaybackSequencer::PreviousTrack() {
  if (main_.PlayingIndex() == -1) return;
  if (walking_) return RequestDuringWalk(-1);
  Current().FadeOut();
  SwapDecks();
  PlayNextTrack(-1);
}

void PlaybackSequencer::Stop() {
  for (auto& deck : decks_)
    if (deck->state == kStatePause) deck->Resume();  // a paused deck can then fade
  pendingStep_ = kNoRequest;
  if (stopRequested_) Current().Stop();  // second press: at once
  stopRequested_ = true;
  TAudioEngine& deck = Current();
  deck.FadeOut();
  // The deck's own fade cue then comes after its fade-out time and stops it.
  const double effectiveEnd = deck.lengthMs - deck.silenceTailSeconds * 1000.0;
  const double threshold = std::max(0.0, effectiveEnd - deck.GetPosition() - deck.fadeThresholdMs);
  deck.fadeThresholdMs = static_cast<float>(threshold);
  deck.mixThresholdMs = static_cast<float>(threshold);
  SetOnAirText(QString());
  Other().Stop();
  main_.SetPlaying(-1);
}

void PlaybackSequencer::Pause() {
  if (Current().state == kStatePause) {
    Current().Resume();
    Other().Resume();
  } else {
    Current().Pause();
    Other().Pause();
  }
}

int PlaybackSequencer::SeekBy(int deltaMs) {
  TAudioEngine& deck = Current();
  if (deck.lengthMs <= 0) return -1;
  const int64_t target = std::clamp<int64_t>(static_cast<int64_t>(deck.GetPosition()) + deltaMs, 0,
                                             deck.lengthMs - 1);
  deck.SetPosition(static_cast<int>(target));
  return static_cast<int>(target * 1000 / deck.lengthMs);
}

bool PlaybackSequencer::PlaySelected() {
  if (blockOverlay_) return false;
  main_.SetPlaying(main_.FirstSelected());
  Play();
  return true;
}

void PlaybackSequencer::MarkSelectedAsNext() {
  main_.SetNext(main_.FirstSelected());
  if (main_.PlayingIndex() >= 0) MeasureNextAhead();
}

void PlaybackSequencer::OnAirClicked() {
  const int playing = main_.PlayingIndex();
  if (playing < 0 || playing >= main_.Count()) return;
  if (settings_.followPlayingRow) main_.SelectOnly(playing);
  Hooks().CenterOn(playing);
}

// --- displays --------------------------------------------------------------------------------

int PlaybackSequencer::PositionBarValue() {
  TAudioEngine& deck = Current();
  if (deck.lengthMs < 1 || (deck.state != kStatePlay && deck.state != kStatePause)) return 0;
  return static_cast<int>(std::min<int64_t>(999, static_cast<int64_t>(deck.GetPosition()) * 1000 / deck.lengthMs));
}

void PlaybackSequencer::SeekToBar(int barPosition) {
  TAudioEngine& deck = Current();
  if (!settings_.seekAllowed || deck.lengthMs < 1) return;
  deck.SetPosition(static_cast<int>(static_cast<int64_t>(std::clamp(barPosition, 0, 999)) * deck.lengthMs / 1000));
}

PlaybackSequencer::TimeTexts PlaybackSequencer::TimeLabels() {
  TimeTexts t;
  t.writeSecond = settings_.showSecondTimeLabel;
  TAudioEngine& deck = Current();
  if (deck.state != kStatePlay && deck.state != kStatePause) {
    t.first = t.second = QStringLiteral("00:00.0");
    return t;
  }
  const int position = std::max(deck.GetPosition(), 0);
  const int remaining = std::max(deck.lengthMs - position, 0);
  const QString remainingText = QStringLiteral("\u2013 ") + FormatMinSecTenths(static_cast<uint32_t>(remaining));
  const QString elapsedText = FormatMinSecTenths(static_cast<uint32_t>(position));
  t.first = settings_.timeShowType == 0 ? remainingText : elapsedText;
  t.second = settings_.timeShowType == 0 ? elapsedText : remainingText;
  return t;
}

QString PlaybackSequencer::StatusText() { return TAudioEngine::VolumesStateText(Current(), Other()); }

QString PlaybackSequencer::SetMasterVolume(int position) {
  const int volume = (std::clamp(position, 0, 999) + 1) / 10;
  Current().SetStreamVolume(volume);
  return QStringLiteral("Volume: %1").arg(volume);
}

void PlaybackSequencer::SetGain(int position) {
  gainPosition_ = std::clamp(position, -kGainLimit, kGainLimit);
  ApplyGain();
}

QString PlaybackSequencer::GainText() const { return QStringLiteral("%1 dB").arg(-gainPosition_); }

void PlaybackSequencer::ApplyGain() {
  for (auto& deck : decks_) deck->amplificationDb.store(deck->kindAmplificationDb - gainPosition_);
}

void PlaybackSequencer::SetMute(bool on) {
  if (on == muted_) return;
  if (on) {
    gainBeforeMute_ = gainPosition_;
    SetGain(gainPosition_ - settings_.muteLevel);
    muted_ = true;
  } else {
    muted_ = false;
    SetGain(gainBeforeMute_);
  }
}

void PlaybackSequencer::TickDecks() {
  TAudioEngine* a = decks_[0].get();
  TAudioEngine* b = decks_[1].get();
  a->WatcherTick();
  b->WatcherTick();
}

void PlaybackSequencer::SetOnAirText(const QString& text) {
  if (text == onAirText_) return;
  onAirText_ = text;
  Hooks().OnAirTextChanged(text);
}

void PlaybackSequencer::Report(const QString& text) {
  Hooks().WriteReport(text);
  Hooks().Event(SequencerEvent::Report, main_.PlayingIndex(), text);
}

void FollowTrackOnAir(PlaylistModel& main, int32_t stateBefore) {
  if (!main.IsEmpty() && (stateBefore == kStatePlay || stateBefore == kStatePause)) main.SetNext(0);
}
