// net.cc - the silent listener and the cutting proxy; see net.h.
#include "tests/faults/net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace faults {

// The port in the address stays 0, so bind picks a free one, and getsockname then writes the
// chosen port back into the same struct.
int listenLoopback(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

namespace {

int connectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

SilentListener::SilentListener() { fd_ = listenLoopback(&port_); }

SilentListener::~SilentListener() {
  if (client_ >= 0) close(client_);
  if (fd_ >= 0) close(fd_);
}

bool SilentListener::waitForClient(int seconds) {
  // One client is accepted and held until destruction; later calls return true at once, without
  // polling.
  if (client_ >= 0) return true;
  pollfd p{fd_, POLLIN, 0};
  if (fd_ < 0 || poll(&p, 1, seconds * 1000) != 1) return false;
  client_ = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  return client_ >= 0;
}

CutProxy::CutProxy(int target) : target_(target) {
  fd_ = listenLoopback(&port_);
  if (fd_ >= 0) thread_ = std::thread([this] { serve(); });
}

CutProxy::~CutProxy() {
  stop_ = true;
  // The join comes before the close, so serve() never polls a descriptor that is already closed.
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
}

void CutProxy::serve() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The 100 ms limit lets the loop notice stop_ while no client connects.
    if (poll(&p, 1, 100) != 1) continue;
    int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    forward(client);
    close(client);
  }
}

void CutProxy::forward(int client) {
  long fromServer = 0;
  // Both settings are read once, so a change made during a connection applies from the next one.
  const long cut = cut_;
  const long flip = flip_;
  // A cut of 0 never reaches the target: the loop is skipped and serve() closes the client at
  // once.
  int server = cut == 0 ? -1 : connectLoopback(target_);
  char buf[4096];
  while (server >= 0 && !stop_) {
    pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (poll(p, 2, 100) <= 0) continue;
    if (p[0].revents != 0) {
      ssize_t n = read(client, buf, sizeof buf);
      if (n <= 0 || write(server, buf, static_cast<size_t>(n)) != n) break;
    }
    if (p[1].revents != 0) {
      ssize_t n = read(server, buf, sizeof buf);
      if (n <= 0) break;
      // With cut 5000 and 4096 bytes already passed, a read of 4096 shrinks to 904.
      if (cut > 0 && fromServer + n >= cut) n = cut - fromServer;
      // Offsets count across reads: flip 4100 after 4096 bytes changes buf[4]. An offset at or
      // past the cut changes nothing, as n is already shortened.
      if (flip >= fromServer && flip < fromServer + n) buf[flip - fromServer] = static_cast<char>(buf[flip - fromServer] ^ 0xff);
      if (write(client, buf, static_cast<size_t>(n)) != n) break;
      fromServer += n;
      if (cut > 0 && fromServer >= cut) break;
    }
  }
  if (server >= 0) close(server);
  // Stored before serve() closes the client, so the count is ready when the client sees that
  // close.
  last_ = fromServer;
}

}  // namespace faults
