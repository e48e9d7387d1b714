// Text rules of the motion action script language: trimming, upper-casing,
// comma/space fields, integer conversion, note names, line splitting and the
// default script. Texts are byte strings (UTF-8 in practice); every rule here
// only ever inspects ASCII bytes, so multi-byte characters pass through intact.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace script {

// Removes every character with a code from 0 to 32 from both ends.
std::string trim(std::string_view text);

// Changes a..z into A..Z; every other byte stays as it is.
std::string upperCase(std::string_view text);

// Number of fields: each field ends at (and includes) the next separator, or
// runs to the end. "" has 0 fields, "a," 1, ",a" 2, "a,,b" 3.
int countFields(std::string_view text, char separator);

// The characters after the k-th separator and before the next one (k from 0),
// untrimmed; empty when the text has fewer than k separators.
std::string fieldAt(std::string_view text, char separator, int k);

// Integer conversion: leading spaces skipped; then an optional + or - and
// decimal digits, or (without sign) hex digits after "$", "X" or "0X". Nothing
// may follow. The value must fit in int32, hex included ("$7FFFFFFF" is the
// largest; "$80000000" is an error rather than a silently negative number).
// Failure throws OrvaneError "'<text>' is not a valid integer value".
int32_t strToInt(std::string_view text);

// Maps a note name ("C4", "a#3", "C") to a MIDI note number; unknown names
// fall back to C of the octave. See the .cpp for the exact steps.
int noteNumber(std::string_view text);

// Splits at CR, LF or CRLF. A break after the last line adds no line, so ""
// gives no lines and "a\r\n" gives one.
std::vector<std::string> splitLines(std::string_view text);

// The script the mirror gives its watched area when none is stored; lines
// separated by CRLF with no break after the last one.
const std::string& defaultScript();

}  // namespace script
