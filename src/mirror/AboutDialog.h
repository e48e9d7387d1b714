// AboutDialog: the program's about dialog.
#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* parent = nullptr);

  QLabel* productName() const { return productName_; }
  QLabel* version() const { return version_; }
  QLabel* credits() const { return credits_; }
  QLabel* comments() const { return comments_; }
  QPushButton* okButton() const { return okButton_; }

  // The libraries this build is made with, with the versions it runs on.
  static QString creditsText();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* productName_ = nullptr;
  QLabel* version_ = nullptr;
  QLabel* creditsHeading_ = nullptr;
  QLabel* credits_ = nullptr;
  QLabel* comments_ = nullptr;
  QPushButton* okButton_ = nullptr;
};
