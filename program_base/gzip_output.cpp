#include "program_base/gzip_output.h"

#include <stdexcept>

#include "program_base/output_error.h"

namespace {

// The panel's text (50 MB a run) packs to 7.1 MB in 0.19 s at level 3, to 6.4 MB in 0.63 s at
// the default level 6 (and 7.4 MB in 0.15 s at 1): a little larger, three times faster.
constexpr int COMPRESSION_LEVEL = 3;
constexpr int GZIP_WINDOW = 15 + 16; // the largest window, with a gzip header and trailer
constexpr int MEMORY_LEVEL = 8;

} // namespace

GzipOutput::GzipOutput(OutputFile& file) : file_(file) {
    if (deflateInit2(&stream_, COMPRESSION_LEVEL, Z_DEFLATED, GZIP_WINDOW, MEMORY_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
}

GzipOutput::~GzipOutput() { deflateEnd(&stream_); }

void GzipOutput::deflate_all(const char* data, std::size_t size, int flush_mode) {
    if (finished_) throw std::logic_error("gzip stream written after its end");
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream_.avail_in = static_cast<uInt>(size);
    char out[1 << 16];
    do {
        stream_.next_out = reinterpret_cast<Bytef*>(out);
        stream_.avail_out = sizeof out;
        const int status = deflate(&stream_, flush_mode);
        if (status == Z_STREAM_ERROR) throw std::logic_error("gzip stream in a bad state");
        file_.stream.write(out, static_cast<std::streamsize>(sizeof out - stream_.avail_out));
    } while (stream_.avail_out == 0);
    check_output_file(file_);
}

void GzipOutput::write(const std::string& text) {
    // deflate takes at most 4 GiB at a time; a caller's text is far smaller.
    deflate_all(text.data(), text.size(), Z_NO_FLUSH);
}

void GzipOutput::flush() {
    deflate_all(nullptr, 0, Z_SYNC_FLUSH);
    file_.stream.flush();
    check_output_file(file_);
}

void GzipOutput::finish() {
    deflate_all(nullptr, 0, Z_FINISH);
    finished_ = true;
    file_.stream.flush();
    check_output_file(file_);
}
