/*
 * Tests the script text helpers (trimming, upper-casing, field splitting, integer parsing, note
 * numbers, line splitting) and the built-in default script. Each test feeds a helper a table of
 * inputs and compares against hand-worked results; the tests share no state and may run in any
 * order. The integer tests also check the exact error text of the OrvaneError thrown on rejection.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/OrvaneError.h"
#include "engine/ScriptText.h"

using namespace script;

TEST(ScriptText, TrimRemovesControlCodesAndSpacesOnly) {
  // The middle holds a control byte, a space and a NUL, so trim must strip only the leading and
  // trailing runs and keep inner bytes.
  const std::string inner = std::string("a\x01 b") + '\0' + "c";
  // Explicit lengths keep the embedded NUL bytes, which a plain C string literal would cut off.
  const std::string padded = std::string("\0\t\r\n \x1f", 6) + inner + std::string(" \x20\x0b\0", 4);
  EXPECT_EQ(trim(padded), inner);
  EXPECT_EQ(trim(std::string("\0 \t", 3)), "");
  EXPECT_EQ(trim(""), "");
  // 127 and bytes above it are text, not space.
  EXPECT_EQ(trim("\x7f" "x\xc3\xa9"), "\x7f" "x\xc3\xa9");
}

TEST(ScriptText, UpperCaseTouchesOnlyAsciiLetters) {
  EXPECT_EQ(upperCase("abz ABZ 09 {`@[} \xc3\xa9 \xe4"), "ABZ ABZ 09 {`@[} \xc3\xa9 \xe4");
  EXPECT_EQ(upperCase(""), "");
}

TEST(ScriptText, FieldsTable) {
  struct Case {
    const char* text;
    int count;
    std::vector<std::string> fields;  // fieldAt for k = 0..count (one past the end too)
  };
  // A trailing separator adds no field ("a," counts 1) but a leading one does (",a" counts 2);
  // spaces around a field are kept; fieldAt one past the last field gives "".
  const Case cases[] = {
      {"", 0, {""}},
      {"a", 1, {"a", ""}},
      {"a,b", 2, {"a", "b", ""}},
      {"a,", 1, {"a", ""}},
      {",a", 2, {"", "a", ""}},
      {"a,,b", 3, {"a", "", "b", ""}},
      {" a , b ", 2, {" a ", " b ", ""}},
      {",", 1, {"", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(countFields(c.text, ','), c.count) << '"' << c.text << '"';
    for (size_t k = 0; k < c.fields.size(); ++k)
      EXPECT_EQ(fieldAt(c.text, ',', static_cast<int>(k)), c.fields[k]) << '"' << c.text << "\" k=" << k;
  }
  // Indices far past the end or negative give an empty string rather than throwing.
  EXPECT_EQ(fieldAt("a,b", ',', 7), "");
  EXPECT_EQ(fieldAt("a,b", ',', -1), "");
  // Two spaces leave an empty field between them, so "20  SEC" counts three fields.
  EXPECT_EQ(countFields("20  SEC", ' '), 3);
  EXPECT_EQ(fieldAt("20 SEC", ' ', 1), "SEC");
}

TEST(ScriptText, IntegerConversionAcceptsTable) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Hex may start with $, x, X or 0x; leading spaces are skipped, and leading zeros do not count
  // toward overflow, so "$00000000000010" is 16.
  const Case cases[] = {
      {"0", 0},
      {"123", 123},
      {"+123", 123},
      {"-123", -123},
      {"   42", 42},
      {"007", 7},
      {"-0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$10", 16},
      {"$ff", 255},
      {"x1A", 26},
      {"X1a", 26},
      {"0x10", 16},
      {"0X7fffffff", 2147483647},
      {"  $0", 0},
      {"$00000000000010", 16},
      {"$7FFFFFFF", INT32_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(strToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(ScriptText, IntegerConversionRejectsTable) {
  // Rejected: trailing spaces or text, a leading tab, a sign before a hex prefix, empty digits and
  // hex above 0x7FFFFFFF even though it fits 32 bits.
  const char* bad[] = {"",          " ",          "abc",        "2147483648", "-2147483649",
                       "99999999999999999999",    "12 ",        "12a",        "1.5",
                       "+",         "-",          "+$10",       "-$10",       "$",
                       "0x",        "x",          "$100000000", "$80000000", "$FFFFFFFF", "$G",         "\t5",
                       "1 2",       "5000 // X",  "++1",        "0x-1",       "1,0"};
  for (const char* t : bad) {
    try {
      strToInt(t);
      ADD_FAILURE() << "accepted \"" << t << '"';
    } catch (const OrvaneError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(t) + "' is not a valid integer value");
    }
  }
}

TEST(ScriptText, IntegerConversionRoundTripsRandomValues) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int32_t> dist(INT32_MIN, INT32_MAX);
  char buf[32];
  // Decimal is tried for every value, hex only for non-negative ones, since "$80000000" and above
  // are rejected.
  for (int i = 0; i < 20000; ++i) {
    const int32_t v = dist(rng);
    ASSERT_EQ(strToInt(std::to_string(v)), v);
    if (v >= 0) {
      std::snprintf(buf, sizeof buf, "$%X", static_cast<uint32_t>(v));
      ASSERT_EQ(strToInt(buf), v) << buf;
    }
  }
}

TEST(ScriptText, NoteNumberTable) {
  struct Case {
    const char* text;
    int note;
  };
  // C4 is 60 and A4 is 69, so each octave step adds 12; with no octave digit the expected values
  // use octave 4, and empty text gives 24.
  const Case cases[] = {
      {"C4", 60},  {"c4", 60}, {"A4", 69}, {"C0", 12}, {"B9", 131}, {"C", 60},  {"C4#", 61},
      {"C#", 73},  {"C#4", 72}, {"H4", 60}, {"", 24},   {"a", 69},   {"b3", 59}, {"f#", 78},
      {"123", 36},  // octave index 1, "13" is no name
      {"\xc3\xa9", 60},  // one (UTF-8) character: gets octave 4, matches nothing
  };
  for (const auto& c : cases) EXPECT_EQ(noteNumber(c.text), c.note) << '"' << c.text << '"';
}

TEST(ScriptText, SplitLinesTable) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\n", {"a"}},
      {"a\r", {"a"}},
      {"\r\n", {""}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two breaks
      {"a\r\r\nb", {"a", "", "b"}},
      {"\n\n", {"", ""}},
      {"x\r\n\r\n", {"x", ""}},
  };
  // PrintToString shows CR and LF escaped in the failure message.
  for (const auto& c : cases) EXPECT_EQ(splitLines(c.text), c.lines) << testing::PrintToString(c.text);
}

TEST(ScriptText, DefaultScriptLines) {
  const std::string& s = defaultScript();
  ASSERT_GE(s.size(), 2u);
  // The script must not end with a CRLF pair.
  EXPECT_NE(s.substr(s.size() - 2), "\r\n");
  // Every break is a CRLF pair.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n') {
      EXPECT_TRUE(i > 0 && s[i - 1] == '\r') << i;
    }
    if (s[i] == '\r') {
      EXPECT_TRUE(i + 1 < s.size() && s[i + 1] == '\n') << i;
    }
  }
  const std::vector<std::string> expected = {
      "// This script will be executed on every detected motion",
      "",
      "// This \"suspend\" command keeps the firing of the action off for 20 seconds",
      "Suspend 20 sec",
      "",
      "// The following command shows a popup message on tray for 5 seconds",
      "TrayMessage Orvane,Motion Detected!,5000",
      "",
      "// Some Other Commands (handle with care!)",
      "// noteon 0,c4,123",
      "// noteoff 0,c4,123",
      "//",
      "// Launch AppName,AppParams,AppFolder",
  };
  EXPECT_EQ(splitLines(s), expected);
}
