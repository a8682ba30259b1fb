/*
 * Connects the catalogue to a player through window messages and a shared memory block. Start
 * registers the window and loads the base; a hello then names the player and opens its block,
 * which searches need before they can be answered. Each search reads its text from the block,
 * writes the hits behind it and reports the counts by message. Closing has two steps, BeginClose
 * and FinishClose, and the flags `searching_`, `closing_` and `closed_` keep them in order when
 * messages arrive in the middle of other work.
 */
#include "database/exchange/player_link.h"

#include <QDir>
#include <QFileInfo>

#include "common/ipc/protocol.h"
#include "common/platform/program_folder.h"
#include "common/platform/report.h"
#include "database/catalogue/catalogue.h"

PlayerLink::PlayerLink(Catalogue& catalogue, const BaseCommandLine& commandLine, ipc::MessageBus& bus, QObject* parent)
    : QObject(parent), catalogue_(catalogue), commandLine_(commandLine), bus_(bus), player_(commandLine.playerWindow) {
  pingTimer_.setInterval(kPingIntervalMs);
  connect(&pingTimer_, &QTimer::timeout, this, &PlayerLink::PingTick);
}

PlayerLink::~PlayerLink() {
  // The registered handler holds `this`, so it must not outlive the object. After BeginClose the
  // handle is already 0.
  if (window_ != 0) bus_.UnregisterWindow(window_);
}

QString PlayerLink::HiddenTitle() const {
  // Uses the command line's handle, not `player_`, which a hello can change:
  // NewerDatabaseRegistered finds rivals by this same title.
  return QString::fromLatin1(kHiddenDatabaseTitle) + QString::number(commandLine_.playerWindow);
}

bool PlayerLink::Start(const QString& visibleTitle) {
  QString error;
  window_ = bus_.RegisterWindow(
      kDatabaseWindowClass, commandLine_.Hidden() ? HiddenTitle() : visibleTitle,
      [this](uint32_t message, int64_t w, int64_t l) { return HandleMessage(message, w, l); }, &error);
  if (window_ == 0) qWarning("Base: the window is not reachable by the player: %s", qPrintable(error));
  // The registration time is read back from the bus so that it can be compared with other windows'
  // times.
  for (const ipc::WindowInfo& info : bus_.EnumerateWindows())
    if (info.handle == window_) registeredUs_ = info.registeredUs;
  // The base of the command line, once the window can be reached.
  LoadBase(commandLine_.baseFile.isEmpty() ? QStringLiteral("---") : commandLine_.baseFile);
  if (commandLine_.Hidden()) pingTimer_.start();
  return window_ != 0;
}

void PlayerLink::SetVisibleTitle(const QString& title) {
  // A hidden window keeps its title, because it is found by it.
  if (window_ != 0 && !commandLine_.Hidden()) bus_.SetWindowTitle(window_, title);
}

void PlayerLink::LoadBase(const QString& path) {
  catalogue_.Load(path);
  const QFileInfo info(path);
  // A missing file is stored as an invalid date and size -1, so its later appearance counts as a
  // change.
  loadedModified_ = info.exists() ? info.lastModified() : QDateTime();
  loadedSize_ = info.exists() ? info.size() : -1;
}

void PlayerLink::ReloadIfChanged() {
  const QString path = catalogue_.BFName();
  if (path == QLatin1String("---")) return;
  const QFileInfo info(path);
  const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
  const qint64 size = info.exists() ? info.size() : -1;
  if (modified != loadedModified_ || size != loadedSize_) LoadBase(path);
}

int64_t PlayerLink::HandleMessage(uint32_t message, int64_t wParam, int64_t lParam) {
  if (closing_) return 0;
  switch (message) {
    case UM_HELLO:
      if (lParam == kHelloDatabase) Hello(static_cast<ipc::WindowHandle>(wParam));
      return 0;
    case UM_SEARCH:
      AnswerSearch(static_cast<int>(wParam));
      return 0;
    case UM_CLOSE:
      BeginClose();
      return 0;
    case UM_SHOW:
      emit showRequested();
      return 0;
    case UM_HIDE:
      emit hideRequested();
      return 0;
    default:
      return 0;
  }
}

void PlayerLink::Hello(ipc::WindowHandle player) {
  if (player == 0) return;
  player_ = player;
  // While the catalogue is busy the load is skipped, but the player's block is still opened below.
  if (!commandLine_.baseFile.isEmpty() && commandLine_.baseFile != catalogue_.BFName() && !catalogue_.Busy())
    LoadBase(commandLine_.baseFile);
  block_.Close();
  QString error;
  if (!block_.Open(ipc::SearchBlockName(player_), kSearchBlockBytes, &error)) {
    qWarning("Base: search block: %s", qPrintable(error));
    ReportMessage(MessageKind::Error, QStringLiteral("Error"), QStringLiteral("Error: hMapFile=0!"));
  }
}

void PlayerLink::AnswerSearch(int field) {
  // A request outside 0..7 names no search edit; one that arrives while another is answered
  // (or while the catalogue is busy) cannot be run now. Neither is answered.
  if (!block_.IsOpen() || player_ == 0 || field < 0 || field > 7 || searching_ || catalogue_.Busy()) return;
  // Set until the answer is sent, so a UM_CLOSE arriving meanwhile leaves the block open; the last
  // line here then finishes the close.
  searching_ = true;
  if (commandLine_.Hidden()) ReloadIfChanged();
  unsigned char* data = block_.Data();
  const QString text = SearchRequestText(reinterpret_cast<const char*>(data), kSearchSlotBytes);
  // The block starts with the request text slot; the result records follow it directly.
  auto* results = reinterpret_cast<CatalogueRecord*>(data + kSearchSlotBytes);
  const qsizetype sent = catalogue_.PlayerSearch(field, text, results, kSearchResultSlots);
  if (sent >= 0) {
    // With 20000 hits and 15000 sent, lParam is 20000; with 40 hits all sent, it is 0. A negative
    // `sent` sends no answer.
    const qsizetype hits = catalogue_.RowCount();
    bus_.SendMessage(player_, UM_SEARCH, sent, hits > sent ? hits : 0);
  }
  searching_ = false;
  if (closing_) FinishClose();
}

bool PlayerLink::ExportToPlayer(QString* error) {
  const QString path = ExportPath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (!catalogue_.WritePlaylist(path)) {
    if (error) *error = QStringLiteral("Cannot write %1").arg(path);
    return false;
  }
  // Without a known player the file is still written and the result is true.
  if (player_ != 0) bus_.SendMessage(player_, UM_LOAD_TEMP_LIST, kTempListDatabase, 0);
  return true;
}

QString PlayerLink::ExportPath() { return ProgramFolder() + QStringLiteral("Temp/DBTemp.m3u"); }

bool PlayerLink::NewerDatabaseRegistered() const {
  const QString title = HiddenTitle();
  for (const ipc::WindowInfo& info : bus_.EnumerateWindows()) {
    if (info.handle == window_ || info.className != QLatin1String(kDatabaseWindowClass) || info.title != title) continue;
    // On equal times the higher handle counts as newer: of handles 5 and 9, only 5 sees a newer
    // one, so the two do not both close.
    if (info.registeredUs > registeredUs_ || (info.registeredUs == registeredUs_ && info.handle > window_)) return true;
  }
  return false;
}

void PlayerLink::PingTick() {
  if (closing_ || !commandLine_.Hidden()) return;
  // No known player counts as an unanswered ping and leads to closing.
  const int64_t answer = player_ != 0 ? bus_.SendMessage(player_, UM_PING, 0, 0, kPingTimeoutMs) : 0;
  if (closing_) return;  // a UM_CLOSE arrived while the ping waited
  if (answer != kPlayerPingAnswer || NewerDatabaseRegistered()) BeginClose();
}

void PlayerLink::BeginClose() {
  if (closing_) return;
  // Set before the rest, so messages arriving from here on are ignored by HandleMessage.
  closing_ = true;
  pingTimer_.stop();
  if (window_ != 0) bus_.UnregisterWindow(window_);
  window_ = 0;
  if (!searching_) FinishClose();
}

void PlayerLink::FinishClose() {
  if (closed_) return;
  // A scan, check, search or statistics run of the window ends first.
  if (catalogue_.Busy()) {
    // Tries again until the catalogue is free. With `this` as context, a pending retry is dropped
    // if the link is destroyed.
    QTimer::singleShot(kCloseRetryMs, this, &PlayerLink::FinishClose);
    return;
  }
  // Ensures that closeRequested is emitted only once.
  closed_ = true;
  block_.Close();
  emit closeRequested();
}
