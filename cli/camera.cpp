/*
 * Opens a camera for qvispctl by connecting the session and then trying the QV5310 and QV5320
 * device objects in turn. The link's notifier messages and its disconnect reason are gathered into
 * one-line error texts.
 */
#include "cli/camera.h"

#include <cstdio>

namespace qv::cli {

namespace {
// Prints at least four upper-case hex digits: 0x1A yields "0x001A".
std::string hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%04X", v);
    return b;
}
// Trailing line breaks are dropped and inner ones become spaces, so joined messages stay on one
// line.
std::string oneLine(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}
}  // namespace

Camera::Camera() {
    // Messages from the link pile up, joined by "; ", until open() clears them before each
    // attempt.
    SetNotifier([this](const std::string& text, const std::string&) {
        if (!lastMessage_.empty()) lastMessage_ += "; ";
        lastMessage_ += oneLine(text);
    });
    session_.setOnDisconnected([this](const std::string& reason) { lostReason_ = reason; });
    qv5310_.attach(session_);
    qv5320_.attach(session_);
}

Camera::~Camera() {
    session_.disconnect();
    // Removes the notifier so it no longer calls into this destroyed object.
    SetNotifier({});
}

bool Camera::open(const Context& ctx) {
    const std::string where = ctx.host + ":" + std::to_string(ctx.port);
    std::string err;
    if (!session_.connect(ctx.host, std::uint16_t(ctx.port), &err)) {
        error_ = "camera at " + where + " unreachable: " + err;
        return false;
    }
    for (TMyIspDev* d : {static_cast<TMyIspDev*>(&qv5310_), static_cast<TMyIspDev*>(&qv5320_)}) {
        lastMessage_.clear();
        if (d->Open("")) {
            dev_ = d;
            chipId_ = d->desc().codes.chipId;
            return true;
        }
        // A lost connection ends the tries, and failure() then reports the loss reason first.
        if (!session_.connected) break;
    }
    // Say what the camera answered, if it answered at all.
    std::uint32_t id = 0;
    lastMessage_.clear();
    if (session_.connected && CmdRead(&session_.commandConnection, ISP_IOC_GET_CHIP_ID, 0, &id, 4)) {
        error_ = "camera at " + where + " has chip id " + hex(id) + ", which no device kind accepts";
    } else {
        error_ = failure("chip id request to " + where + " failed");
    }
    return false;
}

std::string Camera::failure(const std::string& what) const {
    if (!lostReason_.empty()) return what + ": " + lostReason_;
    if (!lastMessage_.empty()) return what + ": " + lastMessage_;
    return what;
}

}  // namespace qv::cli
