// Caller-ID demonstration: what the call screen learns of an incoming
// number, offline. Each raw number is normalised as one met on the current
// network, attributed over the sample attribution image (its region or
// operator), and looked up in a sample city database the way the host layer
// does it for every call: open the city's files, register them in caller-ID
// mode, ask, remove, close.
//
// Usage: callerid_demo [NUMBER...]
//
// The city is built from tools/sample/city_sample.txt into a temporary
// folder; the SIM and network are China Mobile (46000).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "city_builder/city_builder.h"
#include "city_builder/city_listing.h"
#include "tessera/numbers/iphone_rule.h"
#include "tessera/numbers/option.h"
#include "tessera/numbers/phone_number_factory.h"
#include "tessera/numbers/text_conversion.h"
#include "tessera/yellowpage/search_result.h"
#include "tessera/yellowpage/yellow_search_manager.h"

namespace {

const char* const kDefaultNumbers[] = {
    "138 0013 8000", "13800138001",   "+86 138 0013 8003", "13800138004",
    "13800138005",   "13800138002",   "010-6511 2418",     "95588",
    "010 6915 6114", "010 6902 0000", "13912345678",
};

// Opens the city's files read-only, as the host does for every lookup.
struct CityFiles {
  explicit CityFiles(const std::string& folder) {
    auto open = [&](const char* name) { return std::fopen((folder + "/" + name).c_str(), "rb"); };
    fd.priority = open(city_tools::kPriorityFile);
    fd.data = open(city_tools::kDataFile);
    fd.index = open(city_tools::kIndexFile);
    fd.table = open(city_tools::kTableFile);
    fd.number = open(city_tools::kNumberFile);
    fd.dataUpdate = open(city_tools::kDataUpdateFile);
    fd.indexUpdate = open(city_tools::kIndexUpdateFile);
    fd.tableUpdate = open(city_tools::kTableUpdateFile);
    fd.numberUpdate = open(city_tools::kNumberUpdateFile);
    fd.vip = open(city_tools::kVipFile);
  }
  ~CityFiles() {
    for (FILE* f : {fd.priority, fd.data, fd.index, fd.table, fd.number, fd.dataUpdate,
                    fd.indexUpdate, fd.tableUpdate, fd.numberUpdate, fd.vip}) {
      if (f != nullptr) std::fclose(f);
    }
  }
  CityFiles(const CityFiles&) = delete;
  CityFiles& operator=(const CityFiles&) = delete;
  tessera::FileDescription fd;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> numbers(argv + 1, argv + argc);
  if (numbers.empty()) numbers.assign(std::begin(kDefaultNumbers), std::end(kDefaultNumbers));

  // The sample city, written as the dialer would have downloaded it.
  city_tools::CityListing listing;
  city_tools::CityFiles built;
  std::string error;
  char folder[] = "/tmp/callerid_demo_XXXXXX";
  if (!city_tools::ReadCityListing(CALLERID_SAMPLE_DIR "/city_sample.txt", &listing, &error) ||
      !city_tools::BuildCity(listing, &built, &error) || mkdtemp(folder) == nullptr ||
      !city_tools::WriteCity(built, folder, &error)) {
    std::cerr << "callerid_demo: cannot build the sample city: " << error << "\n";
    return 1;
  }

  // The engine's options and the attribution image, as the number bridge
  // sets them up on first use.
  tessera::Option* option = tessera::OptionManager::getInst()->getOption();
  tessera::OperatorInfo info;
  info.operatorCode = "46000";
  option->setSIM(info);
  option->setNetwork(info);
  std::FILE* image = std::fopen(CALLERID_SAMPLE_ATTR_IMAGE, "rb");
  if (image == nullptr || !option->initAttrImage(image)) {
    std::cerr << "callerid_demo: cannot open " << CALLERID_SAMPLE_ATTR_IMAGE << "\n";
    return 1;
  }

  tessera::YellowSearchManager manager;
  for (const std::string& raw : numbers) {
    tessera::IPhoneNumber* number = tessera::PhoneNumberFactory::Create(raw, true);
    const std::string normalized = number->getNormalizedNumber();
    const std::string location =
        number->getAttr(normalized.rfind("+86", 0) == 0 ? 1 : 3);

    tessera::SearchResult_CallerID answer;
    int found = 0;
    {
      CityFiles files(folder);
      const int id = manager.CreatFileForCaller(files.fd);
      if (id > 0) {
        found = manager.GetCallerIDInfo(&answer, normalized);
        manager.DeleteFile(id);
      }
    }

    std::cout << raw << "  ->  " << normalized;
    if (!location.empty()) std::cout << "  (" << location << ")";
    std::cout << "\n    ";
    if (found != 1) {
      std::cout << "no caller information\n";
      continue;
    }
    const std::string name = tessera::UTF8_STRING(answer.getName());
    std::cout << (name.empty() ? "(no name)" : name) << ", "
              << tessera::UTF8_STRING(answer.getClassifyType()) << ", mark "
              << tessera::UTF8_STRING(answer.markType);
    if (answer.hasVip) std::cout << ", VIP " << answer.GetVipID();
    std::cout << "\n";
  }

  option->deinitAttrImage();
  std::fclose(image);
  for (const auto& [name, bytes] : built.files) {
    (void)bytes;
    unlink((std::string(folder) + "/" + name).c_str());
  }
  rmdir(folder);
  return 0;
}
