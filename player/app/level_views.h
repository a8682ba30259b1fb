#pragma once
// The two level meters of the Sound tab and the spectrum display at the top of the main window,
// drawn from deck A's levels and spectrum. The drawing is LevelMeters / TSpectrum's; these widgets
// copy their pictures to the screen. A click on the spectrum switches the visualization.
// UI thread only.
#include <QImage>
#include <QWidget>

#include "player/sound/level_display.h"

class TAudioEngine;

class TLevelMetersView : public QWidget {
  Q_OBJECT
 public:
  explicit TLevelMetersView(QWidget* parent = nullptr);
  // The 30 ms tick: deck A's levels into the meters and their pictures.
  void Tick(TAudioEngine& deckA);
  const LevelMeters& Meters() const { return meters_; }
  // Both boxes side by side, as painted.
  QImage Picture() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LevelMeters meters_;
  QImage left_, right_;
};

class TSpectrumView : public QWidget {
  Q_OBJECT
 public:
  explicit TSpectrumView(QWidget* parent = nullptr);
  // The vistimer tick: deck A's spectrum drawn when the visualization is on.
  void Tick(TAudioEngine& deckA);
  bool Visualization() const { return on_; }
  void SetVisualization(bool on);
  TSpectrum& Spectrum() { return spectrum_; }

 signals:
  void VisualizationToggled(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  TSpectrum spectrum_;
  bool on_ = true;
};
