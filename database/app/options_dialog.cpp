/*
 * Builds a settings dialog of three tabs whose controls write straight into the caller's
 * BaseOptions. After each write it emits `changed`, so the owner can apply the new values while
 * the dialog is open; closing it neither commits nor undoes anything. The tables at the top drive
 * the loops in the constructor, and a table's index ties a control to its option. Colours and the
 * font pass through SetColour and SetFont, which store the choice before signalling.
 */
#include "database/app/options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "database/operations/catalogue_table_model.h"

namespace {

// Pairs a caption with a pointer to the bool it controls, so one loop can both show and store
// every switch.
struct SwitchSpec {
  const char* caption;
  bool CatalogueOptions::*member;
};
// The order matters: entry i becomes the control "CheckBox" i + 1, and translated captions are
// found by that name. The quick search entry, seventh here, is "CheckBox7". The constructor's loop
// counts these eight entries.
const SwitchSpec kSwitches[] = {
    {"Не добавлять файлы с пустыми тегами", &CatalogueOptions::noEmpty},
    {"Не показывать сообщения об ошибках", &CatalogueOptions::noError},
    {"Не перепроверять время", &CatalogueOptions::checkTimeOnce},
    {"Считать время сразу", &CatalogueOptions::countTime},
    {"Заменять файлы при копировании", &CatalogueOptions::overwriteOnCopy},
    {"При загрузке открывать последнюю базу", &CatalogueOptions::openLastBase},
    {"Быстрый поиск", &CatalogueOptions::qSearch},
    {"Extract info from Filename if tag not exists", &CatalogueOptions::parseFN},
};
// The index is the slot in BaseOptions::colours, and the text also forms the object name, such as
// "SampleMP3".
const char* const kSampleNames[] = {"MP3", "WMA", "OGG", "WAV"};
// The index is the value stored in monType, so "Normal" is 3; reordering would change the meaning
// of saved options.
const char* const kOutputs[] = {"Left channel", "Rear channel", "2nd Device (need restart)", "Normal"};

// A sample panel that opens the colour dialog when clicked.
class ClickFilter : public QObject {
 public:
  ClickFilter(QObject* parent, std::function<void()> onClick) : QObject(parent), onClick_(std::move(onClick)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // QLabel has no clicked signal, so the button's release stands for the click. It is consumed
    // here; other events take the normal path.
    if (event->type() == QEvent::MouseButtonRelease) {
      onClick_();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

TOptFrm::TOptFrm(BaseOptions& options, const QFont& listFont, QWidget* parent)
    : QDialog(parent), options_(options), font_(listFont) {
  setObjectName(QStringLiteral("OptFrm"));
  setWindowTitle(QStringLiteral("Settings"));
  auto* layout = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  layout->addWidget(tabs);

  auto* general = new QWidget(tabs);
  auto* generalLayout = new QVBoxLayout(general);
  for (int i = 0; i < 8; ++i) {
    switches_[i] = new QCheckBox(QString::fromUtf8(kSwitches[i].caption), general);
    switches_[i]->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
    // Set before the connection below, so filling in the current values does not emit `changed`.
    switches_[i]->setChecked(options_.catalogue.*kSwitches[i].member);
    generalLayout->addWidget(switches_[i]);
    connect(switches_[i], &QCheckBox::toggled, this, [this, i](bool on) {
      options_.catalogue.*kSwitches[i].member = on;
      emit changed();
    });
  }
  generalLayout->addStretch(1);
  general->setObjectName(QStringLiteral("TabGeneral"));  // named for the language file
  tabs->addTab(general, QStringLiteral("Общие"));

  auto* colours = new QWidget(tabs);
  auto* grid = new QGridLayout(colours);
  for (int slot = 0; slot < 4; ++slot) {
    grid->addWidget(new QLabel(QLatin1String(kSampleNames[slot]), colours), slot, 0);
    auto* sample = new QLabel(QStringLiteral("AaBbCcdefghijklmn 1234567890"), colours);
    sample->setObjectName(QStringLiteral("Sample%1").arg(kSampleNames[slot]));
    sample->setFrameShape(QFrame::Panel);
    sample->setFrameShadow(QFrame::Sunken);
    // Without this the label would not paint the palette's Window colour that ShowSamples sets.
    sample->setAutoFillBackground(true);
    sample->setCursor(Qt::PointingHandCursor);
    // The sample is the filter's parent, so the filter is destroyed together with it. The slot is
    // captured by value because the loop variable is gone by the time of a click.
    sample->installEventFilter(new ClickFilter(sample, [this, slot] {
      const QColor chosen = QColorDialog::getColor(ColourFromBgr(options_.colours[slot]), this);
      // A cancelled colour dialog returns an invalid colour, which leaves the slot unchanged.
      if (chosen.isValid()) SetColour(slot, chosen);
    }));
    samples_[slot] = sample;
    grid->addWidget(sample, slot, 1);
  }
  auto* fontButton = new QPushButton(QStringLiteral("Изменить шрифт..."), colours);
  fontButton->setObjectName(QStringLiteral("btnFont"));
  grid->addWidget(fontButton, 4, 1, Qt::AlignLeft);
  grid->setRowStretch(5, 1);
  connect(fontButton, &QPushButton::clicked, this, [this] {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font_, this);
    if (ok) SetFont(chosen);
  });
  colours->setObjectName(QStringLiteral("TabColour"));
  tabs->addTab(colours, QStringLiteral("Цвет"));

  auto* output = new QWidget(tabs);
  auto* outputLayout = new QVBoxLayout(output);
  auto* group = new QGroupBox(QStringLiteral(" Playback type "), output);
  auto* groupLayout = new QVBoxLayout(group);
  auto* buttons = new QButtonGroup(this);
  for (int type = 0; type < 4; ++type) {
    outputs_[type] = new QRadioButton(QLatin1String(kOutputs[type]), group);
    // A monType outside 0 to 3 leaves all four buttons unchecked until one is clicked.
    outputs_[type]->setChecked(options_.monType == type);
    buttons->addButton(outputs_[type], type);
    groupLayout->addWidget(outputs_[type]);
  }
  // idClicked comes from the user's clicks, not from setChecked, and its id is the type given to
  // addButton.
  connect(buttons, &QButtonGroup::idClicked, this, [this](int type) {
    options_.monType = type;
    emit changed();
  });
  outputLayout->addWidget(group);
  outputLayout->addStretch(1);
  tabs->addTab(output, QStringLiteral("Output"));

  auto* close = new QDialogButtonBox(this);
  QPushButton* closeButton = close->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::AcceptRole);
  closeButton->setObjectName(QStringLiteral("btnClose"));
  closeButton->setDefault(true);
  connect(close, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(close);
  ShowSamples();
}

void TOptFrm::SetColour(int slot, const QColor& colour) {
  options_.colours[slot] = ColourToBgr(colour);
  ShowSamples();
  emit changed();
}

void TOptFrm::SetFont(const QFont& font) {
  font_ = font;
  options_.fontName = font.family();
  // pointSize() is -1 for a font sized in pixels; the previous size is kept then.
  options_.fontSize = font.pointSize() > 0 ? font.pointSize() : options_.fontSize;
  // The style is a bit sum: bold 2, italic 4, underline 8, strikeout 16. Bold italic gives 6, a
  // plain font 0.
  options_.fontStyle = (font.bold() ? 2 : 0) | (font.italic() ? 4 : 0) | (font.underline() ? 8 : 0) | (font.strikeOut() ? 16 : 0);
  emit changed();
}

void TOptFrm::ShowSamples() {
  for (int slot = 0; slot < 4; ++slot) {
    QPalette palette = samples_[slot]->palette();
    palette.setColor(QPalette::WindowText, ColourFromBgr(options_.colours[slot]));
    // The sample gets the Base colour, the background of text and list views, so the text colour
    // is judged against it.
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    samples_[slot]->setPalette(palette);
  }
}
