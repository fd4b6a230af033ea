// A standard stream redirected into a string for as long as the capture lives.
#pragma once

#include <ostream>
#include <sstream>

struct CapturedStream {
    std::ostream& stream;
    std::stringstream captured;
    std::streambuf* saved;
    explicit CapturedStream(std::ostream& s) : stream(s), saved(s.rdbuf(captured.rdbuf())) {}
    ~CapturedStream() { stream.rdbuf(saved); }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
};
