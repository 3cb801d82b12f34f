// Page cache of the cached file back end, and its doubly linked list.
//
// Up to 80 pages of 256 bytes stay resident: t1 holds pages read once, t2
// pages read again; b1 and b2 remember the numbers of pages evicted from t1
// and t2. A miss or a b1 ghost hit gives up a t1 page first, a b2 ghost hit a
// t2 page first. Lists are scanned linearly (at most 160 nodes in all).

#include <bit>
#include <cstdint>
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

// Makes room for one more resident page. The preferred pair (resident list
// and its ghost list) gives up first; the other pair only when the preferred
// list is empty.
void MakeRoom(lx_io_cache* cache, lx_deque* pref_t, lx_deque* pref_b,
              lx_deque* other_t, lx_deque* other_b) {
  if (cache->t1->size + cache->t2->size < cache->capacity) return;
  if (cache->b1->size + cache->b2->size >= cache->capacity) {
    lx_deque* ghosts = pref_b->size != 0 ? pref_b : other_b;
    FreeNode(lx_deque_pop(ghosts));
  }
  const bool preferred = pref_t->size != 0;
  lx_deque_node* victim = lx_deque_pop(preferred ? pref_t : other_t);
  hx_free(victim->data);
  victim->data = nullptr;
  lx_deque_push_node(preferred ? pref_b : other_b, victim);
}

// A new page buffer holding page `page` of the image; bytes past the end of
// the file are zero. Null when the buffer cannot be allocated.
uint8_t* LoadPage(lx_io* io, uint32_t page) {
  uint8_t* data = static_cast<uint8_t*>(hx_malloc(LX_PAGE_SIZE));
  if (data == nullptr) return nullptr;
  (void)lx_io_file_read_bytes(data, LX_PAGE_SIZE, page * LX_PAGE_SIZE, io);
  return data;
}

// The resident node of `page`, brought in or promoted as the access demands;
// null when a buffer or node cannot be allocated (the lists are then as they
// were).
lx_deque_node* Touch(lx_io* io, uint32_t page) {
  lx_io_cache* cache = io->cache;
  lx_deque_node* node = lx_deque_find(cache->t1, page);
  lx_deque* from = cache->t1;
  if (node == nullptr) {
    node = lx_deque_find(cache->t2, page);
    from = cache->t2;
  }
  if (node != nullptr) {  // hit: a page read again lives in t2
    lx_deque_pickup_node(from, node);
    return lx_deque_push_node(cache->t2, node);
  }

  node = lx_deque_find(cache->b1, page);
  from = cache->b1;
  if (node == nullptr) {
    node = lx_deque_find(cache->b2, page);
    from = cache->b2;
  }
  uint8_t* data = LoadPage(io, page);
  if (data == nullptr) return nullptr;
  if (node != nullptr) {  // ghost hit: back to the list it was evicted from
    lx_deque_pickup_node(from, node);
    const bool was_t2 = from == cache->b2;
    if (was_t2) {
      MakeRoom(cache, cache->t2, cache->b2, cache->t1, cache->b1);
    } else {
      MakeRoom(cache, cache->t1, cache->b1, cache->t2, cache->b2);
    }
    node->data = data;
    return lx_deque_push_node(was_t2 ? cache->t2 : cache->t1, node);
  }

  // miss
  node = static_cast<lx_deque_node*>(hx_malloc(sizeof(lx_deque_node)));
  if (node == nullptr) {
    hx_free(data);
    return nullptr;
  }
  MakeRoom(cache, cache->t1, cache->b1, cache->t2, cache->b2);
  node->key = page;
  node->data = data;
  return lx_deque_push_node(cache->t1, node);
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
  hx_free(cache);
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
  const int64_t first = pos >> 8;
  const int64_t last = (static_cast<int64_t>(pos) + n - 1) >> 8;
  if (last == first + 1) {
    const uint32_t m = LX_PAGE_SIZE - (pos & (LX_PAGE_SIZE - 1));
    const uint32_t a = lx_io_cache_read_bytes(out, m, pos, io);
    const uint32_t b = lx_io_cache_read_bytes(
        out + m, n - m, static_cast<uint32_t>(last) * LX_PAGE_SIZE, io);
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
  if (n > 0) std::memcpy(out, node->data + (pos & (LX_PAGE_SIZE - 1)), n);
  return n;
}

uint32_t lx_io_cache_read_bits(lx_io* io, uint64_t pos, uint32_t width) {
  if (width > 32) width = 32;
  if (width == 0) return 0;
  const uint64_t byte = pos >> 3;
  if (byte > UINT32_MAX) return 0;
  uint8_t work[4] = {0};
  (void)lx_io_cache_read_bytes(work, sizeof work, static_cast<uint32_t>(byte),
                               io);
  uint32_t word;
  std::memcpy(&word, work, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    word = __builtin_bswap32(word);
  }
  // Only four bytes are loaded: bits past the 32nd read as zero.
  const uint64_t mask = (uint64_t{1} << width) - 1;
  return static_cast<uint32_t>((word >> (pos & 7)) & mask);
}
