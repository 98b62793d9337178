// A printer on the network: a raw TCP connection to its printing port.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "platform/core/last_error.h"
#include "platform/portmon/descriptor_transport.h"

namespace platform::portmon {
namespace {

// A printer that vanishes from the network sends no reset. Keep-alive probes
// find it out while the port is idle and end the connection, so the next call
// fails. No user time-out: a printer out of paper may keep its receive window
// shut for minutes and is still there.
constexpr int kKeepAliveIdleSeconds = 10;
constexpr int kKeepAliveIntervalSeconds = 5;
constexpr int kKeepAliveProbes = 3;

class TcpTransport final : public DescriptorTransport {
 public:
  explicit TcpTransport(UniqueFd fd) : DescriptorTransport(std::move(fd), DescriptorKind::kSocket) {}

  bool Reset() override { return Fail(kErrorNotSupported); }
};

void SetConnectionOptions(int fd) {
  const int on = 1;
  // Status inquiries are a few bytes each way and must not wait for Nagle.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleSeconds, sizeof(kKeepAliveIdleSeconds));
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalSeconds, sizeof(kKeepAliveIntervalSeconds));
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveProbes, sizeof(kKeepAliveProbes));
}

}  // namespace

std::unique_ptr<Transport> OpenTcpTransport(const TransportSpec& spec, Milliseconds connect_wait) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(spec.tcp_port);
  const int rc = getaddrinfo(spec.host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    Fail(rc == EAI_MEMORY ? kErrorNotEnoughMemory : kErrorOpenFailed);
    return nullptr;
  }

  // Each address of the host in turn, all of them within one connect time-out.
  const Deadline deadline = DeadlineAfter(Clock::now(), connect_wait);
  uint32_t error = kErrorOpenFailed;
  std::unique_ptr<Transport> transport;
  for (const addrinfo* address = found; address && !transport; address = address->ai_next) {
    UniqueFd fd(socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                       address->ai_protocol));
    if (!fd) {
      error = ErrorFromOpenErrno(errno);
      continue;
    }
    if (!ConnectBy(fd.get(), address->ai_addr, address->ai_addrlen, deadline)) {
      error = GetLastError();
      continue;
    }
    SetConnectionOptions(fd.get());
    transport = std::make_unique<TcpTransport>(std::move(fd));
  }
  freeaddrinfo(found);
  if (!transport) Fail(error);
  return transport;
}

}  // namespace platform::portmon
