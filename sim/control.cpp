/*
 * Implements the lab control line. runControlCommand splits one text line into a command and at
 * most one argument and applies it to the Model. ControlServer serves such lines on a loopback
 * socket: start opens the listener and an accept thread, and each connection gets its own thread
 * running serve. Serve splits the byte stream into lines, passes each to the handler and sends
 * back the answer. Finished connection threads are joined and closed on the next accept, and stop
 * shuts down the listener and all remaining connections before joining their threads.
 */
#include "sim/control.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "sim/listen.h"
#include "sim/model.h"

namespace qv::sim {

std::string runControlCommand(Model& m, const std::string& line) {
    std::istringstream in(line);
    std::string cmd, arg;
    in >> cmd >> arg;
    std::string extra;
    // A third word rejects the line; a missing argument leaves arg empty, which each command then
    // checks.
    if (in >> extra) return "error: too many words";
    // The whole argument must parse and fall within [lo, hi]. For example, "5000K" fails because
    // strtod stops at 'K', and an empty argument fails too.
    auto number = [&](double lo, double hi, double& out) {
        char* end = nullptr;
        out = std::strtod(arg.c_str(), &end);
        return !arg.empty() && end && *end == '\0' && out >= lo && out <= hi;
    };
    double v = 0;
    if (cmd == "scene") {
        Scene s;
        if (!parseScene(arg, s)) return "error: scene is one of chart, grey, flat, dark, pattern, hdr";
        m.setScene(s);
    } else if (cmd == "light" || cmd == "illuminant") {
        Light l;
        if (arg == "D65" || arg == "d65") l = Light::named(Illuminant::D65);
        else if (arg == "CWF" || arg == "cwf") l = Light::named(Illuminant::CWF);
        else if (arg == "A" || arg == "a") l = Light::named(Illuminant::A);
        else return "error: light is one of D65, CWF, A (or use cct)";
        m.setLight(l);
    } else if (cmd == "cct") {
        if (!number(2000, 10000, v)) return "error: cct wants a temperature from 2000 to 10000 K";
        Light l;
        l.kind = Illuminant::Cct;
        l.kelvin = float(v);
        m.setLight(l);
    } else if (cmd == "level") {
        if (!number(0, 1000, v)) return "error: level wants a number from 0 to 1000";
        m.setLightLevel(float(v));
    } else if (cmd == "cap" || cmd == "noise") {
        // cap and noise share one on/off check, then split by command.
        if (arg != "on" && arg != "off") return "error: " + cmd + " wants on or off";
        if (cmd == "cap")
            m.setLensCap(arg == "on");
        else
            m.setNoise(arg == "on");
    } else if (cmd == "status") {
        if (!arg.empty()) return "error: status takes no argument";
    } else if (cmd == "help") {
        return "ok commands: scene chart|grey|flat|dark|pattern|hdr, light D65|CWF|A, cct K, level X, "
               "cap on|off, noise on|off, status";
    } else {
        return "error: unknown command '" + cmd + "' (try help)";
    }
    // Every successful command, status included, answers "ok" followed by the model's status
    // words.
    return "ok " + m.status();
}

bool ControlServer::start(std::uint16_t port, std::string& error) {
    int fd = listenLoopback(port, 4, port_, error);
    if (fd < 0) return false;
    listenFd_ = fd;
    // running_ is set before the thread starts, so acceptLoop does not exit at once.
    running_ = true;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void ControlServer::stop() {
    // The exchange makes a second call a no-op, as when the destructor runs after an explicit
    // stop.
    if (!running_.exchange(false)) return;
    ::shutdown(listenFd_, SHUT_RDWR);
    // The listening socket is shut down first, so the accept thread wakes from accept4 and sees
    // running_ false before the join.
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    std::lock_guard lk(mu_);
    // All connections are shut down before any join, so each thread blocked in recv returns
    // instead of stalling the joins.
    for (auto& c : conns_) ::shutdown(c->fd, SHUT_RDWR);
    for (auto& c : conns_) {
        if (c->thread.joinable()) c->thread.join();
        ::close(c->fd);
    }
    conns_.clear();
}

void ControlServer::acceptLoop() {
    while (running_) {
        // Failures while still running are retried rather than ending the loop.
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (!running_) break;
            continue;
        }
        std::lock_guard lk(mu_);
        // Finished connections are reaped on each accept, so conns_ holds at most the live ones
        // plus those that ended since the last accept.
        for (auto it = conns_.begin(); it != conns_.end();) {
            if ((*it)->done) {
                (*it)->thread.join();
                ::close((*it)->fd);
                it = conns_.erase(it);
            } else {
                ++it;
            }
        }
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        Conn* raw = c.get();
        // The raw pointer stays valid because conns_ owns the Conn until its thread is joined.
        c->thread = std::thread([this, raw] { serve(raw); });
        conns_.push_back(std::move(c));
    }
}

void ControlServer::serve(Conn* c) {
    std::string buf;
    char chunk[512];
    while (running_) {
        ssize_t n = ::recv(c->fd, chunk, sizeof chunk, 0);
        // A peer close or a receive error ends the connection.
        if (n <= 0) break;
        buf.append(chunk, std::size_t(n));
        // More than 4096 bytes with no newline drops the connection rather than buffering without
        // limit.
        if (buf.size() > 4096 && buf.find('\n') == std::string::npos) break;  // not a command line
        std::size_t nl;
        bool ok = true;
        while (ok && (nl = buf.find('\n')) != std::string::npos) {
            std::string line = buf.substr(0, nl);
            buf.erase(0, nl + 1);
            // A trailing CR is stripped so CRLF clients get the same commands.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::string reply = handler_(line) + "\n";
            std::size_t off = 0;
            while (off < reply.size()) {
                // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE; any
                // failed send ends the connection.
                ssize_t w = ::send(c->fd, reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
                if (w <= 0) {
                    ok = false;
                    break;
                }
                off += std::size_t(w);
            }
        }
        if (!ok) break;
    }
    ::shutdown(c->fd, SHUT_RDWR);
    // done is set last, so the accept loop joins and closes only connections whose thread has
    // finished its work.
    c->done = true;
}

}  // namespace qv::sim
