/*
 * Tests ScriptEngine through the EngineRig from ScriptFakes.h, where every fake writes to one
 * event log, so each test compares the exact sequence of MIDI, balloon, launch and debug entries.
 * A run does nothing while the suspend timer is running. A run that does work starts that timer
 * with the interval that was in force before the run, so Suspend only changes the wait after the
 * next run. Table tests give each case a fresh rig, and the last test uses a real QTimer, which
 * needs a QCoreApplication.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <stdexcept>

#include "ScriptFakes.h"
#include "model/ScriptEngine.h"
#include "engine/MotionMeasure.h"
#include "engine/ScriptText.h"

namespace {

// One table row: the script text, the motion value passed to run, and the complete log expected
// from that single run.
struct LineCase {
  const char* script;
  float vector;
  EventLog expected;
};

// A fresh rig per case keeps suspension, timer starts and log entries from leaking between rows;
// clearing withMidi or withTray detaches that service to check that the engine then leaves those
// commands alone.
void runTable(const std::vector<LineCase>& cases, bool withMidi = true, bool withTray = true) {
  for (const auto& c : cases) {
    EngineRig rig;
    if (!withMidi) rig.engine->setMidiOutput(nullptr);
    if (!withTray) rig.engine->setTrayIcon(nullptr);
    rig.engine->run(c.script, c.vector);
    EXPECT_EQ(rig.log, c.expected) << "script: " << testing::PrintToString(std::string(c.script));
  }
}

}  // namespace

TEST(MotionAction, StartsIdleWithHalfSecondSuspension) {
  EngineRig rig;
  EXPECT_EQ(rig.engine->suspendTime(), 500);
  EXPECT_FALSE(rig.engine->suspendTimer().enabled());
  EXPECT_FALSE(rig.engine->suspensionOver());
  EXPECT_TRUE(rig.engine->lines().empty());
  EXPECT_EQ(rig.engine->midiOutput(), &rig.midi);
  EXPECT_EQ(rig.engine->trayIcon(), &rig.tray);
}

// ChangeVector overload of run; only its vector field is set, to 42.
TEST(MotionAction, DefaultScriptUnderContinuousMotion) {
  EngineRig rig;
  ChangeVector changes;
  changes.vector = 42.0f;
  const std::string balloon = "balloon ORVANE|MOTION DETECTED!|5000";

  rig.engine->run(script::defaultScript(), changes);
  EXPECT_EQ(rig.log, EventLog{balloon});
  EXPECT_TRUE(rig.timer->enabled());
  EXPECT_EQ(rig.timer->interval(), 500);  // the value in force before the run
  // The default script sets 20000 ms, while the timer just started still uses the old 500.
  EXPECT_EQ(rig.engine->suspendTime(), 20000);
  EXPECT_EQ(rig.engine->lines().size(), 13u);

  // The timer is still enabled, so none of these ten runs may act.
  for (int frame = 0; frame < 10; ++frame) rig.engine->run(script::defaultScript(), changes);
  EXPECT_EQ(rig.log.size(), 1u) << "runs inside the suspension must do nothing";

  // elapse does what the real timeout would: it turns the timer off and calls the engine's
  // handler, which marks the suspension as over.
  rig.timer->elapse();
  EXPECT_TRUE(rig.engine->suspensionOver());
  EXPECT_FALSE(rig.timer->enabled());

  // This run acts again and restarts the timer with 20000, the value the first run stored, which
  // makes starts reach 2.
  rig.engine->run(script::defaultScript(), changes);
  EXPECT_EQ(rig.log, (EventLog{balloon, balloon}));
  EXPECT_EQ(rig.timer->interval(), 20000);
  EXPECT_FALSE(rig.engine->suspensionOver());

  for (int frame = 0; frame < 10; ++frame) rig.engine->run(script::defaultScript(), changes);
  EXPECT_EQ(rig.log.size(), 2u);
  EXPECT_EQ(rig.timer->starts, 2);
}

// Suspend 0 still waits the initial 500 ms once; after that, an interval of 0 keeps the timer off,
// so each of the five frames shows a balloon: 1 + 5 = 6 entries, with starts left at 1.
TEST(MotionAction, SuspendZeroRunsOnEveryFrameFromTheSecondRun) {
  EngineRig rig;
  const std::string script = "Suspend 0\r\nTrayMessage t,x,1";
  rig.engine->run(script, 0.0f);
  EXPECT_TRUE(rig.timer->enabled());
  EXPECT_EQ(rig.engine->suspendTime(), 0);
  rig.timer->elapse();
  for (int frame = 0; frame < 5; ++frame) rig.engine->run(script, 0.0f);
  EXPECT_FALSE(rig.timer->enabled());
  EXPECT_EQ(rig.timer->starts, 1);
  EXPECT_EQ(rig.log.size(), 6u);
}

// Each run starts its wait with the previous value and stores its own: the first waits 500 and
// stores 2000, the second waits 2000 and stores 7, and the third waits 7.
TEST(MotionAction, SuspendChangesOnlyTheNextSuspension) {
  EngineRig rig;
  rig.engine->run("Suspend 2 sec", 0.0f);
  EXPECT_EQ(rig.timer->interval(), 500);
  rig.timer->elapse();
  rig.engine->run("Suspend 7", 0.0f);
  EXPECT_EQ(rig.timer->interval(), 2000);
  rig.timer->elapse();
  rig.engine->run("", 0.0f);
  EXPECT_EQ(rig.timer->interval(), 7);
}

TEST(MotionAction, SuspendUnitsTable) {
  struct Case {
    const char* line;
    float vector;
    int32_t suspendTime;  // after the run; 500 when the line fails
    const char* error;    // nullptr when the line succeeds
  };
  // Seconds are made into milliseconds by adding "000" to the number's text before it is parsed,
  // so "$10 s" parses as hex $10000 = 65536, and "1.5 sec" fails as '1.5000'. The unit must follow
  // after exactly one space; a failing line leaves 500, and its error shows the uppercased text.
  const Case cases[] = {
      {"Suspend 20 sec", 0, 20000, nullptr},
      {"Suspend 250", 0, 250, nullptr},
      {"Suspend 5 s", 0, 5000, nullptr},
      {"suspend 5 S", 0, 5000, nullptr},
      {"SUSPEND 20 ms", 0, 20, nullptr},
      {"Suspend 20 msec", 0, 20, nullptr},
      {"Suspend 20 minutes", 0, 20, nullptr},  // any other unit leaves milliseconds
      {"Suspend    7   ", 0, 7, nullptr},
      {"Suspend 0 sec", 0, 0, nullptr},
      {"Suspend $10 s", 0, 65536, nullptr},  // "$10000"
      {"Suspend -5", 0, 0, nullptr},         // negative means no suspension
      {"Suspend -5 sec", 0, 0, nullptr},
      {"Suspend motion", 37.5f, 38, nullptr},
      {"Suspend 3 sec,9", 0, 3000, nullptr},  // only argument 0 counts
      {"Suspend 20  sec", 0, 500, "'20  SEC' is not a valid integer value"},
      {"Suspend 1.5 sec", 0, 500, "'1.5000' is not a valid integer value"},
      {"Suspend 2147483 sec", 0, 2147483000, nullptr},
      {"Suspend 2147484 sec", 0, 500, "'2147484000' is not a valid integer value"},
      {"Suspend motion sec", 37.0f, 500, "'MOTION000' is not a valid integer value"},  // only a whole field is replaced
      {"Suspend 5 sec 1", 0, 500, "'5 SEC 1' is not a valid integer value"},
      {"Suspend", 0, 500, "'' is not a valid integer value"},
  };
  // Each case gets a fresh rig, so a failed line can be seen to keep the default 500.
  for (const auto& c : cases) {
    EngineRig rig;
    rig.engine->run(c.line, c.vector);
    EXPECT_EQ(rig.engine->suspendTime(), c.suspendTime) << c.line;
    if (c.error)
      EXPECT_EQ(rig.log, EventLog{std::string("debug Error on line 0:0. ") + c.error}) << c.line;
    else
      EXPECT_TRUE(rig.log.empty()) << c.line;
  }
}

TEST(MotionAction, BareSuspendIsReportedWithItsLineIndex) {
  EngineRig rig;
  rig.engine->run("// wait\r\n\r\nSuspend\r\nSuspend 9", 0.0f);
  EXPECT_EQ(rig.log, EventLog{"debug Error on line 2:0. '' is not a valid integer value"});
  EXPECT_EQ(rig.engine->suspendTime(), 9);  // the following line still ran
}

TEST(MotionAction, TrayMessageTable) {
  // Title and text are uppercased in ASCII only, and a whole field equal to motion in any case
  // becomes the vector rounded half to even (36.5 gives 36, 37.5 gives 38). The duration must be
  // an integer, with "$10" read as hex 16; a missing duration is parsed as '' and fails, and a
  // fourth field is ignored.
  runTable({
      {"TrayMessage Alarm,MOTION,3000", 36.5f, {"balloon ALARM|36|3000"}},  // halves to even
      {"TrayMessage Alarm,motion,3000", 37.5f, {"balloon ALARM|38|3000"}},
      {"TrayMessage Motion,x,3000", 12.4f, {"balloon 12|X|3000"}},
      {"TrayMessage a, motion,1", 5.0f, {"balloon A| MOTION|1"}},  // fields are not trimmed
      {"traymessage Grüße,über,$10", 0, {"balloon GRüßE|üBER|16"}},  // only a..z change
      {"TrayMessage a,b,5000,extra", 0, {"balloon A|B|5000"}},
      {"TrayMessage a,b", 0, {"debug Error on line 0:0. '' is not a valid integer value"}},
      {"TrayMessage a,b,5 s", 0, {"debug Error on line 0:0. '5 S' is not a valid integer value"}},
      {"TrayMessage", 0, {"debug Error on line 0:0. '' is not a valid integer value"}},
      {"TrayMessage ,,0", 0, {"balloon ||0"}},
  });
}

// Without a tray even an invalid duration reports nothing, so the line is dropped before any
// parsing.
TEST(MotionAction, TrayMessageWithoutTrayDoesNothing) {
  runTable({{"TrayMessage a,b,1", 0, {}}, {"TrayMessage a,b,notanumber", 0, {}}}, true, false);
}

TEST(MotionAction, MidiTable) {
  // Every note line first sends a program change C0 with the channel value as its first data byte,
  // then 90 or 80 with note and velocity. A bad channel sends nothing; a bad velocity fails after
  // the program change has gone out.
  runTable({
      {"noteon 0,c4,123", 0, {"midi C0 00 00", "midi 90 3C 7B"}},
      {"NoteOff 1,A4,0", 0, {"midi C0 01 00", "midi 80 45 00"}},
      {"  NOTEON   0,C4,1  ", 0, {"midi C0 00 00", "midi 90 3C 01"}},
      {"noteon 300,b9,-1", 0, {"midi C0 2C 00", "midi 90 83 FF"}},  // low 8 bits, no clamping
      {"noteon $10,c#,0x7f", 0, {"midi C0 10 00", "midi 90 49 7F"}},
      {"noteon motion,c4,MOTION", 64.5f, {"midi C0 40 00", "midi 90 3C 40"}},
      {"noteon 0,c4", 0, {"midi C0 00 00", "debug Error on line 0:0. '' is not a valid integer value"}},
      {"noteon 0,c4,123 // comment",
       0,
       {"midi C0 00 00", "debug Error on line 0:0. '123 // COMMENT' is not a valid integer value"}},
      {"noteon x,c4,1", 0, {"debug Error on line 0:0. 'X' is not a valid integer value"}},
      {"noteon", 0, {"debug Error on line 0:0. '' is not a valid integer value"}},
      {"noteon\t0,c4,1", 0, {}},  // a tab does not end the command word
      {"noteon, 0,c4,1", 0, {}},  // "NOTEON," is no command
  });
}

// Without an output even unparsable arguments stay silent.
TEST(MotionAction, MidiWithoutOutputDoesNothing) {
  runTable({{"noteon 0,c4,123", 0, {}}, {"noteoff x,y,z", 0, {}}}, false, true);
}

// A MidiOutputError's message is reported with the index of the line that raised it, and each line
// fails on its own.
TEST(MotionAction, FailingMidiOutputIsReportedPerLine) {
  {
    EngineRig rig;
    rig.midi.failFromCall = 1;
    rig.engine->run("noteon 0,c4,1\r\nnoteoff 0,c4,1", 0.0f);
    EXPECT_EQ(rig.log, (EventLog{"debug Error on line 0:0. MIDI output is not open",
                                 "debug Error on line 1:0. MIDI output is not open"}));
  }
  {
    EngineRig rig;
    rig.midi.failFromCall = 2;  // the program change goes out, the note fails
    rig.engine->run("noteon 5,c4,1", 0.0f);
    EXPECT_EQ(rig.log, (EventLog{"midi C0 05 00", "debug Error on line 0:0. MIDI output is not open"}));
  }
}

// Launch fields keep their case and spaces; only a whole field equal to motion is replaced,
// missing fields become empty, and a fourth field is dropped.
TEST(MotionAction, LaunchKeepsCaseAndReplacesMotion) {
  runTable({
      {"Launch gedit", 0, {"launch gedit||"}},
      {"Launch xdg-open,--help,/tmp", 0, {"launch xdg-open|--help|/tmp"}},
      {"launch /usr/bin/Foo,--Name MOTION,/tmp", 0, {"launch /usr/bin/Foo|--Name MOTION|/tmp"}},
      {"launch tool,motion,Motion", 12.5f, {"launch tool|12|12"}},
      {"LAUNCH a,,b", 0, {"launch a||b"}},
      {"Launch a, b ,c", 0, {"launch a| b |c"}},
      {"Launch", 0, {"launch ||"}},
      {"Launch x,y,z,w", 0, {"launch x|y|z"}},
  });
}

// Skipped lines still count as a run: the timer starts at 500 and lines() keeps all six of them.
TEST(MotionAction, CommentsBlanksAndUnknownWordsAreSkippedButStillSuspend) {
  EngineRig rig;
  rig.engine->run("// only comments\r\n   /not a command\r\n\t \r\n//TrayMessage a,b,1\r\nfoo bar\r\nTray Message a,b,1",
                  0.0f);
  EXPECT_TRUE(rig.log.empty());
  EXPECT_TRUE(rig.timer->enabled());
  EXPECT_EQ(rig.timer->interval(), 500);
  EXPECT_EQ(rig.engine->lines().size(), 6u);
}

TEST(MotionAction, ErrorsAreReportedInOrderAndLaterLinesRun) {
  EngineRig rig;
  // Lone \n, \r\n and lone \r all end a line, so the bad lines are reported as 0 and 2 while the
  // lines between them still act.
  rig.engine->run("TrayMessage a,b,x\nTrayMessage c,d,1\r\nnoteon 0,c4\rTrayMessage e,f,2\r\n", 0.0f);
  EXPECT_EQ(rig.log, (EventLog{"debug Error on line 0:0. 'X' is not a valid integer value", "balloon C|D|1",
                               "midi C0 00 00", "debug Error on line 2:0. '' is not a valid integer value",
                               "balloon E|F|2"}));
}

// The message of a std::exception is reported, any other thrown value becomes "Unknown error", and
// the script goes on to its next line.
TEST(MotionAction, FailuresOfAnyKindInServicesAreReported) {
  EngineRig rig;
  int calls = 0;
  rig.engine->setLauncher([&](const std::string& file, const std::string&, const std::string&) -> bool {
    ++calls;
    if (file == "std") throw std::runtime_error("cannot start");
    throw 42;
  });
  rig.engine->run("launch std\r\nlaunch other\r\nTrayMessage a,b,1", 0.0f);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(rig.log, (EventLog{"debug Error on line 0:0. cannot start", "debug Error on line 1:0. Unknown error",
                               "balloon A|B|1"}));

  // Even a debugging output that fails does not escape Run.
  rig.engine->setDebugOutput([](const std::string&) { throw std::runtime_error("sink broken"); });
  // Ends the running suspension so that the next run really executes its line and tries to report
  // the error.
  rig.timer->elapse();
  EXPECT_NO_THROW(rig.engine->run("TrayMessage a,b,x", 0.0f));
}

// Uses the engine's own QTimer, whose timeout is only delivered by a running QCoreApplication
// event loop.
TEST(MotionAction, RealTimerEndsTheSuspension) {
  static int argc = 1;
  static char name[] = "actions_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    static QCoreApplication app(argc, argv);
  }

  ScriptEngine engine;  // with its own QTimer
  EventLog log;
  engine.setDebugOutput([&](const std::string& t) { log.push_back(t); });
  engine.run("Suspend 20", 0.0f);
  EXPECT_TRUE(engine.suspendTimer().enabled());
  EXPECT_EQ(engine.suspendTimer().interval(), 500);
  // Calling the handler directly ends the first 500 ms wait without having to sleep.
  engine.suspensionElapsed();
  EXPECT_TRUE(engine.suspensionOver());
  EXPECT_FALSE(engine.suspendTimer().enabled());

  engine.run("", 0.0f);
  EXPECT_EQ(engine.suspendTimer().interval(), 20);
  EXPECT_FALSE(engine.suspensionOver());
  QElapsedTimer waited;
  waited.start();
  while (!engine.suspensionOver() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(engine.suspensionOver());
  EXPECT_FALSE(engine.suspendTimer().enabled());
  EXPECT_TRUE(log.empty());
}
