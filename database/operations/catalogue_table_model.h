#pragma once
// The database window's list as a virtual table over the catalogue's shown rows (`List`): one
// row per record, the nine columns of the list (the last, "Size", hidden), texts read from the
// record when a row is painted, the text colour by the file's extension. The window resets the
// model after each catalogue operation. UI thread only.
#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <array>

class Catalogue;

class CatalogueTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kColumns = 9;
  explicit CatalogueTableModel(Catalogue& catalogue, QObject* parent = nullptr);

  // The catalogue's rows changed (count or contents).
  void Refresh();
  // Row colours MP3, WMA, OGG, WAV.
  void SetColours(const std::array<QColor, 4>& colours);
  const std::array<QColor, 4>& Colours() const { return colours_; }
  // Column captions ("Main.ListColumns" c0..c8).
  void SetCaptions(const QStringList& captions);
  static QStringList DefaultCaptions();
  static QList<int> DefaultWidths();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // The text of one cell (the display role).
  QString CellText(int row, int column) const;

 private:
  Catalogue& catalogue_;
  int rows_ = 0;
  std::array<QColor, 4> colours_;
  QStringList captions_;
};

// A Windows blue-green-red colour value as a colour, and back.
QColor ColourFromBgr(uint32_t bgr);
uint32_t ColourToBgr(const QColor& colour);
