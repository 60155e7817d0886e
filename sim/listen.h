#pragma once
// A listening TCP socket on 127.0.0.1 only: the simulator is never reachable
// from outside the machine.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::sim {

// Binds 127.0.0.1:port (0 picks a free port) and listens. Returns the
// descriptor and sets boundPort, or returns -1 with a one-line error.
int listenLoopback(std::uint16_t port, int backlog, std::uint16_t& boundPort, std::string& error);

// Sends all n bytes (retrying after a signal, never raising SIGPIPE); false
// when the peer closed or the connection broke.
bool sendAll(int fd, const void* data, std::size_t n);

}  // namespace qv::sim
