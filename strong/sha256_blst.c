/* blst and the SHA-256 entry points blst 0.3.10 does not export, in one
   unit: its server.c, which includes every other source, and then those
   entry points over its own sha256.h (the same code its hash to curve
   runs), so the strong seal has one SHA-256 and it is blst's. In one unit,
   the static functions of sha256.h are compiled once, not once for blst
   and once more for these entry points. */
#include <stddef.h>
#include <stdint.h>

#include "server.c"

/* strong/sha256_blst.h declares the state as Sha256State; it must be SHA256_CTX. */
typedef struct {
    uint32_t h[8];
    uint64_t n;
    uint8_t buf[64];
    size_t off;
} vesperin_sha256_state;
_Static_assert(sizeof(vesperin_sha256_state) == sizeof(SHA256_CTX), "state size");
_Static_assert(offsetof(vesperin_sha256_state, n) == offsetof(SHA256_CTX, N), "length field");
_Static_assert(offsetof(vesperin_sha256_state, buf) == offsetof(SHA256_CTX, buf), "block buffer");
_Static_assert(offsetof(vesperin_sha256_state, off) == offsetof(SHA256_CTX, off), "buffer fill");

void vesperin_sha256_init(vesperin_sha256_state *state)
{   sha256_init((SHA256_CTX *)state);   }

void vesperin_sha256_update(vesperin_sha256_state *state, const void *bytes, size_t length)
{   sha256_update((SHA256_CTX *)state, bytes, length);   }

void vesperin_sha256_final(unsigned char digest[32], vesperin_sha256_state *state)
{   sha256_final(digest, (SHA256_CTX *)state);   }
