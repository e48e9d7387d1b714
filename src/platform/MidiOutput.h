// MIDI output: what the script engine sends its short messages to, and the
// device-backed output the calibration window chooses, opens and closes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/OrvaneError.h"

// Error numbers for the "ERR#n" device display. They are fixed, so a number
// a user reports always names the same failure.
enum : int {
  kMidiErrNone = 0,
  kMidiErrUnspecified = 1,  // any other failure
  kMidiErrBadDeviceId = 2,  // no device with that number or name
  kMidiErrNotOpen = 5,      // sending on a closed output
  kMidiErrNoDriver = 6,     // the MIDI system (ALSA sequencer, JACK) is missing or failed
  kMidiErrNoMemory = 7,
  kMidiErrInvalidParam = 11,
};

class MidiOutputError : public OrvaneError {
 public:
  MidiOutputError(int number, const std::string& text) : OrvaneError(text), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

// The one operation the script engine needs.
class MidiOutput {
 public:
  virtual ~MidiOutput() = default;
  // Sends one short message: a status byte and two data bytes, as given.
  // Throws MidiOutputError (with a text) when the output cannot send.
  virtual void putShort(uint8_t status, uint8_t data1, uint8_t data2) = 0;
};

// A MIDI output bound to one of the system's output ports. Device selection,
// opening and error keeping live here; a backend supplies the ports.
// "No MIDI system" is a normal state: numDevs() is 0 and Open() fails with a
// number, nothing throws out of listing or opening.
class MidiDeviceOutput : public MidiOutput {
 public:
  // Re-reads the port list and returns its length.
  int numDevs();
  // Name of port `index` in the list read by the last numDevs(); "" when out of range.
  std::string deviceName(int index) const;

  int deviceId() const { return deviceId_; }
  // Selects a port by number (from the last numDevs(), read now if never read).
  // Out of range throws MidiOutputError and keeps the previous selection.
  void setDeviceId(int id);
  // The selected port's name; "" when none is selected.
  std::string productName() const;
  // Selects the port with exactly this name, looking in the last list and,
  // when it is not there, in a fresh one; throws MidiOutputError
  // "MIDI output Device <name> not installed" when none has it.
  void setProductName(const std::string& name);

  // Opens the selected port (closing any open one first). On failure returns
  // false and keeps the error's number and text.
  bool open();
  void close();
  bool isOpen() const { return open_; }

  int lastErrorNumber() const { return lastErrorNumber_; }
  const std::string& lastErrorText() const { return lastErrorText_; }

  void putShort(uint8_t status, uint8_t data1, uint8_t data2) override;

 protected:
  // Backend operations; failures throw MidiOutputError.
  virtual std::vector<std::string> listPorts() = 0;
  virtual void openPort(int index) = 0;
  virtual void closePort() noexcept = 0;
  virtual void send(const unsigned char* bytes, size_t count) = 0;

 private:
  void keepError(int number, const std::string& text);

  std::vector<std::string> ports_;
  bool listed_ = false;
  int deviceId_ = -1;
  bool open_ = false;
  int lastErrorNumber_ = kMidiErrNone;
  std::string lastErrorText_;
};

// RtMidi output over every compiled API that works here: ALSA sequencer ports,
// then JACK MIDI ports when a JACK server runs. RtMidi reports a missing
// sequencer or server by throwing or through its error callback; both are
// turned into MidiOutputError or an empty port list. What ALSA, JACK and
// RtMidi would print about it goes to the debug level of "orvane.midi"; an
// empty list is told once there at info level, "no MIDI output ports".
class RtMidiOutput : public MidiDeviceOutput {
 public:
  RtMidiOutput();
  ~RtMidiOutput() override;
  RtMidiOutput(const RtMidiOutput&) = delete;
  RtMidiOutput& operator=(const RtMidiOutput&) = delete;

 protected:
  std::vector<std::string> listPorts() override;
  void openPort(int index) override;
  void closePort() noexcept override;
  void send(const unsigned char* bytes, size_t count) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};
