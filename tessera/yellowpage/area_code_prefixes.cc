#include "tessera/yellowpage/area_code_prefixes.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace tessera {

namespace {

// The area codes after "+86", in insertion order. 852 and 853 stand twice.
const char* const kAreaCodes[] = {
    // Two-digit codes (there is no 26).
    "10", "20", "21", "22", "23", "24", "25", "27", "28", "29",
    "852", "853",
    // 3
    "310", "311", "312", "313", "314", "315", "316", "317", "318", "319", "335",
    "349", "350", "351", "352", "353", "354", "355", "356", "357", "358", "359",
    "370", "371", "372", "373", "374", "375", "376", "377", "378", "379", "391",
    "392", "393", "394", "395", "396", "398",
    // 4
    "410", "411", "412", "413", "414", "415", "416", "417", "418", "419", "421",
    "427", "429", "431", "432", "433", "434", "435", "436", "437", "438", "439",
    "440", "450", "451", "452", "453", "454", "455", "456", "457", "458", "459",
    "464", "467", "468", "469", "470", "471", "472", "473", "474", "475", "476",
    "477", "478", "479", "482", "483",
    // 5
    "510", "511", "512", "513", "514", "515", "516", "517", "518", "519", "523",
    "527", "530", "531", "532", "533", "534", "535", "536", "537", "538", "539",
    "550", "551", "552", "553", "554", "555", "556", "557", "558", "559", "561",
    "562", "563", "564", "565", "566", "570", "571", "572", "573", "574", "575",
    "576", "577", "578", "579", "580", "591", "592", "593", "594", "595", "596",
    "597", "598", "599",
    // 6
    "631", "632", "633", "634", "635", "660", "662", "663", "668", "691", "692",
    // 7 (701 stands after 769)
    "710", "711", "712", "713", "714", "715", "716", "717", "718", "719", "722",
    "724", "728", "730", "731", "732", "733", "734", "735", "736", "737", "738",
    "739", "743", "744", "745", "746", "750", "751", "752", "753", "754", "755",
    "756", "757", "758", "759", "760", "762", "763", "765", "766", "768", "769",
    "701", "770", "771", "772", "773", "774", "775", "776", "777", "778", "779",
    "790", "791", "792", "793", "794", "795", "796", "797", "798", "799",
    // 8
    "810", "811", "812", "813", "814", "816", "817", "818", "825", "826", "827",
    "830", "831", "832", "833", "834", "835", "836", "837", "838", "839", "840",
    "851", "852", "853", "854", "855", "856", "857", "858", "859", "870", "871",
    "872", "873", "874", "875", "876", "877", "878", "879", "881", "883", "886",
    "887", "888", "890", "891", "892", "893", "894", "895", "896", "897", "898",
    "899",
    // 9
    "901", "902", "903", "904", "905", "906", "907", "908", "909", "910", "911",
    "912", "913", "914", "915", "916", "917", "918", "919", "930", "931", "932",
    "933", "934", "935", "936", "937", "938", "939", "941", "943", "951", "952",
    "953", "954", "955", "970", "971", "972", "973", "974", "975", "976", "977",
    "979", "990", "991", "992", "993", "994", "995", "996", "997", "998", "999",
    // Last
    "543", "546",
};

static_assert(std::size(kAreaCodes) == 347, "the constant list has 347 strings");

}  // namespace

void FillAreaCodePrefixes(AreaCodePrefixSet* prefixes) {
  // The strings of the list in ascending order, made once. Inserted in that
  // order each one lands at the end of the set after a single comparison,
  // so the copy that every manager fills costs no search; only membership
  // is ever asked, so the order of insertion changes nothing. Never
  // destroyed: a lookup may still be filling a manager when the process
  // exits.
  static const std::vector<std::string>* const ascending = [] {
    auto* strings = new std::vector<std::string>;
    for (const char* code : kAreaCodes) strings->push_back(std::string("+86") + code);
    std::sort(strings->begin(), strings->end());
    return strings;
  }();
  prefixes->insert(ascending->begin(), ascending->end());
}

const AreaCodePrefixSet& SharedAreaCodePrefixes() {
  // A function-local static: the first caller fills it, concurrent first
  // callers wait for that fill, and nobody changes it afterwards. Never
  // destroyed, for the same reason as the list above.
  static const AreaCodePrefixSet* const shared = [] {
    auto* set = new AreaCodePrefixSet;
    FillAreaCodePrefixes(set);
    return set;
  }();
  return *shared;
}

}  // namespace tessera
