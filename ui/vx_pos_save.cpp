/*
 * Stores a window's place and brings it back where its title bar can be reached. The event filter
 * drives it: the first show calls Load, later moves and resizes mark the place dirty and restart a
 * 500 ms timer, and the timer, a hide or a close leads to Save. Load must run before Save has any
 * effect.
 */
#include "ui/vx_pos_save.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <QtEndian>
#include <array>

#include "common/settings/ini_file.h"

QRect PlaceOnScreens(const QRect& stored, const QList<QRect>& screens, const QRect& primary) {
  if (stored.width() <= 0 || stored.height() <= 0) return QRect();
  const QRect titleBar(stored.left(), stored.top(), stored.width(), 24);
  for (const QRect& screen : screens) {
    // Each screen is judged alone: a strip 60 pixels wide split 30 and 30 between two screens
    // counts as unseen, and the window is centred.
    const QRect seen = screen.intersected(titleBar);
    if (seen.width() >= 40 && seen.height() >= 8) return stored;
  }
  const QSize size(std::min(stored.width(), primary.width()), std::min(stored.height(), primary.height()));
  QRect centred(QPoint(0, 0), size);
  centred.moveCenter(primary.center());
  return centred;
}

QString PositionFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Valmora/positions.ini");
}

std::optional<QRect> ReadPosData(const QString& key) {
  const IniFile file(PositionFilePath());
  std::array<char, 16> bytes{};
  if (!file.ReadBinary(key, QStringLiteral("PosData"), bytes.data(), 16)) return std::nullopt;
  int32_t v[4];
  // The byte order is fixed, whatever the machine: 140 is stored as 8C 00 00 00.
  for (int i = 0; i < 4; ++i) v[i] = qFromLittleEndian<int32_t>(bytes.data() + 4 * i);
  return QRect(v[0], v[1], v[2], v[3]);
}

bool WritePosData(const QString& key, const QRect& geometry) {
  const QString path = PositionFilePath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  IniFile file(path);
  std::array<char, 16> bytes{};
  const int32_t v[4] = {geometry.left(), geometry.top(), geometry.width(), geometry.height()};
  for (int i = 0; i < 4; ++i) qToLittleEndian<int32_t>(v[i], bytes.data() + 4 * i);
  file.WriteBinary(key, QStringLiteral("PosData"), bytes.data(), 16);
  return file.Save();
}

TVxPosSave::TVxPosSave(QWidget* owner, const QString& key) : QObject(owner), owner_(owner), key_(key) {
  saveTimer_.setSingleShot(true);
  saveTimer_.setInterval(500);
  connect(&saveTimer_, &QTimer::timeout, this, &TVxPosSave::Save);
  if (owner_) owner_->installEventFilter(this);
}

TVxPosSave::~TVxPosSave() {
  if (dirty_) Save();
}

bool TVxPosSave::Load() {
  // Set even when nothing is stored; otherwise a first run could never save.
  loaded_ = true;
  if (!owner_) return false;
  const std::optional<QRect> stored = ReadPosData(key_);
  if (!stored) return false;
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  const QScreen* primary = QGuiApplication::primaryScreen();
  const QRect place = PlaceOnScreens(*stored, screens, primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768));
  if (place.isEmpty()) return false;
  owner_->move(place.topLeft());
  owner_->resize(place.size());
  // The move and resize above can pass through eventFilter and set the flag, though the place came
  // from the file.
  dirty_ = false;
  return true;
}

void TVxPosSave::Save() {
  saveTimer_.stop();
  // Returning before the flag is cleared keeps a change pending while the tag is set.
  if (!owner_ || !loaded_ || tag_ != 0) return;
  dirty_ = false;
  // pos() includes the window frame and size() does not, matching move() and resize() in Load.
  WritePosData(key_, QRect(owner_->pos(), owner_->size()));
}

bool TVxPosSave::eventFilter(QObject* watched, QEvent* event) {
  if (watched == owner_) {
    switch (event->type()) {
      case QEvent::Show:
        if (!loaded_) Load();
        break;
      case QEvent::Move:
      case QEvent::Resize:
        if (loaded_ && owner_->isVisible()) {
          dirty_ = true;
          saveTimer_.start();
        }
        break;
      case QEvent::Hide:
      case QEvent::Close:
        if (dirty_) Save();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}
