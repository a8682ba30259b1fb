#pragma once
// The player program's entry, shared by player/app/main.cpp and the test stand-in of the player:
//  1. the command-line block is created or opened, "player.ini" read;
//  2. with "NoCopy" on, the single-instance lock is tested: when another player holds it, the
//     arguments are handed to it and this process ends without showing a window;
//  3. the splash window; the application titled "Valmora"; the main window created by
//     `createMainWindow` after the "system.ini" keys are read (the window implements
//     PlayerFrameHost to carry out the frame's requests);
//  4. the splash hidden, the window shown, the first show run, the event loop until the window
//     closes (also at the end of the session, SIGTERM and SIGINT); then the window destroyed.
#include <QWidget>
#include <functional>
#include <memory>

class PlayerFrame;

using MainWindowFactory = std::function<std::unique_ptr<QWidget>(PlayerFrame& frame)>;

int PlayerProgramEntry(int argc, char** argv, const MainWindowFactory& createMainWindow);
