#include "init_pkg_storage_lib_thread.h"

#include "quillon.h"

#include <cstring>

InitPkgStorageLibThread::InitPkgStorageLibThread(const QString &path, QObject *parent)
    : QThread(parent), m_path(path)
{
}

void InitPkgStorageLibThread::run()
{
    const QByteArray bytes = m_path.toUtf8();
    // The window refuses longer paths; this keeps the buffer whole whatever a caller passes.
    if (m_path.isEmpty() || bytes.size() >= QL_MAX_PATH) {
        emit sig_InitEnd(false, m_path);
        return;
    }
    char buffer[QL_MAX_PATH];
    memset(buffer, 0, sizeof buffer);
    memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    QL_InitStorage(buffer, 0);
    emit sig_InitEnd(true, m_path);
}
