// On a machine without an ALSA sequencer or a JACK server (this one), ALSA,
// JACK and RtMidi would each print their failures to standard error at every
// listing. The output keeps them to the debug level of "orvane.midi" and says
// "no MIDI output ports" once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryFile>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/MidiOutput.h"

namespace {

struct Message {
  QtMsgType type;
  std::string category, text;
};
std::vector<Message> messages;

// Standard error goes into a file while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    file_.open();
    std::fflush(stderr);
    saved_ = ::dup(2);
    ::dup2(file_.handle(), 2);
  }
  ~StderrCapture() { restore(); }
  QByteArray take() {
    restore();
    QFile in(file_.fileName());
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(unreadable)");
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  QTemporaryFile file_;
  int saved_ = -1;
};

}  // namespace

TEST(MidiOutput, ListingWithoutAMidiSystemPrintsNothingAndSaysSoOnce) {
  messages.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        messages.push_back({type, context.category ? context.category : "", text.toStdString()});
      });
  StderrCapture capture;
  int first = 0, second = 0;
  {
    RtMidiOutput out;
    first = out.numDevs();
    second = out.numDevs();
    out.open();
  }
  const QByteArray printed = capture.take();
  qInstallMessageHandler(previous);

  EXPECT_EQ(printed, QByteArray()) << printed.constData();
  if (first > 0 || second > 0) GTEST_SKIP() << "this machine has MIDI output ports";
  int told = 0;
  for (const Message& m : messages) {
    EXPECT_EQ(m.category, "orvane.midi") << m.text;
    if (m.type == QtInfoMsg) {
      EXPECT_EQ(m.text, "no MIDI output ports");
      ++told;
    } else {
      // What the libraries said is kept for debugging, not shown.
      EXPECT_EQ(m.type, QtDebugMsg) << m.text;
    }
  }
  EXPECT_EQ(told, 1);
}
