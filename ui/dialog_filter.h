#pragma once
// File-dialog filters from the "caption|patterns|caption|patterns|" lists the audio engine and
// the player's dialogs are written with. Any thread.
#include <QString>

// "wav/mp3|*.wav;*.mp3|Playlist (m3u)|*.m3u" → "wav/mp3 (*.wav *.mp3);;Playlist (m3u) (*.m3u)";
// pairs with an empty caption are left out.
QString DialogFilter(const QString& pipeList);
