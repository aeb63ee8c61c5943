// pg_fake.h - a stand-in PostgreSQL server on loopback that misbehaves on
// purpose where a real one cannot be made to: it asks for the password in
// the clear or as MD5, or trickles its bytes one at a time, at the login
// or in the reply to the first statement.  It answers a TLS request with
// TLS when asked to (a certificate made for the run), and keeps every byte
// a client sent it after the startup message, decrypted.
#ifndef KETRAND_TESTS_FAULTS_PG_FAKE_H
#define KETRAND_TESTS_FAULTS_PG_FAKE_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace faults {

// What the stand-in does once a client's startup message is in.
enum class PgFakeMode {
  AsksCleartext,    // AuthenticationCleartextPassword
  AsksMd5,          // AuthenticationMD5Password
  TricklesAtLogin,  // AuthenticationOk, then one byte of a message every 200 ms
  TricklesAtQuery,  // a whole login, then to the first statement one byte every 200 ms
  FloodsAtQuery,    // a whole login, then to the first statement a row of 2 GB, sent at once
};

class PgFake {
 public:
  // Listens on 127.0.0.1 at a free port (port() is 0 when it cannot) and
  // serves one connection after another on a thread of its own; with
  // `tls` a TLS request is answered with TLS, without it refused.
  PgFake(PgFakeMode mode, bool tls);
  ~PgFake();
  PgFake(const PgFake&) = delete;
  PgFake& operator=(const PgFake&) = delete;

  int port() const { return port_; }
  // The words of the refusal that follows the password (AsksCleartext,
  // AsksMd5); libpq's English ones unless set before a client comes.
  void refuseWith(const std::string& words) { refusal_ = words; }
  // The bytes clients sent after their startup messages, all connections
  // so far, TLS taken off.
  std::string received() const;
  // True once a client answered with a password message.
  bool gotPassword() const { return password_; }
  // Connections whose startup message came in, with TLS and without.
  int tlsLogins() const { return tlsLogins_; }
  int plainLogins() const { return plainLogins_; }

 private:
  void serve();
  void converse(int fd);
  void keep(const char* bytes, size_t n);

  PgFakeMode mode_;
  bool tls_;
  std::string refusal_ = "password authentication failed for user \"scott\"";
  int fd_ = -1;
  int port_ = 0;
  void* ctx_ = nullptr;  // the TLS context, when tls_
  mutable std::mutex mutex_;
  std::string received_;
  std::atomic<bool> password_{false};
  std::atomic<int> tlsLogins_{0};
  std::atomic<int> plainLogins_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace faults

#endif  // KETRAND_TESTS_FAULTS_PG_FAKE_H
