// lexon: a compressed trie dictionary library.
//
// A dictionary image (a file or a memory buffer) holds a bit-packed key trie,
// optionally a value trie with a Huffman-coded map table, and writable 3-bit
// numeric columns stored in images of their own. Callers build hx_img records
// over their images, open a dictionary with LX_Initialize(WithOffset), search
// keys with LX_Search, turn ordinals back into keys with LX_Find_Key and close
// it with LX_Deinitialize.
//
// Images are outside input. Every read stays inside the image; a damaged image
// yields a failure return (null handle, -1, no hits), never a crash.
//
// Threads: a handle (and the images under it) serves one thread at a time.
// Everything the library returns is newly allocated and owned by the caller.

#ifndef LEXON_LEXON_H_
#define LEXON_LEXON_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Images and runtime wrappers
// ---------------------------------------------------------------------------

enum : uint32_t {
  HX_IMG_FILE = 1,   // handle is a stdio FILE* open on the data file
  HX_IMG_ARRAY = 2,  // handle is a buffer holding the whole image
};

// One data file, built and owned by the caller. The library never frees the
// record, closes the stream or frees the buffer. The record must outlive every
// dictionary opened over it.
struct hx_img {
  uint32_t kind;     // HX_IMG_FILE or HX_IMG_ARRAY
  uint32_t size;     // image size in bytes
  void* handle;      // FILE* or buffer (allocated with hx_malloc for arrays)
  const char* path;  // where an HX_IMG_ARRAY image is written back, or null
  int32_t flags;     // POSIX open() flags for that write-back
};

// Zero-filled allocation; null when it fails.
void* hx_malloc(size_t size);
void* hx_realloc(void* ptr, size_t size);
void hx_free(void* ptr);
void* hx_memcpy(void* dst, const void* src, size_t n);
void* hx_memmove(void* dst, const void* src, size_t n);
char* hx_strncpy(char* dst, const char* src, size_t n);
// whence 0/1/2 as fseek; any other whence gives -1 without seeking.
int32_t hx_fseek(FILE* stream, int64_t offset, int32_t whence);
// Trace points; produce no output.
void hx_log(int32_t level, const char* format, ...);
void hx_ulog();
// 1 when value is 0, else 0.
int32_t hx_img_file_error(int32_t value);
// Moves the stream in img->handle (never looks at kind) and returns the new
// position (ftell), -1 when it cannot be told. An unknown whence does not
// move the stream and returns the current position.
int32_t hx_img_file_seek(hx_img* img, int32_t offset, int32_t whence);
uint32_t hx_img_file_read(void* buf, uint32_t n, hx_img* img);
uint32_t hx_img_file_write(const void* buf, uint32_t n, hx_img* img);
// fsync of the stream's descriptor: 0 or -1.
int32_t hx_img_file_flush(hx_img* img);
// Writes the whole buffer of an array image to img->path with img->flags:
// 0 when every byte was written, -1 otherwise (also without a path).
int32_t hx_img_array_flush(hx_img* img);
// Gives an array image a new size (new bytes zero) and writes it back.
// -1 when the buffer cannot be grown; the record then keeps its old buffer.
int32_t hx_img_array_resize(hx_img* img, uint32_t new_size);

// ---------------------------------------------------------------------------
// Dictionary
// ---------------------------------------------------------------------------

struct lx_handle;  // an open dictionary; opaque

enum : int32_t {
  LX_MAX_KEY_POSITIONS = 256,
  LX_QUERY_SLOTS = 6,
  LX_CACHE_STATES = 8,
  LX_CANDIDATE_CEILING = 640,
  LX_UNLIMITED_DEPTH = 2147483647,
  LX_INFO_SIZE = 80,
  LX_KEY_TEXT_SIZE = 256,
};

// Opens the dictionary held in imgs[0] at byte offsets[0]; imgs[k] (k >= 1) is
// the image of the k-th writable numeric ("fwn") column, at offsets[k].
// img_count is the number of entries in imgs (and offsets); a column whose
// image was not passed stays closed. Returns null when the image cannot be a
// dictionary (sizes, counts or field widths beyond what it can hold).
// REQUIRES: img_count >= 1; every image outlives the handle.
lx_handle* LX_InitializeWithOffset(hx_img** imgs, const uint32_t* offsets,
                                   int32_t img_count);
// The same with every image at offset 0.
lx_handle* LX_Initialize(hx_img** imgs, int32_t img_count);
// Whether LX_Initialize would open the dictionary held in img alone (offset
// 0, no column images): 1 or 0. It makes the opener's reads and checks of
// the image's fixed parts and keeps nothing, so a caller can refuse a
// damaged image at once and open it only when it is first searched. The
// answer is the opener's as long as the image does not change in between
// (and memory does not run out).
int32_t LX_CheckImage(hx_img* img);
// Closes the dictionary, writing back changed memory column images and
// synchronising written file column images. Closes everything either way;
// returns 0, or -1 when one of those write-backs failed (the caller's buffer
// still holds the change).
int32_t LX_Deinitialize(lx_handle* handle);
// Copies the info text (at most 79 bytes and a NUL) into dst (>= 80 bytes)
// and returns dst; null, dst untouched, for a null handle or dst.
char* LX_GetInfo(lx_handle* handle, char* dst);

// A value of a search hit, owned by the caller (free with LX_Deinit_Value).
enum : uint16_t { LX_VALUE_NUMBER = 0, LX_VALUE_TEXT = 1 };
struct lx_value {
  uint16_t kind;    // LX_VALUE_NUMBER or LX_VALUE_TEXT
  uint16_t column;  // column number, 1..32
  union {
    uint32_t number;  // kind 0: the column entry
    uint32_t length;  // kind 1: text length in bytes
  };
  char* text;  // kind 1: NUL-terminated UTF-8, owned by the record
};
void LX_Deinit_Value(lx_value* value);

// Search key: for each position, keys_size[i] alternative UTF-16 code units.
typedef void (*lx_path_callback)(void* ctx, const char* text);
struct key_context {
  int32_t npos;                                   // 0..256 positions
  const uint16_t* keys[LX_MAX_KEY_POSITIONS];     // alternatives per position
  uint8_t keys_size[LX_MAX_KEY_POSITIONS];        // count per position
  uint32_t column_mask;  // bit j-1 selects column j; 0 = no values
  int32_t wanted;        // hits wanted per call
  uint32_t exact;        // nonzero: keys of exactly npos characters
  uint32_t one_edit;     // nonzero: first pass accepts one edit
  uint32_t query_id;     // same id as the held query: next page
  void* callback_ctx;
  lx_path_callback callback;  // receives every "#" entry on the path, or null
};

struct lx_result_item {
  char key[LX_KEY_TEXT_SIZE];  // UTF-8, NUL-terminated
  int32_t dn;                  // ordinal of the key
  lx_value** values;           // appended by the search; caller frees
  uint32_t value_count;
};

struct lx_search_result {
  uint32_t count;          // hits returned
  lx_result_item* items;   // room for `wanted` items, values null / 0
};

// Searches the key trie. Always 0; the hits are in result. A search that
// meets damage in the image, or that would read more nodes than a call may
// (2^22, or 64 for each node the image can hold when that is more: only an
// image whose shared tails stand for millions of keys needs them), stops
// there; this call and the later pages of its query hand over only the hits
// found before it stopped.
int32_t LX_Search(lx_handle* handle, key_context* kc, lx_search_result* result);
// Ordinal of the UTF-8 key, or -1 when the dictionary does not hold it.
int32_t LX_Search_DN(lx_handle* handle, const char* key);
// Writes the key of ordinal dn (cut to buflen - 1 bytes, NUL-terminated) into
// buf. -1, buf untouched, when there is no such key or buflen < 1 or dn < 0.
int32_t LX_Find_Key(lx_handle* handle, int32_t dn, char* buf, int32_t buflen);

struct lx_nearby_keys {
  int32_t before_count;
  int32_t after_count;
  char** before;  // nearest first; texts and array owned by the caller
  char** after;
};
// Keys of up to `before` ordinals below and `after` above the key's ordinal.
// An absent key gives empty lists. Always 0.
int32_t LX_FindNearbyKeys(lx_handle* handle, const char* key, int32_t before,
                          int32_t after, lx_nearby_keys* out);

// Writes value->number (0..7) into writable column `column` at ordinal dn. A
// file column is written (and its stream flushed) at once, a memory column
// in memory until LX_Deinitialize writes it back.
// REQUIRES: the column has an open image (asserts otherwise). Returns 0; -1,
// nothing written, for a null handle or value or a dn that names no key of
// the dictionary (negative, or at or past its key count); -1 when the column
// image refuses the write (a stream open for reading only, a full disk).
int32_t LX_ChangeValueByDN(lx_handle* handle, int32_t dn, int32_t column,
                           const lx_value* value);
// The same for the ordinal of key; -1 and nothing written when absent.
int32_t LX_ChangeValue(lx_handle* handle, const char* key, int32_t column,
                       const lx_value* value);

#endif  // LEXON_LEXON_H_
