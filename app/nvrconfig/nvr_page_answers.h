#pragma once
// The checks by which a recorder page's reader tells a good answer from a malformed or cut
// one, and the window and device a page belongs to. GUI thread only.

#include <QByteArray>
#include <QDomElement>
#include <QString>
#include <QStringList>

class CNVRConfig;
struct DKV_DEV_INFO;

// The answer's top-level nodes, as if it stood inside "<MESSAGE_BODY>": answers may carry
// several elements side by side. A null element when the text is not well-formed.
QDomElement nvrAnswerBody(const QByteArray &xml);
// The answer's first top-level element (null when there is none or the text is broken).
QDomElement nvrFirstElement(const QByteArray &xml);
// True when the first element exists and has no child nodes (one element with attributes).
bool nvrFirstElementIsLeaf(const QByteArray &xml);
// True when a top-level element carries one of the names.
bool nvrHasTopElement(const QByteArray &xml, const QStringList &names);

// The window a page (or a page's dialog) belongs to; null outside a window.
CNVRConfig *nvrWindowOf(QObject *page);
DKV_DEV_INFO *nvrDeviceOf(QObject *page);
