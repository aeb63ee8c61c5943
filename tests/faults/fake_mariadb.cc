// fake_mariadb.cc - the misbehaving MariaDB stand-in; see fake_mariadb.h.
#include "tests/faults/fake_mariadb.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace faults {
namespace {

// Capability bits of the protocol the greeting uses.
constexpr unsigned kLongPassword = 0x1, kConnectWithDb = 0x8, kProtocol41 = 0x200,
                   kSsl = 0x800, kTransactions = 0x2000, kSecureConnection = 0x8000,
                   kPluginAuth = 0x80000;

// A public key of the stand-in's own (its private half was thrown away):
// what a server hands a client that asks for one to encrypt the password.
const char kPublicKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEArXLCrq7/cJJoykFOFcn3\n"
    "pjXqWX5n6mIdrommUgIFjFLrM2jvaa5Vd8R93O8OXSNO9pAGBID76liU1OYV2ZqM\n"
    "fa6sJxVCxfDu4xaSTA0u9Qwt5OlPyAwXYKO1c6isNz2kKozc6RL8FNNsFqgh2dI7\n"
    "OdWaX4e0TLobXvZptlJ9Hfpe8KiqCRNNxWrb0YoZCOLhOu4VXM9F160nGF2pgzpO\n"
    "WdY0sK4+SKH1uq8zLQ+BdfxCHboJOvnS8dkZjDaA4IPeJPoqGBRSufrl9itdsmRp\n"
    "jkI63LhjgTdzcE4xvgMMnrj+aGancE8ZjiwtnPrbdRvhNDCwXl1k3SQuGbifehPQ\n"
    "UQIDAQAB\n"
    "-----END PUBLIC KEY-----\n";

// One packet: 3-byte length, sequence number, payload.
std::string packet(unsigned seq, const std::string& payload) {
  // The length goes out low byte first and excludes these four header bytes: a 300-byte payload
  // starts 2c 01 00. Three bytes hold at most 0xffffff, so the payload must not be longer.
  const size_t n = payload.size();
  std::string p;
  p.push_back(static_cast<char>(n & 0xff));
  p.push_back(static_cast<char>((n >> 8) & 0xff));
  p.push_back(static_cast<char>((n >> 16) & 0xff));
  p.push_back(static_cast<char>(seq & 0xff));
  return p + payload;
}

// Low byte first, as the protocol wants its integers: 0xa209 goes out as 09 a2.
void put16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>((v >> 8) & 0xff));
}

// The server's greeting naming `method`, with a 20-byte challenge.
std::string greeting(const std::string& method, bool tls) {
  // Without TLS these add up to 0x8a209, sent below as two halves, 0xa209 and 0x0008; offering TLS
  // turns the low half into 0xaa09.
  const unsigned caps = kLongPassword | kConnectWithDb | kProtocol41 | kTransactions |
                        kSecureConnection | kPluginAuth | (tls ? kSsl : 0);
  std::string g(1, '\x0a');
  g += std::string("5.5.5-10.11.0-MariaDB") + '\0';
  // The explicit length of 4 keeps the zero bytes, at which a plain literal would end. The first 8
  // bytes of the challenge follow; the other 12 come after the filler below.
  g += std::string("\x01\0\0\0", 4) + "abcdefgh" + '\0';
  put16(g, caps & 0xffff);
  g.push_back(33);  // utf8_general_ci
  put16(g, 2);      // autocommit
  put16(g, caps >> 16);
  // Length of the challenge: 8 + 12 bytes and the closing zero.
  g.push_back(21);
  g += std::string(10, '\0') + "ijklmnopqrst" + '\0' + method + '\0';
  return packet(0, g);
}

// OK: no rows changed, autocommit on, no warnings.
std::string ok(unsigned seq) { return packet(seq, std::string("\0\0\0\x02\0\0\0", 7)); }

// A short send counts as failure and is not resumed. MSG_NOSIGNAL turns a client that hung up into
// an error return; otherwise SIGPIPE could end the whole test process.
bool sendAll(int c, const std::string& bytes) {
  return send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

}  // namespace

// On any failure fd_ goes back to -1 and no thread starts, which is what listening() reports and
// what lets end() and the destructor run all the same.
FakeMariadb::FakeMariadb(Script script) : script_(std::move(script)) {
  if (script_.socketPath.empty()) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in `a` is still 0, so the system picks a free one; getsockname then writes it back
    // for port() to hand out.
    socklen_t len = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(fd_, 4) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      if (fd_ >= 0) close(fd_);
      fd_ = -1;
      return;
    }
    port_ = ntohs(a.sin_port);
  } else {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, since the copy below includes the terminating
    // zero.
    if (fd_ < 0 || script_.socketPath.size() >= sizeof a.sun_path) {
      if (fd_ >= 0) close(fd_);
      fd_ = -1;
      return;
    }
    std::memcpy(a.sun_path, script_.socketPath.c_str(), script_.socketPath.size() + 1);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 4) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
  }
  // Started last, because serve() uses fd_ without a lock.
  thread_ = std::thread([this] { serve(); });
}

FakeMariadb::~FakeMariadb() {
  // The order matters: the flag makes the thread leave its loops, the join waits for that, and
  // only then may the descriptor it polls be closed.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
  if (!script_.socketPath.empty()) unlink(script_.socketPath.c_str());
}

// The join is what makes received_, packets_ and tls_ readable without a lock: the thread writes
// them, and nobody reads them before it has ended. A second call finds nothing to join. Called
// before a client has connected, it ends the server without one.
void FakeMariadb::end() {
  clientDone_ = true;
  if (thread_.joinable()) thread_.join();
}

std::string FakeMariadb::received() {
  end();
  return received_;
}

int FakeMariadb::clientPackets() {
  end();
  return packets_;
}

bool FakeMariadb::tlsRequested() {
  end();
  return tls_;
}

void FakeMariadb::serve() {
  const auto start = std::chrono::steady_clock::now();
  while (!stop_ && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    // Waits in slices of 100 ms so that both flags are noticed soon.
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 100) != 1) {
      // Looked at only when no connection is waiting, so a client that connected and left before
      // this thread ran is still served from the backlog.
      if (clientDone_) return;  // no client came
      continue;
    }
    const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    converse(c);
    close(c);
    return;
  }
}

// Sends packets of the largest length, each followed by the next, until
// the client hangs up or the stand-in is ended.
void FakeMariadb::flood(int c, unsigned seq) {
  const std::string chunk(64 * 1024, '\x01');
  for (;; ++seq) {
    // 0xffffff announces a payload that a further packet continues, so the client never sees the
    // reply's end. The sequence number wraps after 255.
    const char header[4] = {'\xff', '\xff', '\xff', static_cast<char>(seq & 0xff)};
    if (stop_ || send(c, header, 4, MSG_NOSIGNAL) != 4) return;
    for (size_t sent = 0; sent < 0xffffff;) {
      // 0xffffff is 255 chunks of 65536 bytes and a last one of 65535.
      const size_t n = 0xffffff - sent < chunk.size() ? 0xffffff - sent : chunk.size();
      pollfd q{c, POLLOUT, 0};
      if (stop_ || poll(&q, 1, 100) < 0) return;
      if ((q.revents & (POLLERR | POLLHUP)) != 0) return;
      if ((q.revents & POLLOUT) == 0) {
        if (clientDone_) return;
        continue;
      }
      // Must not block, or a client that stops reading would keep the flags from being checked. It
      // may take only part of the chunk, hence the count in `sent`.
      const ssize_t k = send(c, chunk.data(), n, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
      if (k > 0) sent += static_cast<size_t>(k);
    }
  }
}

void FakeMariadb::converse(int c) {
  // Sends bytes one at a time, trickleMs apart, until they are gone or
  // the client hangs up.
  const auto trickle = [&](const std::string& bytes) {
    for (char b : bytes) {
      if (stop_ || clientDone_ || send(c, &b, 1, MSG_NOSIGNAL) != 1) return false;
      pollfd q{c, POLLIN, 0};
      // This poll is also the pause between bytes; anything the client sends cuts it short. Such
      // bytes are kept in received_ but are not counted as packets.
      if (poll(&q, 1, script_.trickleMs) == 1) {
        char sink[512];
        const ssize_t n = read(c, sink, sizeof sink);
        if (n <= 0) return false;
        received_.append(sink, static_cast<size_t>(n));
      }
    }
    return true;
  };
  const std::string hello = greeting(script_.method, script_.offerTls);
  if (!(script_.trickle == Trickle::Greeting ? trickle(hello) : sendAll(c, hello))) return;

  // The login setting picks one of the other three states after the client's answer, and the state
  // does not change again.
  enum class State { Handshake, FullAuth, Commands, Listen } state = State::Handshake;
  std::string pending;
  auto lastHeard = std::chrono::steady_clock::now();
  char buf[4096];
  while (!stop_ && std::chrono::steady_clock::now() - lastHeard < std::chrono::seconds(30)) {
    pollfd q{c, POLLIN, 0};
    if (poll(&q, 1, 100) != 1) {
      if (clientDone_) return;  // and nothing more to read
      continue;
    }
    const ssize_t n = read(c, buf, sizeof buf);
    if (n <= 0) return;
    lastHeard = std::chrono::steady_clock::now();
    received_.append(buf, static_cast<size_t>(n));
    pending.append(buf, static_cast<size_t>(n));
    // A read may bring several packets or part of one. A header of 20 00 00 01 means 32 bytes of
    // payload with sequence number 1, taken out once 36 bytes are there; until then they stay in
    // `pending`.
    while (pending.size() >= 4) {
      const size_t length = static_cast<unsigned char>(pending[0]) |
                            static_cast<unsigned char>(pending[1]) << 8 |
                            static_cast<unsigned char>(pending[2]) << 16;
      if (pending.size() < 4 + length) break;
      const unsigned seq = static_cast<unsigned char>(pending[3]);
      const std::string payload = pending.substr(4, length);
      pending.erase(0, 4 + length);
      ++packets_;
      switch (state) {
        case State::Handshake: {
          unsigned caps = 0;
          for (int i = 0; i < 4 && i < static_cast<int>(payload.size()); ++i)
            caps |= static_cast<unsigned>(static_cast<unsigned char>(payload[i])) << (8 * i);
          // A TLS request is the fixed 32-byte start of a login answer, with no account name after
          // it.
          if (packets_ == 1 && payload.size() == 32 && (caps & kSsl) != 0) {
            tls_ = true;  // a TLS handshake would follow: the stand-in has none
            if (script_.trickle != Trickle::TlsHandshake) return;
            // Waits for the client's first handshake bytes, then sends
            // the start of a TLS record one byte at a time.
            pollfd h{c, POLLIN, 0};
            // If `pending` still holds bytes, the handshake's start came along with the request
            // and is already in received_.
            if (pending.empty() && poll(&h, 1, 5000) == 1) {
              const ssize_t m = read(c, buf, sizeof buf);
              if (m <= 0) return;
              received_.append(buf, static_cast<size_t>(m));
            }
            // The record header claims 0x4000 (16384) bytes, of which only 2001 are ever sent, so
            // the client cannot complete the record.
            trickle(std::string("\x16\x03\x03\x40\x00\x02", 6) + std::string(2000, '\0'));
            return;
          }
          if (script_.login == Login::AskAgain) {
            const std::string data = script_.method == "dialog"
                                         ? std::string("\x04Password: ")
                                         : std::string("abcdefghijklmnopqrst") + '\0';
            // 0xfe asks the client to switch to the named method; its data follows the name.
            if (!sendAll(c, packet(seq + 1, '\xfe' + script_.method + '\0' + data))) return;
            state = State::Listen;
          } else if (script_.login == Login::FullAuth) {
            // For caching_sha2_password, 01 04 demands full authentication and leaves the client
            // to ask for the key; other methods are handed the key at once.
            const std::string next = script_.method == "caching_sha2_password"
                                         ? std::string("\x01\x04")
                                         : std::string("\x01") + kPublicKey;
            if (!sendAll(c, packet(seq + 1, next))) return;
            state = State::FullAuth;
          } else {
            if (!sendAll(c, ok(seq + 1))) return;
            state = State::Commands;
          }
          break;
        }
        case State::FullAuth:
          // A request for the key gets one; whatever comes after is kept.
          if (payload == "\x02" || payload == "\x01") {
            if (!sendAll(c, packet(seq + 1, std::string("\x01") + kPublicKey))) return;
          }
          break;
        case State::Commands: {
          if (payload.empty() || payload[0] == '\x01') return;  // COM_QUIT
          const bool select =
              payload[0] == '\x03' && payload.size() >= 7 &&
              (payload.compare(1, 6, "SELECT") == 0 || payload.compare(1, 6, "select") == 0);
          // 0x03 is a query. FirstQuery takes any text, so it also strikes at settings sent during
          // the login.
          if ((payload[0] == '\x03' && script_.flood == Flood::FirstQuery) ||
              (select && script_.flood == Flood::SelectReply)) {
            flood(c, seq + 1);
            return;
          }
          // 0x16 prepares a statement.
          if ((payload[0] == '\x16' && script_.trickle == Trickle::PrepareReply) ||
              (select && script_.trickle == Trickle::SelectReply)) {
            // A reply that claims 1000 bytes and arrives one byte at a time.
            if (!trickle(std::string("\xe8\x03\0\x01", 4) + std::string(1000, '\0'))) return;
          } else if (!sendAll(c, ok(seq + 1))) {
            return;
          }
          break;
        }
        // No answer: the bytes are already in received_, and the loop runs until the client hangs
        // up, the server is ended or 30 s pass in silence.
        case State::Listen:
          break;
      }
    }
  }
}

}  // namespace faults
