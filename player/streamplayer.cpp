/*
 * Turns one stream address into BGR pictures in the shared section. Run opens the section and
 * takes its lock, opens the input, picks its best video stream and opens a decoder for it. Decode
 * then reads packets until end of input, a read error or the stop flag. Each decoded picture goes
 * through Deliver: the first one settles the output size, live input drops a picture while the
 * tool still holds the previous one, swscale converts it, clips are paced and wait for the tool,
 * and Publish copies it in and raises the flags. Every failure prints one line through Fail and
 * yields kExitFailed.
 */
#include "player/streamplayer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

#include "link/streamaddress.h"

namespace qv::player {

namespace {

// Network reads that stall this long break the stream off (microseconds).
constexpr const char* kIoTimeoutUs = "5000000";
// How much of a stream is looked at before decoding starts: short, so a
// stream is up well within the tool's start-up wait.
constexpr const char* kAnalyzeUs = "200000";
// Upper bound on the bytes read while probing the input's format; it goes with kAnalyzeUs, and
// both are handed to FFmpeg as option strings.
constexpr const char* kProbeBytes = "1000000";
// Protocols an address may use, itself or through anything it refers to.
constexpr const char* kProtocols =
    "file,http,https,tcp,tls,udp,rtp,rtsp,rtsps,srtp,rtmp,rtmps,rtmpt,crypto,httpproxy";
// Video packets decoded without a single picture before the stream counts
// as undecodable.
constexpr std::uint64_t kMaxPacketsWithoutPicture = 300;
// A timestamp gap beyond this restarts the pacing clock (a clip's time jump).
constexpr std::int64_t kMaxPaceGapUs = 2000000;
// One sleep step for both pacing and waiting on the tool, so a raised stop flag is noticed within
// about a millisecond.
constexpr int kPollMs = 1;

// Turns a negative FFmpeg return code into readable text for the one-line failure messages.
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg's interrupt callback: a nonzero return aborts the blocking open, probe or read in
// progress, so a raised stop flag ends a stalled network wait without sitting out kIoTimeoutUs.
int Interrupted(void* opaque) {
    return static_cast<const std::atomic<bool>*>(opaque)->load(std::memory_order_relaxed) ? 1 : 0;
}

// Accepts plain decimal digits only, so signs, spaces and suffixes such as "12x" fail, and empty
// text fails too. The running value is checked against kStreamMaxMapBytes after every digit, so an
// over-long number is rejected as soon as it passes that limit. out is written only on success.
bool ParseSize(const char* s, std::uint64_t& out) {
    if (!*s) return false;
    std::uint64_t v = 0;
    for (const char* p = s; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + std::uint64_t(*p - '0');
        if (v > kStreamMaxMapBytes) return false;
    }
    out = v;
    return true;
}

}  // namespace

// argc counts the program name, so four means three arguments; the message reports argc - 1, or 0
// when argc is 0. The address, the map name and then the size are checked in that order, and the
// first failure sets error and returns false.
bool ParsePlayerArgs(int argc, const char* const* argv, PlayerArgs& out, std::string& error,
                     const char* credentials) {
    if (argc != 4) {
        error = "expected 3 arguments, got " + std::to_string(argc > 0 ? argc - 1 : 0);
        return false;
    }
    out.url = argv[1];
    out.mapName = argv[2];
    if (out.url.empty()) {
        error = "empty stream address";
        return false;
    }
    if (!ValidStreamMapName(out.mapName)) {
        error = "bad shared memory name";
        return false;
    }
    // A size no larger than kStreamHeaderBytes leaves no room for any picture, so it fails like a
    // malformed number. out.mapSize may already hold the parsed value when this returns false.
    if (!ParseSize(argv[3], out.mapSize) || out.mapSize <= kStreamHeaderBytes) {
        error = "bad shared memory size";
        return false;
    }
    // Credentials are joined only after every check has passed. An empty string leaves the address
    // as given, as the tests expect.
    if (credentials && *credentials) out.url = JoinStreamAddress(out.url, credentials);
    return true;
}

// Tries the picture's own size first. Otherwise scale is the square root of available bytes over
// needed bytes, which shrinks both sides by the same factor. Example: 1920x1080 into 1280*720*3
// bytes gives sqrt(2764800 / 6220800) = 2/3, and the tests expect 1280x720 from it.
bool FitFrameSize(int width, int height, std::uint64_t dataBytes, int& outWidth, int& outHeight) {
    if (width <= 0 || height <= 0) return false;
    if (StreamFrameFits(width, height, dataBytes)) {
        outWidth = width;
        outHeight = height;
        return true;
    }
    const double scale = std::sqrt(double(dataBytes) / (double(width) * height * kStreamBytesPerPixel));
    int w = std::max(1, int(width * scale));
    int h = std::max(1, int(height * scale));
    // Rounding may leave it a line too big; the picture's proportions stay.
    while (!StreamFrameFits(w, h, dataBytes) && (w > 1 || h > 1)) {
        // Each pass takes one column off and recomputes the height from the original aspect,
        // rounded to nearest. The shape therefore follows the source picture and not the truncated
        // scale.
        if (w > 1) --w;
        h = std::max(1, int(std::lround(double(w) * height / width)));
    }
    // Reports false when no size fits. Example: 10x10 into 2 bytes gives scale sqrt(2/300), about
    // 0.08, so 1x1. That needs 3 bytes, the loop cannot shrink further, and this check fails.
    if (!StreamFrameFits(w, h, dataBytes)) return false;
    outWidth = w;
    outHeight = h;
    return true;
}

// Each free call accepts a null pointer, so teardown is the same whether Run reached Decode or
// failed at the first open.
StreamPlayer::~StreamPlayer() {
    sws_freeContext(scaler_);
    av_frame_free(&bgr_);
    av_frame_free(&picture_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&input_);
}

// Returns kExitFailed, so int functions can write `return Fail(...)`. Bool functions use
// `Fail(...), false` with the comma operator, as the open steps do.
int StreamPlayer::Fail(const std::string& message) {
    std::fprintf(stderr, "RTSP: %s\n", message.c_str());
    return kExitFailed;
}

// The short-circuit order matters. The section is opened and locked before any network work, and
// OpenDecoder needs the stream index that OpenInput picks. FFmpeg's own log is limited to errors.
int StreamPlayer::Run(const PlayerArgs& args) {
    av_log_set_level(AV_LOG_ERROR);
    if (!OpenSection(args) || !OpenInput(args.url) || !OpenDecoder()) return kExitFailed;
    return Decode();
}

bool StreamPlayer::OpenSection(const PlayerArgs& args) {
    std::string error;
    if (!section_.Open(args.mapName, args.mapSize, error)) return Fail(error), false;
    // The lock on the section's descriptor keeps a second player from writing into the same shared
    // memory.
    if (!LockStreamSection(section_.fd()))
        return Fail("another stream player is using " + args.mapName), false;
    return true;
}

bool StreamPlayer::OpenInput(const std::string& url) {
    const std::string shown = SplitStreamAddress(url).address;  // messages never show the password
    input_ = avformat_alloc_context();
    if (!input_) return Fail("out of memory"), false;
    input_->interrupt_callback.callback = Interrupted;
    // The callback reads the same flag the signal handler raises. The cast only drops const, and
    // Interrupted only loads through it.
    input_->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(&stop_);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "rw_timeout", kIoTimeoutUs, 0);
    // Both timeout option names get the same value, so whichever one the chosen protocol reads
    // applies.
    av_dict_set(&options, "timeout", kIoTimeoutUs, 0);
    av_dict_set(&options, "rtsp_transport", "tcp", 0);
    av_dict_set(&options, "protocol_whitelist", kProtocols, 0);
    av_dict_set(&options, "analyzeduration", kAnalyzeUs, 0);
    av_dict_set(&options, "probesize", kProbeBytes, 0);
    int r = avformat_open_input(&input_, url.c_str(), nullptr, &options);
    // avformat_open_input takes the options it used out of the dictionary. Freeing it here covers
    // the leftovers on success and failure alike.
    av_dict_free(&options);
    // On failure avformat_open_input frees the context and nulls input_, so the destructor has
    // nothing left to close.
    if (r < 0) return Fail("cannot open " + shown + ": " + AvError(r)), false;
    r = avformat_find_stream_info(input_, nullptr);
    if (r < 0) return Fail("cannot read the stream " + shown + ": " + AvError(r)), false;
    // Only this stream is decoded. Packets of any other stream, such as audio, are read and
    // discarded in Decode.
    stream_ = av_find_best_stream(input_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream_ < 0) return Fail("no video in " + shown), false;
    // Input with a normally seekable byte stream counts as a clip. Anything else counts as live,
    // including inputs that have no pb at all.
    live_ = !(input_->pb && (input_->pb->seekable & AVIO_SEEKABLE_NORMAL));
    return true;
}

bool StreamPlayer::OpenDecoder() {
    // Relies on OpenInput having left a valid stream_ index.
    const AVCodecParameters* par = input_->streams[stream_]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return Fail(std::string("no decoder for ") + avcodec_get_name(par->codec_id)), false;
    decoder_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    picture_ = av_frame_alloc();
    bgr_ = av_frame_alloc();
    if (!decoder_ || !packet_ || !picture_ || !bgr_) return Fail("out of memory"), false;
    if (avcodec_parameters_to_context(decoder_, par) < 0) return Fail("bad stream parameters"), false;
    // Pictures leave the decoder as soon as they are whole.
    decoder_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // One decoding thread, so pictures are not held back by frame-parallel decoding.
    decoder_->thread_count = 1;
    const int r = avcodec_open2(decoder_, codec, nullptr);
    if (r < 0) return Fail(std::string("cannot decode ") + codec->name + ": " + AvError(r)), false;
    return true;
}

// Each pass reads one packet, feeds it to the decoder only if it belongs to the chosen stream,
// then hands on every picture the decoder has ready. At end of input Drain flushes the decoder,
// and the run succeeds only if at least one picture was decoded. A read error after stop was
// raised is the interrupt callback at work, so it counts as a normal stop.
int StreamPlayer::Decode() {
    while (!stop_.load(std::memory_order_relaxed)) {
        const int r = av_read_frame(input_, packet_);
        if (r == AVERROR_EOF) {
            if (!Drain()) return kExitFailed;
            return decoded_ > 0 ? kExitOk : Fail("no picture could be decoded from the stream");
        }
        if (r < 0) {
            if (stop_.load(std::memory_order_relaxed)) break;
            return Fail("the stream broke off: " + AvError(r));
        }
        // Deliver subtracts this time to measure how long the player spent on a picture before
        // publishing it.
        packetReadUs_ = av_gettime_relative();
        if (packet_->stream_index == stream_) {
            avcodec_send_packet(decoder_, packet_);  // a damaged packet costs a picture, no more
            ++packetsSent_;
        }
        av_packet_unref(packet_);
        while (avcodec_receive_frame(decoder_, picture_) == 0) {
            const bool ok = Deliver(picture_);
            av_frame_unref(picture_);
            if (!ok) return kExitFailed;
        }
        // More than kMaxPacketsWithoutPicture video packets without one picture ends the run. Once
        // any picture has come out, this check can never fire again.
        if (decoded_ == 0 && packetsSent_ > kMaxPacketsWithoutPicture)
            return Fail("cannot decode the stream");
    }
    // Reached only when the stop flag was raised, so a requested stop counts as success.
    return kExitOk;
}

// A null packet puts the decoder into flush mode so it hands over the pictures it still holds. The
// loop also ends early on the stop flag.
bool StreamPlayer::Drain() {
    packetReadUs_ = av_gettime_relative();
    avcodec_send_packet(decoder_, nullptr);
    while (!stop_.load(std::memory_order_relaxed) && avcodec_receive_frame(decoder_, picture_) == 0) {
        const bool ok = Deliver(picture_);
        av_frame_unref(picture_);
        if (!ok) return false;
    }
    return true;
}

// decoded_ counts every picture, dropped ones included, so Decode's checks see it even when
// nothing is published. busyUs is taken before pacing and waiting, which keeps those waits out of
// the latency figure.
bool StreamPlayer::Deliver(const AVFrame* frame) {
    ++decoded_;
    if (outWidth_ == 0 && !SettleSize(frame)) return false;
    std::uint8_t* base = section_.view();
    if (live_ && StreamFrameReady(base)) {
        ++dropped_;  // the tool is still busy with the last one; a live stream does not wait
        return true;
    }
    if (!Convert(frame)) return false;
    const std::int64_t busyUs = av_gettime_relative() - packetReadUs_;
    if (!live_) {
        Pace(frame);
        // WaitForTool returns false only for the stop flag. Returning true lets Decode's loop see
        // the flag and end with kExitOk instead of a failure.
        if (!WaitForTool()) return true;  // asked to stop
    }
    Publish(busyUs);
    return true;
}

// Allocates bgr_ once at the settled size and writes that size into the header. Pictures that
// later arrive at another size are still scaled to it by Convert, so the buffer and the header
// stay valid.
bool StreamPlayer::SettleSize(const AVFrame* frame) {
    if (!FitFrameSize(frame->width, frame->height, section_.dataBytes(), outWidth_, outHeight_))
        return Fail("the picture does not fit the shared memory"), false;
    if (outWidth_ != frame->width || outHeight_ != frame->height)
        std::fprintf(stderr, "RTSP: the stream's %dx%d pictures are scaled to %dx%d to fit the shared memory\n",
                     frame->width, frame->height, outWidth_, outHeight_);
    bgr_->format = AV_PIX_FMT_BGR24;
    bgr_->width = outWidth_;
    bgr_->height = outHeight_;
    if (av_frame_get_buffer(bgr_, 0) < 0) return Fail("out of memory"), false;
    WriteStreamSize(section_.view(), outWidth_, outHeight_);
    return true;
}

bool StreamPlayer::Convert(const AVFrame* frame) {
    SwsContext* ctx = sws_getCachedContext(scaler_, frame->width, frame->height, AVPixelFormat(frame->format),
                                           outWidth_, outHeight_, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr,
                                           nullptr, nullptr);
    if (!ctx) return Fail("cannot convert the stream's pixels"), false;
    // Packs colour space and range into one int. FFmpeg's range values stay below 4, so distinct
    // pairs never collide.
    const int colourKey = frame->colorspace * 4 + frame->color_range;
    // The colour details are set again only when swscale handed back a different context, as it
    // does after a size or format change, or when the picture's colour marking changed.
    if (ctx != scaler_ || colourKey != colourKey_) {
        // Unmarked pictures are taken as ITU-R BT.601 studio range, as cameras send them.
        const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
        const int srcFull = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        int* inv = nullptr;
        int* tbl = nullptr;
        int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        // Reads the current tables and ranges first, so that only the source coefficients and
        // range are replaced. The destination is set to full range.
        sws_getColorspaceDetails(ctx, &inv, &srcRange, &tbl, &dstRange, &brightness, &contrast, &saturation);
        // yuvj formats report full range by themselves.
        sws_setColorspaceDetails(ctx, sws_getCoefficients(space), srcRange | srcFull, tbl, 1, brightness,
                                 contrast, saturation);
        colourKey_ = colourKey;
    }
    scaler_ = ctx;
    // bgr_'s rows may carry padding, which is why Publish copies row by row.
    sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, bgr_->data, bgr_->linesize);
    return true;
}

// The first timed picture, a backward timestamp, or one due more than kMaxPaceGapUs ahead resets
// the clock and is shown at once. Later pictures sleep until startUs_ plus their offset. Example:
// pictures 10 ms apart starting at S go out no earlier than S, S+10 ms, S+20 ms. Pictures without
// a timestamp are not paced.
void StreamPlayer::Pace(const AVFrame* frame) {
    const std::int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) return;
    const std::int64_t now = av_gettime_relative();
    const std::int64_t offset =
        firstPts_ == INT64_MIN ? 0 : av_rescale_q(pts - firstPts_, input_->streams[stream_]->time_base, AV_TIME_BASE_Q);
    if (firstPts_ == INT64_MIN || offset < 0 || startUs_ + offset - now > kMaxPaceGapUs) {
        firstPts_ = pts;
        startUs_ = now;
        return;
    }
    while (!stop_.load(std::memory_order_relaxed) && av_gettime_relative() < startUs_ + offset)
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
}

// Sleeps in kPollMs steps until the tool clears the ready flag of the previous picture, so a clip
// never overwrites a picture the tool has not taken.
bool StreamPlayer::WaitForTool() {
    std::uint8_t* base = section_.view();
    while (StreamFrameReady(base)) {
        if (stop_.load(std::memory_order_relaxed)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return !stop_.load(std::memory_order_relaxed);
}

// Copies the packed rows, which are outWidth_ * 3 bytes each with no padding, then adds the copy
// time to busyUs for the latency sum.
void StreamPlayer::Publish(std::int64_t busyUs) {
    const std::int64_t t0 = av_gettime_relative();
    std::uint8_t* base = section_.view();
    const std::size_t rowBytes = std::size_t(outWidth_) * kStreamBytesPerPixel;
    std::uint8_t* dst = section_.data();
    for (int y = 0; y < outHeight_; ++y)
        std::memcpy(dst + y * rowBytes, bgr_->data[0] + std::size_t(y) * bgr_->linesize[0], rowBytes);
    // The ready flag is raised only after every row is written. The started flag stays set from
    // the first picture on, and the tests poll it through StreamStarted.
    SetStreamFlag(base, kStreamReadyOffset, true);
    SetStreamFlag(base, kStreamStartedOffset, true);
    ++written_;
    latencyUs_ += busyUs + (av_gettime_relative() - t0);
}

}  // namespace qv::player
