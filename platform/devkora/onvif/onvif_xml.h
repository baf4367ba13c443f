#pragma once
// A small element tree of a SOAP answer or a discovery datagram, read with Qt's XML
// stream reader. Names are local names (prefixes dropped). A document type declaration is
// refused outright, so no entity of the peer's is ever expanded, and the size, depth and
// element count are capped before anything is kept.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

struct OnvifNode {
    QString name;
    QHash<QString, QString> attributes;   // by local name
    QString text;                         // trimmed text directly inside the element
    std::vector<OnvifNode> children;

    // first direct child of that name, or null
    const OnvifNode *child(const QString &name) const;
    // first element of that name anywhere below (depth first), or null
    const OnvifNode *find(const QString &name) const;
    // every element of that name anywhere below, in document order
    std::vector<const OnvifNode *> findAll(const QString &name) const;
    // text of find(path[0])->child(path[1])->...; empty when a step is missing
    QString textAt(std::initializer_list<const char *> path) const;

    // false with *error for a malformed, oversized or too deep document
    static bool parse(const QByteArray &xml, int maxBytes, OnvifNode *root, QString *error);
};

namespace onvif {
// escaped for an XML text or attribute value
QByteArray escape(const QString &text);
}
