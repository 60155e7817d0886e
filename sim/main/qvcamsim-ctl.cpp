// qvcamsim-ctl: sends one command to a running simulator's lab control line
// and prints the answer. Exit status 0 when the simulator answered "ok".
//   qvcamsim-ctl --port 40123 scene flat
//   qvcamsim-ctl --port 40123 light A
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    long port = 0;
    // The environment variable only sets a default; a --port later on the command line overrides
    // it.
    if (const char* e = std::getenv("QVCAMSIM_CONTROL_PORT")) port = std::strtol(e, nullptr, 10);
    std::string line;
    // Every argument that is not an option joins the command, separated by single spaces, so
    // "scene flat" arrives as one line.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--port" && i + 1 < argc) {
            port = std::strtol(argv[++i], nullptr, 10);
        } else if (a == "--help" || a == "-h") {
            std::printf("usage: qvcamsim-ctl [--port N] command [argument]\n"
                        "  (the port is the simulator's second output line, \"control N\";\n"
                        "   QVCAMSIM_CONTROL_PORT is used when --port is not given)\n"
                        "commands: scene chart|grey|flat|dark|pattern|hdr, light D65|CWF|A, cct K,\n"
                        "          level X, cap on|off, noise on|off, status\n");
            return 0;
        } else {
            if (!line.empty()) line += ' ';
            line += a;
        }
    }
    // strtol yields 0 for text that is not a number, so a bad port fails here with status 2 before
    // any socket is made.
    if (port <= 0 || port > 65535 || line.empty()) {
        std::fprintf(stderr, "qvcamsim-ctl: need --port N and a command (see --help)\n");
        return 2;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
        std::fprintf(stderr, "qvcamsim-ctl: cannot reach 127.0.0.1:%ld\n", port);
        return 1;
    }
    line += '\n';
    // The whole line goes in one send; a short or failed send ends with status 1 and no reply is
    // read.
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) return 1;
    // The reply is read a byte at a time up to the first newline or until the connection closes.
    std::string reply;
    char c;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\n') reply += c;
    ::close(fd);
    std::printf("%s\n", reply.c_str());
    // Only a reply beginning with "ok" gives status 0.
    return reply.rfind("ok", 0) == 0 ? 0 : 1;
}
