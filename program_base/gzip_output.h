// A gzip stream (zlib's deflate) written into one of the program's output files:
// the compressed bytes go through the file's partial file like any other line, so
// the file is judged, locked and put in place with the others. The gzip header
// carries no name and no time, so the same text gives the same bytes.
#pragma once

#include <zlib.h>

#include <string>

#include "program_base/output_file.h"

class GzipOutput {
public:
    explicit GzipOutput(OutputFile& file);
    ~GzipOutput();
    GzipOutput(const GzipOutput&) = delete;
    GzipOutput& operator=(const GzipOutput&) = delete;

    // Compresses text into the file; throws an OutputError when a write fails.
    void write(const std::string& text);
    // Flushes what was compressed so far, so that the partial file can be read up to here.
    void flush();
    // Ends the stream; nothing may be written after it.
    void finish();

private:
    void deflate_all(const char* data, std::size_t size, int flush_mode);
    OutputFile& file_;
    z_stream stream_{};
    bool finished_ = false;
};
