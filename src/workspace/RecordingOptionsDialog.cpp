/*
 * Shows a wrapped description with the frame rate, three whole-second spin boxes seeded from the
 * given settings and limited by MotionTakeSettings' bounds, and OK and Cancel. settings() reads
 * the boxes back into a new MotionTakeSettings.
 */
#include "workspace/RecordingOptionsDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Limits are truncated and the value rounded to whole seconds: a value of 2.6 shows as 3, and a
// minimum of 0.5 becomes 0.
QSpinBox* seconds(double value, double minimum, double maximum) {
  auto* box = new QSpinBox;
  box->setRange(static_cast<int>(minimum), static_cast<int>(maximum));
  box->setValue(static_cast<int>(std::lround(value)));
  box->setSuffix(QStringLiteral(" s"));
  return box;
}

}  // namespace

RecordingOptionsDialog::RecordingOptionsDialog(const MotionTakeSettings& settings, int frameRate, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Recording Options"));
  auto* layout = new QVBoxLayout(this);
  auto* about = new QLabel(QStringLiteral("Takes are Motion JPEG AVI files of the composition at %1 frames a second, "
                                          "with the sound of the default sound input when there is one.")
                               .arg(frameRate));
  about->setWordWrap(true);
  layout->addWidget(about);
  auto* form = new QFormLayout;
  using S = MotionTakeSettings;
  preRoll_ = seconds(settings.preRoll, S::kMinPreRoll, S::kMaxPreRoll);
  postRoll_ = seconds(settings.postRoll, S::kMinPostRoll, S::kMaxPostRoll);
  longest_ = seconds(settings.maxLength, S::kMinLength, S::kMaxLength);
  form->addRow(QStringLiteral("Record on motion keeps before the motion"), preRoll_);
  form->addRow(QStringLiteral("and goes on after the last motion for"), postRoll_);
  form->addRow(QStringLiteral("Longest take"), longest_);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

MotionTakeSettings RecordingOptionsDialog::settings() const {
  // Starts from a default-made settings object, so any field other than these three has its
  // default, not the value passed to the constructor.
  MotionTakeSettings s;
  s.preRoll = preRoll_->value();
  s.postRoll = postRoll_->value();
  s.maxLength = longest_->value();
  // Passed through bounded() before it is returned.
  return s.bounded();
}
