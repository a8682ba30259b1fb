/*
 * Builds an editor for each input control of one plug-in and sends each change straight to the
 * host. The values found at opening are kept aside, so that reject can put them back, while accept
 * has the host save the current ones as a preset. Editors, kept values and host calls share one
 * index, the position among the input controls, and must stay in the same order.
 */
#include "player/app/ladspa_config_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "common/platform/report.h"
#include "player/sound/dsp_plugin_host.h"

namespace {

// Decimals that show a useful step of the range.
int DecimalsFor(float span, bool integer) {
  // The span is the maximum less the minimum: 20 to 20000 gives one decimal, -24 to 24 gives two,
  // 0 to 1 gives four.
  if (integer) return 0;
  if (span >= 1000.0f) return 1;
  if (span >= 10.0f) return 2;
  return 4;
}

}  // namespace

// The earlier values are copied in the initializer list, before any editor exists that could
// change them.
TLadspaConfigDialog::TLadspaConfigDialog(DspPluginHost& host, int row, QWidget* parent)
    : QDialog(parent), host_(host), row_(row), before_(host.Values(row)) {
  setObjectName(QStringLiteral("LadspaConfigDialog"));
  const ladspa_host::PluginInfo* info = host.Info(row);
  setWindowTitle(info ? info->name : QString());
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  const int rate = host.ConfigureRate();
  // Without plug-in information the list is an empty vector of the same type, and the dialog shows
  // only the "no settings" label and the buttons.
  const std::vector<const ladspa_host::ControlPort*> controls = info ? info->InputControls() : decltype(info->InputControls()){};
  for (size_t i = 0; i < controls.size(); ++i) {
    const ladspa_host::ControlPort& c = *controls[i];
    const int index = static_cast<int>(i);
    // The host may hold fewer values than there are controls; the rest start from the port's
    // default at this rate.
    const float value = i < before_.size() ? before_[i] : ladspa_host::ControlDefault(c, rate);
    const float def = ladspa_host::ControlDefault(c, rate);
    QWidget* editor;
    if (c.toggled) {
      auto* box = new QCheckBox(this);
      box->setChecked(value > 0.0f);
      connect(box, &QCheckBox::toggled, this, [this, index](bool on) { host_.SetValue(row_, index, on ? 1.0f : 0.0f); });
      editor = box;
    } else {
      auto* spin = new QDoubleSpinBox(this);
      const float lo = ladspa_host::ControlMinimum(c, rate);
      const float hi = ladspa_host::ControlMaximum(c, rate);
      // The decimals come first because the spin box rounds its range and value to them: with the
      // usual two, 0.001 would become 0. The change signal is connected last, so filling in the
      // editor sends nothing to the host.
      spin->setDecimals(DecimalsFor(hi - lo, c.integer));
      spin->setRange(lo, hi);
      spin->setSingleStep(c.integer ? 1.0 : (hi - lo) / 100.0);
      spin->setValue(value);
      connect(spin, &QDoubleSpinBox::valueChanged, this,
              [this, index](double v) { host_.SetValue(row_, index, static_cast<float>(v)); });
      editor = spin;
    }
    editor->setToolTip(QStringLiteral("Default: %1").arg(def));
    editors_.push_back(editor);
    form->addRow(c.name + ':', editor);
  }
  if (controls.empty()) layout->addWidget(new QLabel(QStringLiteral("This plug-in has no settings."), this));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TLadspaConfigDialog::accept() {
  QString error;
  // A failed save is reported, but the dialog still closes and the running plug-in keeps the new
  // values.
  if (!host_.SavePreset(row_, &error))
    ReportMessage(MessageKind::Error, QStringLiteral("Plug-in settings"),
                  QStringLiteral("The settings cannot be saved: %1").arg(error));
  QDialog::accept();
}

void TLadspaConfigDialog::reject() {
  // Each change has already reached the plug-in, so cancelling means sending the old values again.
  // Esc comes here too, through QDialog.
  for (size_t i = 0; i < before_.size(); ++i) host_.SetValue(row_, static_cast<int>(i), before_[i]);
  QDialog::reject();
}
