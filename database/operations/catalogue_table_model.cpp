/*
 * Serves catalogue rows to a Qt view on demand: texts and colours are looked up in the catalogue
 * when the view asks, and no record is copied here. The row count is cached at construction and by
 * Refresh, so the view keeps the old count until Refresh runs. Lookups therefore also check the
 * catalogue's current count before they touch a row.
 */
#include "database/operations/catalogue_table_model.h"

#include "common/util/utilities.h"
#include "database/catalogue/catalogue.h"
#include "database/operations/base_options.h"

// Red sits in the lowest byte: 0x000080 gives red 128, and 0x800000 gives blue 128. The top byte
// is ignored.
QColor ColourFromBgr(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

uint32_t ColourToBgr(const QColor& colour) {
  return uint32_t(colour.red()) | uint32_t(colour.green()) << 8 | uint32_t(colour.blue()) << 16;
}

CatalogueTableModel::CatalogueTableModel(Catalogue& catalogue, QObject* parent)
    : QAbstractTableModel(parent), catalogue_(catalogue), captions_(DefaultCaptions()) {
  // Taken from BaseOptions so that a model without SetColours shows the same colours as a missing
  // ini key.
  const BaseOptions defaults;
  for (int i = 0; i < 4; ++i) colours_[i] = ColourFromBgr(defaults.colours[i]);
  rows_ = static_cast<int>(catalogue_.RowCount());
}

QStringList CatalogueTableModel::DefaultCaptions() {
  return {QStringLiteral("Исполнитель"), QStringLiteral("Название"), QStringLiteral("Альбом"),
          QStringLiteral("Год"),         QStringLiteral("Жанр"),     QStringLiteral("Комментарий"),
          QStringLiteral("Время"),       QStringLiteral("Имя файла на диске"), QStringLiteral("Size")};
}

QList<int> CatalogueTableModel::DefaultWidths() { return {160, 160, 160, 44, 70, 160, 60, 650, 0}; }

void CatalogueTableModel::Refresh() {
  // The count changes between begin and end, so that views drop their old indexes before they ask
  // for the new size.
  beginResetModel();
  rows_ = static_cast<int>(catalogue_.RowCount());
  endResetModel();
}

void CatalogueTableModel::SetColours(const std::array<QColor, 4>& colours) {
  colours_ = colours;
  // Without rows the last index would have row -1, so nothing is announced. Naming the role tells
  // views that the texts are unchanged.
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, kColumns - 1), {Qt::ForegroundRole});
}

void CatalogueTableModel::SetCaptions(const QStringList& captions) {
  captions_ = captions;
  emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

// A flat table: cells have no children, so a valid parent must report 0.
int CatalogueTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int CatalogueTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QString CatalogueTableModel::CellText(int row, int column) const {
  // rows_ is what the view believes; the catalogue may have shrunk since the last Refresh, so both
  // bounds are needed.
  if (row < 0 || row >= rows_ || row >= catalogue_.RowCount()) return QString();
  const CatalogueRecord& r = catalogue_.Row(row);
  switch (column) {
    case Catalogue::ColArtist: return r.artist.Text();
    case Catalogue::ColTitle: return r.title.Text();
    case Catalogue::ColAlbum: return r.album.Text();
    case Catalogue::ColYear: return r.year.Text();
    case Catalogue::ColGenre: return r.genre.Text();
    case Catalogue::ColComment: return r.comment.Text();
    case Catalogue::ColTime: return FormatMinSec(r.duration);
    case Catalogue::ColFile: return r.file.Text();
    case Catalogue::ColSize: return QString::number(r.size);
    default: return QString();
  }
}

QVariant CatalogueTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole) return CellText(index.row(), index.column());
  // This path calls Row directly, without CellText's checks, so it needs its own bound. The slot
  // indexes colours_, whose order must stay that of BaseOptions::ColourSlot.
  if (role == Qt::ForegroundRole && index.row() < catalogue_.RowCount())
    return colours_[ColourSlotOf(catalogue_.Row(index.row()).file.Text())];
  return {};
}

QVariant CatalogueTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // A caption list shorter than the columns yields "-" for the rest instead of an index out of
  // range.
  return captions_.value(section, QStringLiteral("-"));
}
