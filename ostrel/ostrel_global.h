#pragma once
// Export macro of the business library.

#include <QtCore/qglobal.h>

#if defined(OSTREL_LIBRARY)
#define OSTREL_EXPORT Q_DECL_EXPORT
#else
#define OSTREL_EXPORT Q_DECL_IMPORT
#endif
