#pragma once
// TForm1's side of `valmora player`: the requests of scripts reach the window's sequencer, Main
// list and silence detector through the playback side's remote actions (the rules live there);
// this class adds what only the player program knows (the profile, the schedule) and turns the
// outcomes into result codes. UI thread only.
#include "player/frame/remote_control.h"

class PlayerFrame;
class TForm1;

class TRemoteWiring : public RemoteControlTarget {
 public:
  // `frame` may be nullptr (a window without the application frame).
  TRemoteWiring(TForm1& window, PlayerFrame* frame) : window_(window), frame_(frame) {}

  RemoteOutcome RemoteStatus() override;
  RemoteOutcome RemoteTransport(int64_t action) override;
  RemoteOutcome RemoteLoad(const QString& path, bool append) override;
  RemoteOutcome RemoteInsert(const QString& path, bool now) override;
  RemoteOutcome RemoteSearch(int field, const QString& text) override;

 private:
  TForm1& window_;
  PlayerFrame* frame_;
};
