#pragma once
// A listening TCP socket on 127.0.0.1 only: the simulator is never reachable
// from outside the machine.
#include <cstdint>
#include <string>

namespace qv::sim {

// Binds 127.0.0.1:port (0 picks a free port) and listens. Returns the
// descriptor and sets boundPort, or returns -1 with a one-line error.
int listenLoopback(std::uint16_t port, int backlog, std::uint16_t& boundPort, std::string& error);

}  // namespace qv::sim
