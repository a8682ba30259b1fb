#pragma once
// The player's start-up settings: "player.ini" (read at program entry, before the single-instance
// test) and the player's own keys of "system.ini" read when the main window is created (priority,
// language folder, Winamp plug-ins; the audio engine's keys are read by the engine's
// LoadAudioSettings). Missing files or keys give the defaults. UI thread.
#include <QString>

class IniFile;

// "player.ini" [Options].
struct PlayerStartupSettings {
  bool noCopy = true;          // allow one running player only
  bool shellExt = true;        // register the file types at start and on settings OK
  bool comment = false;        // look for track description files
  QString fadeSign = "*";      // marker of a per-track crossfade value in a title
  int visUpdateDelay = 20;     // ms, visualisation timer
  int threshold = 50;          // thousandths of full scale, silence cutting
};

PlayerStartupSettings ReadPlayerIni(const QString& path);
PlayerStartupSettings ReadPlayerIni();  // the station's "player.ini"

// The player's own keys of "system.ini" [Options].
enum ProcessPriority { kPriorityIdle = 0, kPriorityNormal = 1, kPriorityHigh = 2, kPriorityRealtime = 3 };

struct SystemOptions {
  int priority = kPriorityNormal;  // 0..3
  QString langDir;                 // language folder inside "Lang"; "/" asks for auto-selection
  bool allowWinampPlugins = false;
};

SystemOptions ReadSystemOptions(const IniFile& systemIni);

// The language folder for a locale name such as "uk_UA": ru RU, en EN, uk UA, ro RO, de DE,
// anything else EN.
QString LanguageFolderForLocale(const QString& localeName);

// The language folder to use now (language::ResolveFolder). The auto-selection ("LangDir"
// exactly "/") picks only a folder that holds "lang.ini" and writes its real name back to the
// file (saved at once); a failing write leaves "/", so the selection runs again at the next
// start. A refused "LangDir" ("..", "/", "\") gives the default language without a write.
QString SelectLanguageFolder(IniFile& systemIni, const QString& localeName);

// Process priority as nice values of every thread of the process (idle 19, normal 0, high -10,
// realtime -20); the system's refusal (raising priority needs a privilege) is ignored. Threads
// started later inherit the value of the thread that starts them.
void ApplyProcessPriority(int priority);
int NiceValueForPriority(int priority);
