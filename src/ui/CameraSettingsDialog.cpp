// GStreamer first: its headers must not see Qt's keyword macros.
#include <gst/gst.h>
#include <gst/video/colorbalance.h>

#include "ui/CameraSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

namespace {

// Picture controls worth offering; the rest of an element's properties are
// plumbing (device paths, buffer sizes, timestamps).
constexpr const char* kPictureProperties[] = {"brightness", "contrast", "saturation", "hue", "pattern", "motion", "flip"};

// The element that carries the picture controls: the source itself, or inside a
// bin the child that implements colour balance.
GstColorBalance* findColorBalance(GstElement* source) {
  // Both branches hand the caller a reference of its own, which it must release: the source gets
  // an extra reference, and gst_bin_get_by_interface returns its child already referenced.
  if (GST_IS_COLOR_BALANCE(source)) return GST_COLOR_BALANCE(gst_object_ref(source));
  if (GST_IS_BIN(source)) {
    if (GstElement* e = gst_bin_get_by_interface(GST_BIN(source), GST_TYPE_COLOR_BALANCE)) return GST_COLOR_BALANCE(e);
  }
  // Neither a colour balance nor a bin: the dialog gets no channel sliders.
  return nullptr;
}

}  // namespace

CameraSettingsDialog::CameraSettingsDialog(GstElement* source, const QString& deviceName, QWidget* parent)
    : QDialog(parent), source_(GST_ELEMENT(gst_object_ref(source))) {
  setWindowTitle(deviceName);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  // Colour balance must come first: addProperties skips any property whose name already appears in
  // names_, so a camera channel labelled "Brightness" hides the property "brightness".
  addColorBalance(form);
  addProperties(form);
  // names_ is empty only when neither pass added a control.
  if (names_.isEmpty()) layout->addWidget(new QLabel(tr("This device has no settings."), this));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

CameraSettingsDialog::~CameraSettingsDialog() { gst_object_unref(source_); }

void CameraSettingsDialog::addColorBalance(QFormLayout* form) {
  // This reference only covers the loop and is released after it; each slider takes its own.
  GstColorBalance* balance = findColorBalance(source_);
  if (!balance) return;
  // The channel list belongs to the balance element and is not freed here.
  for (const GList* l = gst_color_balance_list_channels(balance); l; l = l->next) {
    GstColorBalanceChannel* channel = GST_COLOR_BALANCE_CHANNEL(l->data);
    const QString label = QString::fromUtf8(channel->label);
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(label);
    slider->setRange(channel->min_value, channel->max_value);
    // The value is set before the slider is connected, so showing the current setting does not
    // write it back to the camera.
    slider->setValue(gst_color_balance_get_value(balance, channel));
    // The dialog holds the element; the channel lives as long as the element does.
    gst_object_ref(balance);
    gst_object_ref(channel);
    connect(slider, &QSlider::valueChanged, this,
            [balance, channel](int v) { gst_color_balance_set_value(balance, channel, v); });
    // This connection has no context object, so it runs whenever the slider is destroyed,
    // including with the dialog, and drops the references taken just above.
    connect(slider, &QObject::destroyed, [balance, channel] {
      gst_object_unref(channel);
      gst_object_unref(balance);
    });
    form->addRow(label, slider);
    names_.append(label);
  }
  gst_object_unref(balance);
}

void CameraSettingsDialog::addProperties(QFormLayout* form) {
  GObject* object = G_OBJECT(source_);
  for (const char* name : kPictureProperties) {
    GParamSpec* pspec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), name);
    // Missing, read-only and construct-only properties are skipped, since a running element cannot
    // accept them.
    if (!pspec || !(pspec->flags & G_PARAM_WRITABLE) || (pspec->flags & G_PARAM_CONSTRUCT_ONLY)) continue;
    // A camera's colour-balance channel of the same name already has a slider.
    if (names_.contains(QString::fromLatin1(name), Qt::CaseInsensitive)) continue;
    QWidget* control = nullptr;
    const GType type = G_PARAM_SPEC_VALUE_TYPE(pspec);
    // Each item carries its enum value as data. The current value is selected before the connect
    // below, so it is not written back; if no value matches, the first entry stays selected.
    if (G_IS_PARAM_SPEC_ENUM(pspec)) {
      auto* combo = new QComboBox(this);
      GEnumClass* enums = G_PARAM_SPEC_ENUM(pspec)->enum_class;
      gint current = 0;
      g_object_get(object, name, &current, nullptr);
      for (guint i = 0; i < enums->n_values; ++i) {
        combo->addItem(QString::fromUtf8(enums->values[i].value_nick), enums->values[i].value);
        if (enums->values[i].value == current) combo->setCurrentIndex(static_cast<int>(i));
      }
      // name points into the static kPictureProperties array, so capturing the pointer stays valid
      // for the dialog's lifetime.
      connect(combo, &QComboBox::currentIndexChanged, this, [this, combo, name](int) {
        g_object_set(G_OBJECT(source_), name, combo->currentData().toInt(), nullptr);
      });
      control = combo;
    } else if (type == G_TYPE_BOOLEAN) {
      auto* box = new QCheckBox(this);
      gboolean current = FALSE;
      g_object_get(object, name, &current, nullptr);
      box->setChecked(current);
      connect(box, &QCheckBox::toggled, this,
              [this, name](bool on) { g_object_set(G_OBJECT(source_), name, on ? TRUE : FALSE, nullptr); });
      control = box;
    } else if (G_IS_PARAM_SPEC_INT(pspec)) {
      auto* spin = new QSpinBox(this);
      // The range is set before the value; otherwise the spin box's default range of 0 to 99 would
      // clamp a current value such as 128.
      spin->setRange(G_PARAM_SPEC_INT(pspec)->minimum, G_PARAM_SPEC_INT(pspec)->maximum);
      gint current = 0;
      g_object_get(object, name, &current, nullptr);
      spin->setValue(current);
      connect(spin, &QSpinBox::valueChanged, this,
              [this, name](int v) { g_object_set(G_OBJECT(source_), name, v, nullptr); });
      control = spin;
    } else if (G_IS_PARAM_SPEC_DOUBLE(pspec)) {
      auto* spin = new QDoubleSpinBox(this);
      spin->setRange(G_PARAM_SPEC_DOUBLE(pspec)->minimum, G_PARAM_SPEC_DOUBLE(pspec)->maximum);
      // Three decimals: a value finer than 0.001 is rounded when shown, and that rounded value is
      // what gets written back after an edit.
      spin->setDecimals(3);
      gdouble current = 0.0;
      g_object_get(object, name, &current, nullptr);
      spin->setValue(current);
      connect(spin, &QDoubleSpinBox::valueChanged, this,
              [this, name](double v) { g_object_set(G_OBJECT(source_), name, v, nullptr); });
      control = spin;
    }
    // Property types with no matching branch, such as unsigned or string, get no row.
    if (!control) continue;
    control->setObjectName(QString::fromLatin1(name));
    form->addRow(QString::fromLatin1(name), control);
    names_.append(QString::fromLatin1(name));
  }
}
