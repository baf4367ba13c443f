#include "onvif_xml.h"

#include <QXmlStreamReader>

namespace {

constexpr int kMaxDepth = 48;
constexpr int kMaxElements = 20000;

void collect(const OnvifNode &node, const QString &name, std::vector<const OnvifNode *> *out)
{
    for (const OnvifNode &c : node.children) {
        if (c.name == name)
            out->push_back(&c);
        collect(c, name, out);
    }
}

} // namespace

const OnvifNode *OnvifNode::child(const QString &n) const
{
    for (const OnvifNode &c : children)
        if (c.name == n)
            return &c;
    return nullptr;
}

const OnvifNode *OnvifNode::find(const QString &n) const
{
    for (const OnvifNode &c : children) {
        if (c.name == n)
            return &c;
        if (const OnvifNode *hit = c.find(n))
            return hit;
    }
    return nullptr;
}

std::vector<const OnvifNode *> OnvifNode::findAll(const QString &n) const
{
    std::vector<const OnvifNode *> out;
    collect(*this, n, &out);
    return out;
}

QString OnvifNode::textAt(std::initializer_list<const char *> path) const
{
    const OnvifNode *node = this;
    bool first = true;
    for (const char *step : path) {
        node = first ? node->find(QString::fromLatin1(step)) : node->child(QString::fromLatin1(step));
        first = false;
        if (!node)
            return {};
    }
    return node->text;
}

bool OnvifNode::parse(const QByteArray &xml, int maxBytes, OnvifNode *root, QString *error)
{
    *root = OnvifNode();
    if (xml.size() > maxBytes) {
        *error = QString("answer of %1 bytes is larger than the limit of %2").arg(xml.size()).arg(maxBytes);
        return false;
    }
    QXmlStreamReader r(xml);
    std::vector<OnvifNode *> stack{root};
    int elements = 0;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::DTD:
            // a peer's entity declarations are never expanded: a DTD is refused
            *error = "the answer carries a document type declaration";
            return false;
        case QXmlStreamReader::EntityReference:
            *error = "the answer refers to an undeclared entity";
            return false;
        case QXmlStreamReader::StartElement: {
            if (++elements > kMaxElements || int(stack.size()) > kMaxDepth) {
                *error = "the answer is nested too deeply or has too many elements";
                return false;
            }
            OnvifNode node;
            node.name = r.name().toString();
            for (const QXmlStreamAttribute &a : r.attributes())
                node.attributes.insert(a.name().toString(), a.value().toString());
            OnvifNode *parent = stack.back();
            parent->children.push_back(std::move(node));
            stack.push_back(&parent->children.back());
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.back()->text = stack.back()->text.trimmed();
            stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (stack.size() > 1)
                stack.back()->text += r.text();
            break;
        default:
            break;
        }
    }
    if (r.hasError()) {
        *error = QString("malformed XML at line %1: %2").arg(r.lineNumber()).arg(r.errorString());
        return false;
    }
    if (root->children.empty()) {
        *error = "the answer holds no element";
        return false;
    }
    return true;
}

QByteArray onvif::escape(const QString &text)
{
    return text.toHtmlEscaped().replace('\'', "&apos;").toUtf8();
}
