/*
 * Keeps a working copy of the preset list, the selection and the page's fields while the encoder
 * page is open. Choosing copies a record into the fields, while adding and saving copy the fields
 * into the list; all of this stays in memory until Confirm writes the list and hands back the
 * settings.
 */
#include "player/sound/encoder_settings.h"

EncoderPresetEditor::EncoderPresetEditor(const QString& presetFile, const EncoderSettings& settings)
    : outDir(settings.outDir), showParam(settings.showParam), file_(presetFile) {
  loadFailed_ = !LoadEncoderPresets(file_, &presets_, &loadError_);
  fields = {settings.presetName, settings.command, settings.ext};
  if (settings.presetIndex >= 0 && settings.presetIndex < static_cast<int>(presets_.size())) {
    selected_ = settings.presetIndex;
    // A profile that never chose an encoder (a new station) shows the selected preset's fields,
    // so that "OK" alone gives a command that works.
    if (settings.command.isEmpty()) fields = presets_[static_cast<size_t>(selected_)];
  }
}

void EncoderPresetEditor::Choose(int index) {
  if (index < 0 || index >= static_cast<int>(presets_.size())) return;
  selected_ = index;
  fields = presets_[static_cast<size_t>(index)];
}

void EncoderPresetEditor::Add() {
  // Stored as a record would keep it and copied back, so the page shows any cut text at once.
  presets_.push_back(CutEncoderPreset(fields));
  selected_ = static_cast<int>(presets_.size()) - 1;
  fields = presets_.back();
}

void EncoderPresetEditor::Save() {
  if (selected_ < 0 || selected_ >= static_cast<int>(presets_.size())) return;
  presets_[static_cast<size_t>(selected_)] = CutEncoderPreset(fields);
  fields = presets_[static_cast<size_t>(selected_)];
}

void EncoderPresetEditor::Delete() {
  if (selected_ < 0 || selected_ >= static_cast<int>(presets_.size())) return;
  presets_.erase(presets_.begin() + selected_);
  // Removing the last of three moves the selection from 2 to 1. Removing the only preset gives -1,
  // and the fields then keep their text.
  if (selected_ >= static_cast<int>(presets_.size())) selected_ = static_cast<int>(presets_.size()) - 1;
  if (selected_ >= 0) fields = presets_[static_cast<size_t>(selected_)];
}

bool EncoderPresetEditor::Confirm(EncoderSettings* settings, QString* error) {
  // Without a selection the stored index is 0, not -1.
  settings->presetIndex = std::max(selected_, 0);
  settings->presetName =
      selected_ >= 0 ? presets_[static_cast<size_t>(selected_)].name : CutEncoderPreset(fields).name;
  settings->outDir = outDir;
  settings->ext = fields.ext;
  settings->command = fields.command;
  settings->showParam = showParam;
  // After a failed load the list does not reflect the file, and writing it would replace the
  // user's presets.
  if (loadFailed_) return true;
  return SaveEncoderPresets(file_, presets_, error);
}
