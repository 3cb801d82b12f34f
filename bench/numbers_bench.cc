// Number normalisation and attribution beside libphonenumber, on one
// generated corpus of 10^5 distinct numbers in the shapes callers supply, in
// one run:
//   Normalize   our PhoneNumberFactory::Create on a cache miss (the number
//               is normalised), libphonenumber Parse + Format(E164), both
//               on the inputs that both normalise to the same E.164 form
//               (the others are counted in the agreement table below)
//   CacheHit    Create of a cached number, on 1 and 8 threads
//   Attribute   our getAttr (type 1 for "+86" numbers, 3 otherwise) over an
//               attribution image opened from a file as the host opens it,
//               libphonenumber's offline geocoder GetDescriptionForNumber
//               (zh_CN) on parsed numbers
// The numbers are read under a Chinese SIM (46000, home area 010) and
// libphonenumber's default region "CN".
//
// Before the timings the program prints, per shape, how often our
// normalised form equals libphonenumber's E.164 form on the inputs where
// both give one (ours: a "+" form; libphonenumber: a successful parse), with
// examples of each disagreement; and the same for the foreign national
// shapes read under their own country (US SIM 310260 / region "US", GB SIM
// 23410 / region "GB"). The attribution answers are not compared: our image
// is generated, the geocoder carries its own data.
//
// Run (release build):
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DCALLERID_TESTS=OFF
//   cmake --build build/bench --target numbers_bench
//   build/bench/bench/numbers_bench

#include <benchmark/benchmark.h>
#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/bench_support.h"
#include "lexon_builder/image_builder.h"
#include "tessera/numbers/option.h"
#include "tessera/numbers/phone_number_factory.h"

namespace {

using i18n::phonenumbers::PhoneNumberOfflineGeocoder;
using i18n::phonenumbers::PhoneNumberUtil;

// ---------------------------------------------------------------------------
// Corpus
// ---------------------------------------------------------------------------

struct Sample {
  std::string raw;
  std::string shape;
};

const char* const kMobilePrefixes[] = {
    "130", "131", "132", "133", "134", "135", "136", "137", "138", "139",
    "150", "151", "152", "153", "155", "156", "157", "158", "159", "176",
    "177", "178", "180", "181", "182", "183", "185", "186", "187", "188",
    "189", "198", "199"};
// Area codes with the length of their local numbers.
const std::pair<const char*, int> kAreas[] = {
    {"10", 8},  {"20", 8},  {"21", 8},  {"22", 8},  {"23", 8},  {"24", 8},
    {"25", 8},  {"27", 8},  {"28", 8},  {"29", 8},  {"311", 7}, {"371", 8},
    {"431", 8}, {"451", 8}, {"512", 8}, {"531", 8}, {"571", 8}, {"591", 8},
    {"731", 8}, {"755", 8}, {"757", 8}, {"769", 8}, {"851", 7}, {"871", 7},
    {"898", 8}};

class Corpus {
 public:
  explicit Corpus(uint64_t seed) : rng_(seed) {}

  std::vector<Sample> make(size_t count) {
    std::vector<Sample> out;
    std::unordered_set<std::string> seen;
    while (out.size() < count) {
      Sample s = next();
      if (seen.insert(s.raw).second) out.push_back(std::move(s));
    }
    return out;
  }

 private:
  std::string digits(int n, char first_min = '0') {
    std::string d;
    for (int i = 0; i < n; ++i) {
      const int lo = i == 0 ? first_min - '0' : 0;
      d.push_back(static_cast<char>('0' + lo + rng_() % (10 - lo)));
    }
    return d;
  }
  std::string mobile() {
    return join(kMobilePrefixes[rng_() % std::size(kMobilePrefixes)],
                digits(8));
  }
  std::string fixed() {
    const auto& [area, length] = kAreas[rng_() % std::size(kAreas)];
    return join(area, digits(length, '2'));
  }
  std::string us() { return digits(3, '2').append(digits(7, '2')); }

  // Prefix and rest joined (GCC 12 warns wrongly on "literal" + rvalue).
  static std::string join(const char* prefix, const std::string& rest) {
    std::string text(prefix);
    text.append(rest);
    return text;
  }

  Sample next() {
    const uint32_t pick = rng_() % 100;
    if (pick < 24) return {mobile(), "cn mobile"};
    if (pick < 32) return {join("+86", mobile()), "cn mobile +86"};
    if (pick < 36) return {join("0086", mobile()), "cn mobile 0086"};
    if (pick < 50) return {join("0", fixed()), "cn fixed 0+area"};
    if (pick < 56) return {digits(8, '2'), "cn fixed local"};
    if (pick < 62) return {join("+86", fixed()), "cn fixed +86"};
    if (pick < 70) return {us(), "us 10-digit"};
    if (pick < 78) return {join("+1", us()), "us +1"};
    if (pick < 86) return {join("07", digits(9)), "gb 07"};
    if (pick < 93) return {join("17951", mobile()), "nested 17951"};
    switch (rng_() % 4) {
      case 0: return {join("95", digits(3)), "service"};
      case 1: return {join("100", digits(2)), "service"};
      case 2: return {join("400", digits(7)), "service"};
      default: return {join("12", digits(3)), "service"};
    }
  }

  std::mt19937_64 rng_;
};

const std::vector<Sample>& corpus() {
  static const std::vector<Sample>* const samples =
      new std::vector<Sample>(Corpus(20240601).make(100000));
  return *samples;
}

void useOperators(const std::string& sim, const std::string& simArea) {
  tessera::Option* option = tessera::OptionManager::getInst()->getOption();
  tessera::OperatorInfo info;
  info.operatorCode = sim;
  info.areaCode = simArea;
  option->setSIM(info);
  info.areaCode.clear();
  option->setNetwork(info);
  tessera::PhoneNumberFactory::ClearCache();
}

void useChina() { useOperators("46000", "010"); }

// ---------------------------------------------------------------------------
// Attribution image: countries, Chinese mobile blocks and fixed areas
// ---------------------------------------------------------------------------

std::vector<std::string> attributionListing() {
  std::vector<std::string> keys = {"+86#c:中国", "+1#c:美国", "+44#c:英国",
                                   "+447#t:mobile", "+1212#a2:纽约州;a3:纽约"};
  const char* const kCities[] = {"北京", "上海", "广州", "深圳", "杭州",
                                 "成都", "武汉", "南京", "西安", "重庆"};
  const char* const kOperators[] = {"中国移动", "中国联通", "中国电信"};
  size_t n = 0;
  for (const char* prefix : kMobilePrefixes) {
    keys.push_back(std::string("+86") + prefix + "#tc:" +
                   kOperators[n++ % 3]);
    // Every 7-digit block of the first 16 ranges.
    if (n > 16) continue;
    for (int block = 0; block < 10000; ++block) {
      char text[8];
      std::snprintf(text, sizeof text, "%04d", block);
      keys.push_back(std::string("+86") + prefix + text + "#a1:" +
                     kCities[(block * 7 + n) % 10]);
    }
  }
  for (const auto& [area, length] : kAreas) {
    keys.push_back(std::string("+86") + area + "#a1:" +
                   kCities[(area[1] - '0') % 10] + ";ac:86" + area);
  }
  return keys;
}

std::FILE* attributionImage() {
  static std::FILE* const image = [] {
    lexon_tools::Image built;
    std::string error;
    if (!lexon_tools::BuildImage(attributionListing(),
                                 lexon_tools::BuildOptions(), &built,
                                 &error)) {
      std::fprintf(stderr, "attribution image: %s\n", error.c_str());
      return static_cast<std::FILE*>(nullptr);
    }
    std::FILE* stream = std::tmpfile();
    std::fwrite(built.bytes.data(), 1, built.bytes.size(), stream);
    std::rewind(stream);
    std::printf("attribution image: %zu bytes\n", built.bytes.size());
    return stream;
  }();
  return image;
}

// ---------------------------------------------------------------------------
// Agreement with libphonenumber
// ---------------------------------------------------------------------------

bool libE164(const std::string& raw, const char* region, std::string* out) {
  PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
  i18n::phonenumbers::PhoneNumber parsed;
  if (util->Parse(raw, region, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR) {
    return false;
  }
  out->clear();
  util->Format(parsed, PhoneNumberUtil::E164, out);
  return true;
}

struct Tally {
  int total = 0;
  int both = 0;
  int equal = 0;
  int onlyOurs = 0;
  int onlyTheirs = 0;
  std::vector<std::string> examples;  // a few of each kind of difference
  int differing = 0, oursShown = 0, theirsShown = 0;
};

void reportAgreement(const char* title, const std::vector<Sample>& samples,
                     const char* region) {
  std::map<std::string, Tally> byShape;
  Tally all;
  for (const Sample& s : samples) {
    const std::string ours =
        tessera::PhoneNumberFactory::Create(s.raw, false)
            ->getNormalizedNumber();
    std::string theirs;
    const bool libOk = libE164(s.raw, region, &theirs);
    const bool oursOk = !ours.empty() && ours[0] == '+';
    const std::string example = s.raw + " -> " + ours + " / " +
                                (libOk ? theirs : "(no parse)");
    for (Tally* t : {&byShape[s.shape], &all}) {
      const bool shown = t != &all;
      ++t->total;
      if (oursOk && libOk) {
        ++t->both;
        if (ours == theirs) {
          ++t->equal;
        } else if (shown && t->differing++ < 2) {
          t->examples.push_back("differs: " + example);
        }
      } else if (oursOk) {
        ++t->onlyOurs;
        if (shown && t->oursShown++ < 2) {
          t->examples.push_back("only ours: " + example);
        }
      } else if (libOk) {
        ++t->onlyTheirs;
        if (shown && t->theirsShown++ < 2) {
          t->examples.push_back("only lib: " + example);
        }
      }
    }
  }
  std::printf("\n%s (region %s)\n", title, region);
  std::printf("%-16s %7s %7s %7s %9s %9s\n", "shape", "inputs", "both",
              "equal", "only ours", "only lib");
  auto line = [](const std::string& name, const Tally& t) {
    std::printf("%-16s %7d %7d %6.1f%% %9d %9d\n", name.c_str(), t.total,
                t.both, t.both ? 100.0 * t.equal / t.both : 0.0, t.onlyOurs,
                t.onlyTheirs);
    // raw -> ours / libphonenumber
    for (const std::string& e : t.examples) std::printf("    %s\n", e.c_str());
  };
  for (const auto& [shape, tally] : byShape) line(shape, tally);
  line("all", all);
}

void printAgreement() {
  useChina();
  reportAgreement("Under a Chinese SIM", corpus(), "CN");
  for (const auto& [shape, sim, region] :
       {std::tuple{"us 10-digit", "310260", "US"},
        std::tuple{"us +1", "310260", "US"},
        std::tuple{"gb 07", "23410", "GB"}}) {
    std::vector<Sample> subset;
    for (const Sample& s : corpus()) {
      if (s.shape == shape) subset.push_back(s);
    }
    useOperators(sim, "");
    reportAgreement("Under the shape's own country", subset, region);
  }
  useChina();
  std::printf("\n");
}

// ---------------------------------------------------------------------------
// Benchmarks
// ---------------------------------------------------------------------------

// The inputs on which both sides give the same answer under a Chinese SIM
// and region "CN". Leaves the number cache empty.
const std::vector<Sample>& agreed() {
  static const std::vector<Sample> samples = [] {
    std::vector<Sample> out;
    useChina();
    for (const Sample& s : corpus()) {
      std::string theirs;
      if (libE164(s.raw, "CN", &theirs) &&
          tessera::PhoneNumberFactory::Create(s.raw, false)->getNormalizedNumber() == theirs) {
        out.push_back(s);
      }
    }
    tessera::PhoneNumberFactory::ClearCache();
    std::printf("normalisation timed on the %zu of %zu inputs both sides agree on\n",
                out.size(), corpus().size());
    if (out.size() < corpus().size() / 2) {
      std::fprintf(stderr, "numbers_bench: the two sides agree on too few inputs\n");
      std::exit(1);
    }
    return out;
  }();
  return samples;
}

void BM_Normalize_Ours(benchmark::State& state) {
  const std::vector<Sample>& samples = agreed();
  useChina();
  size_t i = 0;
  for (auto _ : state) {
    if (i == samples.size()) {
      state.PauseTiming();
      tessera::PhoneNumberFactory::ClearCache();  // every request misses
      i = 0;
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(
        tessera::PhoneNumberFactory::Create(samples[i++].raw, false));
  }
  state.SetItemsProcessed(state.iterations());
  tessera::PhoneNumberFactory::ClearCache();
}
BENCHMARK(BM_Normalize_Ours);

void BM_Normalize_Libphonenumber(benchmark::State& state) {
  const std::vector<Sample>& samples = agreed();
  PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
  i18n::phonenumbers::PhoneNumber parsed;
  std::string formatted;
  size_t i = 0;
  for (auto _ : state) {
    if (i == samples.size()) i = 0;
    parsed.Clear();
    if (util->Parse(samples[i++].raw, "CN", &parsed) ==
        PhoneNumberUtil::NO_PARSING_ERROR) {
      util->Format(parsed, PhoneNumberUtil::E164, &formatted);
    }
    benchmark::DoNotOptimize(formatted);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Normalize_Libphonenumber);

void BM_CacheHit_Ours(benchmark::State& state) {
  const std::vector<Sample>& samples = corpus();
  if (state.thread_index() == 0) {
    useChina();
    for (const Sample& s : samples) {
      tessera::PhoneNumberFactory::Create(s.raw, false);
    }
  }
  // Threads start at different points of the corpus.
  size_t i = (samples.size() / 8) * static_cast<size_t>(state.thread_index());
  for (auto _ : state) {
    if (i >= samples.size()) i = 0;
    benchmark::DoNotOptimize(
        tessera::PhoneNumberFactory::Create(samples[i++].raw, false));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CacheHit_Ours)->Threads(1)->Threads(8)->UseRealTime();

void BM_Attribute_Ours(benchmark::State& state) {
  const std::vector<Sample>& samples = corpus();
  std::FILE* image = attributionImage();
  tessera::Option* option = tessera::OptionManager::getInst()->getOption();
  useChina();
  if (image == nullptr || !option->initAttrImage(image)) {
    state.SkipWithError("attribution image not opened");
    return;
  }
  std::vector<std::pair<tessera::IPhoneNumber*, int>> numbers;
  for (const Sample& s : samples) {
    tessera::IPhoneNumber* number =
        tessera::PhoneNumberFactory::Create(s.raw, false);
    const bool china = number->getNormalizedNumber().rfind("+86", 0) == 0;
    numbers.emplace_back(number, china ? 1 : 3);
  }
  size_t i = 0;
  for (auto _ : state) {
    if (i == numbers.size()) i = 0;
    const auto& [number, type] = numbers[i++];
    benchmark::DoNotOptimize(number->getAttr(type));
  }
  state.SetItemsProcessed(state.iterations());
  option->deinitAttrImage();
}
BENCHMARK(BM_Attribute_Ours);

void BM_Attribute_LibphonenumberGeocoder(benchmark::State& state) {
  const std::vector<Sample>& samples = corpus();
  PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
  PhoneNumberOfflineGeocoder geocoder;
  const icu::Locale locale("zh", "CN");
  std::vector<i18n::phonenumbers::PhoneNumber> parsed;
  for (const Sample& s : samples) {
    i18n::phonenumbers::PhoneNumber n;
    if (util->Parse(s.raw, "CN", &n) == PhoneNumberUtil::NO_PARSING_ERROR) {
      parsed.push_back(n);
    }
  }
  size_t i = 0;
  for (auto _ : state) {
    if (i == parsed.size()) i = 0;
    benchmark::DoNotOptimize(
        geocoder.GetDescriptionForNumber(parsed[i++], locale));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Attribute_LibphonenumberGeocoder);

}  // namespace

int main(int argc, char** argv) {
  return bench::CheckThenRun(argc, argv, printAgreement);
}
