// Page cache of the cached file back end, and its doubly linked list.
//
// Pages are copied from a read-only mapping of the stream's file (or read
// by pread on its descriptor when it cannot be mapped), so the caller's
// stream keeps its position and its own buffer. The image file must not
// change while it is open (a file cut short under a mapping faults).
//
// Up to 80 pages stay resident, of 256 bytes, or of 1 KiB for a dictionary
// file that is mapped or read by position (where a page costs no system call
// and a larger one serves more of a lookup): t1 holds pages read once, t2
// pages read again; b1 and b2 remember the numbers of pages evicted from t1
// and t2. A miss or a b1 ghost hit gives up a t1 page first, a b2 ghost hit a
// t2 page first. An index by page number finds a page's node (and so its
// list); without it the lists are scanned (at most 160 nodes in all).

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lexon_internal.h"

namespace {

constexpr const char kUnit[] = "lexon_cache";

// Unlinks `node` from the list it is in.
inline void Unlink(lx_deque* deque, lx_deque_node* node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = nullptr;
  node->prev = nullptr;
  --deque->size;
}

void FreeNode(lx_deque_node* node) {
  hx_free(node->data);
  hx_free(node);
}

// ---------------------------------------------------------------------------
// Page index: page number -> node, for every page in the four lists (the node
// names its list). It only replaces the scans of the lists; the moves between
// lists are those of the lists alone.
// ---------------------------------------------------------------------------

enum List : uint32_t { kNone = 0, kT1 = 1, kT2 = 2, kB1 = 3, kB2 = 4 };

constexpr uint32_t kIndexMask = LX_PAGE_INDEX_SLOTS - 1;
static_assert((LX_PAGE_INDEX_SLOTS & kIndexMask) == 0, "a power of two");
static_assert(LX_PAGE_INDEX_SLOTS >= 2 * 2 * LX_CACHE_CAPACITY,
              "the index stays at most half full");

inline uint32_t IndexHome(uint32_t page) {
  return (page * 0x9E3779B1u) >> (32 - std::countr_zero(uint32_t{LX_PAGE_INDEX_SLOTS}));
}

lx_page_slot* IndexFind(lx_io_cache* cache, uint32_t page) {
  for (uint32_t i = IndexHome(page);; i = (i + 1) & kIndexMask) {
    lx_page_slot* slot = &cache->index[i];
    if (slot->used == 0) return nullptr;
    if (slot->key == page) return slot;
  }
}

void IndexInsert(lx_io_cache* cache, uint32_t page, lx_deque_node* node) {
  uint32_t i = IndexHome(page);
  while (cache->index[i].used != 0) i = (i + 1) & kIndexMask;
  cache->index[i] = lx_page_slot{page, 1, node};
}

// Removes the page's slot, moving later slots of its probe run back.
void IndexErase(lx_io_cache* cache, uint32_t page) {
  lx_page_slot* found = IndexFind(cache, page);
  if (found == nullptr) return;
  uint32_t hole = static_cast<uint32_t>(found - cache->index);
  for (uint32_t i = (hole + 1) & kIndexMask;; i = (i + 1) & kIndexMask) {
    lx_page_slot* slot = &cache->index[i];
    if (slot->used == 0) break;
    const uint32_t home = IndexHome(slot->key);
    // The slot may fill the hole when its home does not lie after the hole
    // on its probe run.
    if (((i - home) & kIndexMask) >= ((i - hole) & kIndexMask)) {
      cache->index[hole] = *slot;
      hole = i;
    }
  }
  cache->index[hole] = lx_page_slot{0, 0, nullptr};
}

inline lx_deque* ListOf(lx_io_cache* cache, uint32_t list) {
  switch (list) {
    case kT1:
      return cache->t1;
    case kT2:
      return cache->t2;
    case kB1:
      return cache->b1;
    default:
      return cache->b2;
  }
}

// Puts `node` at the front of `list`.
inline lx_deque_node* Place(lx_io_cache* cache, uint32_t list, lx_deque_node* node) {
  node->list = list;
  return lx_deque_push_node(ListOf(cache, list), node);
}

// Makes room for one more resident page. The preferred pair (resident list
// and its ghost list) gives up first; the other pair only when the preferred
// list is empty. Returns the evicted page's buffer for the page that takes
// its place (null when nothing was evicted); a ghost dropped to make room is
// handed over in *dropped (its page no longer indexed), else *dropped is
// null.
uint8_t* MakeRoom(lx_io_cache* cache, uint32_t pref_t, uint32_t pref_b,
                  uint32_t other_t, uint32_t other_b, lx_deque_node** dropped) {
  *dropped = nullptr;
  if (cache->t1->size + cache->t2->size < cache->capacity) return nullptr;
  if (cache->b1->size + cache->b2->size >= cache->capacity) {
    lx_deque* ghosts = ListOf(cache, pref_b)->size != 0 ? ListOf(cache, pref_b)
                                                        : ListOf(cache, other_b);
    *dropped = lx_deque_pop(ghosts);
    if (cache->index != nullptr) IndexErase(cache, (*dropped)->key);
  }
  const bool preferred = ListOf(cache, pref_t)->size != 0;
  lx_deque_node* victim = lx_deque_pop(ListOf(cache, preferred ? pref_t : other_t));
  uint8_t* buffer = victim->data;
  victim->data = nullptr;
  Place(cache, preferred ? pref_b : other_b, victim);
  return buffer;
}

// Looks up the stream's descriptor and maps its file, once per cache.
void FindSource(lx_io* io) {
  lx_io_cache* cache = io->cache;
  cache->fd_known = 1;
  FILE* stream = static_cast<FILE*>(io->img->handle);
  cache->fd = stream != nullptr ? fileno(stream) : -1;
  if (cache->fd < 0) return;
  struct stat st;
  if (fstat(cache->fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
  // Nothing at or past 4 GiB is ever read.
  const uint64_t size = static_cast<uint64_t>(st.st_size) < (uint64_t{1} << 32)
                            ? static_cast<uint64_t>(st.st_size)
                            : (uint64_t{1} << 32);
  void* map = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, cache->fd, 0);
  if (map == MAP_FAILED) return;
  cache->map = static_cast<const uint8_t*>(map);
  cache->map_size = size;
}

inline uint32_t PageSize(const lx_io_cache* cache) { return uint32_t{1} << cache->page_shift; }

// Whether the next page brought in evicts one (and so hands over a buffer).
inline bool Full(const lx_io_cache* cache) {
  return cache->t1->size + cache->t2->size >= cache->capacity;
}

// Fills `data` with page `page` of the image; bytes past the end of the file
// are zero.
void LoadPage(lx_io* io, uint32_t page, uint8_t* data) {
  lx_io_cache* cache = io->cache;
  if (cache->fd_known == 0) FindSource(io);
  const uint32_t size = PageSize(cache);
  const uint64_t at = static_cast<uint64_t>(page) << cache->page_shift;
  if (cache->map != nullptr) {
    const uint64_t left = at < cache->map_size ? cache->map_size - at : 0;
    if (left >= size) {
      std::memcpy(data, cache->map + at, size);
      return;
    }
    const uint32_t n = static_cast<uint32_t>(left);
    if (n > 0) std::memcpy(data, cache->map + at, n);
    std::memset(data + n, 0, size - n);
    return;
  }
  if (cache->fd < 0) {
    (void)lx_io_file_read_bytes(data, size, static_cast<uint32_t>(at), io);
    return;
  }
  // One positioned read, continued when cut short; what lies past the end
  // of the file (or could not be read) is zero.
  uint32_t filled = 0;
  while (filled < size) {
    const ssize_t got = pread(cache->fd, data + filled, size - filled,
                              static_cast<off_t>(at + filled));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<uint32_t>(got);
  }
  if (filled < size) std::memset(data + filled, 0, size - filled);
}

// The node of `page` in any of the lists, or null: by the index when there
// is one, else by scanning t1, t2, b1, b2 from the front.
lx_deque_node* FindPage(lx_io_cache* cache, uint32_t page) {
  if (cache->index == nullptr && cache->t1->size + cache->t2->size +
                                         cache->b1->size + cache->b2->size == 0) {
    // First read: the index is built with the lists (and never later, so it
    // always holds every page of the lists).
    cache->index = static_cast<lx_page_slot*>(
        hx_malloc(sizeof(lx_page_slot) * LX_PAGE_INDEX_SLOTS));
  }
  if (cache->index != nullptr) {
    const lx_page_slot* slot = IndexFind(cache, page);
    return slot != nullptr ? slot->node : nullptr;
  }
  for (uint32_t list = kT1; list <= kB2; ++list) {
    lx_deque_node* node = lx_deque_find(ListOf(cache, list), page);
    if (node != nullptr) return node;
  }
  return nullptr;
}

// The resident node of `page`, brought in or promoted as the access demands;
// null when a buffer or node cannot be allocated (the lists are then as they
// were).
lx_deque_node* Touch(lx_io* io, uint32_t page) {
  lx_io_cache* cache = io->cache;
  // The newest page of t2, read again, stays where it is: the move below
  // would take it out and put it back at the front.
  lx_deque_node* newest = cache->t2->head->next;
  if (cache->t2->size != 0 && newest->key == page) return newest;

  lx_deque_node* node = FindPage(cache, page);
  const uint32_t list = node != nullptr ? node->list : kNone;
  if (list == kT1 || list == kT2) {  // hit: a page read again lives in t2
    lx_deque_pickup_node(ListOf(cache, list), node);
    return Place(cache, kT2, node);
  }

  // A page brought in takes the buffer of the page it evicts; only while
  // the cache is not full is a buffer allocated (and then no list has
  // changed when that fails).
  uint8_t* spare = nullptr;
  if (!Full(cache)) {
    spare = static_cast<uint8_t*>(hx_malloc(PageSize(io->cache)));
    if (spare == nullptr) return nullptr;
  }
  lx_deque_node* dropped = nullptr;
  if (node != nullptr) {  // ghost hit: back to the list it was evicted from
    lx_deque_pickup_node(ListOf(cache, list), node);
    const bool was_t2 = list == kB2;
    uint8_t* freed = was_t2 ? MakeRoom(cache, kT2, kB2, kT1, kB1, &dropped)
                            : MakeRoom(cache, kT1, kB1, kT2, kB2, &dropped);
    if (dropped != nullptr) FreeNode(dropped);
    node->data = freed != nullptr ? freed : spare;
    LoadPage(io, page, node->data);
    return Place(cache, was_t2 ? kT2 : kT1, node);
  }

  // miss: the node of a ghost dropped to make room is taken over; only
  // when no ghost goes is a node allocated (before any list changes).
  if (!Full(cache) || cache->b1->size + cache->b2->size < cache->capacity) {
    node = static_cast<lx_deque_node*>(hx_malloc(sizeof(lx_deque_node)));
    if (node == nullptr) {
      hx_free(spare);
      return nullptr;
    }
  }
  uint8_t* freed = MakeRoom(cache, kT1, kB1, kT2, kB2, &dropped);
  if (dropped != nullptr) {
    hx_free(node);  // null: a ghost goes exactly when none was allocated
    node = dropped;
  }
  node->key = page;
  node->data = freed != nullptr ? freed : spare;
  LoadPage(io, page, node->data);
  if (cache->index != nullptr) IndexInsert(cache, page, node);
  return Place(cache, kT1, node);
}

inline uint32_t LoadLE32(const uint8_t* p) {
  uint32_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    word = __builtin_bswap32(word);
  }
  return word;
}

constexpr uint32_t kMemoMask = LX_WORD_MEMO_SLOTS - 1;
static_assert((LX_WORD_MEMO_SLOTS & kMemoMask) == 0, "a power of two");

inline uint32_t MemoHome(uint32_t byte) {
  return (byte * 0x9E3779B1u) >> (32 - std::countr_zero(uint32_t{LX_WORD_MEMO_SLOTS}));
}

// The four bytes at `at` as the byte reads give them (zeros past the end of
// the image, or where a page could not be had); whether all four were read.
bool ReadWord(lx_io* io, uint32_t at, uint32_t* word) {
  const uint32_t shift = io->cache->page_shift;
  const uint32_t in_page = at & ((uint32_t{1} << shift) - 1);
  if (in_page <= (uint32_t{1} << shift) - 4) {  // within one page
    lx_deque_node* node = Touch(io, at >> shift);
    if (node == nullptr) {
      *word = 0;
      return false;
    }
    *word = LoadLE32(node->data + in_page);
    return true;
  }
  uint8_t work[4] = {0};
  const uint32_t got = lx_io_cache_read_bytes(work, sizeof work, at, io);
  *word = LoadLE32(work);
  return got == sizeof work;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------

lx_deque* lx_deque_get_instance() {
  lx_deque* deque = static_cast<lx_deque*>(hx_malloc(sizeof(lx_deque)));
  if (deque == nullptr) return nullptr;
  deque->head = static_cast<lx_deque_node*>(hx_malloc(sizeof(lx_deque_node)));
  deque->tail = static_cast<lx_deque_node*>(hx_malloc(sizeof(lx_deque_node)));
  if (deque->head == nullptr || deque->tail == nullptr) {
    hx_free(deque->head);
    hx_free(deque->tail);
    hx_free(deque);
    return nullptr;
  }
  deque->head->next = deque->tail;
  deque->tail->prev = deque->head;
  deque->size = 0;
  return deque;
}

lx_deque_node* lx_deque_push(lx_deque* deque, uint32_t key, uint8_t* data) {
  lx_deque_node* node =
      static_cast<lx_deque_node*>(hx_malloc(sizeof(lx_deque_node)));
  LX_ASSERT(node, "node", kUnit);
  node->key = key;
  node->data = data;
  return lx_deque_push_node(deque, node);
}

lx_deque_node* lx_deque_push_node(lx_deque* deque, lx_deque_node* node) {
  lx_deque_node* first = deque->head->next;
  node->prev = deque->head;
  node->next = first;
  first->prev = node;
  deque->head->next = node;
  ++deque->size;
  return node;
}

lx_deque_node* lx_deque_pop(lx_deque* deque) {
  LX_ASSERT(deque->size, "deque->size", kUnit);
  lx_deque_node* node = deque->tail->prev;
  Unlink(deque, node);
  return node;
}

void lx_deque_pickup_node(lx_deque* deque, lx_deque_node* node) {
  LX_ASSERT(node, "node", kUnit);
  Unlink(deque, node);
}

lx_deque_node* lx_deque_find(lx_deque* deque, uint32_t key) {
  for (lx_deque_node* node = deque->head->next; node != deque->tail;
       node = node->next) {
    if (node->key == key) return node;
  }
  return nullptr;
}

void lx_deque_remove(lx_deque* deque, uint32_t key) {
  lx_deque_node* node = lx_deque_find(deque, key);
  if (node == nullptr) return;
  Unlink(deque, node);
  hx_free(node);
}

void lx_deque_deinit(lx_deque* deque) {
  if (deque == nullptr) return;
  lx_deque_node* node = deque->head;
  while (node != nullptr) {
    lx_deque_node* next = node == deque->tail ? nullptr : node->next;
    FreeNode(node);
    node = next;
  }
  hx_free(deque);
}

// ---------------------------------------------------------------------------
// Cache
// ---------------------------------------------------------------------------

lx_io_cache* lx_io_cache_get_instance() {
  lx_io_cache* ret = static_cast<lx_io_cache*>(hx_malloc(sizeof(lx_io_cache)));
  LX_ASSERT(ret, "ret", kUnit);
  ret->capacity = LX_CACHE_CAPACITY;
  ret->page_shift = LX_PAGE_SHIFT;
  ret->t1 = lx_deque_get_instance();
  ret->t2 = lx_deque_get_instance();
  ret->b1 = lx_deque_get_instance();
  ret->b2 = lx_deque_get_instance();
  LX_ASSERT(ret->t1 && ret->t2 && ret->b1 && ret->b2,
            "ret->t1 && ret->t2 && ret->b1 && ret->b2", kUnit);
  return ret;
}

void lx_io_cache_deinit(lx_io_cache* cache) {
  if (cache == nullptr) return;
  lx_deque_deinit(cache->t1);
  lx_deque_deinit(cache->b1);
  lx_deque_deinit(cache->t2);
  lx_deque_deinit(cache->b2);
  hx_free(cache->index);
  hx_free(cache->memo);
  if (cache->map != nullptr) {
    munmap(const_cast<uint8_t*>(cache->map), static_cast<size_t>(cache->map_size));
  }
  hx_free(cache);
}

void lx_io_cache_set_page_shift(lx_io_cache* cache, uint32_t shift) {
  LX_ASSERT(cache->t1->size + cache->t2->size + cache->b1->size + cache->b2->size == 0,
            "no page read yet", kUnit);
  LX_ASSERT(shift >= LX_PAGE_SHIFT && shift <= LX_LARGE_PAGE_SHIFT, "page shift", kUnit);
  cache->page_shift = shift;
}

void lx_io_cache_choose_pages(lx_io* io) {
  lx_io_cache* cache = io->cache;
  if (cache == nullptr || cache->t1->size + cache->t2->size + cache->b1->size +
                                  cache->b2->size != 0) {
    return;
  }
  if (cache->fd_known == 0) FindSource(io);
  if (cache->fd >= 0) lx_io_cache_set_page_shift(cache, LX_LARGE_PAGE_SHIFT);
}

uint32_t lx_io_cache_read_bytes(void* buf, uint32_t n, uint32_t pos,
                                lx_io* io) {
  uint8_t* out = static_cast<uint8_t*>(buf);
  // Nothing lies at or past 4 GiB: read what lies below and zero the rest.
  const uint64_t end = static_cast<uint64_t>(pos) + n;
  if (end > (uint64_t{1} << 32)) {
    const uint32_t inside = static_cast<uint32_t>((uint64_t{1} << 32) - pos);
    std::memset(out + inside, 0, n - inside);
    return lx_io_cache_read_bytes(out, inside, pos, io);
  }
  const uint32_t shift = io->cache->page_shift;
  const uint32_t in_page = pos & ((uint32_t{1} << shift) - 1);
  const int64_t first = pos >> shift;
  const int64_t last = (static_cast<int64_t>(pos) + n - 1) >> shift;
  if (last == first + 1) {
    const uint32_t m = (uint32_t{1} << shift) - in_page;
    const uint32_t a = lx_io_cache_read_bytes(out, m, pos, io);
    const uint32_t b = lx_io_cache_read_bytes(
        out + m, n - m, static_cast<uint32_t>(last) << shift, io);
    return a + b;
  }
  if (last != first) {
    // Three pages or more (or nothing at a page boundary): straight from the
    // file, so large one-off reads leave the working set alone.
    return lx_io_file_read_bytes(out, n, pos, io);
  }
  lx_deque_node* node = Touch(io, static_cast<uint32_t>(first));
  if (node == nullptr) {
    if (n > 0) std::memset(out, 0, n);
    return 0;
  }
  if (n > 0) std::memcpy(out, node->data + in_page, n);
  return n;
}

uint32_t lx_io_cache_read_bits(lx_io* io, uint64_t pos, uint32_t width) {
  if (width > 32) width = 32;
  if (width == 0) return 0;
  const uint64_t byte = pos >> 3;
  if (byte > UINT32_MAX) return 0;
  uint32_t word;
  (void)ReadWord(io, static_cast<uint32_t>(byte), &word);
  // Only four bytes are loaded: bits past the 32nd read as zero.
  const uint64_t mask = (uint64_t{1} << width) - 1;
  return static_cast<uint32_t>((word >> (pos & 7)) & mask);
}

namespace {

// The reads that do not go through the memo as it stands: before it is made
// (making it when due), without it, and of odd widths or positions.
[[gnu::noinline]] uint32_t ReadBitsThroughPages(lx_io* io, uint64_t pos, uint32_t width) {
  lx_io_cache* cache = io->cache;
  const uint64_t byte = pos >> 3;
  if (width == 0 || cache == nullptr || byte >= UINT32_MAX) {
    return lx_io_cache_read_bits(io, pos, width);
  }
  if (cache->memo == nullptr) {
    if (cache->memo_wait < LX_MEMO_AFTER_READS) {
      cache->memo_wait += 1;
      return lx_io_cache_read_bits(io, pos, width);
    }
    if (cache->memo_failed == 0) {
      cache->memo = static_cast<lx_word_memo_slot*>(
          hx_malloc(sizeof(lx_word_memo_slot) * LX_WORD_MEMO_SLOTS));
      cache->memo_failed = cache->memo == nullptr ? 1 : 0;
    }
    if (cache->memo == nullptr) return lx_io_cache_read_bits(io, pos, width);
  }
  if (width > 32) width = 32;
  const uint32_t at = static_cast<uint32_t>(byte);
  lx_word_memo_slot* slot = &cache->memo[MemoHome(at)];
  uint32_t word;
  if (slot->tag == at + 1) {
    word = slot->word;
  } else {
    // Only a whole word is remembered: a read that could not get its page
    // (no memory) is tried again next time.
    if (ReadWord(io, at, &word)) *slot = lx_word_memo_slot{at + 1, word};
  }
  const uint64_t mask = (uint64_t{1} << width) - 1;
  return static_cast<uint32_t>((word >> (pos & 7)) & mask);
}

}  // namespace

uint32_t lx_io_cache_read_bits_memo(lx_io* io, uint64_t pos, uint32_t width) {
  lx_io_cache* cache = io->cache;
  const uint64_t byte = pos >> 3;
  if (cache == nullptr || cache->memo == nullptr || width - 1 >= 32 || byte >= UINT32_MAX) {
    return ReadBitsThroughPages(io, pos, width);
  }
  const uint32_t at = static_cast<uint32_t>(byte);
  lx_word_memo_slot* slot = &cache->memo[MemoHome(at)];
  uint32_t word = slot->word;
  if (slot->tag != at + 1) {
    // Not remembered: read through the pages, and remember a whole word (a
    // read that could not get its page is tried again next time).
    const uint32_t shift = cache->page_shift;
    const uint32_t in_page = at & ((uint32_t{1} << shift) - 1);
    if (in_page <= (uint32_t{1} << shift) - 4) {
      // Within one page; the newest page of t2 stays where it is.
      const uint32_t page = at >> shift;
      lx_deque_node* node = cache->t2->head->next;
      if (cache->t2->size == 0 || node->key != page) node = Touch(io, page);
      if (node == nullptr) return 0;
      word = LoadLE32(node->data + in_page);
      *slot = lx_word_memo_slot{at + 1, word};
    } else if (ReadWord(io, at, &word)) {
      *slot = lx_word_memo_slot{at + 1, word};
    }
  }
  return static_cast<uint32_t>((word >> (pos & 7)) & ((uint64_t{1} << width) - 1));
}
