#pragma once
// The player's error box for failures of the profile, history and playlist files. UI thread.
#include <QString>

// With `code` 0 nothing happens and the result is true. Otherwise the box "Player: Error" with
// an error icon and the text "Error: %d, \r\nFile: %s\r\nFunc: %s" (code, file, function text)
// is shown through the message reporter, and the result is false.
bool ShowPlayerError(int code, const QString& file, const QString& function);
