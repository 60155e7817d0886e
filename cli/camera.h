#pragma once
// qvispctl's connection to a camera: both connections to --host/--port, the
// device kinds tried in order (QV5310 family, then QV5320) until one accepts
// the camera's chip id, and the link's messages gathered for the one-line
// error a failed command prints.
#include <memory>
#include <string>

#include "cli/command.h"
#include "link/deviceqv5310.h"
#include "link/deviceqv5320.h"
#include "link/socketinf.h"

namespace qv::cli {

class Camera {
public:
    Camera();
    ~Camera();

    // Connects and opens the first device kind that accepts the chip. On
    // failure returns false with a one-line reason in error().
    bool open(const Context& ctx);
    TMyInputDev& dev() { return *dev_; }
    std::uint32_t chipId() const { return chipId_; }
    LinkSession& session() { return session_; }

    const std::string& error() const { return error_; }
    // "what: <the link's last message or the connection's loss reason>"
    std::string failure(const std::string& what) const;

private:
    LinkSession session_;
    TMyIspDevQV5310 qv5310_;
    TMyIspDevQV5320 qv5320_;
    TMyInputDev* dev_ = nullptr;
    std::uint32_t chipId_ = 0;
    std::string error_;
    std::string lastMessage_;
    std::string lostReason_;
};

}  // namespace qv::cli
