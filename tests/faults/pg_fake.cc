// pg_fake.cc - the misbehaving PostgreSQL stand-in; see pg_fake.h.  It
// speaks just enough of the protocol: the TLS and GSS requests, the
// startup message, an authentication request or a whole login, and bytes
// of a message that never ends.
#include "tests/faults/pg_fake.h"

#include "tests/faults/net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>

namespace faults {
namespace {

constexpr uint32_t kSslRequest = 80877103;
constexpr uint32_t kGssRequest = 80877104;

uint32_t be32(const char* p) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
  return (uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | u[3];
}

std::string int32(uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
  return std::string(b, 4);
}

// One protocol message: its type, its length, its body.
std::string message(char type, const std::string& body) {
  return std::string(1, type) + int32(static_cast<uint32_t>(body.size() + 4)) + body;
}

std::string parameter(const char* name, const char* value) {
  return message('S', std::string(name) + '\0' + value + '\0');
}

// A key and a self-signed certificate made for this process, in a server
// context; null when OpenSSL cannot make them.
SSL_CTX* makeContext() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  bool ok = key != nullptr && cert != nullptr && ctx != nullptr;
  if (ok) {
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    ok = X509_sign(cert, key, EVP_sha256()) > 0 && SSL_CTX_use_certificate(ctx, cert) == 1 &&
         SSL_CTX_use_PrivateKey(ctx, key) == 1;
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) {
    SSL_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

// One client connection, plain or under TLS.
struct Link {
  int fd = -1;
  SSL* ssl = nullptr;

  ~Link() { SSL_free(ssl); }

  bool write(const std::string& bytes) {
    if (ssl != nullptr) return SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // What came within waitMs: the count of bytes read into out, 0 for
  // none yet, -1 when the client has closed or the link failed.
  int readSome(char* out, int cap, int waitMs) {
    if (ssl == nullptr || SSL_pending(ssl) == 0) {
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, waitMs);
      if (ready == 0) return 0;
      if (ready < 0) return -1;
    }
    if (ssl != nullptr) {
      const int n = SSL_read(ssl, out, cap);
      if (n > 0) return n;
      return SSL_get_error(ssl, n) == SSL_ERROR_WANT_READ ? 0 : -1;
    }
    const ssize_t n = recv(fd, out, static_cast<size_t>(cap), 0);
    return n > 0 ? static_cast<int>(n) : -1;
  }

  // Exactly n bytes within timeoutMs; false when they did not all come.
  bool readExact(char* out, size_t n, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t got = 0;
    while (got < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return false;
      const int r = readSome(out + got, static_cast<int>(n - got), static_cast<int>(left));
      if (r < 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }
};

}  // namespace

PgFake::PgFake(PgFakeMode mode, bool tls) : mode_(mode), tls_(tls) {
  // A client that hangs up while TLS writes to it must not end the test.
  signal(SIGPIPE, SIG_IGN);
  if (tls_) {
    ctx_ = makeContext();
    if (ctx_ == nullptr) return;
  }
  fd_ = listenLoopback(&port_);
  if (fd_ < 0) return;
  thread_ = std::thread([this] { serve(); });
}

PgFake::~PgFake() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string PgFake::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void PgFake::keep(const char* bytes, size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.append(bytes, n);
}

void PgFake::serve() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 100) != 1) continue;
    const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // No blocking call of the conversation (the TLS handshake) can hang.
    timeval limit{5, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    converse(client);
    close(client);
  }
}

void PgFake::converse(int fd) {
  Link link;
  link.fd = fd;
  // The TLS and GSS requests, then the startup message.
  for (;;) {
    char head[8];
    if (!link.readExact(head, sizeof head, 5000)) return;
    const uint32_t length = be32(head);
    const uint32_t code = be32(head + 4);
    if (length < 8 || length > 10000) return;
    if (code == kSslRequest && tls_ && link.ssl == nullptr) {
      if (!link.write("S")) return;
      link.ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
      if (link.ssl == nullptr || SSL_set_fd(link.ssl, fd) != 1 || SSL_accept(link.ssl) != 1) return;
      continue;
    }
    if (code == kSslRequest || code == kGssRequest) {
      if (!link.write("N")) return;
      continue;
    }
    std::string rest(length - 8, '\0');
    if (!link.readExact(&rest[0], rest.size(), 5000)) return;
    ++(link.ssl != nullptr ? tlsLogins_ : plainLogins_);
    break;
  }

  char buffer[4096];
  // Sends `endless` a byte at a time, every 200 ms, until the client
  // hangs up or the stand-in stops; what the client sends is kept.
  auto trickle = [&](const std::string& endless) {
    for (size_t i = 0; !stop_; i = (i + 1) % endless.size()) {
      if (!link.write(endless.substr(i, 1))) return;
      const int n = link.readSome(buffer, sizeof buffer, 200);
      if (n < 0) return;
      keep(buffer, static_cast<size_t>(n));
    }
  };
  // A message far longer than what follows its length ever gives.
  const std::string unending = std::string(1, 'N') + int32(1 << 20) + "SNOTICE" + '\0' +
                               "M" + std::string(200, 'x');

  switch (mode_) {
    case PgFakeMode::AsksCleartext:
    case PgFakeMode::AsksMd5: {
      const bool md5 = mode_ == PgFakeMode::AsksMd5;
      if (!link.write(message('R', md5 ? int32(5) + "salt" : int32(3)))) return;
      // Whatever the client answers within 3 s is kept; its first
      // answer is refused as a server refuses a wrong password.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      bool answered = false;
      while (!stop_ && std::chrono::steady_clock::now() < end) {
        const int n = link.readSome(buffer, sizeof buffer, 100);
        if (n < 0) return;
        if (n == 0) continue;
        if (received().empty() && buffer[0] == 'p') password_ = true;
        keep(buffer, static_cast<size_t>(n));
        if (!answered) {
          answered = true;
          link.write(message('E', std::string("SFATAL") + '\0' + "VFATAL" + '\0' + "C28P01" +
                                      '\0' + "M" + refusal_ + '\0' + '\0'));
        }
      }
      return;
    }
    case PgFakeMode::TricklesAtLogin:
      if (!link.write(message('R', int32(0)))) return;
      trickle(unending);
      return;
    case PgFakeMode::TricklesAtQuery:
    case PgFakeMode::FloodsAtQuery: {
      const std::string login =
          message('R', int32(0)) + parameter("server_version", "15.0") +
          parameter("server_encoding", "UTF8") + parameter("client_encoding", "UTF8") +
          parameter("DateStyle", "ISO, MDY") + parameter("IntervalStyle", "postgres") +
          parameter("integer_datetimes", "on") + parameter("standard_conforming_strings", "on") +
          parameter("default_transaction_read_only", "on") + message('K', int32(4242) + int32(1)) +
          message('Z', "I");
      if (!link.write(login)) return;
      // The first statement, then its reply, never whole.
      int n = 0;
      for (int waited = 0; n == 0 && waited < 50 && !stop_; ++waited)
        n = link.readSome(buffer, sizeof buffer, 200);
      if (n <= 0) return;
      keep(buffer, static_cast<size_t>(n));
      if (mode_ == PgFakeMode::TricklesAtQuery) {
        trickle(unending);
        return;
      }
      // One column, then a row that says it is 2 GB long, its bytes sent
      // as fast as the client takes them (at most 3 GB, for 20 s).
      const std::string column = std::string("x") + '\0' + int32(0) + std::string(2, '\0') +
                                 int32(25) + std::string("\xff\xff", 2) + int32(-1) +
                                 std::string(2, '\0');
      const int32_t huge = 2000000000;
      std::string row = std::string(1, 'D') + int32(huge) + std::string("\0\x01", 2) +
                        int32(huge - 10);
      if (!link.write(message('T', std::string("\0\x01", 2) + column) + row)) return;
      const std::string chunk(1 << 20, 'a');
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      for (int sent = 0; sent < 3000 && !stop_ && std::chrono::steady_clock::now() < end; ++sent)
        if (!link.write(chunk)) return;
      return;
    }
  }
}

}  // namespace faults
