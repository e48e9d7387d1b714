/*
 * Builds a modal about box of fixed width, with an icon beside a column of name, version, credits
 * and comments, and an OK button that accepts the dialog. The credits line is made at construction
 * from the Qt, GStreamer and RtMidi versions reported at run time. Each time the box is shown it
 * centres itself on the primary screen's available area, then raises and activates itself.
 */
#include "mirror/AboutDialog.h"

#include <gst/gst.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtGlobal>

#include <rtmidi/RtMidi.h>

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("About"));
  setModal(true);
  // The mirror and its settings window stay on top of other windows; the
  // about box must show above them, not hidden behind the settings window.
  setWindowFlag(Qt::WindowStaysOnTopHint);

  auto* icon = new QLabel(this);
  // The icon comes from the Qt resource system and is scaled to fit 48 by 48 while keeping its
  // aspect ratio.
  icon->setPixmap(QPixmap(QStringLiteral(":/orvane/orvane-48.png")).scaled(48, 48, Qt::KeepAspectRatio,
                                                                       Qt::FastTransformation));
  icon->setAlignment(Qt::AlignTop);

  productName_ = new QLabel(QStringLiteral("Orvane"), this);
  QFont bold = productName_->font();
  bold.setBold(true);
  // The product name is one and a half times the label's default point size.
  bold.setPointSizeF(bold.pointSizeF() * 1.5);
  productName_->setFont(bold);
  version_ = new QLabel(QStringLiteral("Version 1.0 Beta"), this);
  creditsHeading_ = new QLabel(QStringLiteral("Credits"), this);
  QFont headingFont = creditsHeading_->font();
  headingFont.setBold(true);
  creditsHeading_->setFont(headingFont);
  credits_ = new QLabel(creditsText(), this);
  credits_->setWordWrap(true);
  comments_ = new QLabel(QStringLiteral("A webcam mirror that watches for motion. Copyright 2026 Veltrani."), this);
  comments_->setWordWrap(true);
  okButton_ = new QPushButton(QStringLiteral("OK"), this);
  okButton_->setDefault(true);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  text->addWidget(productName_);
  text->addWidget(version_);
  text->addSpacing(8);
  text->addWidget(creditsHeading_);
  text->addWidget(credits_);
  text->addSpacing(8);
  text->addWidget(comments_);
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addLayout(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okButton_);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(buttons);
  setFixedWidth(360);
}

QString AboutDialog::creditsText() {
  guint major = 0, minor = 0, micro = 0, nano = 0;
  // Only major, minor and micro go into the text, as three dotted numbers.
  gst_version(&major, &minor, &micro, &nano);
  // Each arg call fills the lowest remaining placeholder, so the five values land in order in %1
  // to %5.
  return QStringLiteral("Built on Qt %1, GStreamer %2.%3.%4 and RtMidi %5.")
      .arg(QString::fromLatin1(qVersion()))
      .arg(major)
      .arg(minor)
      .arg(micro)
      .arg(QString::fromStdString(RtMidi::getVersion()));
}

void AboutDialog::showEvent(QShowEvent* event) {
  // The base handler runs first, so the dialog is already laid out and width() and height() are
  // its real size.
  QDialog::showEvent(event);
  // Centred on the screen, not on the mirror.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Subtracting half the size puts the dialog's centre on the area's centre. For example, an
    // area of 1920 by 1040 at the origin has its centre at (960, 520), so a 360 by 200 dialog
    // moves to (780, 420).
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  // The dialog is brought in front of other windows and takes keyboard focus.
  raise();
  activateWindow();
}
