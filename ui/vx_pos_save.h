#pragma once
// TVxPosSave: remembers a window's position and size ("PosData": left, top, width, height as
// four signed 32-bit little-endian integers, written as hexadecimal) under a key such as
// "Software\Valmora" in the user's position file ("Valmora/positions.ini" of the configuration
// folder, $XDG_CONFIG_HOME or ~/.config). Placed on a window, it loads when the window is shown
// and saves after the window was moved or resized (once the first load has run, and only while
// its tag is 0). A stored place that lies off every screen is centred on the primary screen.
// UI thread.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <optional>

class QWidget;

// Where `stored` goes on screens `screens` (available areas): as it is when a strip along its
// top (its title bar, 24 pixels high and at least 40 wide) lies on a screen; otherwise its size
// (at most the primary screen's) centred on `primary`.
QRect PlaceOnScreens(const QRect& stored, const QList<QRect>& screens, const QRect& primary);

// The position file: "Valmora/positions.ini" in the user's configuration folder.
QString PositionFilePath();
std::optional<QRect> ReadPosData(const QString& key);
bool WritePosData(const QString& key, const QRect& geometry);

class TVxPosSave : public QObject {
  Q_OBJECT
 public:
  TVxPosSave(QWidget* owner, const QString& key = QStringLiteral("Software\\MyProgram"));
  ~TVxPosSave() override;

  const QString& Key() const { return key_; }
  void SetKey(const QString& key) { key_ = key; }
  // A tag other than 0 suspends saving.
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  // Sets the window from the stored place (placed on the screens); false when none is stored.
  // From then on saving is allowed.
  bool Load();
  // Writes the window's place now (nothing before the first load or while the tag is not 0).
  void Save();
  bool Loaded() const { return loaded_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> owner_;
  QString key_;
  int tag_ = 0;
  bool loaded_ = false;
  bool dirty_ = false;
  // Moves come in bursts while the operator drags; the place is written once the window rests.
  QTimer saveTimer_;
};
