#pragma once
// Export macros of the business library. OSTREL_INTERNAL marks what libOstrel.so keeps to
// itself; code outside the library sees it unmarked.

#include <QtCore/qglobal.h>

#if defined(OSTREL_LIBRARY)
#define OSTREL_EXPORT Q_DECL_EXPORT
#define OSTREL_INTERNAL Q_DECL_HIDDEN
#else
#define OSTREL_EXPORT Q_DECL_IMPORT
#define OSTREL_INTERNAL
#endif
