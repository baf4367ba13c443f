#include "nvr_page_answers.h"

#include "c_nvr_config.h"

#include <QDomDocument>
#include <QRegularExpression>

QDomElement nvrAnswerBody(const QByteArray &xml)
{
    QDomDocument doc;
    if (!doc.setContent(QByteArray("<MESSAGE_BODY>") + xml + QByteArray("</MESSAGE_BODY>")))
        return QDomElement();
    return doc.documentElement();
}

QDomElement nvrFirstElement(const QByteArray &xml)
{
    const QDomElement body = nvrAnswerBody(xml);
    return body.isNull() ? QDomElement() : body.firstChildElement();
}

bool nvrFirstElementIsLeaf(const QByteArray &xml)
{
    const QDomElement first = nvrFirstElement(xml);
    return !first.isNull() && !first.hasChildNodes();
}

bool nvrHasTopElement(const QByteArray &xml, const QStringList &names)
{
    const QDomElement body = nvrAnswerBody(xml);
    for (QDomElement e = body.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (names.contains(e.tagName()))
            return true;
    return false;
}

CNVRConfig *nvrWindowOf(QObject *page)
{
    // the page stack stands between a page and its window
    for (QObject *o = page ? page->parent() : nullptr; o; o = o->parent())
        if (auto *window = qobject_cast<CNVRConfig *>(o))
            return window;
    return nullptr;
}

DKV_DEV_INFO *nvrDeviceOf(QObject *page)
{
    CNVRConfig *window = nvrWindowOf(page);
    return window ? window->device() : nullptr;
}
