// YellowSearch: construction, the dictionaries of the six slots, the version
// check, the header entries and the search wrappers.

#include "tessera/yellowpage/yellow_search.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "tessera/yellowpage/entry_text.h"
#include "tessera/yellowpage/positioned_stream.h"

namespace tessera {

namespace {

constexpr char kVersionKey[] = "   !!!version";
constexpr char kDataTimeKey[] = "   !!!datatime";
constexpr char kLocationKey[] = "   !!!locationinfo";

// An image record around a stdio handle; only seek and read are used on it.
hx_img* StreamRecord(FILE* stream) {
  hx_img* img = static_cast<hx_img*>(hx_malloc(sizeof(hx_img)));
  if (img != nullptr) img->handle = stream;
  return img;
}

// The data time of a header entry text: the digits after its first '#' (one
// trailing '#' dropped first when dropMark is set); 0 for anything else.
uint64_t DataTimeOf(std::string_view text, bool dropMark) {
  if (dropMark && !text.empty() && text.back() == '#') text.remove_suffix(1);
  const size_t mark = text.find('#');
  if (mark == std::string_view::npos) return 0;
  uint64_t value = 0;
  if (!AllDecimal(text.substr(mark + 1), &value)) return 0;
  return value;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

YellowSearch::YellowSearch(YSFile files) : files(files) { Construct(false, false); }

YellowSearch::YellowSearch(YSFile files, int /*callerMode*/) : files(files) {
  Construct(true, false);
}

YellowSearch::YellowSearch(YSFile files, int /*callerMode*/, WhenNeeded reading)
    : files(files), blockPool(reading.pool), knownSizes(reading.sizes) {
  Construct(true, true);
}

FILE* YellowSearch::ReadStream(FILE* host, int64_t size) {
  FILE* stream = OpenPositionedStream(host, size, blockPool);
  if (stream == nullptr) return host;
  ownStreams.push_back(stream);
  return stream;
}

bool YellowSearch::OpenDictionary(int slot, FILE* file, bool due) {
  if (!due) return InitLexon(1, slot, file, nullptr) != 0;
  // The image record the opening will use, checked as the opening reads it.
  if (!NewImageRecord(slot, HX_IMG_FILE, file) || LX_CheckImage(images[slot]) == 0) {
    hx_free(images[slot]);
    images[slot] = nullptr;
    usable = false;
    return false;
  }
  dictionaryDue[slot] = true;
  return true;
}

void YellowSearch::OpenIfDue(int slot) {
  if (!dictionaryDue[slot]) return;
  dictionaryDue[slot] = false;
  // Construction has settled `usable`; a dictionary that no longer opens
  // (its file changed) leaves the slot closed, so its searches find nothing.
  const bool wasUsable = usable;
  InitLexon(1, slot, images[slot]->handle, nullptr);
  usable = wasUsable;
}

void YellowSearch::Construct(bool callerMode, bool whenNeeded) {
  std::memset(keyContexts, 0, sizeof keyContexts);
  std::memset(results, 0, sizeof results);
  tableImage = StreamRecord(nullptr);
  tableUpdateImage = StreamRecord(nullptr);
  if (tableImage == nullptr || tableUpdateImage == nullptr) return;

  if (files.data == nullptr || files.table == nullptr) return;
  if (!callerMode && files.index == nullptr) return;

  tableImage->handle = ReadStream(files.table, knownSizes.table);
  const int64_t tableSize = StreamSize(tableImage);
  if (tableSize < 0 || tableSize % kShopRecordSize != 0) return;
  tableCount = static_cast<uint32_t>(tableSize / kShopRecordSize);

  if (InitLexon(1, kDataSlot, ReadStream(files.data, knownSizes.data), nullptr) == 0) return;

  if (!callerMode) {
    indexPresent = true;
    nameSlot = kIndexSlot;
    indexStream = ReadStream(files.index, knownSizes.index);
    if (InitLexon(1, kIndexSlot, indexStream, nullptr) == 0) return;
  }

  const bool updateSet = files.tableUpdate != nullptr && files.dataUpdate != nullptr &&
                         (callerMode || files.indexUpdate != nullptr);
  if (updateSet) {
    tableUpdateImage->handle = ReadStream(files.tableUpdate, knownSizes.tableUpdate);
    const int64_t updateSize = StreamSize(tableUpdateImage);
    if (updateSize < 0 || updateSize % kShopDeltaRecordSize != 0) return;
    tableUpdateCount = static_cast<uint32_t>(updateSize / kShopDeltaRecordSize);
    deltaPresent = true;
    if (!callerMode) indexUpdatePresent = true;
    if (InitLexon(1, kDataUpdateSlot, ReadStream(files.dataUpdate, knownSizes.dataUpdate),
                  nullptr) == 0) {
      return;
    }
    if (!callerMode &&
        InitLexon(1, kIndexUpdateSlot, ReadStream(files.indexUpdate, knownSizes.indexUpdate),
                  nullptr) == 0) {
      return;
    }
  }

  // The number dictionaries serve only caller-ID answers: a reader made
  // WhenNeeded checks them now and opens them at their first search.
  if (files.number != nullptr) {
    numberPresent = true;
    if (!OpenDictionary(kNumberSlot, ReadStream(files.number, knownSizes.number), whenNeeded)) {
      return;
    }
  }
  if (files.numberUpdate != nullptr) {
    numberUpdatePresent = true;
    if (!OpenDictionary(kNumberUpdateSlot,
                        ReadStream(files.numberUpdate, knownSizes.numberUpdate), whenNeeded)) {
      return;
    }
  }

  mainPrefixDone = 1;
  if (whenNeeded) {
    infoDue = true;
  } else {
    GetInfo();
  }
  usable = true;
}

YellowSearch::~YellowSearch() {
  // In caller-ID mode the name slot is slot 0: every slot is closed once.
  for (int slot = 0; slot < kSlots; ++slot) DeinitLexon(1, slot, nullptr);
  hx_free(indexMemory);
  indexMemory = nullptr;
  hx_free(tableImage);
  hx_free(tableUpdateImage);
  // After the dictionaries: closing one still uses its stream.
  for (FILE* stream : ownStreams) std::fclose(stream);
}

int64_t YellowSearch::StreamSize(hx_img* image) {
  if (image == nullptr || image->handle == nullptr) return -1;
  const int32_t size = hx_img_file_seek(image, 0, 2);
  if (hx_img_file_seek(image, 0, 0) != 0) return -1;
  return size;
}

bool YellowSearch::NewImageRecord(int slot, uint32_t kind, void* file) {
  hx_free(images[slot]);
  images[slot] = static_cast<hx_img*>(hx_malloc(sizeof(hx_img)));
  hx_img* img = images[slot];
  if (img == nullptr || file == nullptr) return false;
  img->kind = kind;
  img->handle = file;
  const int64_t size = StreamSize(img);
  if (size < 0) return false;
  img->size = static_cast<uint32_t>(size);
  return true;
}

int YellowSearch::InitLexon(int fileMode, int slot, void* file, void** memory) {
  if (static_cast<unsigned>(slot) >= static_cast<unsigned>(kSlots)) return 0;
  dictionaryDue[slot] = false;
  if (lexons[slot] != nullptr) {
    LX_Deinitialize(lexons[slot]);
    lexons[slot] = nullptr;
  }
  queryIds[slot] = 0;
  hx_free(images[slot]);
  images[slot] = nullptr;

  // A failure leaves the slot closed and the reader unusable.
  auto fail = [this, slot]() {
    hx_free(images[slot]);
    images[slot] = nullptr;
    usable = false;
    return 0;
  };

  if (!NewImageRecord(slot, fileMode != 0 ? HX_IMG_FILE : HX_IMG_ARRAY, file)) return fail();
  hx_img* img = images[slot];
  const uint32_t size = img->size;

  if (fileMode == 0) {
    if (memory == nullptr) return fail();
    hx_free(*memory);
    *memory = nullptr;
    void* copy = hx_malloc(size > 0 ? static_cast<size_t>(size) : 1);
    if (copy == nullptr) return fail();
    // The stream is read through a record of its own; the slot's record is
    // the memory image from here on.
    hx_img stream{};
    stream.handle = file;
    const uint32_t got = hx_img_file_read(copy, img->size, &stream);
    if (got != img->size) {
      hx_free(copy);
      return fail();
    }
    *memory = copy;
    img->handle = copy;
  }

  hx_img* list[1] = {img};
  lexons[slot] = LX_Initialize(list, 1);
  if (lexons[slot] == nullptr) return fail();
  results[slot].count = 0;
  results[slot].items = resultItems[slot].get();
  return 1;
}

int YellowSearch::DeinitLexon(int keepMemory, int slot, void** memory) {
  if (static_cast<unsigned>(slot) >= static_cast<unsigned>(kSlots)) return 1;
  dictionaryDue[slot] = false;
  if (lexons[slot] != nullptr) {
    LX_Deinitialize(lexons[slot]);
    lexons[slot] = nullptr;
  }
  queryIds[slot] = 0;
  results[slot].count = 0;
  hx_free(images[slot]);
  images[slot] = nullptr;
  if (keepMemory == 0 && memory != nullptr && *memory != nullptr) {
    hx_free(*memory);
    *memory = nullptr;
  }
  return 1;
}

int YellowSearch::CreatMemoryFile() {
  if (!indexPresent || indexMemory != nullptr) return 1;
  const bool wasUsable = usable;
  DeinitLexon(1, nameSlot, nullptr);
  if (InitLexon(0, nameSlot, indexStream, &indexMemory) == 0) {
    // The copy could not be made or does not open: back to file mode.
    hx_free(indexMemory);
    indexMemory = nullptr;
    InitLexon(1, nameSlot, indexStream, nullptr);
  }
  usable = wasUsable;
  return 1;
}

void YellowSearch::CleanMemoryFile() {
  if (!indexPresent || indexMemory == nullptr) return;
  const bool wasUsable = usable;
  DeinitLexon(0, nameSlot, &indexMemory);
  InitLexon(1, nameSlot, indexStream, nullptr);
  usable = wasUsable;
}

int YellowSearch::Check() {
  const UString key = UTF16_STRING(kVersionKey);
  if (LexonSearch(key, true, 1, kDataSlot) != 1) return -1;
  const int32_t version = AtoiSaturating(EntryField(HitText(kDataSlot, 0), 1));
  if (version != 1) return -1;
  if (!deltaPresent) return 1;
  if (LexonSearch(key, true, 1, kDataUpdateSlot) != 1) return -2;
  const std::string_view text = HitText(kDataUpdateSlot, 0);
  const int32_t format = AtoiSaturating(EntryField(text, 1));
  const int32_t base = AtoiSaturating(EntryField(text, 2));
  return format == 1 && base == version ? 1 : -2;
}

void YellowSearch::EnsureInfo() {
  if (infoDue) GetInfo();
}

void YellowSearch::GetInfo() {
  infoDue = false;
  const UString timeKey = UTF16_STRING(kDataTimeKey);
  const int dataSlot = deltaPresent ? kDataUpdateSlot : kDataSlot;
  if (LexonSearch(timeKey, false, 1, dataSlot) == 1) {
    dataTime = DataTimeOf(HitText(dataSlot, 0), true);
  }
  int numberSlot = -1;
  if (numberUpdatePresent) {
    numberSlot = kNumberUpdateSlot;
  } else if (numberPresent) {
    numberSlot = kNumberSlot;
  }
  if (numberSlot >= 0 && LexonSearch(timeKey, false, 1, numberSlot) == 1) {
    numberDataTime = DataTimeOf(HitText(numberSlot, 0), false);
  }
  if (files.databaseType == 1) {
    countryPrefix = "+86";
    return;
  }
  if (LexonSearch(UTF16_STRING(kLocationKey), false, 1, kDataSlot) == 1) {
    const std::string_view text = HitText(kDataSlot, 0);
    countryPrefix = std::string(EntryField(text, 1));
    cityPrefix = std::string(EntryField(text, 2));
    areaPrefix = std::string(EntryField(text, 3));
  }
}

void YellowSearch::GetType() { typeNames.clear(); }

bool YellowSearch::EnsureHitRoom(int slot, int wanted) {
  if (resultRoom[slot] >= wanted) return true;
  // Small searches (the caller-ID lookup asks for at most ten hits) get a
  // small array; a larger one is made when a search wants more.
  const int room = wanted <= 16 ? 16 : kMaxHits;
  std::unique_ptr<lx_result_item[]> items(new (std::nothrow) lx_result_item[room]);
  if (items == nullptr) return false;
  resultItems[slot] = std::move(items);
  resultRoom[slot] = room;
  results[slot].items = resultItems[slot].get();
  results[slot].count = 0;
  return true;
}

int YellowSearch::LexonSearch(UString query, bool exact, int wanted, const int& slot) {
  if (static_cast<unsigned>(slot) >= static_cast<unsigned>(kSlots)) return 0;
  OpenIfDue(slot);
  results[slot].count = 0;
  if (lexons[slot] == nullptr || wanted < 1) return 0;
  wanted = std::min(wanted, kMaxHits);
  if (!EnsureHitRoom(slot, wanted)) return 0;

  // A key context holds 256 positions: a longer query is cut there, before
  // a surrogate pair rather than through it.
  size_t n = std::min<size_t>(query.size(), LX_MAX_KEY_POSITIONS);
  if (n < query.size() && n > 0 && IsHighSurrogate(query[n - 1])) --n;
  uint16_t units[LX_MAX_KEY_POSITIONS];
  for (size_t i = 0; i < n; ++i) units[i] = static_cast<uint16_t>(query[i]);

  key_context& kc = keyContexts[slot];
  kc.npos = static_cast<int32_t>(n);
  for (size_t i = 0; i < n; ++i) {
    kc.keys[i] = &units[i];
    kc.keys_size[i] = 1;
  }
  // No member reads the value lists of hits, so none are asked for.
  kc.column_mask = 0;
  kc.wanted = wanted;
  kc.exact = exact ? 1 : 0;
  kc.one_edit = 0;
  kc.query_id = queryIds[slot]++;
  kc.callback_ctx = nullptr;
  kc.callback = nullptr;

  lx_result_item* items = resultItems[slot].get();
  for (int i = 0; i < wanted; ++i) {
    items[i].values = nullptr;
    items[i].value_count = 0;
  }
  lx_search_result& result = results[slot];
  result.items = items;
  result.count = 0;
  LX_Search(lexons[slot], &kc, &result);
  // The key context must not keep pointers into this call's stack.
  for (size_t i = 0; i < n; ++i) kc.keys[i] = nullptr;
  if (result.count > static_cast<uint32_t>(wanted)) result.count = static_cast<uint32_t>(wanted);
  for (uint32_t i = 0; i < result.count; ++i) items[i].key[LX_KEY_TEXT_SIZE - 1] = '\0';
  return static_cast<int>(result.count);
}

int YellowSearch::LexonSearchByDN(int slot, int dn, char* buffer, int bufferLength) {
  if (static_cast<unsigned>(slot) >= static_cast<unsigned>(kSlots)) return -1;
  OpenIfDue(slot);
  if (lexons[slot] == nullptr || buffer == nullptr || bufferLength < 1) return -1;
  return LX_Find_Key(lexons[slot], dn, buffer, bufferLength) == -1 ? -1 : 1;
}

uint32_t YellowSearch::HitCount(int slot) const {
  if (static_cast<unsigned>(slot) >= static_cast<unsigned>(kSlots)) return 0;
  if (resultItems[slot] == nullptr) return 0;
  return std::min<uint32_t>(results[slot].count, static_cast<uint32_t>(resultRoom[slot]));
}

const char* YellowSearch::HitText(int slot, uint32_t i) const {
  if (i >= HitCount(slot)) return "";
  return resultItems[slot][i].key;
}

UString YellowSearch::UTF16_STRING(std::string text) { return decodeUtf8Text(text); }

int YellowSearch::UTF8_To_UTF16(const char* text, unsigned short* unit) {
  if (text == nullptr || unit == nullptr) return -1;
  if (text[0] == '\0') {
    *unit = 0;
    return 1;
  }
  // The bytes of one sequence, but never past the terminating NUL.
  const std::string_view sequence(text, strnlen(text, 4));
  char16_t decoded = 0;
  const int32_t used = decodeUtf8Unit(sequence, &decoded);
  if (used < 0) return -1;
  *unit = static_cast<unsigned short>(decoded);
  return used;
}

}  // namespace tessera
