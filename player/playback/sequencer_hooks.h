#pragma once
// What the sequencer asks of the program around it: the tag of a file, the report, the on-air
// text, the list's look, and the steps that belong to other parts of the player (equalizer preset
// by genre, effects, plug-in, notes window, rate control). Every function has a default that does
// nothing, so a window, the command-line renderer and the tests each fill only what they show.
// UI thread only.
#include <QString>
#include <cstdint>

class TAudioEngine;

// What the sequencer reads of a file when its row starts.
struct TrackFileInfo {
  QString artist;         // raw tag texts (cut and trimmed by the row rule)
  QString title;
  uint32_t lengthMs = 0;  // 0 when unknown
};

// Events of the sequencer, for the command-line renderer's log and for tests.
enum class SequencerEvent { Start, Report, Cue1, Cue2, Ended, Error, Idle };

class SequencerHooks {
 public:
  virtual ~SequencerHooks();

  // Tag and length of a file (row refresh). The default reads the file's tag and its length, or
  // the estimate of a file whose length only decoding tells (it never decodes the file through).
  virtual TrackFileInfo ReadTrackInfo(const QString& path);
  // True when the daily report is on (profile Options Report).
  virtual bool ReportOn() { return true; }
  // Appends a line to the daily report and the log list.
  virtual void WriteReport(const QString& text) { (void)text; }
  // The on-air text changed (label, tray tip, plug-in song title).
  virtual void OnAirTextChanged(const QString& text) { (void)text; }
  // The rows of Main were rewritten so that the summary line changes (no renumbering).
  virtual void SummaryChanged() {}
  // Main must be renumbered (block check, expanded playlist rows): numbers, summary line,
  // description icons and the random order.
  virtual void RenumberMain() {}
  // Scroll the Main view so that `index` is in the middle.
  virtual void CenterOn(int index) { (void)index; }
  // Position bar markers and the "Silence:" read-out of a track that starts.
  virtual void TrackMarkers(int startPerMille, int endPerMille, const QString& silenceText) {
    (void)startPerMille; (void)endPerMille; (void)silenceText;
  }
  // Break was released by the sequencer ("Только один трек").
  virtual void BreakReleased() {}
  // Lets pending window messages run (the error path of an unplayable row, so that a Stop press
  // can end a run of them). Re-entrant transport actions are safe during this call.
  virtual void ProcessPendingEvents() {}
  // An event, for logs (Idle is for the renderer's own use).
  virtual void Event(SequencerEvent event, int row, const QString& text) {
    (void)event; (void)row; (void)text;
  }

  // Steps that belong to other parts of the player; nothing happens until those fill them.
  virtual void ChooseEqualizerByGenre(const QString& path) { (void)path; }
  virtual void ApplyEffects(TAudioEngine& current, TAudioEngine& other) { (void)current; (void)other; }
  virtual void MovePlugin(TAudioEngine& current) { (void)current; }
  virtual void AdjustRateRange(int sampleRate) { (void)sampleRate; }
  virtual void ShowDescription(int row) { (void)row; }
};
