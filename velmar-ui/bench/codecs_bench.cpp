// Our inflater against zlib's and libdeflate's on the same large member
// and on a member of the size EPUB chapters and dictionary chunks come in,
// and our SHA-256 against sha256sum (and OpenSSL) on the same large file.
//
//   build/velmar-ui/bench/velmar_ui_codecs_bench
#include <benchmark/benchmark.h>
#include <openssl/sha.h>
#include <zlib.h>
#if defined(VELMAR_BENCH_LIBDEFLATE)
#include <libdeflate.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "orvell_platform/storage.h"
#include "orvell_platform_linux/child.h"
#include "orvell_formats/sha256.h"
#include "orvell_formats/zip.h"

namespace {

// Book-like text: words with repeats, as an EPUB chapter compresses.
std::string prose(std::size_t n) {
    // The table must keep sixteen entries, because the loop below picks an index with % 16.
    static const char* words[] = {"the ",   "reader ", "turns ", "a ",        "page ", "of ",   "an ",   "old ",
                                  "book, ", "and ",    "ink ",   "settles\n", "Zeta ", "1984 ", "déjà ", "Straße "};
    // The fixed seed gives the same text on every run, and a shorter text is a prefix of a longer
    // one. Taking the generator's output directly keeps the words the same across standard
    // libraries too, which a distribution would not promise.
    std::mt19937 rng(42);
    std::string s;
    s.reserve(n);
    while (s.size() < n) s += words[rng() % 16];
    // The loop can overshoot by part of a word, so the text is cut to exactly n bytes, even in the
    // middle of a UTF-8 character.
    s.resize(n);
    return s;
}

std::string zlib_raw_deflate(const std::string& in) {
    z_stream z{};
    // Negative window bits ask for raw deflate with a 32 KiB window and no zlib header or
    // checksum, the form a zip member holds. The inflaters below must be set up for the same form.
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    // The bound is asked for after the init because it depends on the stream's settings; a buffer
    // of that size lets one Z_FINISH call take the whole input.
    std::string out(deflateBound(&z, in.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The sizes measured: a whole large member, and one of the size a chapter
// or a dictzip chunk has.
const std::string& plain(std::size_t n) {
    // Both texts are built on the first call and kept, so later calls are only a lookup. Any n
    // other than 16 MiB gets the 64 KiB text.
    static const std::string big = prose(16u << 20), small = prose(64u << 10);
    return n == big.size() ? big : small;
}
const std::string& deflated(std::size_t n) {
    static const std::string big = zlib_raw_deflate(plain(16u << 20)), small = zlib_raw_deflate(plain(64u << 10));
    return n == (16u << 20) ? big : small;
}

void BM_InflateOurs(benchmark::State& state) {
    const std::size_t n = std::size_t(state.range(0));
    // Fetching the member before the loop also builds the plain texts, so neither compression nor
    // text generation is timed.
    const std::string& d = deflated(n);
    for (auto _ : state) {
        auto out = orvell_formats::zip::inflate_bounded(d, n, false);
        if (!out || *out != plain(n)) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out);
    }
    // The rate counts plain bytes put out, not compressed bytes read, so the inflaters can be
    // compared directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
// Sizes here must be ones that plain() and deflated() tell apart; with 1 << 20 the small member
// would be inflated while the rate counted 1 MiB a pass.
BENCHMARK(BM_InflateOurs)->Arg(16 << 20)->Arg(64 << 10)->Unit(benchmark::kMicrosecond);

void BM_InflateZlib(benchmark::State& state) {
    const std::size_t n = std::size_t(state.range(0));
    const std::string& d = deflated(n);
    std::string out(n, '\0');
    for (auto _ : state) {
        // The stream is set up and torn down within each pass, so the time covers one whole member
        // from a cold start.
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(d.data()));
        z.avail_in = static_cast<uInt>(d.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("zlib inflate failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    // Every pass overwrites the same buffer, so this checks the last pass's bytes, outside the
    // timed loop.
    if (out != plain(n)) state.SkipWithError("zlib inflated other bytes");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_InflateZlib)->Arg(16 << 20)->Arg(64 << 10)->Unit(benchmark::kMicrosecond);

#if defined(VELMAR_BENCH_LIBDEFLATE)
void BM_InflateLibdeflate(benchmark::State& state) {
    const std::size_t n = std::size_t(state.range(0));
    const std::string& d = deflated(n);
    std::string out(n, '\0');
    for (auto _ : state) {
        // A decompressor a member, as a reader of one member at a time makes it.
        libdeflate_decompressor* z = libdeflate_alloc_decompressor();
        // Given a place for the length, libdeflate reports success even when the output is shorter
        // than the buffer, so the length is compared with n as well.
        std::size_t got = 0;
        if (libdeflate_deflate_decompress(z, d.data(), d.size(), out.data(), out.size(), &got) != LIBDEFLATE_SUCCESS ||
            got != n)
            state.SkipWithError("libdeflate failed");
        libdeflate_free_decompressor(z);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != plain(n)) state.SkipWithError("libdeflate inflated other bytes");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_InflateLibdeflate)->Arg(16 << 20)->Arg(64 << 10)->Unit(benchmark::kMicrosecond);
#endif

// The large file the digests read: 64 MiB of mixed bytes in the temp folder.
const std::filesystem::path& big_file() {
    // The initialiser runs once per process, so all the digests read the same file and its writing
    // stays out of their loops.
    static const std::filesystem::path p = [] {
        auto path = std::filesystem::temp_directory_path() / "velmar-sha256-bench.bin";
        std::mt19937_64 rng(7);
        std::string data(64u << 20, '\0');
        // Each draw fills 8 bytes; 64 MiB divides evenly by 8, so no zero bytes are left at the
        // end.
        for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
            const std::uint64_t v = rng();
            std::memcpy(data.data() + i, &v, 8);
        }
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed to a reader.
        std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        return path;
    }();
    return p;
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Stream buffer iterators pass on every byte, whitespace included; a file that cannot be
    // opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_Sha256OursFile(benchmark::State& state) {
    const auto& path = big_file();
    const auto size = std::filesystem::file_size(path);
    for (auto _ : state) {
        // Reading the file is part of each pass, since sha256sum has to read it too.
        const std::string data = slurp(path);
        benchmark::DoNotOptimize(orvell_formats::sha256::hex(data));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Sha256OursFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256sumFile(benchmark::State& state) {
    const auto& path = big_file();
    const auto size = std::filesystem::file_size(path);
    namespace child = orvell_platform_linux::child;
    const child::Command plan{.argv = {"sha256sum", path.string()}};
    for (auto _ : state) {
        auto done = child::run(plan);
        // A SHA-256 digest prints as 64 hex digits, so shorter output counts as a failure; the
        // digest's value is not compared.
        if (!done || !done->succeeded() || done->out.size() < 64) state.SkipWithError("sha256sum failed");
        benchmark::DoNotOptimize(done);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
// The hashing happens in a child process, whose CPU time is not this process's own, so wall time
// is what counts. The other file digests use the same clock to stay comparable.
BENCHMARK(BM_Sha256sumFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256OpenSslFile(benchmark::State& state) {
    const auto& path = big_file();
    const auto size = std::filesystem::file_size(path);
    unsigned char md[SHA256_DIGEST_LENGTH];
    for (auto _ : state) {
        const std::string data = slurp(path);
        SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Sha256OpenSslFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the store really hashes: a book's path.
void BM_Sha256Path(benchmark::State& state) {
    const std::string path =
        std::string(orvell_platform::kCardRoot) + "/books/Some Author - A Rather Long Title of a Book (2019).epub";
    for (auto _ : state) benchmark::DoNotOptimize(orvell_formats::sha256::hex(path));
}
BENCHMARK(BM_Sha256Path);

}  // namespace

// This defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
