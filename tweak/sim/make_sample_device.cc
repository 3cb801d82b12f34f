// make_sample_device: writes a device folder for the simulated host from a
// device listing (tools/sample/dialer_device.txt), the city listings it
// names, the sample attribution image and the badge-services library.
//
// Usage: make_sample_device --listing FILE --attr IMAGE --badge-services LIB --out DIR
// (tweak/sim/make_sample_device.sh passes the built files).

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "city_builder/city_builder.h"
#include "city_builder/city_listing.h"
#include "tweak/sim/device.h"

namespace {

// Device paths of the two framework files; finish copies the same badge-services library to both
// with mode 0755.
constexpr char kUIKitPath[] = "/System/Library/Frameworks/UIKit.framework/UIKit";
constexpr char kSpringBoardServicesPath[] =
    "/System/Library/PrivateFrameworks/SpringBoardServices.framework/SpringBoardServices";

// The four paths from the command line; main requires every one to be non-empty.
struct Options {
  std::string listing, attr, badgeServices, out;
};

// Strips spaces and tabs at both ends: "  a b\t" gives "a b", and an all-blank text gives "".
std::string trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Splits on '|' and trims each piece: "call | 3 |x" gives {"call", "3", "x"}; getline drops an
// empty last piece, so "a|" gives {"a"}, while a non-empty line always gives at least one field.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, '|')) out.push_back(trim(field));
  return out;
}

// False only when the file cannot be opened; the whole file is read as bytes.
bool readFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *bytes = text.str();
  return true;
}

// Stops at the first failing step, so a failed chmod leaves the copied file in place.
bool copyFile(const std::string& from, const std::string& to, mode_t mode) {
  std::string bytes;
  return readFile(from, &bytes) && sim::writeFile(to, bytes) && ::chmod(to.c_str(), mode) == 0;
}

// The whole text must be the number: "12" gives 12, and "12x" fails because 2 characters were used
// of 3; empty or out-of-range text throws and also gives false.
bool toInt(const std::string& text, int64_t* value) {
  try {
    size_t used = 0;
    *value = std::stoll(text, &used);
    return used == text.size();
  } catch (const std::exception&) {
    return false;
  }
}

// The device built from the listing.
class DeviceBuilder {
 public:
  explicit DeviceBuilder(Options options) : options_(std::move(options)) {}

  // Statements take effect in file order; settings and calls are only collected here, and finish
  // writes them after the last line.
  bool build(std::string* error) {
    std::ifstream in(options_.listing);
    if (!in) return fail(error, "cannot read " + options_.listing);
    std::string line;
    // Blank and comment lines are counted as well, so the number in an error is the line's place
    // in the file.
    for (int number = 1; std::getline(in, line); ++number) {
      line = trim(line);
      if (line.empty() || line[0] == '#') continue;
      if (!statement(fields(line), error)) {
        *error = options_.listing + ":" + std::to_string(number) + ": " + *error;
        return false;
      }
    }
    return finish(error);
  }

 private:
  static bool fail(std::string* error, std::string message) {
    *error = std::move(message);
    return false;
  }

  // out is joined to the path as is, so with out "d" a path "/System/..." gives "d/System/...".
  std::string device(const std::string& platformPath) const { return options_.out + platformPath; }
  // Names resolve against the listing's folder: "tools/sample/x.txt" with "a.txt" gives
  // "tools/sample/a.txt"; a listing path without '/' leaves the name alone, since npos + 1 is 0.
  std::string sampleFile(const std::string& name) const {
    return options_.listing.substr(0, options_.listing.rfind('/') + 1) + name;
  }

  // f[0] always exists because build passes only non-empty lines; system, app and dialer are
  // accepted anywhere, and every other kind needs a dialer first, since it writes into the
  // dialer's database or folder.
  bool statement(const std::vector<std::string>& f, std::string* error) {
    const std::string& kind = f[0];
    int64_t a = 0, b = 0, c = 0, d = 0;
    if (kind == "system" && f.size() == 2) {
      return sim::writeFile(device(sim::kSystemVersionPath),
                            sim::dictionaryPlistXml({{"ProductVersion", f[1]}})) ||
             fail(error, "cannot write the system version");
    }
    if (kind == "app" && f.size() == 3) {
      const std::string folder = device(sim::kApplicationsRoot) + "/" + f[1] + "/" + f[2];
      return sim::writeFile(folder + "/Info.plist", sim::dictionaryPlistXml({})) ||
             fail(error, "cannot install " + f[2]);
    }
    // A later dialer statement moves the target folder; settings and calls collected so far are
    // kept.
    if (kind == "dialer" && f.size() == 2) {
      dialer_.folder = device(sim::kApplicationsRoot) + "/" + f[1];
      return (sim::installDialer(dialer_) && sim::createDialerDatabase(dialer_.database())) ||
             fail(error, "cannot install the dialer");
    }
    if (dialer_.folder.empty()) return fail(error, "a dialer statement must come first");
    if (kind == "setting" && f.size() == 4) {
      if (f[2] == "string") {
        settings_.emplace_back(f[1], f[3]);
      } else if (f[2] == "integer" && toInt(f[3], &a)) {
        settings_.emplace_back(f[1], a);
      } else if (f[2] == "bool" && (f[3] == "true" || f[3] == "false")) {
        settings_.emplace_back(f[1], f[3] == "true");
      } else {
        return fail(error, "a setting is: key | string, integer or bool | value");
      }
      return true;
    }
    // Only "downloaded" in the third field also builds the city's files, which then needs a fourth
    // field naming its listing; any other value only records the city.
    if (kind == "city" && (f.size() == 3 || f.size() == 4)) {
      const bool downloaded = f[2] == "downloaded";
      if (!sim::addCity(dialer_.database(), f[1], downloaded)) {
        return fail(error, "cannot add the city " + f[1]);
      }
      if (!downloaded) return true;
      if (f.size() != 4) return fail(error, "a downloaded city names its listing");
      return buildCity(dialer_.documents() + f[1], sampleFile(f[3]), error);
    }
    // If any numeric field fails to parse, the line falls through to the "cannot read the
    // statement" error.
    if (kind == "dialer-log" && f.size() == 6 && toInt(f[1], &a) && toInt(f[3], &b) &&
        toInt(f[4], &c) && toInt(f[5], &d)) {
      return sim::addCalllogRows(dialer_.database(), {{a, f[2], b, c, d}}) ||
             fail(error, "cannot write the dialer's call log");
    }
    int64_t rowId = 0;
    // Collected only; finish writes every call in one batch right after it creates the system
    // history.
    if (kind == "call" && f.size() == 7 && toInt(f[1], &rowId) && toInt(f[3], &a) &&
        toInt(f[4], &b) && toInt(f[5], &c) && toInt(f[6], &d)) {
      calls_.push_back({rowId, f[2], a, b, c, d});
      return true;
    }
    return fail(error, "cannot read the statement \"" + kind + "\"");
  }

  // Errors from reading and building the city are left in *error exactly as city_tools wrote them.
  bool buildCity(const std::string& folder, const std::string& listingPath, std::string* error) {
    city_tools::CityListing listing;
    city_tools::CityFiles files;
    if (!city_tools::ReadCityListing(listingPath, &listing, error) ||
        !city_tools::BuildCity(listing, &files, error)) {
      return false;
    }
    if (!sim::makeFolders(folder)) return fail(error, "cannot create " + folder);
    return city_tools::WriteCity(files, folder, error);
  }

  // A listing with no dialer statement fails here, even when each line was read without error.
  bool finish(std::string* error) {
    if (dialer_.folder.empty()) return fail(error, "the listing installs no dialer");
    if (!sim::writeFile(dialer_.settings(), sim::dictionaryPlistXml(settings_))) {
      return fail(error, "cannot write the settings file");
    }
    if (!copyFile(options_.attr, dialer_.appFolder() + "/numberAttr.img", 0644)) {
      return fail(error, "cannot copy the attribution image " + options_.attr);
    }
    const std::string history = device(sim::kCallHistoryPath);
    if (!sim::createCallHistory(history) || !sim::addSystemCalls(history, calls_)) {
      return fail(error, "cannot write the system call history");
    }
    for (const char* framework : {kUIKitPath, kSpringBoardServicesPath}) {
      if (!copyFile(options_.badgeServices, device(framework), 0755)) {
        return fail(error, "cannot copy the badge services " + options_.badgeServices);
      }
    }
    return true;
  }

  Options options_;
  sim::DialerContainer dialer_;
  sim::Settings settings_;
  std::vector<sim::SystemCall> calls_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Flags are read in pairs, and the next argument is taken as the value whatever it is; the first
  // unknown flag stops the reading, and a final argument without a pair is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    std::string* target = flag == "--listing"          ? &options.listing
                          : flag == "--attr"           ? &options.attr
                          : flag == "--badge-services" ? &options.badgeServices
                          : flag == "--out"            ? &options.out
                                                       : nullptr;
    if (target == nullptr) break;
    *target = argv[i + 1];
  }
  if (options.listing.empty() || options.attr.empty() || options.badgeServices.empty() ||
      options.out.empty()) {
    std::cerr << "usage: make_sample_device --listing FILE --attr IMAGE --badge-services LIB "
                 "--out DIR\n";
    return 2;
  }
  // Only the last folder level is created, so its parent must already exist; an existing folder is
  // reused.
  if (::mkdir(options.out.c_str(), 0755) != 0 && errno != EEXIST) {
    std::cerr << "make_sample_device: cannot create " << options.out << "\n";
    return 1;
  }
  std::string error;
  // Files written before a failing statement stay on disk.
  if (!DeviceBuilder(options).build(&error)) {
    std::cerr << "make_sample_device: " << error << "\n";
    return 1;
  }
  std::cout << "sample device written to " << options.out << "\n";
  return 0;
}
