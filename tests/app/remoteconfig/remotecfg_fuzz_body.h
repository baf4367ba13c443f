#pragma once
// Shared body of the answer parser fuzzers: arbitrary bytes as the answer of every code
// the store dispatches and as the whole-media answer, as the router hands them over.

#include "remote_cfg_store.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

inline void fuzzRemoteCfgParsers(const uint8_t *data, size_t size)
{
    // answers are NUL-terminated texts: what follows a NUL is never seen
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<int>(size));
    RemoteCfgStore *store = RemoteCfgStore::instance();
    for (const int code : RemoteCfgStore::dispatchedCodes())
        store->parseResponse(text.constData(), code);
    store->parseResponse(text.constData(), 500);   // no section: refused untouched
    TMediaConfigInfo media;
    store->dealMediaPrivateHideConfigXml(text.constData(), &media);
    if (!store->listsWithinCaps())
        __builtin_trap();
}
