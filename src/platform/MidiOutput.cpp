#include "platform/MidiOutput.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <QLoggingCategory>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>
#include <streambuf>

// The libraries' own complaints are for whoever debugs MIDI
// (QT_LOGGING_RULES="orvane.midi.debug=true"); the user sees one line.
Q_LOGGING_CATEGORY(lcMidi, "orvane.midi", QtInfoMsg)

// ---- device selection and error keeping ----

int MidiDeviceOutput::numDevs() {
  try {
    ports_ = listPorts();
  } catch (const MidiOutputError& e) {
    ports_.clear();
    keepError(e.number(), e.what());
  } catch (const std::exception& e) {
    ports_.clear();
    keepError(kMidiErrUnspecified, e.what());
  }
  listed_ = true;
  return static_cast<int>(ports_.size());
}

std::string MidiDeviceOutput::deviceName(int index) const {
  if (index < 0 || index >= static_cast<int>(ports_.size())) return {};
  return ports_[static_cast<size_t>(index)];
}

void MidiDeviceOutput::setDeviceId(int id) {
  if (!listed_) numDevs();
  if (id < 0 || id >= static_cast<int>(ports_.size()))
    throw MidiOutputError(kMidiErrBadDeviceId, "MIDI output device " + std::to_string(id) + " does not exist");
  deviceId_ = id;
}

std::string MidiDeviceOutput::productName() const { return deviceName(deviceId_); }

void MidiDeviceOutput::setProductName(const std::string& name) {
  // The list read last is tried first: listing can be slow (and RtMidi's JACK
  // backend leaks a little on every listing without a server).
  for (int pass = listed_ ? 0 : 1; pass < 2; ++pass) {
    if (pass == 1) numDevs();
    for (size_t i = 0; i < ports_.size(); ++i) {
      if (ports_[i] == name) {
        deviceId_ = static_cast<int>(i);
        return;
      }
    }
  }
  throw MidiOutputError(kMidiErrBadDeviceId, "MIDI output Device " + name + " not installed");
}

bool MidiDeviceOutput::open() {
  close();
  if (deviceId_ < 0 || deviceId_ >= static_cast<int>(ports_.size())) {
    keepError(kMidiErrBadDeviceId, "No MIDI output device is selected");
    return false;
  }
  try {
    openPort(deviceId_);
  } catch (const MidiOutputError& e) {
    keepError(e.number(), e.what());
    return false;
  } catch (const std::exception& e) {
    keepError(kMidiErrUnspecified, e.what());
    return false;
  }
  open_ = true;
  keepError(kMidiErrNone, {});
  return true;
}

void MidiDeviceOutput::close() {
  if (!open_) return;
  closePort();
  open_ = false;
}

void MidiDeviceOutput::putShort(uint8_t status, uint8_t data1, uint8_t data2) {
  if (!open_) throw MidiOutputError(kMidiErrNotOpen, "MIDI output is not open");
  const unsigned char bytes[3] = {status, data1, data2};
  try {
    send(bytes, 3);
  } catch (const MidiOutputError& e) {
    keepError(e.number(), e.what());
    throw;
  } catch (const std::exception& e) {
    keepError(kMidiErrUnspecified, e.what());
    throw MidiOutputError(kMidiErrUnspecified, e.what());
  }
}

void MidiDeviceOutput::keepError(int number, const std::string& text) {
  lastErrorNumber_ = number;
  lastErrorText_ = text;
}

// ---- RtMidi backend ----

namespace {

int numberOf(RtMidiError::Type type) {
  switch (type) {
    case RtMidiError::NO_DEVICES_FOUND:
    case RtMidiError::INVALID_DEVICE:
      return kMidiErrBadDeviceId;
    case RtMidiError::MEMORY_ERROR:
      return kMidiErrNoMemory;
    case RtMidiError::INVALID_PARAMETER:
      return kMidiErrInvalidParam;
    case RtMidiError::INVALID_USE:
      return kMidiErrNotOpen;
    case RtMidiError::DRIVER_ERROR:
    case RtMidiError::SYSTEM_ERROR:
      return kMidiErrNoDriver;
    default:
      return kMidiErrUnspecified;
  }
}

// RtMidi calls this instead of throwing once it is installed, and continues
// after the call; the client checks the recorded error after each operation.
struct ErrorSlot {
  bool failed = false;
  bool warned = false;
  RtMidiError::Type type = RtMidiError::UNSPECIFIED;
  std::string text;

  void reset() { *this = ErrorSlot{}; }
};

void onRtMidiError(RtMidiError::Type type, const std::string& text, void* user) {
  auto* slot = static_cast<ErrorSlot*>(user);
  if (type == RtMidiError::DEBUG_WARNING) return;
  if (type == RtMidiError::WARNING) {
    if (!slot->warned && !slot->failed) {
      slot->type = type;
      slot->text = text;
    }
    slot->warned = true;
    return;
  }
  if (!slot->failed) {
    slot->type = type;
    slot->text = text;
  }
  slot->failed = true;
}

// ALSA, JACK and RtMidi write every failure to standard error themselves: on a
// machine without a sequencer or a JACK server that is a dozen lines at each
// listing, for a normal state. Their handlers are process-wide, so they are
// set once, before the first client exists.
void alsaMessage(const char* file, int line, const char* function, int err, const char* format, ...) {
  if (!lcMidi().isDebugEnabled()) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  qCDebug(lcMidi, "ALSA %s:%d (%s): %s%s%s", file, line, function, text, err ? ": " : "", err ? snd_strerror(err) : "");
}

void jackMessage(const char* text) { qCDebug(lcMidi, "JACK: %s", text); }

void quietMidiLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    snd_lib_error_set_handler(&alsaMessage);
    jack_set_error_function(&jackMessage);
    jack_set_info_function(&jackMessage);
  });
}

// Discards what is written to it.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// RtMidi's constructor reports a missing system on std::cerr before an error
// callback can be set; for that moment std::cerr writes nowhere. Only C++
// streams are affected, and nothing else of ours writes to std::cerr.
class QuietCerr {
 public:
  QuietCerr() : old_(std::cerr.rdbuf(&null_)) {}
  ~QuietCerr() { std::cerr.rdbuf(old_); }
  QuietCerr(const QuietCerr&) = delete;
  QuietCerr& operator=(const QuietCerr&) = delete;

 private:
  NullBuffer null_;
  std::streambuf* old_;
};

const char* apiName(RtMidi::Api api) {
  switch (api) {
    case RtMidi::LINUX_ALSA:
      return "ALSA";
    case RtMidi::UNIX_JACK:
      return "JACK";
    default:
      return "other";
  }
}

struct Client {
  RtMidi::Api api;
  std::unique_ptr<RtMidiOut> out;
  std::unique_ptr<ErrorSlot> slot = std::make_unique<ErrorSlot>();
};

struct PortRef {
  size_t client;
  unsigned index;
};

}  // namespace

struct RtMidiOutput::Impl {
  std::vector<Client> clients;
  std::vector<PortRef> ports;
  int openClient = -1;
  // Whether the last listing found nothing; false before the first.
  bool hadNoPorts = false;

  // Creates the clients of APIs not yet working; a missing ALSA sequencer
  // throws from RtMidiOut's constructor, and that API is simply skipped.
  void connect() {
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    for (RtMidi::Api api : apis) {
      if (api == RtMidi::RTMIDI_DUMMY || api == RtMidi::UNSPECIFIED) continue;
      bool have = false;
      for (const Client& c : clients) have = have || c.api == api;
      if (have) continue;
      try {
        std::unique_ptr<RtMidiOut> out;
        {
          QuietCerr quiet;
          out = std::make_unique<RtMidiOut>(api, "Orvane");
        }
        Client c{api, std::move(out)};
        c.out->setErrorCallback(&onRtMidiError, c.slot.get());
        clients.push_back(std::move(c));
      } catch (const RtMidiError& e) {
        // This API is not available here; try it again on the next listing.
        qCDebug(lcMidi, "%s: %s", apiName(api), e.what());
      } catch (const std::exception& e) {
        qCDebug(lcMidi, "%s: %s", apiName(api), e.what());
      }
    }
  }
};

RtMidiOutput::RtMidiOutput() : d_(std::make_unique<Impl>()) { quietMidiLibraries(); }

RtMidiOutput::~RtMidiOutput() { close(); }

std::vector<std::string> RtMidiOutput::listPorts() {
  if (d_->openClient < 0) d_->connect();
  std::vector<std::string> names;
  d_->ports.clear();
  for (size_t ci = 0; ci < d_->clients.size(); ++ci) {
    Client& c = d_->clients[ci];
    try {
      c.slot->reset();
      const unsigned count = c.out->getPortCount();
      for (unsigned p = 0; p < count && !c.slot->failed; ++p) {
        std::string name = c.out->getPortName(p);
        if (c.slot->failed) break;
        names.push_back(std::move(name));
        d_->ports.push_back({ci, p});
      }
    } catch (const RtMidiError& e) {
      // A failing API contributes no ports; the others still count.
      qCDebug(lcMidi, "%s: %s", apiName(c.api), e.what());
    }
    if (c.slot->failed || c.slot->warned) qCDebug(lcMidi, "%s: %s", apiName(c.api), c.slot->text.c_str());
  }
  // Said once per change, not at every listing.
  if (names.empty() != d_->hadNoPorts) {
    d_->hadNoPorts = names.empty();
    if (names.empty()) qCInfo(lcMidi, "no MIDI output ports");
  }
  return names;
}

void RtMidiOutput::openPort(int index) {
  if (index < 0 || index >= static_cast<int>(d_->ports.size()))
    throw MidiOutputError(kMidiErrBadDeviceId, "MIDI output device " + std::to_string(index) + " does not exist");
  const PortRef ref = d_->ports[static_cast<size_t>(index)];
  Client& c = d_->clients[ref.client];
  c.slot->reset();
  try {
    c.out->openPort(ref.index, "Orvane MIDI Out");
  } catch (const RtMidiError& e) {
    throw MidiOutputError(numberOf(e.getType()), e.getMessage());
  }
  if (c.slot->failed || c.slot->warned || !c.out->isPortOpen()) {
    const std::string text = c.slot->text.empty() ? "MIDI output device could not be opened" : c.slot->text;
    const int number = c.slot->failed || c.slot->warned ? numberOf(c.slot->type) : kMidiErrUnspecified;
    try {
      c.out->closePort();
    } catch (const RtMidiError&) {
    }
    throw MidiOutputError(number, text);
  }
  d_->openClient = static_cast<int>(ref.client);
}

void RtMidiOutput::closePort() noexcept {
  if (d_->openClient < 0) return;
  try {
    d_->clients[static_cast<size_t>(d_->openClient)].out->closePort();
  } catch (...) {
    // Closing is best effort; the port is gone either way.
  }
  d_->openClient = -1;
}

void RtMidiOutput::send(const unsigned char* bytes, size_t count) {
  if (d_->openClient < 0) throw MidiOutputError(kMidiErrNotOpen, "MIDI output is not open");
  Client& c = d_->clients[static_cast<size_t>(d_->openClient)];
  c.slot->reset();
  try {
    c.out->sendMessage(bytes, count);
  } catch (const RtMidiError& e) {
    throw MidiOutputError(numberOf(e.getType()), e.getMessage());
  }
  // RtMidi reports a failed send as a warning; for the script it is a failure.
  if (c.slot->failed || c.slot->warned) throw MidiOutputError(numberOf(c.slot->type), c.slot->text);
}
