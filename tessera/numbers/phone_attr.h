// Attribution lookup over the attribution image (numberAttr.img).
//
// The image is a lexon dictionary whose entries are a number prefix, "#"
// and a payload of tokens separated by ";" (or "#"): "name:value" sets an
// attribute, "+name:value" (one or more "+") appends to it, tokens without
// ":" are ignored. Searching a number collects the entries of every prefix
// of it, the whole number included, in the order the dictionary reports
// them (shorter prefixes first), so a longer prefix overrides or extends a
// shorter one. Attribute names: "c" country, "a1".."a4" area levels, "tc"
// operator, "t" number type, "ac" area code, "yp" business name.
//
// PhoneAttr holds the one open image and serialises every search with
// sSearchMutex; PhoneAttrTool::search is the entry point that fills an
// AttrResult. Keys are cut to MAX_QUERY_LENGTH (20) characters.
//
// Searching while no image is open answers "not found" (an empty result).
// init reads the image stream whole into memory; the stream stays the
// caller's and is not used after init returns.

#ifndef TESSERA_NUMBERS_PHONE_ATTR_H_
#define TESSERA_NUMBERS_PHONE_ATTR_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "lexon/lexon.h"

namespace tessera {

using AttrMap = std::map<std::string, std::string>;

// The number to look up: length units of 16-bit text.
struct SearchText {
  uint32_t length;
  const uint16_t* text;
};

class PhoneAttr {
 public:
  // Opens the attribution image read from file (a FILE* open for reading,
  // read whole from its start). True when the image is open afterwards; an
  // image already open is kept and file is not used. Refuses (false, stays
  // closed) a null file, a stream whose size cannot be told or that cannot
  // be read whole, and an image lexon cannot open.
  static bool init(void* file);
  // Closes the image (the stream stays the caller's). Closed: nothing.
  static void deinit();
  static bool isInit();

  // Adds what the entries of text's prefixes give into *map. A closed
  // image, a null map or a text over LX_MAX_KEY_POSITIONS units adds
  // nothing.
  static void findAttr(SearchText text, AttrMap* map);

  // The search's path callback: applies one reported entry to the map of
  // the search running now; outside a search it does nothing.
  // REQUIRES: called by LX_Search under sSearchMutex.
  static void popupPathEntry(void* ctx, const char* text);

  // Applies one entry (prefix "#" payload) to *map, token by token.
  static void applyEntry(const char* text, AttrMap* map);

  // Cuts text at every ";" and "#" and appends the pieces to out (empty
  // pieces included, except a last empty one). out is not emptied first.
  static void split(std::vector<std::string>& out, const char* text);

 private:
  static lx_handle* lexon;          // null while closed
  static hx_img* images;            // record of the open image (in memory)
  static key_context input;         // rebuilt for every search
  static lx_result_item items[2];   // hit records; not read
  static lx_search_result result;
  static uint32_t id;               // query id of the next search
  static AttrMap* attrmap;          // map of the search running, or null
  // Serialises every search, and the opening and closing of the image.
  static std::mutex sSearchMutex;
};

// The caller's result of one search.
class AttrResult {
 public:
  AttrResult();
  ~AttrResult();

  // The value of name, empty when absent.
  std::string getValue(std::string name) const;
  std::string getCountry() const;     // "c"
  std::string getAreaCode() const;    // "ac"
  std::string getTelecome() const;    // "tc"
  std::string getYellowPage() const;  // "yp"
  // "a" followed by level as a signed decimal ("a2").
  std::string getArea(uint32_t level) const;
  // Levels 1..4 joined; unless plain, a "/" between two adjacent non-empty
  // levels.
  std::string getFullArea(bool plain) const;

  const AttrMap& map() const { return map_; }
  AttrMap* mutableMap() { return &map_; }

 private:
  AttrMap map_;
  std::string country_;
  std::string area_;
  std::string telecome_;
  std::string type_;
  std::string areaCode_;
  std::string yellowPage_;
};

class PhoneAttrTool {
 public:
  // The longest key searched, in characters.
  static constexpr uint32_t MAX_QUERY_LENGTH = 20;
  static const std::string KEY_COUNTRY;    // "c"
  static const std::string KEY_AREA;       // "a"
  static const std::string KEY_TELECOME;   // "tc"
  static const std::string KEY_TYPE;       // "t"
  static const std::string KEY_AREA_CODE;  // "ac"
  static const std::string YELLOW_PAGE;    // "yp"

  // The one tool, created on first use and never destroyed.
  static PhoneAttrTool* getInst();

  // Empties result, then fills it from the first 20 bytes of key (each
  // byte sign-extended to one unit). True when result holds an entry.
  bool search(std::string key, AttrResult& result);

  // The same with the first 20 units of text into the tool's own map, read
  // by the readers below. The tool's map serves one thread at a time.
  bool search(const uint16_t* text, uint32_t length);
  std::string getValue(std::string name) const;
  std::string getCountry() const;
  std::string getAreaCode() const;
  std::string getPhoneType() const;
  std::string getTelecome() const;
  std::string getYellowPage() const;
  std::string getArea(uint32_t level) const;  // "a" + level in decimal
  std::string getFullArea() const;            // levels 1..4, no separator

  virtual ~PhoneAttrTool();
  PhoneAttrTool(const PhoneAttrTool&) = delete;
  PhoneAttrTool& operator=(const PhoneAttrTool&) = delete;

 private:
  PhoneAttrTool();

  AttrMap map_;
};

}  // namespace tessera

#endif  // TESSERA_NUMBERS_PHONE_ATTR_H_
