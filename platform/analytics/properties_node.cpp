#include "properties_node.h"

#include <cmath>
#include <cstdio>

namespace sensors_analytics {

void PropertiesNode::setString(const QString &key, const QString &value) { set(key, Type::Text, value); }
void PropertiesNode::setInt(const QString &key, qint32 value) { set(key, Type::Int, value); }
void PropertiesNode::setLong(const QString &key, qint64 value) { set(key, Type::Long, value); }
void PropertiesNode::setDouble(const QString &key, double value) { set(key, Type::Double, value); }
void PropertiesNode::setBool(const QString &key, bool value) { set(key, Type::Bool, value); }
void PropertiesNode::setList(const QString &key, const QStringList &value) { set(key, Type::TextList, value); }

int PropertiesNode::indexOf(const QString &key) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).key == key)
            return i;
    return -1;
}

void PropertiesNode::set(const QString &key, Type type, const QVariant &value)
{
    const int i = indexOf(key);
    if (i >= 0) {
        Item &item = m_items[i];
        item.type = type;
        item.value = value;
    } else {
        m_items.append(Item{key, type, value});
    }
}

QStringList PropertiesNode::keys() const
{
    QStringList out;
    for (const Item &item : m_items)
        out << item.key;
    return out;
}

QVariant PropertiesNode::value(const QString &key) const
{
    const int i = indexOf(key);
    return i >= 0 ? m_items.at(i).value : QVariant();
}

PropertiesNode::Type PropertiesNode::type(const QString &key) const
{
    const int i = indexOf(key);
    return i >= 0 ? m_items.at(i).type : Type::Text;
}

void PropertiesNode::merge(const PropertiesNode &other)
{
    for (const Item &item : other.m_items)
        set(item.key, item.type, item.value);
}

QByteArray PropertiesNode::quote(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

static QByteArray decimal(double d)
{
    if (!std::isfinite(d))
        return QByteArrayLiteral("null");   // JSON has no NaN or infinity
    QByteArray text = QByteArray::number(d, 'g', 17);
    if (!text.contains('.') && !text.contains('e'))
        text += ".0";
    return text;
}

QByteArray PropertiesNode::toJson() const
{
    QByteArray out("{");
    bool first = true;
    for (const Item &item : m_items) {
        if (!first)
            out += ',';
        first = false;
        out += quote(item.key);
        out += ':';
        switch (item.type) {
        case Type::Text: out += quote(item.value.toString()); break;
        case Type::Int: out += QByteArray::number(item.value.toInt()); break;
        case Type::Long: out += QByteArray::number(item.value.toLongLong()); break;
        case Type::Double: out += decimal(item.value.toDouble()); break;
        case Type::Bool: out += item.value.toBool() ? "true" : "false"; break;
        case Type::TextList: {
            out += '[';
            const QStringList list = item.value.toStringList();
            for (int i = 0; i < list.size(); ++i) {
                if (i)
                    out += ',';
                out += quote(list.at(i));
            }
            out += ']';
            break;
        }
        }
    }
    out += '}';
    return out;
}

} // namespace sensors_analytics
