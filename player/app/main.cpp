// The player program: the application frame's entry (single instance, splash, first show,
// closing, session end) around the main window TForm1.
#include "player/app/main_window.h"
#include "player/frame/program_entry.h"

int main(int argc, char** argv) {
  return PlayerProgramEntry(argc, argv, [](PlayerFrame& frame) { return std::make_unique<TForm1>(frame); });
}
