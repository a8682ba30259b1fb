#pragma once
// The encoder settings of the profile ([Encoder]: OutDir, Ext, Command, PresetIndex, PresetName,
// ShowParam) and the preset editing of the "Encoder" page: the preset file read when the page
// opens, a choice filling Name / Command / Ext, "Add", "Save", "Del", and "OK" writing the file
// (only when it was read) and the settings. UI thread.
#include <QString>
#include <vector>

#include "player/sound/encoder_presets.h"

struct EncoderSettings {
  QString outDir;
  QString ext;
  QString command;
  int presetIndex = 0;
  QString presetName;
  bool showParam = true;
};

class EncoderPresetEditor {
 public:
  // Reads `presetFile`. A missing file is an empty list that "OK" writes; a file that cannot be
  // read sets LoadFailed() and is never written back. The fields are the settings' own, or the
  // selected preset's when the settings have no command yet.
  EncoderPresetEditor(const QString& presetFile, const EncoderSettings& settings);

  bool LoadFailed() const { return loadFailed_; }
  const QString& LoadError() const { return loadError_; }
  const std::vector<EncoderPreset>& Presets() const { return presets_; }
  int Selected() const { return selected_; }

  // The codec list's choice: the fields take its record.
  void Choose(int index);
  // The three fields and the other controls of the page.
  EncoderPreset fields;
  QString outDir;
  bool showParam = true;

  // "Add" appends the fields as a record (and selects it); "Save" overwrites the selected record;
  // "Del" removes it (the later ones move up; the selection stays at its place, or the new last).
  void Add();
  void Save();
  void Delete();

  // "OK": writes the file (unless it could not be read) and returns the settings to keep.
  // False with the reason when the file cannot be written (the settings are still returned).
  bool Confirm(EncoderSettings* settings, QString* error = nullptr);

 private:
  QString file_;
  std::vector<EncoderPreset> presets_;
  int selected_ = -1;
  bool loadFailed_ = false;
  QString loadError_;
};
