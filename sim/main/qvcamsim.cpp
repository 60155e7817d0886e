// qvcamsim: a simulated camera on 127.0.0.1.
// The first line of its standard output is the port it listens on (scripts
// read it when started with --port 0).
#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/scene.h"
#include "sim/server.h"
#include "sim/streamserver.h"

namespace {

void usage(FILE* f) {
    std::fprintf(f,
        "usage: qvcamsim [options]\n"
        "  --port N          listen on 127.0.0.1:N (default 8888; 0 picks a free port)\n"
        "  --chip 5330|5320  chip class (default 5330)\n"
        "  --chip-id HEX     chip id to answer instead (0 or an unknown id: refused by the tool)\n"
        "  --version A.B.C   driver version (default 1.2.3)\n"
        "  --size WxH        output frame size (default 1280x720)\n"
        "  --cfg FILE        the camera's configuration file (default: the chip's own)\n"
        "  --seed N          noise seed (default 1)\n"
        "  --scene NAME      chart (default), grey, flat, dark, pattern or hdr\n"
        "  --control-port N  lab control line on 127.0.0.1:N (default 0: a free port)\n"
        "  --stream-port N   also serve the live picture as a network stream at\n"
        "                    http://127.0.0.1:N/live/ch00_0 (MPEG-TS, H.264; 0 picks a free port)\n"
        "  --stream-fps N    pictures per second of that stream (default 25)\n"
        "  --light-box       offer the lab's light box on a pseudo-terminal\n"
        "The first line printed is the port; the second is \"control <port>\";\n"
        "with --light-box the next is \"lightbox <terminal path>\"; with\n"
        "--stream-port the last is \"stream <port>\".\n"
        "Change the scene while running with qvcamsim-ctl --port <control port> <command>.\n");
}

// Succeeds only when the whole string is a number in the given base: errno catches overflow, end
// != s an empty string, and *end trailing text.
bool parseUint(const char* s, unsigned long& out, int base = 10) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoul(s, &end, base);
    return errno == 0 && end != s && *end == '\0';
}

}  // namespace

// Every option is checked before anything starts; a bad value exits with status 2 before a socket
// is opened.
int main(int argc, char** argv) {
    qv::sim::Options opt;
    unsigned long port = 8888, controlPort = 0, streamPort = 0, streamFps = qv::sim::kDefaultStreamFps;
    bool stream = false, lightBox = false;
    std::string scene;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // next takes the option's value and ends the whole process with status 2 when the option
        // is the last argument.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qvcamsim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        unsigned long v = 0;
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--port") {
            if (!parseUint(next(), port) || port > 65535) {
                std::fprintf(stderr, "qvcamsim: bad port\n");
                return 2;
            }
        } else if (a == "--chip") {
            std::string c = next();
            // 5310 is accepted as the 5330 class; both map to the QV5310 codes' chip id.
            if (c == "5330" || c == "5310")
                opt.chip = qv::kQV5310Codes.chipId;
            else if (c == "5320")
                opt.chip = qv::kQV5320Codes.chipId;
            else {
                std::fprintf(stderr, "qvcamsim: --chip must be 5330 or 5320\n");
                return 2;
            }
        } else if (a == "--chip-id") {
            // The chip id is read as hexadecimal, and chipIdSet marks it as given so it is
            // answered in place of the chip class's own id.
            if (!parseUint(next(), v, 16) || v > 0xFFFFFFFFul) {
                std::fprintf(stderr, "qvcamsim: bad chip id\n");
                return 2;
            }
            opt.chipId = std::uint32_t(v);
            opt.chipIdSet = true;
        } else if (a == "--version") {
            unsigned ma = 0, mi = 0, pa = 0;
            if (std::sscanf(next(), "%u.%u.%u", &ma, &mi, &pa) != 3 || ma > 0xFFFF || mi > 255 || pa > 255) {
                std::fprintf(stderr, "qvcamsim: --version wants A.B.C\n");
                return 2;
            }
            // A goes in the high 16 bits and B and C take one byte each: 1.2.3 gives 0x010203.
            opt.version = (ma << 16) | (mi << 8) | pa;
        } else if (a == "--size") {
            int w = 0, h = 0;
            // The width must be even because each pixel pair shares one U and one V sample in the
            // output.
            if (std::sscanf(next(), "%dx%d", &w, &h) != 2 || w < 2 || h < 2 || w > 8192 || h > 8192 || (w & 1)) {
                std::fprintf(stderr, "qvcamsim: --size wants WxH (even width, at most 8192x8192)\n");
                return 2;
            }
            opt.width = w;
            opt.height = h;
        } else if (a == "--control-port") {
            if (!parseUint(next(), controlPort) || controlPort > 65535) {
                std::fprintf(stderr, "qvcamsim: bad control port\n");
                return 2;
            }
        } else if (a == "--stream-port") {
            if (!parseUint(next(), streamPort) || streamPort > 65535) {
                std::fprintf(stderr, "qvcamsim: bad stream port\n");
                return 2;
            }
            stream = true;
        } else if (a == "--stream-fps") {
            if (!parseUint(next(), streamFps) || streamFps < 1 || streamFps > 120) {
                std::fprintf(stderr, "qvcamsim: --stream-fps wants 1 to 120\n");
                return 2;
            }
        } else if (a == "--light-box") {
            lightBox = true;
        } else if (a == "--scene") {
            scene = next();
            qv::sim::Scene s;
            // The name is only checked here; it is applied once the server has started, through
            // the same "scene" command the control line takes.
            if (!qv::sim::parseScene(scene, s)) {
                std::fprintf(stderr, "qvcamsim: unknown scene %s\n", scene.c_str());
                return 2;
            }
        } else if (a == "--cfg") {
            opt.cfgPath = next();
        } else if (a == "--seed") {
            if (!parseUint(next(), v)) {
                std::fprintf(stderr, "qvcamsim: bad seed\n");
                return 2;
            }
            opt.seed = v;
        } else {
            std::fprintf(stderr, "qvcamsim: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }

    // Block the stop signals before any thread starts, then wait for one.
    sigset_t set;
    // The mask is set in the main thread before any server starts, so the threads they create
    // inherit it and these signals stay pending for sigwait below.
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A write to a closed connection then returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    qv::sim::Server server(opt);
    if (!server.start(std::uint16_t(port))) {
        std::fprintf(stderr, "qvcamsim: %s\n", server.error().c_str());
        return 1;
    }
    if (!scene.empty()) server.control("scene " + scene);
    // The port goes out first, on its own line and flushed at once, so a script reading standard
    // output gets it even when later steps fail.
    std::printf("%u\n", unsigned(server.port()));
    std::fflush(stdout);
    // A control line that fails to start is only reported and the simulator runs on without it,
    // whereas a failed light box or stream ends the run.
    if (server.startControl(std::uint16_t(controlPort)))
        std::printf("control %u\n", unsigned(server.controlPort()));
    else
        std::fprintf(stderr, "qvcamsim: no control line: %s\n", server.error().c_str());
    std::fflush(stdout);
    if (lightBox) {
        if (!server.startLightBox()) {
            std::fprintf(stderr, "qvcamsim: no light box: %s\n", server.error().c_str());
            server.stop();
            return 1;
        }
        std::printf("lightbox %s\n", server.lightBoxPath().c_str());
        std::fflush(stdout);
    }
    // The stream server is built in any case, fed from the server's camera; only Start opens its
    // port.
    qv::sim::StreamServer streamServer(server.camera(), int(streamFps));
    if (stream) {
        std::string error;
        if (!streamServer.Start(std::uint16_t(streamPort), error)) {
            std::fprintf(stderr, "qvcamsim: no stream: %s\n", error.c_str());
            server.stop();
            return 1;
        }
        std::printf("stream %u\n", unsigned(streamServer.port()));
        std::fflush(stdout);
        std::fprintf(stderr, "qvcamsim: stream at %s\n", streamServer.url().c_str());
    }
    std::fprintf(stderr, "qvcamsim: chip %04X on 127.0.0.1:%u, %dx%d\n", unsigned(opt.chip),
                 unsigned(server.port()), opt.width, opt.height);

    int sig = 0;
    // Blocks until SIGINT, SIGTERM or SIGHUP arrives; the stream, which reads the server's camera,
    // stops before the server does.
    sigwait(&set, &sig);
    streamServer.Stop();
    server.stop();
    return 0;
}
