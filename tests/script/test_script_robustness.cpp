// Feeds the engine many random and mutated scripts and checks, line by line,
// that every line either took effect, was reported as an error with its own
// line index, or was one of the kinds that are skipped silently.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "ScriptFakes.h"
#include "engine/ScriptText.h"

namespace {

// The suspendTime that makeRig stores; a Suspend line that ran shows up as any other value.
constexpr int32_t kSentinel = 123457;

struct Config {
  bool midi = true;
  bool tray = true;
  bool midiFails = false;
};

// A rig whose next Run executes (timer elapsed) and whose suspendTime is the
// sentinel, so a SUSPEND that ran is visible.
std::unique_ptr<EngineRig> makeRig(const Config& cfg) {
  // This setup run stores the sentinel, and elapse then ends the 500 ms wait it started, so the
  // tested run executes; that run's own timer is never elapsed.
  auto rig = std::make_unique<EngineRig>();
  // Failing on the content of a byte makes a line fail the same way in its own rig and inside the
  // whole script.
  rig->midi.failOnData1Mod7 = cfg.midiFails;
  rig->engine->run("Suspend " + std::to_string(kSentinel), 0.0f);
  rig->timer->elapse();
  if (!cfg.midi) rig->engine->setMidiOutput(nullptr);
  if (!cfg.tray) rig->engine->setTrayIcon(nullptr);
  // Only events from the run under test remain.
  rig->log.clear();
  return rig;
}

// Seeded mt19937, so a failing script comes back the same on every run.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  std::string script() {
    // Up to 12 lines; about one in four is raw random bytes, the rest are command-like lines that
    // may be mutated, and the last break is optional.
    const int lines = pick(0, 12);
    std::string s;
    for (int i = 0; i < lines; ++i) {
      s += pick(0, 3) == 0 ? randomBytes(pick(0, 40)) : mutate(structuredLine());
      if (i + 1 < lines || pick(0, 1)) s += lineBreak();
    }
    return s;
  }

  float vector() {
    // Half of the cases are NaN, infinity or ±1e30, to test how motion is replaced at the
    // extremes.
    switch (pick(0, 7)) {
      case 0: return std::numeric_limits<float>::quiet_NaN();
      case 1: return std::numeric_limits<float>::infinity();
      case 2: return -1e30f;
      case 3: return 1e30f;
      default: return std::uniform_real_distribution<float>(-10.0f, 300.0f)(rng_);
    }
  }

  // MIDI and tray are each attached in 4 of 5 configurations, and MIDI fails by content in 1 of 3.
  Config cfg() { return Config{pick(0, 4) != 0, pick(0, 4) != 0, pick(0, 2) == 0}; }

 private:
  // Both bounds are included.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  template <size_t N>
  std::string one(const char* const (&items)[N]) {
    return items[pick(0, static_cast<int>(N) - 1)];
  }

  std::string randomCase(std::string w) {
    for (char& c : w)
      if (pick(0, 1) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return w;
  }

  std::string randomBytes(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(pick(0, 255));
    return s;
  }

  std::string lineBreak() {
    // \r\n is picked three times in five.
    static const char* const kBreaks[] = {"\r", "\n", "\r\n", "\r\n", "\r\n"};
    return one(kBreaks);
  }

  std::string space() {
    // Includes tabs and control bytes, which do not end the command word but are trimmed as
    // whitespace at the line ends.
    static const char* const kSpaces[] = {" ", " ", "  ", "\t", " \t", "", "\x01", "\x1f "};
    return one(kSpaces);
  }

  std::string arg() {
    static const char* const kArgs[] = {
        "0",   "1",   "123",  "-1",    "127", "300",  "2147483647", "2147483648", "-2147483648", "-2147483649",
        "99999999999999999999", "$FF", "$FFFFFFFF", "$100000000", "0x7f", "x10", "+$10", "+5", "1.5", "",
        " ",   "c4",  "C#",   "c4#",   "h4",  "B9",   "a",    "motion", "MOTION", " motion", "Motion ", "20 sec",
        "5 s", "250 ms", "20  sec", "1.5 sec", "-5 sec", "sec", "gedit", "/x", "/tmp/a b", "Grüße",
        "a\x01" "b", "//", "\x7f\xff"};
    return one(kArgs);
  }

  std::string structuredLine() {
    // Real commands are listed twice to weight them; near-misses like "tray" and "launchx" must be
    // skipped.
    static const char* const kWords[] = {"noteon", "noteoff", "suspend", "launch", "traymessage",
                                         "noteon", "noteoff", "suspend", "launch", "traymessage",
                                         "tray",   "note",    "//",      "/",      "launchx", ""};
    std::string line = space() + randomCase(one(kWords));
    const int args = pick(0, 4);
    if (args > 0 || pick(0, 1)) line += pick(0, 4) == 0 ? space() : " ";
    for (int i = 0; i < args; ++i) {
      // ",," puts an empty field in and shifts the later arguments.
      if (i > 0) line += pick(0, 5) == 0 ? ",," : ",";
      line += arg();
    }
    if (pick(0, 5) == 0) line += " // comment";
    return line + space();
  }

  std::string mutate(std::string line) {
    // One line in four gets 1 to 4 random byte edits: insert, delete or overwrite.
    const int edits = pick(0, 3) == 0 ? pick(1, 4) : 0;
    for (int e = 0; e < edits; ++e) {
      const int pos = line.empty() ? 0 : pick(0, static_cast<int>(line.size()) - 1);
      switch (pick(0, 2)) {
        case 0: line.insert(static_cast<size_t>(pos), 1, static_cast<char>(pick(0, 255))); break;
        case 1:
          if (!line.empty()) line.erase(static_cast<size_t>(pos), 1);
          break;
        default:
          if (!line.empty()) line[static_cast<size_t>(pos)] = static_cast<char>(pick(0, 255));
      }
    }
    return line;
  }

  std::mt19937 rng_;
};

enum class Kind { Skip, NoteOn, NoteOff, Suspend, Launch, Tray };

// An independent reading of which lines must do something.
Kind classify(const std::string& line, const Config& cfg) {
  // Bytes up to 32 count as whitespace at both ends; the command word runs only up to the first
  // plain space and is uppercased in ASCII only.
  size_t b = 0, e = line.size();
  while (b < e && static_cast<unsigned char>(line[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(line[e - 1]) <= 32) --e;
  if (b == e || line[b] == '/') return Kind::Skip;
  std::string word;
  for (size_t i = b; i < e && line[i] != ' '; ++i) word += (line[i] >= 'a' && line[i] <= 'z') ? static_cast<char>(line[i] - 32) : line[i];
  // A command whose service is detached must do nothing, so it counts as Skip.
  if (word == "NOTEON") return cfg.midi ? Kind::NoteOn : Kind::Skip;
  if (word == "NOTEOFF") return cfg.midi ? Kind::NoteOff : Kind::Skip;
  if (word == "SUSPEND") return Kind::Suspend;
  if (word == "LAUNCH") return Kind::Launch;
  if (word == "TRAYMESSAGE") return cfg.tray ? Kind::Tray : Kind::Skip;
  return Kind::Skip;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

const std::regex kErrorLine0(R"(debug Error on line 0:0\. .+)");

struct Outcomes {
  int effects = 0;  // lines whose effect a fake saw (or suspendTime changed)
  int errors = 0;   // lines reported as failed
  int skipped = 0;
};

// Checks one line run on its own; returns its events with the error lines
// renumbered to `index`, and the suspendTime it set (or -1).
EventLog checkSingleLine(const std::string& line, int index, const Config& cfg, float vector, int32_t& suspendSet,
                         Outcomes& outcomes) {
  // A fresh rig per line, so earlier lines cannot change its result.
  auto rig = makeRig(cfg);
  suspendSet = -1;
  try {
    rig->engine->run(line, vector);
  } catch (...) {
    ADD_FAILURE() << "Run threw for line " << testing::PrintToString(line);
    return {};
  }
  const EventLog& ev = rig->log;
  const int32_t st = rig->engine->suspendTime();
  const Kind kind = classify(line, cfg);
  const auto describe = [&] { return "line " + testing::PrintToString(line) + " events " + testing::PrintToString(ev); };
  const auto isError = [&](const std::string& s) { return std::regex_match(s, kErrorLine0); };

  // Allowed shapes: note lines send both messages, or the program change and then an error, or
  // only an error; tray gives a balloon or an error; launch always logs one entry because the
  // launcher accepts anything; Suspend either changes suspendTime silently or reports one error.
  switch (kind) {
    case Kind::Skip:
      EXPECT_TRUE(ev.empty()) << describe();
      EXPECT_EQ(st, kSentinel) << describe();
      break;
    case Kind::NoteOn:
    case Kind::NoteOff: {
      const char* second = kind == Kind::NoteOn ? "midi 90 " : "midi 80 ";
      const bool ok = (ev.size() == 2 && startsWith(ev[0], "midi C0 ") && startsWith(ev[1], second)) ||
                      (ev.size() == 2 && startsWith(ev[0], "midi C0 ") && isError(ev[1])) ||
                      (ev.size() == 1 && isError(ev[0]));
      EXPECT_TRUE(ok) << describe();
      EXPECT_EQ(st, kSentinel) << describe();
      break;
    }
    case Kind::Tray:
      EXPECT_TRUE(ev.size() == 1 && (startsWith(ev[0], "balloon ") || isError(ev[0]))) << describe();
      EXPECT_EQ(st, kSentinel) << describe();
      break;
    case Kind::Launch:
      EXPECT_TRUE(ev.size() == 1 && startsWith(ev[0], "launch ")) << describe();
      EXPECT_EQ(st, kSentinel) << describe();
      break;
    case Kind::Suspend:
      if (ev.empty()) {
        EXPECT_NE(st, kSentinel) << describe();
        EXPECT_GE(st, 0) << describe();
        suspendSet = st;
      } else {
        EXPECT_TRUE(ev.size() == 1 && isError(ev[0])) << describe();
        EXPECT_EQ(st, kSentinel) << describe();
      }
      break;
  }

  // A line counts as an error when its last event is an error entry, even after a program change
  // went out.
  if (kind == Kind::Skip)
    ++outcomes.skipped;
  else if (!ev.empty() && std::regex_match(ev.back(), kErrorLine0))
    ++outcomes.errors;
  else
    ++outcomes.effects;

  EventLog renumbered;
  for (const std::string& s : ev) {
    if (startsWith(s, "debug Error on line 0:0."))
      renumbered.push_back("debug Error on line " + std::to_string(index) + ":0." + s.substr(24));
    else
      renumbered.push_back(s);
  }
  return renumbered;
}

}  // namespace

TEST(ScriptRobustness, RandomAndMutatedScripts) {
  // Fixed seed, at most 20000 scripts, and a 90 s budget.
  Generator gen(20240531u);
  const auto start = std::chrono::steady_clock::now();
  const auto budget = std::chrono::seconds(90);
  int scripts = 0;
  Outcomes outcomes;
  for (; scripts < 20000; ++scripts) {
    if (std::chrono::steady_clock::now() - start > budget) break;
    const std::string script = gen.script();
    const Config cfg = gen.cfg();
    const float vector = gen.vector();

    EventLog expected;
    // The last Suspend that succeeded on its own line decides the final suspendTime; if none did,
    // the sentinel stays.
    int32_t finalSuspend = kSentinel;
    const std::vector<std::string> lines = script::splitLines(script);
    for (size_t i = 0; i < lines.size(); ++i) {
      int32_t set = -1;
      const EventLog ev = checkSingleLine(lines[i], static_cast<int>(i), cfg, vector, set, outcomes);
      if (set >= 0) finalSuspend = set;
      expected.insert(expected.end(), ev.begin(), ev.end());
    }

    // The whole script does exactly what its lines do one by one.
    auto rig = makeRig(cfg);
    try {
      rig->engine->run(script, vector);
    } catch (...) {
      ADD_FAILURE() << "Run threw for script " << testing::PrintToString(script);
    }
    ASSERT_EQ(rig->log, expected) << "script " << testing::PrintToString(script);
    ASSERT_EQ(rig->engine->suspendTime(), finalSuspend) << "script " << testing::PrintToString(script);
    ASSERT_EQ(rig->engine->lines(), lines);
    // Stops at the first failing script so that it is not buried under later ones.
    if (testing::Test::HasFailure()) break;
  }
  // The time budget only guards slow (sanitizer) builds; the run must still
  // have covered a real amount of input.
  EXPECT_GE(scripts, 2000);
  // Each outcome must be seen for more lines than a quarter of the script count, so that none of
  // them goes untested.
  EXPECT_GT(outcomes.effects, scripts / 4);
  EXPECT_GT(outcomes.errors, scripts / 4);
  EXPECT_GT(outcomes.skipped, scripts / 4);
  std::printf("[ robustness ] %d scripts: %d lines took effect, %d reported, %d skipped\n", scripts,
              outcomes.effects, outcomes.errors, outcomes.skipped);
}
