// The gzip stream written through an output file: what it holds inflates back to the
// text, the same text gives the same bytes, a partial file flushed mid-way inflates to
// what was written so far, and a failed write is an OutputError.
#include "program_base/gzip_output.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <random>

#include "program_base/output_error.h"
#include "tests/support/test_files.h"

namespace {

// The text of a gzip stream; an incomplete stream gives what its complete blocks hold.
std::string inflated(const std::string& bytes) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    std::string text;
    char out[4096];
    int status = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = sizeof out;
        status = inflate(&z, Z_NO_FLUSH);
        text.append(out, sizeof out - z.avail_out);
    } while (status == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
    inflateEnd(&z);
    return text;
}

std::string lines(int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i) text += "row," + std::to_string(i) + ",0.12345678901234568\n";
    return text;
}

std::string written(const TempDir& dir, const std::string& name, const std::string& first, const std::string& second) {
    OutputFile file;
    open_output_file(file, dir.at(name), "panel file");
    GzipOutput gzip(file);
    gzip.write(first);
    gzip.flush();
    gzip.write(second);
    gzip.finish();
    return read_file(dir.at(name) + ".partial");
}

TEST(GzipOutput, InflatesToItsTextAndTheSameTextGivesTheSameBytes) {
    const TempDir dir;
    const std::string first = lines(0, 50000), second = lines(50000, 60000);
    const std::string bytes = written(dir, "a.csv.gz", first, second);
    EXPECT_EQ(inflated(bytes), first + second);
    EXPECT_LT(bytes.size(), (first + second).size() / 4);
    EXPECT_EQ(written(dir, "b.csv.gz", first, second), bytes);
    // A gzip header without a time or a name (flags 0, time 0).
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x1f\x8b\x08\x00", 4));
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0'));
}

TEST(GzipOutput, AFlushedPartialFileHoldsWhatWasWrittenSoFar) {
    const TempDir dir;
    OutputFile file;
    open_output_file(file, dir.at("p.csv.gz"), "panel file");
    GzipOutput gzip(file);
    const std::string first = lines(0, 1000);
    gzip.write(first);
    gzip.flush();
    EXPECT_EQ(inflated(read_file(dir.at("p.csv.gz.partial"))), first);
    gzip.finish();
}

TEST(GzipOutputDeathTest, AWriteThatFailsIsAnOutputError) {
    const TempDir dir;
    const std::string path = dir.at("full.csv.gz");
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit size;
            size.rlim_cur = size.rlim_max = 65536; // the captured standard error is a file too
            ::setrlimit(RLIMIT_FSIZE, &size);
            OutputFile file;
            open_output_file(file, path, "panel file");
            GzipOutput gzip(file);
            std::mt19937 draws(1); // random digits do not compress below the limit
            std::string text;
            for (int i = 0; i < 400000; ++i) text += static_cast<char>('0' + draws() % 10);
            try {
                gzip.write(text);
                gzip.finish();
            } catch (const OutputError& failure) {
                std::fprintf(stderr, "%s\n", failure.what());
                std::_Exit(1);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "^cannot write panel file .*full.csv.gz.partial: File too large\n$");
}

} // namespace
