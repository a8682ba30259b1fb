#pragma once
// Conversion with external encoders in the main window: the profile's [Encoder] settings,
// "Encoder..." (the encoder page as a dialog), and "Конвертировать" of the playlist pop-up menu:
// the encoder page first when ShowParam is on (Cancel starts nothing), then a progress window
// with its run over the selected rows of the active playlist. UI thread.
#include <QObject>
#include <QPointer>
#include <QString>

#include "player/sound/encoder_settings.h"

class QAction;
class QMenu;
class TForm1;
class TProgFrm;
struct ProfileData;

class TEncoderWiring : public QObject {
  Q_OBJECT
 public:
  explicit TEncoderWiring(TForm1& window);
  ~TEncoderWiring() override;

  void FillSettingsMenu(QMenu* menu);   // "Encoder..."
  void FillPlaylistMenu(QMenu* menu);   // "Конвертировать"

  // The encoder page, modal; true after "ОК" (the settings are then kept).
  bool ShowSettings();
  // "Конвертировать".
  void Convert();

  void ApplyProfile(const ProfileData& data);
  void GatherProfile(ProfileData& data) const;
  const EncoderSettings& Settings() const { return settings_; }
  void SetSettings(const EncoderSettings& settings) { settings_ = settings; }

  // The progress window of the latest run (gone once it closed).
  TProgFrm* LastRun() const;
  // The helper program of the runs (tests give the built one).
  void SetHelperProgram(const QString& program) { helperProgram_ = program; }

 private:
  TForm1& window_;
  EncoderSettings settings_;
  QPointer<TProgFrm> lastRun_;
  // "Конвертировать", made once as a child of the window so that the language file reaches it;
  // the playlist's pop-up menu, built at every opening, adds it.
  QAction* convertAction_ = nullptr;
  QString helperProgram_;
};
