// TAboutBox: the program's about dialog.
#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QLabel* ProductName() const { return productName_; }
  QLabel* Version() const { return version_; }
  QLabel* Credits() const { return credits_; }
  QLabel* Comments() const { return comments_; }
  QPushButton* OKButton() const { return okButton_; }

  // The libraries this build is made with, with the versions it runs on.
  static QString CreditsText();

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
