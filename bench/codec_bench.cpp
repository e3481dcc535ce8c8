// Conversion and detection throughput on real Japanese text, against glibc iconv on the same
// input in the same process. The corpus directory (made by codec_corpus.py) is taken from
// the environment variable ZEL_CODEC_CORPUS; codec_bench.sh makes it and runs this program.
// At the end the time ratios ours / iconv are printed (1.0 or less: ours is as fast).

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codec/charset.h"
#include "codec/jconvert.h"

namespace {

std::string Load(const char* name) {
    const char* dir = std::getenv("ZEL_CODEC_CORPUS");
    std::string path = std::string(dir ? dir : "corpus") + "/corpus." + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s (run bench/codec_bench.sh)\n", path.c_str());
        std::exit(2);
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Corpus {
    std::string utf8 = Load("utf8"), sjis = Load("sjis"), euc = Load("euc"), jis = Load("jis");
    std::string base64 = Jconvert::EncodeBase64R(utf8, "\r\n");
    std::string base64_flat = Jconvert::EncodeBase64(utf8);
};

const Corpus& Text() {
    static const Corpus corpus;
    return corpus;
}

// glibc iconv over the whole input into a buffer of sufficient size; stops at no error.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            std::fprintf(stderr, "iconv cannot convert %s to %s\n", from, to);
            std::exit(2);
        }
    }
    ~Iconv() { iconv_close(cd_); }
    std::size_t Run(const std::string& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* ip = const_cast<char*>(in.data());
        char* op = out.data();
        std::size_t il = in.size(), ol = out.size();
        while (il > 0) {
            if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) {
                ++errors;
                ++ip;  // skip an unconvertible byte, as iconv -c would
                --il;
            }
        }
        iconv(cd_, nullptr, nullptr, &op, &ol);
        return out.size() - ol;
    }
    std::size_t errors = 0;

  private:
    iconv_t cd_;
};

void SetBytes(benchmark::State& state, const std::string& in) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(in.size()));
}

void Ours(benchmark::State& state, const std::string& in, charset::Charset cs) {
    for (auto _ : state) {
        std::string buffer = in;
        charset::ConvertBufferToSjis(buffer, cs);
        benchmark::DoNotOptimize(buffer.data());
    }
    SetBytes(state, in);
}

void Glibc(benchmark::State& state, const std::string& in, const char* to, const char* from) {
    Iconv cd(to, from);
    std::string out(in.size() * 2 + 16, '\0');
    for (auto _ : state) benchmark::DoNotOptimize(cd.Run(in, out));
    if (cd.errors) state.SetLabel(std::to_string(cd.errors) + " bytes skipped");
    SetBytes(state, in);
}

void Utf8ToSjis_ours(benchmark::State& s) { Ours(s, Text().utf8, charset::CS_UTF8); }
void Utf8ToSjis_iconv(benchmark::State& s) { Glibc(s, Text().utf8, "CP932", "UTF-8"); }
void EucToSjis_ours(benchmark::State& s) { Ours(s, Text().euc, charset::CS_EUC); }
void EucToSjis_jconvert(benchmark::State& s) {
    for (auto _ : s)
        benchmark::DoNotOptimize(Jconvert::ConvertJCode(Text().euc, Jconvert::CODE_SJIS));
    SetBytes(s, Text().euc);
}
void EucToSjis_iconv(benchmark::State& s) { Glibc(s, Text().euc, "CP932", "EUC-JP"); }
void Iso2022ToSjis_ours(benchmark::State& s) { Ours(s, Text().jis, charset::CS_JIS); }
void Iso2022ToSjis_jconvert(benchmark::State& s) {
    for (auto _ : s)
        benchmark::DoNotOptimize(Jconvert::ConvertJCode(Text().jis, Jconvert::CODE_SJIS));
    SetBytes(s, Text().jis);
}
void Iso2022ToSjis_iconv(benchmark::State& s) { Glibc(s, Text().jis, "CP932", "ISO-2022-JP"); }
void SjisToIso2022_jconvert(benchmark::State& s) {
    for (auto _ : s)
        benchmark::DoNotOptimize(Jconvert::ConvertJCode(Text().sjis, Jconvert::CODE_JIS));
    SetBytes(s, Text().sjis);
}
void SjisToIso2022_iconv(benchmark::State& s) { Glibc(s, Text().sjis, "ISO-2022-JP", "CP932"); }

void Detect(benchmark::State& s, const std::string& in) {
    for (auto _ : s) benchmark::DoNotOptimize(charset::DetectCharset(in));
    SetBytes(s, in);
}
void DetectCharset_utf8(benchmark::State& s) { Detect(s, Text().utf8); }
void DetectCharset_sjis(benchmark::State& s) { Detect(s, Text().sjis); }
void DetectCharset_ascii(benchmark::State& s) { Detect(s, Text().base64); }  // 7-bit, CR LF
// Shift_JIS and EUC-JP prose is decided at its first kanji, so timing InCodeCheck on it
// measures nothing. Half-width katakana between ASCII words reads as both codes: nothing
// decides and every byte is looked at, the detector's slow case.
const std::string& UndecidedText() {
    static const std::string text = [] {
        std::string t;
        while (t.size() < (10u << 20)) t += "\xB6\xDE\xB7\xDE\xB8\xDE abc ";  // ｶﾞｷﾞｸﾞ abc
        return t;
    }();
    return text;
}
void InCodeCheck_undecided(benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(Jconvert::InCodeCheck(UndecidedText()));
    SetBytes(s, UndecidedText());
}
void InCodeCheck_ascii(benchmark::State& s) {  // no decisive byte: the whole text is scanned
    for (auto _ : s) benchmark::DoNotOptimize(Jconvert::InCodeCheck(Text().base64));
    SetBytes(s, Text().base64);
}
void DecodeBase64_lines(benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(Jconvert::DecodeBase64(Text().base64));
    SetBytes(s, Text().base64);
}
void Base64DecodeBuffer_flat(benchmark::State& s) {
    std::string out(Text().base64_flat.size() / 4 * 3 + 4, '\0');
    for (auto _ : s)
        benchmark::DoNotOptimize(
            Jconvert::Base64DecodeBuffer(Text().base64_flat.c_str(), out.data()));
    SetBytes(s, Text().base64_flat);
}

#define ZEL_BENCH(f) BENCHMARK(f)->Unit(benchmark::kMillisecond)
ZEL_BENCH(Utf8ToSjis_ours);
ZEL_BENCH(Utf8ToSjis_iconv);
ZEL_BENCH(SjisToIso2022_jconvert);
ZEL_BENCH(SjisToIso2022_iconv);
ZEL_BENCH(EucToSjis_ours);
ZEL_BENCH(EucToSjis_jconvert);
ZEL_BENCH(EucToSjis_iconv);
ZEL_BENCH(Iso2022ToSjis_ours);
ZEL_BENCH(Iso2022ToSjis_jconvert);
ZEL_BENCH(Iso2022ToSjis_iconv);
ZEL_BENCH(DetectCharset_utf8);
ZEL_BENCH(DetectCharset_sjis);
ZEL_BENCH(DetectCharset_ascii);
ZEL_BENCH(InCodeCheck_undecided);
ZEL_BENCH(InCodeCheck_ascii);
ZEL_BENCH(DecodeBase64_lines);
ZEL_BENCH(Base64DecodeBuffer_flat);

// Keeps the time per iteration and the bytes per second of every run.
class Recorder : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.iterations == 0) continue;
            // CPU time: the machine may be shared, and wall time then measures the neighbours.
            const std::string& name = r.run_name.function_name;
            time[name] = r.GetAdjustedCPUTime();
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) rate[name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> time, rate;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Text();  // load before timing
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    std::printf("\nCPU time ratio ours / iconv (1.00 or less: at least as fast as iconv)\n");
    const char* pairs[][2] = {
        {"Utf8ToSjis_ours", "Utf8ToSjis_iconv"},
        {"SjisToIso2022_jconvert", "SjisToIso2022_iconv"},
        {"EucToSjis_ours", "EucToSjis_iconv"},
        {"EucToSjis_jconvert", "EucToSjis_iconv"},
        {"Iso2022ToSjis_ours", "Iso2022ToSjis_iconv"},
        {"Iso2022ToSjis_jconvert", "Iso2022ToSjis_iconv"},
    };
    for (auto& p : pairs) {
        auto a = recorder.time.find(p[0]), b = recorder.time.find(p[1]);
        if (a == recorder.time.end() || b == recorder.time.end()) continue;
        std::printf("  %-24s %5.2f\n", p[0], a->second / b->second);
    }
    std::printf("Throughput (target for detection: 1 GB/s)\n");
    for (const char* name : {"DetectCharset_utf8", "DetectCharset_sjis", "DetectCharset_ascii",
                             "InCodeCheck_undecided", "InCodeCheck_ascii",
                             "DecodeBase64_lines", "Base64DecodeBuffer_flat"}) {
        auto r = recorder.rate.find(name);
        if (r != recorder.rate.end()) std::printf("  %-24s %7.0f MB/s\n", name, r->second / 1e6);
    }
    return 0;
}
