// Decode and encode throughput (MB/s, 10^6 bytes of uncompressed data per second) on a fixed corpus, and the
// encoder's compressed size against the input and against the classic-style baseline.
//
// Corpus (present after scripts/install-deps.sh): text, Linux and Windows programs of both word sizes, data.
//   licences     the texts in /usr/share/common-licenses below, joined in this order (text)
//   wine-inf     Wine's wine.inf (structured text)
//   linux-exe    /usr/bin/x86_64-w64-mingw32-objcopy (binutils-mingw-w64-x86-64, ~1.5 MB)
//   linux-small  /usr/bin/ninja (ninja-build, ~0.3 MB)
//   windows-exe  reg.exe and wineboot.exe of wine64's x86_64-windows folder, joined (~1.3 MB)
//   windows-dll  uxtheme.dll and winspool.drv of that folder, joined (~1.8 MB)
//   i686-dll     MinGW's i686 libgcc_s_dw2-1.dll (g++-mingw-w64-i686-posix, ~0.8 MB): code like the setup program's
//   font         LiberationSans-Regular.ttf (fonts-liberation2, ~0.4 MB)
//   random       1 MiB from std::mt19937 with seed 1988
#include "payload/lzh_decoder.h"
#include "payload/lzh_encoder.h"
#include "tests/bench/classic_lzhuf.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

bool Append(Bytes& out, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    out.insert(out.end(), std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// dir/VERSION/name for the first version folder (in name order) that holds it; dir/name when none does, which then
// shows as missing.
std::string InVersionFolder(const std::string& dir, const std::string& name) {
    std::vector<std::filesystem::path> versions;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) versions.push_back(entry.path());
    std::sort(versions.begin(), versions.end());
    for (const auto& v : versions)
        if (std::filesystem::exists(v / name, error)) return (v / name).string();
    return dir + "/" + name;
}

struct CorpusFile {
    std::string Name;
    Bytes Data;
    std::string Missing; // the first file that could not be read
};

const std::vector<CorpusFile>& Corpus() {
    static const std::vector<CorpusFile> corpus = [] {
        std::vector<CorpusFile> all;
        const auto load = [&](const char* name, std::vector<std::string> paths) {
            CorpusFile f{name, {}, {}};
            for (const auto& p : paths)
                if (!Append(f.Data, p) && f.Missing.empty()) f.Missing = p;
            all.push_back(std::move(f));
        };
        std::vector<std::string> licences;
        for (const char* name : {"Apache-2.0", "Artistic", "BSD", "CC0-1.0", "GFDL-1.2", "GFDL-1.3", "GPL-1", "GPL-2",
                                 "GPL-3", "LGPL-2", "LGPL-2.1", "LGPL-3", "MPL-1.1", "MPL-2.0"})
            licences.push_back(std::string("/usr/share/common-licenses/") + name);
        load("licences", licences);
        load("wine-inf", {"/usr/share/wine/wine.inf"});
        load("linux-exe", {"/usr/bin/x86_64-w64-mingw32-objcopy"});
        load("linux-small", {"/usr/bin/ninja"});
        const std::string wine = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/";
        load("windows-exe", {wine + "reg.exe", wine + "wineboot.exe"});
        load("windows-dll", {wine + "uxtheme.dll", wine + "winspool.drv"});
        load("i686-dll", {InVersionFolder("/usr/lib/gcc/i686-w64-mingw32", "libgcc_s_dw2-1.dll")});
        load("font", {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"});
        CorpusFile random{"random", Bytes(1 << 20), {}};
        std::mt19937 rng(1988);
        for (auto& b : random.Data) b = static_cast<std::uint8_t>(rng());
        all.push_back(std::move(random));
        return all;
    }();
    return corpus;
}

// Procedures shaped like the setup program's adapters: 2048-byte blocks between the decoder and the files,
// one call per byte; the "files" are memory, and the message queue is not drained.
namespace adapters {
const std::uint8_t* Archive;
std::size_t ArchiveSize, ArchivePos;
std::uint8_t InputBlock[2064];
std::int32_t InputCount;
std::uint16_t InputPos;
std::uint8_t OutputBlock[2064];
std::uint16_t OutputPos;
std::int32_t WrittenTotal;
std::uint8_t* Payload;
std::int32_t GoOn; // the adapters' stop, as the setup program's flag is theirs

std::int32_t FileRead(std::uint8_t* buffer, std::size_t count) {
    const std::size_t n = std::min(count, ArchiveSize - ArchivePos);
    std::memcpy(buffer, Archive + ArchivePos, n);
    ArchivePos += n;
    return static_cast<std::int32_t>(n);
}

std::int32_t FileWrite(const std::uint8_t* buffer, std::size_t count) {
    std::memcpy(Payload + WrittenTotal, buffer, count);
    return static_cast<std::int32_t>(count);
}

[[gnu::noinline]] void ReadThroughBlock(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    if (GoOn == 0) {
        actual = 0;
        return;
    }
    if (InputPos + count - 1 > InputCount) {
        if (InputPos > InputCount) {
            InputCount = FileRead(InputBlock, 2048);
        } else {
            const std::int32_t left = InputCount - InputPos + 1;
            std::memmove(InputBlock, InputBlock + InputPos - 1, static_cast<std::size_t>(left));
            InputCount = left + FileRead(InputBlock + left, static_cast<std::size_t>(2048 - left));
        }
        if (InputCount == 0) {
            actual = 0;
            return;
        }
        InputPos = 1;
    }
    std::memcpy(buffer, InputBlock + InputPos - 1, count);
    InputPos = static_cast<std::uint16_t>(InputPos + count);
    const std::int32_t beyond = InputPos - (InputCount + 1);
    actual = static_cast<std::uint16_t>(beyond > 0 ? count - beyond : count);
}

[[gnu::noinline]] void WriteThroughBlock(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    if (GoOn == 0) {
        actual = 0;
        return;
    }
    if (count == 0) {
        FileWrite(OutputBlock, OutputPos - 1u);
        return;
    }
    if (OutputPos - 1 + count > 2048) {
        WrittenTotal += FileWrite(OutputBlock, OutputPos - 1u);
        OutputPos = 1;
    }
    std::memcpy(OutputBlock + OutputPos - 1, buffer, count);
    OutputPos = static_cast<std::uint16_t>(OutputPos + count);
    actual = count;
}

// The adapters' one-byte paths, for the decoder's calls.
void ReadArchive(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    if (GoOn == 0 || count != 1 || InputPos > InputCount) {
        ReadThroughBlock(buffer, count, actual);
        return;
    }
    *buffer = InputBlock[InputPos - 1];
    ++InputPos;
    actual = 1;
}

void WritePayload(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    if (GoOn == 0 || count != 1 || OutputPos > 2048) {
        WriteThroughBlock(buffer, count, actual);
        return;
    }
    OutputBlock[OutputPos - 1] = *buffer;
    ++OutputPos;
    actual = 1;
}

// Decodes through the adapters into out (room for the length plus 59).
void Run(const Bytes& stream, std::int32_t length, std::uint8_t* out, void (*decode)(std::int32_t, LzhReadProc, LzhWriteProc)) {
    Archive = stream.data();
    ArchiveSize = stream.size();
    ArchivePos = 0;
    InputCount = 0;
    InputPos = 1;
    OutputPos = 1;
    WrittenTotal = 0;
    Payload = out;
    GoOn = 1;
    decode(length, ReadArchive, WritePayload);
    std::uint16_t unused = 0;
    WritePayload(nullptr, 0, unused);
}

void OurDecodeProcs(std::int32_t length, LzhReadProc read, LzhWriteProc write) { LzhDecode(length, read, write, GoOn); }
} // namespace adapters

struct Encoded {
    Bytes Fast, Best, Classic;
};

// Encodes each corpus file once with every encoder and proves that each stream decodes to the file.
const Encoded& EncodedOf(const CorpusFile& f) {
    static std::map<std::string, Encoded> cache;
    auto [it, fresh] = cache.try_emplace(f.Name);
    if (fresh) {
        it->second = {LzhEncode(f.Data, LzhLevel::Fast), LzhEncode(f.Data, LzhLevel::Best), ClassicEncode(f.Data)};
        Bytes out(f.Data.size() + 59);
        for (const Bytes* stream : {&it->second.Fast, &it->second.Best, &it->second.Classic}) {
            std::fill(out.begin(), out.end(), 0);
            adapters::Run(*stream, static_cast<std::int32_t>(f.Data.size()), out.data(), adapters::OurDecodeProcs);
            if (std::memcmp(out.data(), f.Data.data(), f.Data.size()) != 0) {
                std::fprintf(stderr, "bench_codec: a stream of %s does not decode to it\n", f.Name.c_str());
                std::abort();
            }
        }
    }
    return it->second;
}

bool Usable(benchmark::State& state, const CorpusFile& f) {
    if (f.Missing.empty()) return true;
    state.SkipWithError(("missing " + f.Missing + " (run scripts/install-deps.sh)").c_str());
    return false;
}

void SetRate(benchmark::State& state, std::size_t bytes) {
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

void SetRatios(benchmark::State& state, const CorpusFile& f, const Bytes& stream) {
    const Encoded& e = EncodedOf(f);
    state.counters["size"] = static_cast<double>(stream.size());
    state.counters["of_input_%"] = 100.0 * static_cast<double>(stream.size()) / static_cast<double>(f.Data.size());
    state.counters["of_classic_%"] =
        100.0 * static_cast<double>(stream.size()) / static_cast<double>(e.Classic.size());
}

void BM_Encode(benchmark::State& state, const CorpusFile* f, LzhLevel level) {
    if (!Usable(state, *f)) return;
    Bytes stream;
    for (auto _ : state) {
        stream = LzhEncode(f->Data, level);
        benchmark::DoNotOptimize(stream.data());
    }
    SetRate(state, f->Data.size());
    SetRatios(state, *f, stream);
}

void BM_ClassicEncode(benchmark::State& state, const CorpusFile* f) {
    if (!Usable(state, *f)) return;
    Bytes stream;
    for (auto _ : state) {
        stream = ClassicEncode(f->Data);
        benchmark::DoNotOptimize(stream.data());
    }
    SetRate(state, f->Data.size());
    SetRatios(state, *f, stream);
}

// Our decoder and the classic-style one, both through the adapter-shaped procedures.
void BM_Decode(benchmark::State& state, const CorpusFile* f, bool classic) {
    if (!Usable(state, *f)) return;
    const Bytes& stream = EncodedOf(*f).Best;
    Bytes out(f->Data.size() + 59);
    for (auto _ : state) {
        adapters::Run(stream, static_cast<std::int32_t>(f->Data.size()), out.data(),
                      classic ? ClassicDecodeProcs : adapters::OurDecodeProcs);
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(state, f->Data.size());
}

// The classic-style decoder over stdio, as that program ran.
void BM_ClassicDecodeStdio(benchmark::State& state, const CorpusFile* f) {
    if (!Usable(state, *f)) return;
    Bytes stream = EncodedOf(*f).Best;
    std::FILE* sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        std::FILE* in = fmemopen(stream.data(), stream.size(), "rb");
        ClassicDecodeStdio(static_cast<std::int32_t>(f->Data.size()), in, sink);
        std::fclose(in);
    }
    std::fclose(sink);
    SetRate(state, f->Data.size());
}

const int registered = [] {
    for (const CorpusFile& f : Corpus()) {
        const std::string n = f.Name;
        benchmark::RegisterBenchmark(("Decode/ours/" + n).c_str(), BM_Decode, &f, false)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Decode/classic-procs/" + n).c_str(), BM_Decode, &f, true)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Decode/classic-stdio/" + n).c_str(), BM_ClassicDecodeStdio, &f)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Encode/fast/" + n).c_str(), BM_Encode, &f, LzhLevel::Fast)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Encode/best/" + n).c_str(), BM_Encode, &f, LzhLevel::Best)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Encode/classic/" + n).c_str(), BM_ClassicEncode, &f)->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
