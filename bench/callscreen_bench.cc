// The whole incoming-call road of the host layer per call, beside the same
// road built from peer libraries, on the same generated data.
//
// Ours (BM_CallRoad): a bare number as the call screen shows it is
// normalised as met on the current network (NumberInfoModel), attributed
// for the region (loadLocation), looked up in the caller cache of the
// dialer's database (a miss: the database is opened, queried with bound
// parameters and closed, as for every call) and then in the offline city
// databases (TesseraEngine: the files of every downloaded city opened,
// each city registered with the engine facade, the number asked, the
// cities removed and the files closed). Nothing is written: the road ends
// with the lookup.
//
// Peer (BM_CallRoad_Peers): libphonenumber Parse + Format(E164) and its
// offline geocoder for the region, the same SQLite caller cache query, and
// one SQLite database per city holding the same numbers and shop phones
// (indexed), each opened, asked with bound parameters and closed per call.
//
// Cases: miss (no city knows the number: every city is asked) and hit (the
// last city knows it). Cities: 5, each of 10^4 caller-ID numbers and
// 2x10^3 shops. Every call asks a number not asked before in its run,
// drawn from a pool (2x10^5 misses, 10^4 hits), and every run starts with
// an empty number cache (it is process-wide), so every call normalises a
// number the cache does not hold; a run that uses up its pool empties the
// cache again, outside the timings, and starts the pool over.
//
// Before the timings both roads are taken for numbers of both pools, and
// the program stops unless they agree: the same normalised number (ours
// against libphonenumber's E.164 form) and the same caller answer (name and
// classification, or none). The regions are not compared: our attribution
// image is generated, the geocoder has its own data.
//
// Run (release build):
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DCALLERID_TESTS=OFF
//   cmake --build build/bench --target callscreen_bench
//   build/bench/bench/callscreen_bench

#include <benchmark/benchmark.h>
#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumberutil.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/sqlite_peer.h"
#include "city_builder/city_builder.h"
#include "lexon_builder/image_builder.h"
#include "platform/log.h"
#include "platform/root.h"
#include "tessera/numbers/phone_number_factory.h"
#include "tweak/database_engine.h"
#include "tweak/number_info_model.h"
#include "tweak/tessera_engine.h"
#include "tweak/sim/device.h"

namespace {

using i18n::phonenumbers::PhoneNumberOfflineGeocoder;
using i18n::phonenumbers::PhoneNumberUtil;

constexpr int kCities = 5;
constexpr size_t kNumbersPerCity = 10000;
constexpr size_t kShopsPerCity = 2000;
constexpr size_t kPoolSize = 200000;

struct Device {
  std::string root;
  sim::DialerContainer dialer;
  std::vector<std::string> citySqlite;  // the peer's databases
  std::vector<std::string> missPool;    // bare numbers no city knows
  std::vector<std::string> hitPool;     // bare numbers of the last city
};

// The prefix of the device's root, the program's temporary folder.
constexpr char kProgram[] = "callscreen_bench";

std::string digits(std::mt19937_64& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
  return s;
}

// The device: the dialer with its settings, database (empty caller cache),
// an attribution image of the Chinese mobile ranges, and five cities.
const Device& device() {
  bench::ProgramFolder(kProgram);  // made first, so that it outlives the device
  static const std::unique_ptr<Device> d = [] {
    auto dev = std::make_unique<Device>();
    dev->root = bench::ProgramFolder(kProgram).path();
    platform::setRootFolder(dev->root);
    platform::setSystemLogEnabled(false);
    dev->dialer.folder = platform::resolvePath("/private/var/mobile/Applications/BENCH");
    const sim::Settings settings = {{"ZINTRA_SETTING_LATEST_TWEAK_VERSION", int64_t{4580}},
                                    {"ZINTRA_SETTING_SIM_OPERATOR_CODE", std::string("46000")},
                                    {"ZINTRA_SETTING_NETWORK_OPERATOR_CODE", std::string("46000")}};
    if (!sim::installDialer(dev->dialer) || !sim::createDialerDatabase(dev->dialer.database()) ||
        !sim::writeFile(dev->dialer.settings(), sim::dictionaryPlistXml(settings))) {
      bench::Fail("the dialer could not be installed");
    }
    std::vector<std::string> attr = {"+86#c:中国"};
    for (int block = 130; block <= 139; ++block) {
      attr.push_back("+86" + std::to_string(block) + "#tc:中国移动");
      for (int city = 0; city < 10; ++city) {
        attr.push_back("+86" + std::to_string(block) + "000" + std::to_string(city) +
                       "#a1:City" + std::to_string(city) + ";ac:86" + std::to_string(10 + city));
      }
    }
    lexon_tools::Image image;
    std::string error;
    if (!lexon_tools::BuildImage(attr, lexon_tools::BuildOptions(), &image, &error) ||
        !sim::writeFile(dev->dialer.appFolder() + "/numberAttr.img",
                        std::string(image.bytes.begin(), image.bytes.end()))) {
      bench::Fail("attribution image: " + error);
    }

    std::mt19937_64 rng(20240301);
    std::set<std::string> used;
    auto fresh = [&](const std::string& prefix, int n) {
      std::string s;
      do s = prefix + digits(rng, n);
      while (!used.insert(s).second);
      return s;
    };
    for (int c = 0; c < kCities; ++c) {
      city_tools::CityListing city;
      city.city_prefix = "+8610";
      city.area_prefix = "010";
      city.data_time = 20240301;
      city.number_time = 20240302;
      for (size_t i = 0; i < kNumbersPerCity; ++i) {
        city.numbers.push_back({fresh("+86138", 8), "N" + std::to_string(i), "crank", "others", ""});
      }
      for (size_t i = 0; i < kShopsPerCity; ++i) {
        city_tools::Shop s;
        s.id = 1000000 + i;
        s.name = "Shop" + std::to_string(i);
        s.phones = {fresh("+8610", 8)};
        city.shops.push_back(s);
      }
      city_tools::CityFiles files;
      const std::string mainFilePath = "/cityData/city" + std::to_string(c) + "/";
      const std::string folder = dev->dialer.documents() + mainFilePath;
      if (!sim::makeFolders(folder) || !city_tools::BuildCity(city, &files, &error) ||
          !city_tools::WriteCity(files, folder, &error) ||
          !sim::addCity(dev->dialer.database(), mainFilePath, true)) {
        bench::Fail("city: " + error);
      }
      dev->citySqlite.push_back(folder + "peer.sqlite");
      bench::WritePeerCity(dev->citySqlite.back(), city.numbers, city.shops,
                           bench::PeerCityLayout());
      if (c == kCities - 1) {
        for (size_t i = 0; i < kNumbersPerCity; ++i) {
          dev->hitPool.push_back(city.numbers[i].number.substr(3));  // the bare form
        }
      }
    }
    for (size_t i = 0; i < kPoolSize; ++i) dev->missPool.push_back(fresh("+86137", 8).substr(3));
    return dev;
  }();
  return *d;
}

const std::vector<std::string>& pool(int hit) {
  return hit ? device().hitPool : device().missPool;
}

// Our road for one bare number: the normalised number and the answer
// ("name|classification", or "" when no city knows the number).
std::string ourRoad(const std::string& number, std::string* normalized, bool* cacheHit) {
  tweak::NumberInfoModel record(number);
  record.loadLocation();
  *cacheHit = tweak::DatabaseEngine::fillNumberInfo(record);
  const bool found = tweak::TesseraEngine::fillNumberInfo(record);
  *normalized = record.normalizedNumber.utf8();
  return found ? record.name.utf8() + "|" + record.classify.utf8() : std::string();
}

// The peers' road: parse and format, geocode, the cache query, the cities,
// each database opened, its statements prepared and closed per call.
struct Peers {
  PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
  PhoneNumberOfflineGeocoder geocoder;
  const icu::Locale locale{"zh", "CN"};

  std::string road(const std::string& number, std::string* e164, bool* cacheHit) {
    const Device& d = device();
    i18n::phonenumbers::PhoneNumber parsed;
    util->Parse(number, "CN", &parsed);
    util->Format(parsed, PhoneNumberUtil::E164, e164);
    benchmark::DoNotOptimize(geocoder.GetDescriptionForNumber(parsed, locale));
    {
      sqlite3* cache = nullptr;
      sqlite3_open_v2(d.dialer.database().c_str(), &cache, SQLITE_OPEN_READWRITE, nullptr);
      sqlite3_busy_timeout(cache, 1000);
      sqlite3_stmt* q = nullptr;
      sqlite3_prepare_v2(cache,
                         "SELECT name, callerType, markCount FROM CALLER WHERE number = ?1 AND"
                         " (cacheLevel = 4 OR dateTime + 1296000 > ?2)",
                         -1, &q, nullptr);
      sqlite3_bind_text(q, 1, e164->data(), static_cast<int>(e164->size()), SQLITE_STATIC);
      sqlite3_bind_int64(q, 2, 1700000000);
      *cacheHit = sqlite3_step(q) == SQLITE_ROW;
      sqlite3_finalize(q);
      sqlite3_close(cache);
    }
    std::vector<std::unique_ptr<bench::PeerCity>> cities(d.citySqlite.size());
    for (size_t c = 0; c < cities.size(); ++c) {
      cities[c] = std::make_unique<bench::PeerCity>(d.citySqlite[c]);
    }
    std::string answer = bench::PeerAsk(cities, *e164);
    for (auto& city : cities) city.reset();
    return answer;
  }
};

// Both roads agree on numbers of both pools, or the program stops. Leaves
// the number cache empty.
void checkRoads() {
  static bool checked = false;
  if (checked) return;
  checked = true;
  Peers peers;
  for (int hit : {0, 1}) {
    for (size_t i = 0; i < 100; ++i) {
      const std::string& number = pool(hit)[i * 97 % pool(hit).size()];
      std::string normalized, e164;
      bool ourCacheHit = false, peerCacheHit = false;
      const std::string ours = ourRoad(number, &normalized, &ourCacheHit);
      const std::string theirs = peers.road(number, &e164, &peerCacheHit);
      bench::CheckSame("callscreen_bench normalised number", number, normalized, e164);
      bench::CheckSame("callscreen_bench answer", number, ours, theirs);
      if (ourCacheHit || peerCacheHit) bench::Fail("callscreen_bench: a caller-cache hit");
      if (ours.empty() == (hit == 1)) {
        bench::Fail("callscreen_bench: unexpected answer for " + number);
      }
    }
  }
  tessera::PhoneNumberFactory::ClearCache();
}

void BM_CallRoad(benchmark::State& state) {
  checkRoads();
  const std::vector<std::string>& numbers = pool(static_cast<int>(state.range(0)));
  // A cold number cache for every call of the run.
  tessera::PhoneNumberFactory::ClearCache();
  size_t i = 0;
  std::string answer, normalized;
  bool cacheHit = false;
  for (auto _ : state) {
    if (i == numbers.size()) {
      state.PauseTiming();
      tessera::PhoneNumberFactory::ClearCache();
      i = 0;
      state.ResumeTiming();
    }
    answer = ourRoad(numbers[i++], &normalized, &cacheHit);
    if (cacheHit) state.SkipWithError("cache hit");
  }
  if (answer.empty() == (state.range(0) == 1)) state.SkipWithError("unexpected answer");
  state.SetLabel(state.range(0) ? "hit" : "miss");
}

void BM_CallRoad_Peers(benchmark::State& state) {
  checkRoads();
  const std::vector<std::string>& numbers = pool(static_cast<int>(state.range(0)));
  Peers peers;
  size_t i = 0;
  std::string answer, e164;
  bool cacheHit = false;
  for (auto _ : state) {
    answer = peers.road(numbers[i++ % numbers.size()], &e164, &cacheHit);
    if (cacheHit) state.SkipWithError("cache hit");
  }
  if (answer.empty() == (state.range(0) == 1)) state.SkipWithError("unexpected answer");
  state.SetLabel(state.range(0) ? "hit" : "miss");
}

BENCHMARK(BM_CallRoad)->ArgName("hit")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallRoad_Peers)->ArgName("hit")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
