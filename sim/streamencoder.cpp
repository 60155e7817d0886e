/*
 * Turns packed UYVY camera frames into a live MPEG-TS stream handed piece by piece to a caller's
 * sink. Open picks libx264 when present and MPEG-2 otherwise, opens a YUV 4:2:0 encoder at even
 * dimensions, then a TS muxer whose custom output routes every write through WriteOut to the sink.
 * Each EncodeUyvy call converts and scales one frame with swscale, gives it the next presentation
 * time and passes it to Send, which moves every ready packet into the muxer. Finish drains the
 * encoder and ends the stream once. After the sink refuses bytes, sinkFailed_ stays set and each
 * later call fails.
 */
#include "sim/streamencoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace qv::sim {

namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// Constant quality: fine detail survives, so what the tool measures on the
// stream is close to what it measures on the YUV frames.
constexpr const char* kH264Quality = "18";
constexpr int kMpeg2Quantiser = 3;

// The low bit is cleared because 4:2:0 chroma needs even sizes: 641 becomes 640, and 3 becomes 2.
int EvenAtLeast2(int v) { return std::max(2, v & ~1); }

}  // namespace

StreamEncoder::~StreamEncoder() {
    sws_freeContext(scaler_);
    av_packet_free(&packet_);
    av_frame_free(&picture_);
    avcodec_free_context(&codec_);
    if (mux_) avformat_free_context(mux_);
    // The output context may have replaced its buffer, so the buffer is freed through the context
    // before the context itself.
    if (io_) av_freep(&io_->buffer);
    avio_context_free(&io_);
}

const char* StreamEncoder::codecName() const { return codec_ ? codec_->codec->name : ""; }

// The sink is stored first, since the muxer header written during open already goes through it.
bool StreamEncoder::Open(int width, int height, int fps, Sink sink, std::string& error) {
    sink_ = std::move(sink);
    av_log_set_level(AV_LOG_ERROR);  // no encoder statistics on the camera's console
    if (width < 2 || height < 2 || fps < 1) {
        error = "bad stream size or rate";
        return false;
    }
    return OpenCodec(EvenAtLeast2(width), EvenAtLeast2(height), fps, error) && OpenMuxer(error);
}

bool StreamEncoder::OpenCodec(int width, int height, int fps, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    if (!codec) {
        error = "no video encoder";
        return false;
    }
    codec_ = avcodec_alloc_context3(codec);
    picture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!codec_ || !picture_ || !packet_) {
        error = "out of memory";
        return false;
    }
    codec_->width = width;
    codec_->height = height;
    codec_->time_base = {1, fps};
    codec_->framerate = {fps, 1};
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    // One key frame per second of frames, so a receiver joining mid-stream waits at most about a
    // second for a picture.
    codec_->gop_size = fps;
    // Without B-frames, packets come out in the order frames go in, with no reordering delay.
    codec_->max_b_frames = 0;
    codec_->thread_count = 1;
    // Limited range and BT.601 tags tell the receiver how to turn the pixels back into colour.
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->colorspace = AVCOL_SPC_SMPTE170M;
    AVDictionary* options = nullptr;
    if (codec->id == AV_CODEC_ID_H264) {
        av_dict_set(&options, "preset", "ultrafast", 0);
        av_dict_set(&options, "tune", "zerolatency", 0);
        av_dict_set(&options, "crf", kH264Quality, 0);
    } else {
        codec_->flags |= AV_CODEC_FLAG_QSCALE;
        // MPEG-2 gets a fixed quantiser of 3, expressed as lambda, since it has no crf option.
        codec_->global_quality = FF_QP2LAMBDA * kMpeg2Quantiser;
    }
    const int r = avcodec_open2(codec_, codec, &options);
    av_dict_free(&options);
    picture_->format = codec_->pix_fmt;
    picture_->width = width;
    picture_->height = height;
    // On failure, the contexts already allocated are left for the destructor.
    if (r < 0 || av_frame_get_buffer(picture_, 0) < 0) {
        error = std::string("cannot open the ") + codec->name + " encoder";
        return false;
    }
    return true;
}

bool StreamEncoder::OpenMuxer(std::string& error) {
    if (avformat_alloc_output_context2(&mux_, nullptr, "mpegts", nullptr) < 0 || !mux_) {
        error = "no MPEG-TS muxer";
        return false;
    }
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    // Write-only with no seek callback, which a transport stream never needs.
    io_ = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, WriteOut, nullptr) : nullptr;
    AVStream* stream = io_ ? avformat_new_stream(mux_, nullptr) : nullptr;
    if (!stream) {
        // Once io_ exists it owns the buffer and the destructor frees it, so it is freed here only
        // when io_ could not be made.
        if (!io_) av_free(buffer);
        error = "out of memory";
        return false;
    }
    mux_->pb = io_;
    // Every packet goes out as soon as it is muxed: a live stream, not a file.
    mux_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
    avcodec_parameters_from_context(stream->codecpar, codec_);
    stream->time_base = codec_->time_base;
    // With its length written, a picture's packet (up to 64 KiB) leaves the
    // receiver's demuxer when it is whole, not when the next one begins.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "omit_video_pes_length", "0", 0);
    const int r = avformat_write_header(mux_, &options);
    av_dict_free(&options);
    if (r < 0) {
        error = "cannot start the MPEG-TS stream";
        return false;
    }
    return true;
}

// Returning an error makes the muxer's write fail, and the sticky flag keeps the sink from being
// called again after its first refusal.
int StreamEncoder::WriteOut(void* opaque, std::uint8_t* data, int size) {
    auto* self = static_cast<StreamEncoder*>(opaque);
    if (self->sinkFailed_ || !self->sink_(data, std::size_t(size))) {
        self->sinkFailed_ = true;
        return AVERROR(EPIPE);
    }
    return size;
}

bool StreamEncoder::EncodeUyvy(const std::uint8_t* frame, int width, int height) {
    if (!mux_ || finished_ || sinkFailed_ || width < 2 || height < 1) return false;
    // The context is reused while the input size is unchanged; frames of another size are still
    // scaled to the encoder size fixed at Open.
    scaler_ = sws_getCachedContext(scaler_, width, height, AV_PIX_FMT_UYVY422, codec_->width, codec_->height,
                                   codec_->pix_fmt, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    // The encoder may still hold references to the previous picture's buffer, so it is made
    // writable before being overwritten.
    if (!scaler_ || av_frame_make_writable(picture_) < 0) return false;
    const std::uint8_t* src[4] = {frame, nullptr, nullptr, nullptr};
    // UYVY is one plane of 2 bytes per pixel, so a row is width * 2 bytes.
    const int srcStride[4] = {width * 2, 0, 0, 0};
    sws_scale(scaler_, src, srcStride, 0, height, picture_->data, picture_->linesize);
    // Presentation times count frames in the codec's 1/fps time base.
    picture_->pts = nextPts_++;
    return Send(picture_);
}

bool StreamEncoder::Send(const AVFrame* frame) {
    if (avcodec_send_frame(codec_, frame) < 0) return false;
    // The stream's time base is read after the header is written because the muxer may change it,
    // so each packet is rescaled to it.
    const AVRational streamBase = mux_->streams[0]->time_base;
    int r;
    while ((r = avcodec_receive_packet(codec_, packet_)) == 0) {
        av_packet_rescale_ts(packet_, codec_->time_base, streamBase);
        packet_->stream_index = 0;
        const int w = av_write_frame(mux_, packet_);
        av_packet_unref(packet_);
        if (w < 0 || sinkFailed_) return false;
    }
    // EAGAIN means the encoder wants more input and EOF means it is drained after a null frame;
    // both count as success.
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF;
}

bool StreamEncoder::Finish() {
    if (!mux_ || finished_) return false;
    // Set first, so repeated calls and later frames fail instead of writing after the trailer.
    finished_ = true;
    const bool drained = Send(nullptr);
    const bool ended = av_write_trailer(mux_) == 0;
    // Pushes bytes still held in the output buffer to the sink, so the tail of the stream is not
    // lost.
    avio_flush(io_);
    return drained && ended && !sinkFailed_;
}

}  // namespace qv::sim
