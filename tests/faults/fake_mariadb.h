// fake_mariadb.h - a loopback stand-in for a MariaDB server that
// misbehaves on demand: it speaks just enough of the client/server
// protocol to lead a client to the point under test (a login method's
// request, a TLS offer, a reply sent one byte at a time) and keeps every
// byte the client sends, so that a test can tell what the client gave
// away.  One connection per server, served on a thread of its own.
#ifndef KETRAND_TESTS_FAULTS_FAKE_MARIADB_H
#define KETRAND_TESTS_FAULTS_FAKE_MARIADB_H

#include <atomic>
#include <string>
#include <thread>

namespace faults {

class FakeMariadb {
 public:
  // What the server does once the client has answered its greeting.
  enum class Login {
    AskAgain,  // switch to the greeting's method and ask again
    FullAuth,  // caching_sha2 "full authentication"; a key to whoever asks
    Accept,    // any answer will do: OK, then OK to every command
  };
  // What the server sends one byte at a time.
  // (SelectReply: the reply to the first query whose text begins with
  // SELECT.)
  // (TlsHandshake: the server's side of the TLS handshake, after the
  // client's request for TLS and its first handshake bytes.)
  enum class Trickle { None, Greeting, SelectReply, PrepareReply, TlsHandshake };
  // What the server answers with a packet of the largest length the
  // protocol has (16 MiB - 1), continued without end: the first query
  // (during the login, when the client sends commands of its own there)
  // or the first query whose text begins with SELECT.
  enum class Flood { None, FirstQuery, SelectReply };

  struct Script {
    std::string method = "mysql_native_password";  // named in the greeting
    bool offerTls = false;                          // the greeting offers TLS
    Login login = Login::Accept;
    Trickle trickle = Trickle::None;
    int trickleMs = 1000;    // between two bytes of a trickled reply
    Flood flood = Flood::None;
    std::string socketPath;  // listen on this Unix socket; empty: TCP on 127.0.0.1
  };

  explicit FakeMariadb(Script script);
  ~FakeMariadb();
  FakeMariadb(const FakeMariadb&) = delete;
  FakeMariadb& operator=(const FakeMariadb&) = delete;

  // The TCP port (0 when listening failed, or on a Unix socket).
  int port() const { return port_; }
  bool listening() const { return fd_ >= 0; }

  // Once the client is done (its process ended, its connection closed):
  // the conversation is ended as soon as nothing more is there to read,
  // and then every byte the client sent.
  std::string received();
  // The same, then the whole packets the client sent, its TLS request
  // included.
  int clientPackets();
  // The same, then true when the client's first packet asked for TLS.
  bool tlsRequested();

 private:
  void serve();
  void converse(int c);
  void flood(int c, unsigned seq);

  Script script_;
  int fd_ = -1;
  int port_ = 0;
  void end();
  std::atomic<bool> stop_{false};      // end now
  std::atomic<bool> clientDone_{false};  // end once nothing is left to read
  std::thread thread_;
  std::string received_;
  int packets_ = 0;
  bool tls_ = false;
};

}  // namespace faults

#endif  // KETRAND_TESTS_FAULTS_FAKE_MARIADB_H
