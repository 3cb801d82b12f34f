// Internal records and functions of the lexon library, shared by its four
// source units (lexon, lexon_cache, lexon_lib, query_manager) and its tests.
// Not part of the public interface.

#ifndef LEXON_SRC_LEXON_INTERNAL_H_
#define LEXON_SRC_LEXON_INTERNAL_H_

#include <bit>
#include <cstdint>
#include <cstring>

#include "lexon/lexon.h"

// ---------------------------------------------------------------------------
// Assertions: always on, print the expression text and the source unit, abort.
// ---------------------------------------------------------------------------

[[noreturn]] void lx_assert_fail(const char* expr, const char* unit);

// LX_ASSERT(cond, "expr text", "unit"): the text is what the message shows.
#define LX_ASSERT(cond, text, unit)      \
  do {                                   \
    if (!(cond)) lx_assert_fail(text, unit); \
  } while (0)

// ---------------------------------------------------------------------------
// Io layer (unit lexon_lib) and page cache (unit lexon_cache)
// ---------------------------------------------------------------------------

struct lx_io;
struct lx_io_cache;

typedef uint32_t (*lx_read_bytes_fn)(void* buf, uint32_t n, uint32_t pos,
                                     lx_io* io);
typedef uint32_t (*lx_write_bytes_fn)(const void* buf, uint32_t n, uint32_t pos,
                                      lx_io* io);
// Bit positions are absolute (base already included) and 64-bit wide so that
// byte_size * 8 never wraps.
typedef uint32_t (*lx_read_bits_fn)(lx_io* io, uint64_t pos, uint32_t width);
// 0 once the field is in the image (a file's stream is flushed), -1 when it
// could not be written.
typedef int32_t (*lx_write_bits_fn)(lx_io* io, uint64_t pos, uint32_t width,
                                    uint32_t value);

// The library's view of one image.
struct lx_io {
  hx_img* img;           // not owned
  lx_io_cache* cache;    // owned; only for the cached file back end
  uint32_t base;         // byte offset of the dictionary or column in the image
  lx_read_bytes_fn read_bytes;
  lx_write_bytes_fn write_bytes;  // null for the cached back end
  lx_read_bits_fn read_bits;
  lx_write_bits_fn write_bits;    // null for the cached back end
  uint32_t dirty;  // the image was written: write back / synchronise at deinit
};

// cached != 0 selects the page cache for HX_IMG_FILE images.
// A kind other than HX_IMG_FILE / HX_IMG_ARRAY asserts "0".
lx_io* lx_io_init(hx_img* img, uint32_t base, int32_t cached);
// Synchronises a file image this io wrote to, or writes back a changed array
// image that has a path; then frees the cache and the record. Returns 0, or
// -1 when that synchronisation or write-back failed.
int32_t lx_io_deinit(lx_io* io);

// Back ends. Reads past the end of the image fill zeros; the byte reads then
// return the count of bytes that lay inside the image.
uint32_t lx_io_file_read_bytes(void* buf, uint32_t n, uint32_t pos, lx_io* io);
uint32_t lx_io_file_write_bytes(const void* buf, uint32_t n, uint32_t pos,
                                lx_io* io);
uint32_t lx_io_file_read_bits(lx_io* io, uint64_t pos, uint32_t width);
int32_t lx_io_file_write_bits(lx_io* io, uint64_t pos, uint32_t width,
                              uint32_t value);
uint32_t lx_io_array_read_bytes(void* buf, uint32_t n, uint32_t pos, lx_io* io);
uint32_t lx_io_array_write_bytes(const void* buf, uint32_t n, uint32_t pos,
                                 lx_io* io);
uint32_t lx_io_array_read_bits(lx_io* io, uint64_t pos, uint32_t width);
int32_t lx_io_array_write_bits(lx_io* io, uint64_t pos, uint32_t width,
                               uint32_t value);

// Page cache: doubly linked lists with two sentinels.
struct lx_deque_node {
  uint32_t key;       // page number
  uint32_t list;      // which of the cache's lists holds it (0: none yet)
  uint8_t* data;      // the page's bytes, or null (ghosts, sentinels)
  lx_deque_node* next;
  lx_deque_node* prev;
};

struct lx_deque {
  uint32_t size;
  lx_deque_node* head;  // sentinel before the front (newest)
  lx_deque_node* tail;  // sentinel after the back (oldest)
};

// Pages are 256 bytes, or LX_LARGE_PAGE_SIZE for a dictionary file the cache
// maps or reads by position (lx_io_cache_choose_pages); at most 80 resident.
enum : uint32_t {
  LX_PAGE_SHIFT = 8,
  LX_PAGE_SIZE = 1u << LX_PAGE_SHIFT,
  LX_LARGE_PAGE_SHIFT = 10,
  LX_LARGE_PAGE_SIZE = 1u << LX_LARGE_PAGE_SHIFT,
  LX_CACHE_CAPACITY = 80,
};

// Index of the lists by page number: the node of a page (which names its
// list). Open addressing with linear probing; at most 160 pages are ever
// indexed.
struct lx_page_slot {
  uint32_t key;       // page number
  uint32_t used;      // 0: free
  lx_deque_node* node;
};

// Words remembered for the decoders (lx_io_cache_read_bits_memo).
struct lx_word_memo_slot {
  uint32_t tag;   // byte position + 1; 0: free
  uint32_t word;  // the four bytes from there, little-endian
};

enum : uint32_t {
  LX_PAGE_INDEX_SLOTS = 512,
  // Lookups of sibling lists a trie serves by scanning before it builds its
  // table of decoded lists (32 KB): about ten searches.
  LX_LIST_TABLE_AFTER = 128,
  LX_WORD_MEMO_SLOTS = 4096,
  LX_MEMO_AFTER_READS = 2048,
};

struct lx_io_cache {
  uint32_t capacity;
  uint32_t page_shift;  // pages of 1 << page_shift bytes
  lx_deque* t1;  // resident, read once
  lx_deque* t2;  // resident, read again
  lx_deque* b1;  // ghosts of t1
  lx_deque* b2;  // ghosts of t2
  // Our own, built on first use; null until then (or when memory ran out:
  // the lists are then scanned, and words read through the pages).
  lx_page_slot* index;      // LX_PAGE_INDEX_SLOTS slots
  lx_word_memo_slot* memo;  // LX_WORD_MEMO_SLOTS slots
  uint32_t memo_failed;     // the memo could not be allocated
  // Pages are filled from a read-only mapping of the stream's file, made
  // at the first page read, or by positioned reads on its descriptor when
  // it cannot be mapped (the stream and its position are never touched); a
  // stream without a descriptor (fd -1) is read by seek and read.
  int32_t fd;
  uint32_t fd_known;        // fd (and the mapping) were looked up
  const uint8_t* map;       // the mapping, or null
  uint64_t map_size;        // bytes of the file mapped
  // Word reads served through the pages before the memo is made: a
  // dictionary opened for one lookup never pays for the memo's 32 KB.
  uint32_t memo_wait;
};

lx_deque* lx_deque_get_instance();
lx_deque_node* lx_deque_push(lx_deque* deque, uint32_t key, uint8_t* data);
lx_deque_node* lx_deque_push_node(lx_deque* deque, lx_deque_node* node);
lx_deque_node* lx_deque_pop(lx_deque* deque);
void lx_deque_pickup_node(lx_deque* deque, lx_deque_node* node);
lx_deque_node* lx_deque_find(lx_deque* deque, uint32_t key);
void lx_deque_remove(lx_deque* deque, uint32_t key);
void lx_deque_deinit(lx_deque* deque);

lx_io_cache* lx_io_cache_get_instance();
void lx_io_cache_deinit(lx_io_cache* cache);
// Sets the page size to 1 << shift bytes.
// REQUIRES: no page read yet; LX_PAGE_SHIFT <= shift <= LX_LARGE_PAGE_SHIFT.
void lx_io_cache_set_page_shift(lx_io_cache* cache, uint32_t shift);
// For a dictionary opened on a cached file image, before its first read:
// large pages when the file is mapped or read by position (a page costs no
// system call, or one), 256-byte pages for a stream without a descriptor
// (each page a seek and a read). Looks the stream's descriptor up now.
void lx_io_cache_choose_pages(lx_io* io);
uint32_t lx_io_cache_read_bytes(void* buf, uint32_t n, uint32_t pos, lx_io* io);
uint32_t lx_io_cache_read_bits(lx_io* io, uint64_t pos, uint32_t width);
// The same bits as lx_io_cache_read_bits, for the trie decoders: the words
// they read are remembered in a small table of the cache (built once
// LX_MEMO_AFTER_READS words were read without it, at most LX_WORD_MEMO_SLOTS
// words, freed with the cache), so that the nodes
// every lookup passes (the top of the trie) do not go through the pages
// again. The image file does not change while it is open, so a remembered
// word is the word the pages would give.
uint32_t lx_io_cache_read_bits_memo(lx_io* io, uint64_t pos, uint32_t width);

// Bit read for the decoders: the same result as io->read_bits(io, pos,
// width). A memory image is read in place (one bound check, no call); a
// cached file image goes through the word memo.
inline uint32_t lx_read_field(lx_io* io, uint64_t pos, uint32_t width) {
  if (io->read_bits == lx_io_array_read_bits) {
    const hx_img* img = io->img;
    const uint64_t byte = pos >> 3;
    if (img->handle != nullptr && byte + 8 <= img->size && width <= 32) {
      uint64_t word;
      std::memcpy(&word, static_cast<const uint8_t*>(img->handle) + byte, sizeof word);
      if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
      }
      return static_cast<uint32_t>((word >> (pos & 7)) & ((uint64_t{1} << width) - 1));
    }
  } else if (io->read_bits == lx_io_cache_read_bits) {
    return lx_io_cache_read_bits_memo(io, pos, width);
  }
  return io->read_bits(io, pos, width);
}

// ---------------------------------------------------------------------------
// Utilities (unit lexon_lib)
// ---------------------------------------------------------------------------

struct lx_intvector {
  uint32_t* data;
  uint32_t capacity;
  uint32_t now;
};

lx_intvector* lx_intvector_getinstance();
void lx_intvector_push_back(lx_intvector* v, uint32_t value);
void lx_intvector_double_size(lx_intvector* v);
uint32_t lx_intvector_get(lx_intvector* v, uint32_t index);
uint32_t lx_intvector_size(lx_intvector* v);
void lx_intvector_deinit(lx_intvector* v);

int32_t lx_calc_bits_size(int32_t n);
int32_t lx_binary_search_unicode(const uint16_t* table, int32_t count,
                                 uint16_t code);

struct lx_bitbuffer {
  uint8_t* data;
  uint32_t capacity;  // bytes
  uint32_t pos;       // bit position
  uint32_t length;    // bits held
};

lx_bitbuffer* lx_bitbuffer_getinstance();
int32_t lx_bitbuffer_addint(lx_bitbuffer* b, int32_t value, int32_t width);
int32_t lx_bitbuffer_readint(lx_bitbuffer* b, int32_t* result, int32_t width);
int32_t lx_bitbuffer_write_table(lx_bitbuffer* b, const uint8_t* table,
                                 int32_t bits);
int32_t lx_bitbuffer_read_table(lx_bitbuffer* b, uint8_t* table, int32_t bits);
int32_t lx_bitbuffer_seek(lx_bitbuffer* b, int32_t offset, int32_t flag);
void lx_bitbuffer_alignment_byte(lx_bitbuffer* b);
int32_t lx_bitbuffer_doublesize(lx_bitbuffer* b);
void lx_bitbuffer_deinit(lx_bitbuffer* b);

struct lx_bitmap {
  uint8_t* bits;
  uint32_t bit_size;
};

lx_bitmap* lx_bitmap_getinstance(uint32_t bit_count);
int32_t lx_bitmap_get(lx_bitmap* bm, int32_t offset);
void lx_bitmap_set(lx_bitmap* bm, int32_t offset, int32_t value);
void lx_bitmap_set_region(lx_bitmap* bm, int32_t offset, int32_t length,
                          int32_t value);
void lx_bitmap_reset(lx_bitmap* bm);
void lx_bitmap_deinit(lx_bitmap* bm);

typedef int (*lx_compare_fn)(void* a, void* b);
void lx_sort_general(int32_t count, void** array, lx_compare_fn compare);
void lx_sort_string(int32_t count, char** array);
void lx_stable_sort_general(int32_t count, void** array, lx_compare_fn compare);
void lx_swap_pointer(void** a, void** b);

// ---------------------------------------------------------------------------
// Dictionary records (unit lexon)
// ---------------------------------------------------------------------------

enum : int32_t {
  LX_MAP_WORDS = 1555,
  LX_MAX_FIELD_BITS = 25,  // widest bit field the page cache serves whole
  LX_MAX_DEPTH = 255,      // symbols on a path
  LX_MAX_TEXT = 254,       // bytes of key text
  LX_RETURN_FRAMES = 16,
  LX_STATE_ENTRIES = 1024,
  // References a walk follows in a row without reaching an ordinary node: a
  // valid image nests runs at most 16 deep, so a longer chain is a loop.
  LX_MAX_REFERENCES_IN_ROW = 4 * LX_RETURN_FRAMES,
};

// The in-memory map header of a trie: the 1555 words in file order, then the
// run bounds. Fields the reader compares are signed.
struct lx_trie_map {
  int32_t unused0[2];
  int32_t link_jump_bits;      // L
  int32_t offset_bits;         // X
  int32_t unused4[3];
  int32_t node_bits;           // N
  int32_t first_ref_value;     // R
  int32_t offset_count;        // K
  int32_t first_linked_value;  // F
  int32_t key_count_bits;      // Q
  int32_t class_bound[6];      // B0..B5
  int32_t symbol_bound[6][256];
  int32_t run_count;
  int32_t* runs;  // run_count + 1 entries, owned
};

struct lx_charset {
  uint32_t count;  // 256: byte alphabet
  uint16_t code[256];
  // Our own, set at opening: code[0..count) strictly ascends.
  uint32_t ascending;
};

// The symbol of the UTF-16 unit `code` in the set: what
// lx_binary_search_unicode(set->code, set->count, code) gives, without its
// branches when the set ascends.
inline int32_t lx_charset_symbol(const lx_charset* set, uint16_t code) {
  if (set->ascending == 0) {
    return lx_binary_search_unicode(set->code, static_cast<int32_t>(set->count), code);
  }
  const uint16_t* base = set->code;
  uint32_t n = set->count;
  if (n == 0) return -1;
  while (n > 1) {
    const uint32_t half = n / 2;
    base = base[half] < code ? base + half : base;
    n -= half;
  }
  base += base[0] < code ? 1 : 0;
  const int32_t at = static_cast<int32_t>(base - set->code);
  return at < static_cast<int32_t>(set->count) && set->code[at] == code ? at : -1;
}

struct lx_list_index;
struct lx_symbol_table;

struct lx_trie {
  lx_io* io;            // the dictionary's io, not owned
  int32_t offset;       // header word (not used further)
  uint64_t data_start;  // absolute bit position of the bit area
  lx_trie_map* map;     // owned
  lx_charset charset;
  // Derived at opening, for bounded walks:
  uint64_t node_start;  // absolute bit position of node 0
  uint32_t node_limit;  // at most this many nodes fit in the image
  // Decoded sibling lists of the key search, built once the trie has served
  // LX_LIST_TABLE_AFTER lookups of its lists (owned).
  lx_list_index* lists;
  uint32_t lists_state;  // 1: no table (bounds not ascending, no memory)
  uint32_t list_lookups;  // lookups served before the table, up to the limit
  // Symbols of node values by value range, built once the walks of a
  // long-open image have decoded LX_SYMBOL_TABLE_AFTER symbols (owned).
  lx_symbol_table* symbols;
  uint32_t symbol_uses;  // symbols decoded before the table; then the state
  // Tests: the key search takes no completion shortcut (every child goes
  // through the general walk), to compare the two.
  uint32_t plain_walk;
  // Exact-key queries take the general walk too (for tests comparing the two).
  uint32_t general_walk;
};

struct lx_map_table {
  lx_io* io;        // not owned
  int64_t offset;   // absolute bit position of the section
  int32_t sample_count;
  int32_t unused1;
  int32_t max_value;
  int32_t symbol_size;
  int32_t min_code_length;
  int32_t max_code_length;
  // Derived at opening:
  uint64_t image_bits;  // end of the image, for bounded decoding
};

struct lx_column_info {
  int32_t count;
  uint8_t* tags;  // count * 4 bytes, owned
  uint32_t info_len;
  char info[LX_INFO_SIZE];
};

struct lx_fixed_writable_table {
  lx_io* io;  // owned, uncached
  uint32_t width;
  uint32_t base;
};

struct lx_query;

struct lx_handle {
  int32_t header[6];  // words 1..3 absolute bit positions after opening
  lx_column_info columns;
  lx_trie trie_a;
  lx_trie trie_b;
  lx_map_table map_table;
  lx_io* io;
  lx_fixed_writable_table** fwt;  // columns.count slots
  lx_query** queries;             // LX_QUERY_SLOTS slots
  int32_t single;
};

void init_column_info(lx_column_info* columns, lx_io* io, uint32_t* pos);
lx_fixed_writable_table* init_fixed_writable_table(hx_img* img, uint32_t offset,
                                                   uint32_t width);
// Closes the column's io (see lx_io_deinit) and frees the table: 0 or -1.
int32_t deinit_fixed_writable_table(lx_fixed_writable_table* fwt);

// Node decoders. Indices outside the image read zeros through the io.
uint32_t lx_node_value(lx_trie* trie, uint32_t i);
int32_t lx_get_trie_node_index(lx_trie* trie, int32_t v);
int32_t lx_check_cont_flag(lx_trie* trie, uint32_t i);
int32_t lx_check_end_flag(lx_trie* trie, uint32_t i);
int32_t lx_node_symbol(lx_trie* trie, int32_t v);
int32_t lx_link_jump(lx_trie* trie, int32_t v);
int32_t lx_link_key_count(lx_trie* trie, int32_t v);
int32_t lx_get_compress_offset(lx_trie* trie, uint32_t i);
int32_t lx_get_compress_length(lx_trie* trie, uint32_t i);
// The same two for a reference node whose value v the walk already holds.
int32_t lx_ref_target(lx_trie* trie, uint32_t v);
int32_t lx_ref_length(const lx_trie* trie, uint32_t v);

// lx_node_value, inline for the walks.
inline uint32_t lx_fast_node_value(lx_trie* trie, uint32_t i) {
  const int32_t bits = trie->map->node_bits;
  return lx_read_field(trie->io,
                       trie->node_start + static_cast<uint64_t>(bits) * i,
                       static_cast<uint32_t>(bits));
}

// lx_link_jump and lx_link_key_count, inline for the walks.
inline uint64_t lx_link_pos(const lx_trie* trie, int32_t v) {
  const lx_trie_map* m = trie->map;
  const int64_t j = static_cast<int64_t>(v) - m->first_linked_value;
  return trie->data_start +
         static_cast<uint64_t>(j) *
             static_cast<uint64_t>(m->link_jump_bits + m->key_count_bits);
}

inline int32_t lx_fast_link_jump(lx_trie* trie, int32_t v) {
  return static_cast<int32_t>(lx_read_field(
      trie->io, lx_link_pos(trie, v), static_cast<uint32_t>(trie->map->link_jump_bits)));
}

inline int32_t lx_fast_link_key_count(lx_trie* trie, int32_t v) {
  const lx_trie_map* m = trie->map;
  return static_cast<int32_t>(lx_read_field(
      trie->io, lx_link_pos(trie, v) + static_cast<uint64_t>(m->link_jump_bits),
      static_cast<uint32_t>(m->key_count_bits)));
}
// Nodes of the subtree of i (start 0) or of the chain beginning at i
// (start 1); -1 on a damaged image (a loop, a chain longer than the
// character set, a count beyond 31 bits).
int32_t lx_calc_child_count(lx_trie* trie, uint32_t i, int32_t start);
// The same, drawing its steps from a walk's shared budget (decremented), and
// counting no further than `limit` nodes: a count that reaches the limit
// returns it. -1 when the budget runs out, a chain holds more siblings than
// the character set, references follow each other in a loop, the subtree
// nests deeper than a key can, or the count leaves 32 bits.
int32_t lx_calc_child_count_budget(lx_trie* trie, uint32_t i, int32_t start,
                                   int64_t* budget, int32_t limit);

// Walk budgets. A step is one ordinary node read by a walk (references are
// not counted: at most LX_MAX_REFERENCES_IN_ROW follow each other). The
// budgets come from the limits of the format, never from the size of the
// image, so a valid image of any size never reaches them:
// - a path has at most LX_MAX_DEPTH + 1 levels;
// - a sibling list holds at most one node per character of the set;
// - the subtrees a walk counts inside one bounded run hold at most the
//   run's nodes, at most the longest run length of the run table.
//
// Siblings a list of this trie can hold: the size of its character set.
int32_t lx_max_siblings(const lx_trie* trie);
// Longest run a reference of this trie can stand for (its run table's size).
int32_t lx_longest_run(const lx_trie* trie);
// Steps of a walk along one path (the ordinal walk, the exact-key walk, a
// subtree count): every level's list scanned once, and every bounded run
// met counted whole once per level.
int64_t lx_walk_budget(const lx_trie* trie);

// One sibling list of a trie, decoded (lexon_list_index.cc): its children in
// chain order with their node index and the sum of the key counts of the
// children before them (at most INT32_MAX), and (symbol << 16 | position)
// ascending.
struct lx_sibling_list {
  uint32_t count;
  const uint32_t* node;
  const uint32_t* dn_offset;
  const uint32_t* keys;
};
// The decoded list that begins at node m0, whose value v0 the caller has
// read (and checked to be inside the image). false when the list is not
// decoded: it meets a reference node or leaves the image, it is too long,
// the table is full, or the trie's symbol bounds do not ascend. Decodes the
// list on its first visit.
bool lx_sibling_list_get(lx_trie* trie, uint32_t m0, int32_t v0,
                         lx_sibling_list* out);
// The children of `symbol` in a decoded list: keys[lo, hi), the keys whose
// upper 16 bits are the symbol (the keys ascend).
inline void lx_sibling_list_range(const lx_sibling_list& list, uint32_t symbol, uint32_t* lo,
                                  uint32_t* hi) {
  const uint32_t* keys = list.keys;
  const uint32_t first = symbol << 16;
  uint32_t a = 0, b = list.count;
  while (a < b) {
    uint32_t mid = (a + b) / 2;
    if (keys[mid] < first) a = mid + 1; else b = mid;
  }
  *lo = a;
  b = list.count;
  while (a < b) {
    uint32_t mid = (a + b) / 2;
    if ((keys[mid] >> 16) <= symbol) a = mid + 1; else b = mid;
  }
  *hi = a;
}
// The walks read the lists of children of nodes at this depth and above
// from the decoded lists.
enum : int32_t { LX_DECODED_LIST_DEPTH = 3 };
void lx_list_index_deinit(lx_trie* trie);
// What the table of a trie holds: the lists remembered (decoded or not) and
// the words of decoded lists. Zero before the first search, or without table.
void lx_list_index_usage(const lx_trie* trie, uint32_t* lists, uint32_t* words);

uint32_t lx_auxiliary_table_get(lx_map_table* map, int32_t i);
uint32_t lx_limit_table_get(lx_map_table* map, int32_t len);
uint32_t lx_index_table_get(lx_map_table* map, int32_t len);
uint32_t lx_symbol_table_get(lx_map_table* map, int32_t k);

// The symbol of an ordinary node value as the key search decodes it: the
// number of the class's first 255 symbol bounds that are not above the
// value's offset in its class, by a bisection without branches (the class is
// the number of class bounds at or below the value).
inline uint32_t lx_bisect_symbol(const lx_trie_map* map, int32_t v) {
  const int32_t* b = map->class_bound;
  int32_t x = (v >= b[0]) + (v >= b[1]) + (v >= b[2]) + (v >= b[3]) + (v >= b[4]);
  int64_t o = x == 0 ? v : static_cast<int64_t>(v) - b[x - 1];
  const int32_t* bounds = map->symbol_bound[x];
  const int32_t* base = bounds;
  int32_t n = 255;
  while (n > 1) {
    int32_t half = n / 2;
    base = base[half - 1] <= o ? base + half : base;
    n -= half;
  }
  return static_cast<uint32_t>(base - bounds) + (base[0] <= o ? 1u : 0u);
}

// Flags of an ordinary node value, computed in place from the class bounds
// of its trie's map (map->class_bound).
inline bool lx_value_has_children(const int32_t* b, int32_t v) {
  if (v >= b[0] && v < b[1]) return false;
  if (v < b[3]) return true;
  return v >= b[4];
}

inline bool lx_value_ends_key(const int32_t* b, int32_t v) {
  if (v >= b[0] && v < b[2]) return true;
  if (v < b[3]) return false;
  return v < b[5];
}

// dn + b for ordinals; a result beyond 31 bits (no ordinal of a valid image)
// is negative.
inline int32_t lx_add_wrapped(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Whether the symbol stands for "#", the mark before a key's payload.
inline bool lx_is_payload_mark(const lx_charset* set, uint32_t symbol) {
  uint16_t code = set->code[symbol & 0xFF];
  if (set->count == 256) code &= 0xFF;
  return code == '#';
}

// Value ranges of one symbol (lexon_symbol_table.cc): the values below
// `limit` fall into buckets of 2^shift values; a bucket whose values all
// carry one symbol holds it, any other holds LX_MIXED_BUCKET. At most
// LX_SYMBOL_BUCKETS buckets (32 KB). Made only when the symbol bounds of
// every class ascend, so that the symbol of the values grows within a class.
enum : uint32_t {
  LX_SYMBOL_BUCKETS = 16384,
  LX_MIXED_BUCKET = 0xFFFF,
  LX_SYMBOL_TABLE_AFTER = 8192,  // symbols decoded before the table is made
  LX_SYMBOL_TABLE_NONE = UINT32_MAX,  // symbol_uses: no table for this trie
};

struct lx_symbol_table {
  uint32_t limit;
  uint32_t shift;
  uint16_t bucket[LX_SYMBOL_BUCKETS];
};

// Makes the table of the trie (or marks it as having none).
void lx_symbol_table_build(lx_trie* trie);
void lx_symbol_table_deinit(lx_trie* trie);

// lx_bisect_symbol of the ordinary value v, through the table once it is
// made; counts the decodings that come before it.
inline uint32_t lx_walk_symbol(lx_trie* trie, int32_t v) {
  const lx_symbol_table* table = trie->symbols;
  if (table != nullptr) {
    const uint32_t u = static_cast<uint32_t>(v);
    if (u < table->limit) {
      const uint32_t s = table->bucket[u >> table->shift];
      if (s != LX_MIXED_BUCKET) return s;
    }
  } else if (trie->symbol_uses < LX_SYMBOL_TABLE_AFTER && ++trie->symbol_uses == LX_SYMBOL_TABLE_AFTER) {
    lx_symbol_table_build(trie);
  }
  return lx_bisect_symbol(trie->map, v);
}

// Values.
lx_intvector* lx_get_map_table(lx_handle* handle, int32_t dn);
void lx_fill_value(lx_handle* handle, lx_result_item* item,
                   uint32_t column_mask);
uint32_t lx_select_fixed_write_table(lx_fixed_writable_table* fwt, int32_t dn);

// Ordinal walk.
struct lx_retstack {
  uint32_t node[LX_RETURN_FRAMES];
  int32_t remainder[LX_RETURN_FRAMES];
  int32_t top;  // -1 when empty
};

struct lx_fd_param {
  lx_trie* trie;
  uint8_t path[256];
  int32_t path_length;
  lx_retstack retstack;
  int32_t target;
  uint32_t found;
  // Our own: steps left before the walk gives up on a damaged image
  // (lx_walk_budget to begin with).
  int64_t budget;
  uint32_t failed;
};

void lx_search_fd(lx_fd_param* param, uint32_t node, int32_t count,
                  int32_t remainder, int32_t start);
// Returns 0, or -1 when the stack is full (a damaged image).
int32_t lx_push_fdparam_stack(lx_fd_param* param, uint32_t node,
                              int32_t remainder);
void lx_pop_fdparam_stack(lx_fd_param* param, uint32_t* node,
                          int32_t* remainder);
// Newly allocated UTF-8 text of ordinal dn, or null.
char* lx_get_key(lx_trie* trie, int32_t dn);
// 1 when ordinal dn names a key of the trie (0 <= dn < its key count), else 0.
// The image stores no key count: this takes the walk of lx_get_key.
int32_t lx_has_ordinal(lx_trie* trie, int32_t dn);
// LX_ChangeValueByDN; dn_names_key 1 skips the walk that checks dn, for a
// caller that found dn by its key.
int32_t lx_change_entry(lx_handle* handle, int32_t dn, int32_t column, const lx_value* value,
                        int32_t dn_names_key);
// Appends the UTF-8 form of `count` symbols to out (room for LX_MAX_TEXT
// bytes plus NUL); returns the byte length, or -1 when it would not fit.
int32_t lx_symbols_to_text(const lx_charset* set, const uint8_t* symbols,
                           int32_t count, char* out, int32_t room);

// ---------------------------------------------------------------------------
// Key search records (units lexon and query_manager)
// ---------------------------------------------------------------------------

enum : int32_t {
  LX_MODE_PLAIN = 0,
  LX_MODE_INSERTED = 1,
  LX_MODE_DELETED = 2,
  LX_MODE_SWAPPING = 8,
  LX_MODE_SWAPPED = 16,
};

enum : uint16_t { LX_ABSENT_SYMBOL = 65535 };

// A query converted into symbols of the key trie.
struct lx_converted_key {
  int32_t npos;
  uint16_t* keys[LX_MAX_KEY_POSITIONS];
  uint8_t keys_size[LX_MAX_KEY_POSITIONS];
};

struct lx_search_state {
  uint8_t path[256];
  uint32_t stack_node[LX_RETURN_FRAMES];
  int32_t stack_remainder[LX_RETURN_FRAMES];
  int32_t stack_top;
  int32_t depth;
  int32_t dn;
  int32_t node;
  int32_t remainder;
  int32_t start;
  int32_t mode;
  int32_t edit_pos;
  int32_t edit_symbol;
};

struct lx_cache {
  lx_search_state states[LX_CACHE_STATES];
  int32_t count;
  int32_t valid;
};

struct lx_candidate_item {
  int32_t dn;
  char* text;  // owned
  // Our own: the text lies in the item's own block, with room for
  // LX_MAX_TEXT bytes and the NUL (lx_candidate_item_take), and the buffer
  // keeps the block for a later report once the item is released.
  uint32_t text_inline;
  lx_candidate_item* next_spare;
};

// Released items of inline text a buffer keeps for reuse (about 9 KB).
enum : uint32_t { LX_SPARE_ITEMS = 32 };

struct lx_candidate_buffer {
  int32_t count;
  int32_t capacity;
  lx_candidate_item** entries;
  lx_candidate_item* spare;  // our own: released items kept for reuse
  uint32_t spare_count;
};

// A set of ordinals: one query reports each ordinal at most once to its
// candidates and at most once to its callback.
struct lx_dn_set {
  uint64_t* slots;    // capacity entries: 0 free, else the ordinal's bits + 1
  uint32_t capacity;  // a power of two, or 0 before the first insertion
  uint32_t count;
};

// The frontier of a pass beyond the LX_CACHE_STATES states of lx_cache, so
// that the next pass of the same call resumes from it instead of walking
// again from the root (the same states in the same order, so the same
// answer). Made when a pass first records more than LX_CACHE_STATES states,
// and kept only while every state is in plain mode (a walk from the root
// after the first pass takes no edit branch) and at most
// LX_FRONTIER_STATES of them.
enum : uint32_t { LX_FRONTIER_STATES = 256 };

struct lx_frontier {
  lx_search_state* recorded;  // states of the current pass
  uint32_t recorded_capacity;
  uint32_t incomplete;        // the current pass's frontier cannot be kept
  lx_search_state* ready;     // the previous pass's frontier
  uint32_t ready_capacity;
  uint32_t ready_count;
  uint32_t ready_valid;       // the next pass resumes from `ready`
};

// Frees the frontier's buffers and the record (null: nothing).
void deinit_lx_frontier(lx_frontier* f);

struct lx_search_param;
typedef void (*lx_do_search_fn)(lx_search_param* p, int32_t depth,
                                int32_t node, int32_t dn, int32_t mode);

struct lx_search_param {
  lx_trie* trie;
  uint8_t path[256];
  int32_t stack_top;
  int32_t target_depth;
  int32_t stop_depth;
  int32_t state_top;
  uint32_t state_node[LX_STATE_ENTRIES];
  int32_t state_remainder[LX_STATE_ENTRIES];
  uint32_t stack_node[LX_RETURN_FRAMES];
  int32_t stack_remainder[LX_RETURN_FRAMES];
  int32_t one_edit;
  int32_t cache_enabled;
  lx_cache* cache;
  lx_converted_key key;
  lx_candidate_buffer* candidates;
  int32_t edit_pos;
  int32_t edit_symbol;
  uint16_t* symbols;
  uint32_t symbol_count;
  int32_t in_payload;
  void* callback_ctx;
  lx_path_callback callback;
  lx_do_search_fn do_search;
  // Our own, after the fields above:
  uint32_t exact_walk;       // ordinal searches: no "#" rule, only the key
  uint32_t failed;           // the walk met a damaged image; no more passes
  uint32_t no_match;         // the converted query can match no key
  int32_t call_depth;        // nesting of lx_search_node
  int64_t budget;            // steps left for the current call
  uint32_t symbol_capacity;  // entries allocated in symbols
  lx_dn_set* reported;       // ordinals handed to the candidate buffer
  lx_dn_set* told;           // ordinals handed to the callback
  int32_t hash_symbol;       // the symbol of "#": -1 none, -2 more than one
                             // (-3 before the query manager looked)
  // Ordinals met in walk order: within one walk context (a pass in plain
  // mode, one edit or payload branch) every key and frontier node of a
  // valid image has a larger ordinal than the one met before it.
  int64_t event_dn;          // ordinal of the last one, -1 before the first
  int32_t event_node;        // its node
  int64_t pass_credit;       // steps granted to the current pass so far
  int64_t call_spent;        // steps the earlier passes of the current call
                             // took
  int64_t call_limit;        // steps the current call may take in all
  lx_frontier* frontier;     // owned; null until a pass records more than
                             // LX_CACHE_STATES states
  int32_t wanted;            // candidates the current call needs: a pass
                             // that holds them runs no pass after it
};

struct lx_query {
  uint32_t active;
  uint32_t query_id;
  lx_search_param* param;  // owned
};

// Deepest nesting of lx_search_node: one call per symbol of a path, plus an
// insertion and the "#" rule. A walk that would nest deeper fails.
enum : int32_t { LX_MAX_WALK_CALLS = LX_MAX_DEPTH + 16 };

// Steps of one pass of LX_Search. A pass gets LX_EVENT_STEPS for itself and
// for each frontier state it resumes, and more as it goes:
// - LX_EVENT_STEPS for each key it reaches and each node at its stop depth:
//   in a valid image every node below the query's positions leads to one of
//   these within one climb and one descent of at most LX_MAX_DEPTH + 1
//   levels (no node lacks both a key and children);
// - LX_REGION_STEPS for each node it enters at the query's positions (the
//   scan of its children), where a list of a valid image holds at most one
//   child per alternative of the position;
// - for each bounded run it enters, its length times the levels the run can
//   span (the counting of the subtrees inside it).
// A damaged image that stops reaching keys, or whose ordinals stop growing,
// therefore ends within a fixed number of steps.
//
// Shared rests of sibling lists make a trie a graph: a few hundred bytes can
// hold paths for a billion keys with growing ordinals, so the grants above
// alone do not bound a call. One call of LX_Search (all its passes) takes at
// most lx_call_steps(trie) steps, and a search that needs more fails like
// one on a damaged image: LX_CALL_STEPS, or LX_STEPS_PER_NODE for each
// stored node of a larger trie. A search of a dictionary without such
// sharing reads few of its nodes more than a handful of times.
enum : int64_t {
  LX_EVENT_STEPS = 4 * (LX_MAX_DEPTH + 1) + 2 * 256,
  LX_REGION_STEPS = 256 + 8,
  LX_CALL_STEPS = int64_t{1} << 22,
  LX_STEPS_PER_NODE = 64,
};

inline int64_t lx_call_steps(const lx_trie* trie) {
  const int64_t by_size = LX_STEPS_PER_NODE * static_cast<int64_t>(trie->node_limit);
  return by_size > LX_CALL_STEPS ? by_size : LX_CALL_STEPS;
}

// Grants `steps` more to the current pass, whose budget is *budget (the
// record's, or a walk's local copy of it), as far as the call has steps left.
inline void lx_grant_steps(lx_search_param* p, int64_t* budget, int64_t steps) {
  *budget += steps;
  p->pass_credit += steps;
  // Steps taken so far in this call, and those it may still take.
  const int64_t room = p->call_limit - (p->call_spent + p->pass_credit - *budget);
  if (*budget > room) {
    p->pass_credit -= *budget - room;
    *budget = room;
  }
}

// Key search (unit lexon).
void lx_search_depth(lx_search_param* p);
void lx_search_node(lx_search_param* p, int32_t depth, int32_t node,
                    int32_t remainder, int32_t start, int32_t dn,
                    int32_t mode);
void lx_do_search_key(lx_search_param* p, int32_t depth, int32_t node,
                      int32_t dn, int32_t mode);
void lx_do_search_dn(lx_search_param* p, int32_t depth, int32_t node,
                     int32_t dn, int32_t mode);
// One symbol per character of the NUL-terminated UTF-8 key (per byte for a
// byte alphabet). A byte that does not begin a complete one- to three-byte
// sequence becomes a position that matches nothing. At most 256 positions
// are converted; a longer key gets npos 256, which no key of a trie has.
// REQUIRES: symbols has room for LX_MAX_KEY_POSITIONS entries; out's
// positions point into it.
void construct_key_context_by_key(lx_converted_key* out, const char* key,
                                  const lx_charset* set, uint16_t* symbols,
                                  uint32_t* symbol_count);
// Ordinal of the key in the handle's key trie, or -1. `steps`, when not
// null, receives the steps the walk took.
int32_t lx_find_key_dn(lx_handle* h, const char* key, int64_t* steps = nullptr);
// The symbol whose character is "#" in the set: -1 none, -2 more than one.
int32_t lx_payload_symbol(const lx_charset* set);
// Returns 0, or -1 when the 16 frames are in use (a damaged image).
int32_t lx_push_param_stack(lx_search_param* p, uint32_t node,
                            int32_t remainder);
// REQUIRES: p->stack_top >= 0.
void lx_pop_param_stack(lx_search_param* p, uint32_t* node,
                        int32_t* remainder);

// Records the frontier state of node n at depth d (the pass's stop depth).
void lx_record_frontier(lx_search_param* p, int32_t d, uint32_t n, int32_t r, int32_t dn,
                        int32_t mode);

// The exact-key walk (lexon_exact.cc): the same walk as
// lx_search_node(p, 0, 0, 0, 0, 0, LX_MODE_PLAIN) (the same steps, reports,
// frontier states and failure points) for a pass from the root whose every
// query position holds one symbol, without edits, stopping at the query's
// depth, and with no "#" in the query when the "#" rule applies.
bool lx_exact_walk_applies(const lx_search_param* p);
// REQUIRES: lx_exact_walk_applies(p).
void lx_exact_walk(lx_search_param* p);

// Query manager (unit query_manager).
int32_t lx_query_search(lx_handle* h, key_context* kc, lx_search_result* result);
int32_t find_empty_query_index(lx_query** slots);
// Converts the caller's alternatives into sorted symbols (one position per
// UTF-8 byte for a byte alphabet, cut at a character boundary to 256
// positions). Sets *no_match when the query can match nothing: a byte
// alphabet position without exactly one alternative. false when memory
// cannot be had.
bool convert_charset_map(lx_converted_key* out, const key_context* real_kc,
                         const lx_charset* set, uint16_t** symbols,
                         uint32_t* symbol_count, uint32_t* symbol_capacity,
                         uint32_t* no_match);
lx_query* new_lx_query();
void deinit_lx_query(lx_query* q);
lx_search_param* new_lx_search_param();
void deinit_search_param(lx_search_param* p);
lx_cache* new_lx_cache();
void deinit_lx_cache(lx_cache* cache);
lx_candidate_buffer* new_lx_candidate_buffer();
void deinit_lx_candidate_buffer(lx_candidate_buffer* b);
// Appends the item, or frees it when the buffer holds 639 candidates.
void lx_candidate_buffer_push_back(lx_candidate_buffer* b,
                                   lx_candidate_item* item);
void lx_candidate_buffer_double_size(lx_candidate_buffer* b);
void lx_deinit_lx_candidate_item(lx_candidate_item* item);
// An item with inline text (text points at LX_MAX_TEXT + 1 bytes of its own
// block), from the buffer's spare items or newly allocated; null when memory
// cannot be had. Its dn and text are the caller's to fill.
lx_candidate_item* lx_candidate_item_take(lx_candidate_buffer* b);
// Frees the item, or keeps it among the buffer's spare items (inline text,
// fewer than LX_SPARE_ITEMS kept).
void lx_candidate_item_release(lx_candidate_buffer* b, lx_candidate_item* item);
void lx_search_fill_result(lx_handle* h, uint32_t column_mask,
                           lx_search_result* result, lx_candidate_buffer* b,
                           int32_t wanted);
// 1 when dn was added, 0 when it was there, -1 when memory ran out.
int32_t lx_dn_set_insert(lx_dn_set** set, int32_t dn);
void lx_dn_set_clear(lx_dn_set* set);
void deinit_lx_dn_set(lx_dn_set* set);

#endif  // LEXON_SRC_LEXON_INTERNAL_H_
