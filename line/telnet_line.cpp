#include "line/telnet_line.h"

// libtelnet's header takes size_t as given.
#include <cstddef>
#include <libtelnet.h>

#include <new>
#include <utility>

namespace {

// What the door agrees to when the caller asks; everything else is refused.
// A caller's terminal asks again for what the BBS set up before the door
// started: a refusal then would undo it (a WONT ECHO has the caller's
// terminal echo every key a second time).
const telnet_telopt_t OPTIONS[] = {
    // An 8-bit path both ways: code page 437 is every byte above 127.
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    // The door echoes what is typed where it belongs; the terminal must not.
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    // Character at a time, no go-aheads.
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    // The caller's window size.
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetLine::TelnetLine() {
  telnet_ = telnet_init(OPTIONS, &TelnetLine::on_event, 0, this);
  if (telnet_ == nullptr) throw std::bad_alloc();
}

TelnetLine::~TelnetLine() { telnet_free(telnet_); }

void TelnetLine::open() { telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS); }

void TelnetLine::receive(std::string_view bytes, std::string& typed) {
  if (dropped_) return;
  typed_ = &typed;
  telnet_recv(telnet_, bytes.data(), bytes.size());
  typed_ = nullptr;
}

std::string TelnetLine::encode(std::string_view data) {
  if (!data.empty()) telnet_send(telnet_, data.data(), data.size());
  return std::exchange(out_, {});
}

bool TelnetLine::take_window_change() { return std::exchange(window_changed_, false); }

void TelnetLine::on_event(telnet_t*, telnet_event_t* event, void* self) {
  TelnetLine& line = *static_cast<TelnetLine*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      if (line.typed_ != nullptr) line.typed_->append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SEND:
      line.out_.append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SUBNEGOTIATION:
      line.subnegotiation(event->sub.telopt, {event->sub.buffer, event->sub.size});
      break;
    case TELNET_EV_COMPRESS:
    case TELNET_EV_ERROR:
      // A client's SB COMPRESS2 has libtelnet inflate what follows, up to a
      // thousandfold: meant for a MUD client's downloads, never for a
      // caller's keys. A fatal error leaves nothing to read either.
      line.dropped_ = true;
      line.typed_ = nullptr;
      break;
    default:
      // Negotiation is libtelnet's own business (OPTIONS); a command such as
      // NOP or a go-ahead, and a malformed sequence, which libtelnet skips,
      // mean nothing to the program.
      break;
  }
}

void TelnetLine::subnegotiation(unsigned char option, std::string_view data) {
  if (option != TELNET_TELOPT_NAWS || data.size() != 4) return;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  TerminalSize size{byte(0) << 8 | byte(1), byte(2) << 8 | byte(3)};
  // 0 is a side the terminal does not know (RFC 1073): as on a terminal
  // that reports nothing, the caller's screen is taken as 80x25.
  if (size.columns == 0 || size.rows == 0) size = {};
  window_ = size;
  window_changed_ = true;
}
