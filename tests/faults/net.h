// net.h - loopback stand-ins for a misbehaving server: a listener that
// accepts and never answers, and a forwarding proxy in front of a real
// server that can cut the connection after a chosen number of bytes from
// the server, or damage one byte of what the server sends.
#ifndef KETRAND_TESTS_FAULTS_NET_H
#define KETRAND_TESTS_FAULTS_NET_H

#include <atomic>
#include <thread>

namespace faults {

// A listening socket on 127.0.0.1 at a free port, the port in *port; -1
// when none can be had.
int listenLoopback(int* port);

// Listens on 127.0.0.1 at a free port; accepts every connection (so the
// client is past its own start-up) and never sends a byte.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }
  // Waits up to `seconds` for a connection; true once one was accepted.
  bool waitForClient(int seconds);

 private:
  int fd_ = -1;
  int port_ = 0;
  int client_ = -1;
};

// Forwards connections from 127.0.0.1:port() to 127.0.0.1:target, one
// at a time, on a thread of its own.
class CutProxy {
 public:
  explicit CutProxy(int target);
  ~CutProxy();
  CutProxy(const CutProxy&) = delete;
  CutProxy& operator=(const CutProxy&) = delete;
  int port() const { return port_; }
  // Close both sides once this many bytes came from the server; -1: never.
  void cutAfter(long bytes) { cut_ = bytes; }
  // Flip every bit of the server's byte at this offset (from 0); -1: none.
  void flipAt(long offset) { flip_ = offset; }
  // Bytes the server sent in the last connection that has ended.
  long lastServerBytes() const { return last_; }

 private:
  void serve();
  void forward(int client);
  int fd_ = -1;
  int port_ = 0;
  int target_ = 0;
  std::atomic<long> cut_{-1};
  std::atomic<long> flip_{-1};
  std::atomic<long> last_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace faults

#endif  // KETRAND_TESTS_FAULTS_NET_H
