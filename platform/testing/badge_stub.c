/* A stand-in of the home screen's badge services for tests, built as a
 * shared library and placed at the two framework paths under the test's
 * root folder. It records every call; tests read the record through the
 * badge_stub_* functions (see badge_stub.h). */

#include <pthread.h>
#include <stdint.h>
#include <string.h>

#define STUB_API __attribute__((visibility("default")))
#define STUB_PORT 0x5B5u
#define STUB_MAX_CALLS 64
#define STUB_ID_BYTES 128

struct BadgeCall {
  uint32_t port;
  char id[STUB_ID_BYTES];
  int32_t badge;
};

static pthread_mutex_t gMutex = PTHREAD_MUTEX_INITIALIZER;
static int gPortCalls;
static int gCallCount;
static struct BadgeCall gCalls[STUB_MAX_CALLS];

STUB_API uint32_t SBSSpringBoardServerPort(void) {
  pthread_mutex_lock(&gMutex);
  ++gPortCalls;
  pthread_mutex_unlock(&gMutex);
  return STUB_PORT;
}

STUB_API int32_t SBSetApplicationBadgeNumber(uint32_t port, const char* id, int32_t badge) {
  pthread_mutex_lock(&gMutex);
  if (gCallCount < STUB_MAX_CALLS) {
    struct BadgeCall* call = &gCalls[gCallCount++];
    call->port = port;
    call->id[0] = '\0';
    if (id != NULL) strncat(call->id, id, STUB_ID_BYTES - 1);
    call->badge = badge;
  }
  pthread_mutex_unlock(&gMutex);
  return 0;
}

STUB_API int badge_stub_port_calls(void) {
  pthread_mutex_lock(&gMutex);
  const int n = gPortCalls;
  pthread_mutex_unlock(&gMutex);
  return n;
}

STUB_API int badge_stub_call_count(void) {
  pthread_mutex_lock(&gMutex);
  const int n = gCallCount;
  pthread_mutex_unlock(&gMutex);
  return n;
}

/* Copies call i; returns 0 when there is no such call. */
STUB_API int badge_stub_call(int i, uint32_t* port, char* id, size_t idSize, int32_t* badge) {
  int found = 0;
  pthread_mutex_lock(&gMutex);
  if (i >= 0 && i < gCallCount && idSize > 0) {
    *port = gCalls[i].port;
    id[0] = '\0';
    strncat(id, gCalls[i].id, idSize - 1);
    *badge = gCalls[i].badge;
    found = 1;
  }
  pthread_mutex_unlock(&gMutex);
  return found;
}

STUB_API void badge_stub_reset(void) {
  pthread_mutex_lock(&gMutex);
  gPortCalls = 0;
  gCallCount = 0;
  pthread_mutex_unlock(&gMutex);
}
