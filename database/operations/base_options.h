#pragma once
// "Base.ini", the options file of the database window: the switches of the catalogue, the tag
// editor's "Не изменять", the preview's volume and output, the four row colours, the counters'
// colour, the list font and the last base. Read when the window is shown, written when it closes
// (never in the hidden search role). Missing keys or file give the defaults.
#include <QString>
#include <array>
#include <cstdint>

#include "database/catalogue/catalogue_options.h"

class IniFile;

struct BaseOptions {
  // Preview outputs ("MonType").
  enum MonType { LeftChannel = 0, RearChannel = 1, SecondDevice = 2, Normal = 3 };
  // Row colour slots ("Colors"): by the lower-cased extension of the File.
  enum ColourSlot { ColourMp3 = 0, ColourWma, ColourOgg, ColourWav };

  CatalogueOptions catalogue;
  bool tagNoChangeGenre = false;
  int volume = 100;      // preview volume 0..100
  int monType = Normal;
  // Windows blue-green-red values: black, dark red, dark blue, dark green.
  std::array<uint32_t, 4> colours = {0x000000, 0x000080, 0x800000, 0x008000};
  int colour1 = 128;     // counter values; read, never written
  QString fontName;      // empty: the list's own font
  int fontSize = 0;      // 0: the list's own size
  int fontStyle = 0;     // 2 bold, 4 italic, 8 underline, 16 strike-out
  QString lastBaseName = QStringLiteral("---");
};

QString BaseOptionsPath();  // program folder + "Base.ini"
BaseOptions ReadBaseOptions(const IniFile& ini);
// Every key except "Color1".
void WriteBaseOptions(IniFile& ini, const BaseOptions& options);

// The colour slot of a file by its extension: ".wma", ".ogg", ".wav", anything else MP3's.
int ColourSlotOf(const QString& file);
