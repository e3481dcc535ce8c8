// Conversion and detection throughput on Japanese text, against glibc iconv on the same input
// in the same process, on two corpora: manual-page prose mixed with much ASCII, and dense
// Japanese text. The corpus directory (made by codec_corpus.py) is taken from the environment
// variable ZEL_CODEC_CORPUS; codec_bench.sh makes it and runs this program.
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

std::string Load(const std::string& name) {
    const char* dir = std::getenv("ZEL_CODEC_CORPUS");
    std::string path = std::string(dir ? dir : "corpus") + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s (run bench/codec_bench.sh)\n", path.c_str());
        std::exit(2);
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One text in the four codes: stem.utf8, stem.sjis, stem.euc, stem.jis.
struct Codes {
    explicit Codes(const std::string& stem)
        : utf8(Load(stem + ".utf8")),
          sjis(Load(stem + ".sjis")),
          euc(Load(stem + ".euc")),
          jis(Load(stem + ".jis")) {}
    std::string utf8, sjis, euc, jis;
};

// "corpus": manual-page prose mixed with much ASCII; "dense": about 80% kanji and kana.
struct Corpus {
    Codes mixed{"corpus"}, dense{"dense"};
    std::string base64 = Jconvert::EncodeBase64R(mixed.utf8, "\r\n");
    std::string base64_flat = Jconvert::EncodeBase64(mixed.utf8);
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

// A conversion of ours and the iconv conversion it is compared with. "ours" is
// ConvertBufferToSjis (zelctl conv from), "jconvert" ConvertJCode (zelctl conv jcode, which
// detects the code first).
struct Direction {
    const char* name;
    std::string Codes::*source;
    enum { kOurs, kJconvert } kind;
    int target;  // charset::Charset for kOurs, Jconvert::CODE_* for kJconvert
    const char* iconv_from;
    const char* iconv_to;
};

const Direction kDirections[] = {
    {"Utf8ToSjis_ours", &Codes::utf8, Direction::kOurs, charset::CS_UTF8, "UTF-8", "CP932"},
    {"EucToSjis_ours", &Codes::euc, Direction::kOurs, charset::CS_EUC, "EUC-JP", "CP932"},
    {"Iso2022ToSjis_ours", &Codes::jis, Direction::kOurs, charset::CS_JIS, "ISO-2022-JP", "CP932"},
    {"EucToSjis_jconvert", &Codes::euc, Direction::kJconvert, Jconvert::CODE_SJIS, "EUC-JP",
     "CP932"},
    {"Iso2022ToSjis_jconvert", &Codes::jis, Direction::kJconvert, Jconvert::CODE_SJIS,
     "ISO-2022-JP", "CP932"},
    {"SjisToIso2022_jconvert", &Codes::sjis, Direction::kJconvert, Jconvert::CODE_JIS, "CP932",
     "ISO-2022-JP"},
    {"SjisToEuc_jconvert", &Codes::sjis, Direction::kJconvert, Jconvert::CODE_EUC, "CP932",
     "EUC-JP"},
    {"EucToIso2022_jconvert", &Codes::euc, Direction::kJconvert, Jconvert::CODE_JIS, "EUC-JP",
     "ISO-2022-JP"},
    {"Iso2022ToEuc_jconvert", &Codes::jis, Direction::kJconvert, Jconvert::CODE_EUC, "ISO-2022-JP",
     "EUC-JP"},
};

void Ours(benchmark::State& state, const Direction& d, const Codes& codes) {
    const std::string& in = codes.*d.source;
    for (auto _ : state) {
        if (d.kind == Direction::kOurs) {
            std::string buffer = in;
            charset::ConvertBufferToSjis(buffer, static_cast<charset::Charset>(d.target));
            benchmark::DoNotOptimize(buffer.data());
        } else {
            benchmark::DoNotOptimize(Jconvert::ConvertJCode(in, d.target));
        }
    }
    SetBytes(state, in);
}

void Glibc(benchmark::State& state, const Direction& d, const Codes& codes) {
    const std::string& in = codes.*d.source;
    Iconv cd(d.iconv_to, d.iconv_from);
    std::string out(in.size() * 2 + 16, '\0');
    for (auto _ : state) benchmark::DoNotOptimize(cd.Run(in, out));
    if (cd.errors) state.SetLabel(std::to_string(cd.errors) + " bytes skipped");
    SetBytes(state, in);
}

// "<corpus>/<direction>" and "<corpus>/<direction>_iconv" for both corpora.
void RegisterConversions() {
    for (const char* corpus : {"mixed", "dense"}) {
        const bool dense = corpus[0] == 'd';
        for (const Direction& d : kDirections) {
            const std::string name = std::string(corpus) + "/" + d.name;
            benchmark::RegisterBenchmark(name.c_str(), [&d, dense](benchmark::State& s) {
                Ours(s, d, dense ? Text().dense : Text().mixed);
            })->Unit(benchmark::kMillisecond);
            // The iconv side of EucToSjis and Iso2022ToSjis is timed once for both of ours.
            if (std::string(d.name).ends_with("_jconvert") &&
                (d.source == &Codes::euc || d.source == &Codes::jis) &&
                d.target == Jconvert::CODE_SJIS)
                continue;
            benchmark::RegisterBenchmark((name + "_iconv").c_str(), [&d,
                                                                     dense](benchmark::State& s) {
                Glibc(s, d, dense ? Text().dense : Text().mixed);
            })->Unit(benchmark::kMillisecond);
        }
    }
}

// The iconv run a direction is compared with.
std::string IconvName(const std::string& corpus, const Direction& d) {
    for (const Direction& e : kDirections) {
        if (std::string(e.iconv_from) == d.iconv_from && std::string(e.iconv_to) == d.iconv_to)
            return corpus + "/" + e.name + "_iconv";
    }
    return {};
}

void Detect(benchmark::State& s, const std::string& in) {
    for (auto _ : s) benchmark::DoNotOptimize(charset::DetectCharset(in));
    SetBytes(s, in);
}
void DetectCharset_utf8(benchmark::State& s) { Detect(s, Text().mixed.utf8); }
void DetectCharset_sjis(benchmark::State& s) { Detect(s, Text().mixed.sjis); }
void DetectCharset_euc(benchmark::State& s) { Detect(s, Text().dense.euc); }  // as to-sjis sees it
void DetectCharset_ascii(benchmark::State& s) { Detect(s, Text().base64); }   // 7-bit, CR LF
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
ZEL_BENCH(DetectCharset_utf8);
ZEL_BENCH(DetectCharset_sjis);
ZEL_BENCH(DetectCharset_euc);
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
    RegisterConversions();
    benchmark::Initialize(&argc, argv);
    Text();  // load before timing
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    std::printf("\nCPU time ratio ours / iconv (1.00 or less: at least as fast as iconv)\n");
    std::printf("  %-24s %6s %6s\n", "", "mixed", "dense");
    for (const Direction& d : kDirections) {
        std::printf("  %-24s", d.name);
        for (const std::string corpus : {"mixed", "dense"}) {
            auto a = recorder.time.find(corpus + "/" + d.name);
            auto b = recorder.time.find(IconvName(corpus, d));
            if (a == recorder.time.end() || b == recorder.time.end())
                std::printf(" %6s", "-");
            else
                std::printf(" %6.2f", a->second / b->second);
        }
        std::printf("\n");
    }
    std::printf("Throughput (target for detection: 1 GB/s)\n");
    for (const char* name : {"DetectCharset_utf8", "DetectCharset_sjis", "DetectCharset_euc",
                             "DetectCharset_ascii", "InCodeCheck_undecided", "InCodeCheck_ascii",
                             "DecodeBase64_lines", "Base64DecodeBuffer_flat"}) {
        auto r = recorder.rate.find(name);
        if (r != recorder.rate.end()) std::printf("  %-24s %7.0f MB/s\n", name, r->second / 1e6);
    }
    return 0;
}
