/*
 * Text helpers for the script: trimming, ASCII upper-casing, counting and picking separated
 * fields, splitting into lines, parsing integers in decimal or hex, turning note names into note
 * numbers, and the default script text. Parse failures in strToInt raise OrvaneError with the
 * offending text quoted. noteNumber builds on upperCase and charLength. Apart from the static text
 * of defaultScript, none of the functions keeps state between calls.
 */
#include "engine/ScriptText.h"

#include <array>

#include "engine/OrvaneError.h"

namespace script {

namespace {

// Every byte up to and including space counts as blank, so tab, CR, LF and NUL are trimmed as
// well.
bool isTrimmed(unsigned char c) { return c <= 32; }

[[noreturn]] void throwNotInteger(std::string_view text) {
  throw OrvaneError("'" + std::string(text) + "' is not a valid integer value");
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Byte length of the UTF-8 character starting at s[pos]; a byte that does not
// start a well-formed sequence counts as a character of its own.
size_t charLength(std::string_view s, size_t pos) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  size_t len = 1;
  // Lead bytes 0x80 to 0xC1 and anything above 0xF4 keep length 1.
  if (lead >= 0xC2 && lead <= 0xDF) len = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) len = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) len = 4;
  // A sequence cut off by the end of the text, or with a byte that is not 10xxxxxx, also counts as
  // one byte.
  if (pos + len > s.size()) return 1;
  for (size_t i = 1; i < len; ++i)
    if ((static_cast<unsigned char>(s[pos + i]) & 0xC0) != 0x80) return 1;
  return len;
}

}  // namespace

std::string trim(std::string_view text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && isTrimmed(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && isTrimmed(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

int countFields(std::string_view text, char separator) {
  // Empty text gives 0, and a trailing separator adds no empty field: "a,b," counts 2, while
  // "a,,b" counts 3.
  int count = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t sep = text.find(separator, pos);
    ++count;
    if (sep == std::string_view::npos) break;
    pos = sep + 1;
  }
  return count;
}

std::string fieldAt(std::string_view text, char separator, int k) {
  if (k < 0) return {};
  size_t start = 0;
  for (int i = 0; i < k; ++i) {
    const size_t sep = text.find(separator, start);
    // Fewer than k separators gives an empty field. The last field runs to the end of the text.
    if (sep == std::string_view::npos) return {};
    start = sep + 1;
  }
  const size_t end = text.find(separator, start);
  return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

int32_t strToInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) throwNotInteger(text);

  bool hex = false;
  // A leading '$', 'x' or "0x" selects hex, so "$FF" gives 255.
  if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
    hex = true;
    ++i;
  } else if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }

  if (hex) {
    if (i == text.size()) throwNotInteger(text);
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
      const int d = hexValue(text[i]);
      if (d < 0) throwNotInteger(text);
      value = value * 16 + static_cast<uint64_t>(d);
      // The check after every digit keeps the value far from uint64 overflow. It also means hex
      // never yields a negative number.
      if (value > 0x7FFFFFFFull) throwNotInteger(text);
    }
    return static_cast<int32_t>(value);
  }

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) throwNotInteger(text);
  // The negative limit is one larger so that "-2147483648" parses. The negation in 787 is done in
  // 64 bits so it cannot overflow.
  const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') throwNotInteger(text);
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > limit) throwNotInteger(text);
  }
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(value)) : static_cast<int32_t>(value);
}

// 1. upper-case; 2. a one-character name gets octave "4"; 3. a digit in second
// place is the octave (index = digit - 1) and is removed, otherwise the octave
// index is 4 and the text stays; 4. the semitone is the whole text's place in
// C, C#, ..., B (0 when none matches); 5. octave * 12 + 24 + semitone.
// "Character" means a UTF-8 character, so a lone accented letter still counts
// as one character.
int noteNumber(std::string_view text) {
  static const std::array<std::string_view, 12> kNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "A#", "B"};
  std::string s = upperCase(text);
  // A single character becomes, for example, "C" to "C4".
  if (!s.empty() && charLength(s, 0) == s.size()) s += '4';

  int octave = 0;
  if (!s.empty()) {
    const size_t second = charLength(s, 0);
    // With "C#" the second character is '#', so the octave is 4 and the text stays "C#". That
    // gives semitone 1 and 4·12+24+1 = 73. With "C4" the octave is 3 and the text becomes "C",
    // giving 60.
    if (second < s.size()) {
      const char c = s[second];
      if (c >= '0' && c <= '9') {
        // The digit '0' gives octave -1.
        octave = (c - '0') - 1;
        s.erase(second, 1);
      } else {
        octave = 4;
      }
    }
  }

  int semitone = 0;
  for (size_t t = 0; t < kNames.size(); ++t) {
    if (s == kNames[t]) {
      semitone = static_cast<int>(t);
      break;
    }
  }
  return octave * 12 + 24 + semitone;
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // CR LF is one break, and a lone CR or LF each end a line. A break at the very end adds no
      // empty line, and empty text gives no lines.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

const std::string& defaultScript() {
  // The text is built once, on the first call. Its lines are joined by CR LF, with no break after
  // the last.
  static const std::string text =
      "// This script will be executed on every detected motion\r\n"
      "\r\n"
      "// This \"suspend\" command keeps the firing of the action off for 20 seconds\r\n"
      "Suspend 20 sec\r\n"
      "\r\n"
      "// The following command shows a popup message on tray for 5 seconds\r\n"
      "TrayMessage Orvane,Motion Detected!,5000\r\n"
      "\r\n"
      "// Some Other Commands (handle with care!)\r\n"
      "// noteon 0,c4,123\r\n"
      "// noteoff 0,c4,123\r\n"
      "//\r\n"
      "// Launch AppName,AppParams,AppFolder";
  return text;
}

}  // namespace script
