// Reference-counted memory objects under libre's names (libre's own member is not
// linked), and the engine's single scratch buffer in which outgoing frames are built.

#include "re_engine.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct alignas(16) MemHeader {
    std::atomic<uint32_t> nrefs;
    mem_destroy_h *dh;
    size_t size;
};
static_assert(sizeof(MemHeader) % 16 == 0, "payload stays 16-byte aligned");

MemHeader *header(const void *data)
{
    return reinterpret_cast<MemHeader *>(const_cast<uint8_t *>(
               static_cast<const uint8_t *>(data))) - 1;
}

void *g_mempool_ptr = nullptr;
uint32_t g_mempool_size = 0;
uint32_t g_mempool_maxsize = 2097152;
uint32_t g_scalable_threshold = 4096;

} // namespace

extern "C" {

void *mem_alloc(size_t size, mem_destroy_h *dh)
{
    if (size > SIZE_MAX - sizeof(MemHeader))
        return nullptr;
    void *raw = malloc(sizeof(MemHeader) + size);
    if (!raw)
        return nullptr;
    MemHeader *m = new (raw) MemHeader;
    m->nrefs.store(1, std::memory_order_relaxed);
    m->dh = dh;
    m->size = size;
    return m + 1;
}

void *mem_zalloc(size_t size, mem_destroy_h *dh)
{
    void *p = mem_alloc(size, dh);
    if (p)
        memset(p, 0, size);
    return p;
}

void *mem_realloc(void *data, size_t size)
{
    if (!data)
        return nullptr;
    if (size > SIZE_MAX - sizeof(MemHeader))
        return nullptr;
    MemHeader *m = header(data);
    MemHeader *n = static_cast<MemHeader *>(realloc(m, sizeof(MemHeader) + size));
    if (!n)
        return nullptr;
    n->size = size;
    return n + 1;
}

void *mem_reallocarray(void *ptr, size_t nmemb, size_t membsize, mem_destroy_h *dh)
{
    if (membsize && nmemb > SIZE_MAX / membsize)
        return nullptr;
    const size_t size = nmemb * membsize;
    if (ptr)
        return mem_realloc(ptr, size);
    return mem_alloc(size, dh);
}

void *mem_ref(void *data)
{
    if (!data)
        return nullptr;
    header(data)->nrefs.fetch_add(1, std::memory_order_relaxed);
    return data;
}

void *mem_deref(void *data)
{
    if (!data)
        return nullptr;
    MemHeader *m = header(data);
    if (m->nrefs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return nullptr;
    if (m->dh)
        m->dh(data);
    // A destructor may have taken a new reference to keep the object.
    if (m->nrefs.load(std::memory_order_acquire) > 0)
        return nullptr;
    m->~MemHeader();
    free(m);
    return nullptr;
}

uint32_t mem_nrefs(const void *data)
{
    return data ? header(data)->nrefs.load(std::memory_order_relaxed) : 0;
}

void mem_debug(void) {}
void mem_threshold_set(ssize_t) {}

int mem_status(struct re_printf *, void *)
{
    return 0;
}

int mem_get_stat(struct memstat *)
{
    return ENOSYS;
}

int mem_set_pool(uint32_t maxsize, uint32_t threshold)
{
    if (maxsize < 1024) {
        dbg_printf(DBG_ERROR, "mem: g_mempool_maxsize cannot be less than 1K\n");
        return -1;
    }
    g_mempool_maxsize = maxsize;
    if (threshold == 0 || threshold >= maxsize) {
        dbg_printf(DBG_ERROR, "mem: g_scalable_threshold must be greater than 0 and less "
                              "than g_mempool_maxsize\n");
        return -1;
    }
    g_scalable_threshold = threshold;
    return 0;
}

void *mem_get_pool(uint32_t n)
{
    if (n == 0)
        return nullptr;
    if (n > g_mempool_maxsize) {
        dbg_printf(DBG_ERROR, "mem: Maximum memory pool limit exceeded: %u(%u)\n",
                   g_mempool_maxsize, n);
        return nullptr;
    }
    if (!g_mempool_ptr) {
        g_mempool_ptr = calloc(1, n);
        if (!g_mempool_ptr) {
            dbg_printf(DBG_ERROR, "mem: calloc(%u bytes) failed\n", n);
            return nullptr;
        }
        g_mempool_size = n;
        dbg_printf(DBG_INFO, "mem: calloc(%u bytes) ok\n", n);
        return g_mempool_ptr;
    }
    const uint32_t s = g_mempool_size;
    if (s >= n && (n >= g_scalable_threshold || g_scalable_threshold >= s))
        return g_mempool_ptr;
    void *p = realloc(g_mempool_ptr, n);
    if (!p) {
        dbg_printf(DBG_ERROR, "mem: realloc(%u bytes) failed\n", n);
        return nullptr;
    }
    g_mempool_ptr = p;
    g_mempool_size = n;
    dbg_printf(DBG_INFO, "mem: realloc(%u bytes) ok\n", n);
    return p;
}

void mem_free_pool(void)
{
    free(g_mempool_ptr);
    g_mempool_ptr = nullptr;
    g_mempool_size = 0;
}

uint32_t mem_pool_size(void)
{
    return g_mempool_size;
}

} // extern "C"
