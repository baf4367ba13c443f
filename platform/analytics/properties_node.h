#pragma once
// A set of event properties: keys with typed values, kept in the order they were set.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace sensors_analytics {

class PropertiesNode
{
public:
    enum class Type { Text, Int, Long, Double, Bool, TextList };

    // Setting a key again replaces its value (and type) in place.
    void setString(const QString &key, const QString &value);
    void setInt(const QString &key, qint32 value);
    void setLong(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setBool(const QString &key, bool value);
    void setList(const QString &key, const QStringList &value);

    bool isEmpty() const { return m_items.isEmpty(); }
    int size() const { return m_items.size(); }
    bool contains(const QString &key) const { return indexOf(key) >= 0; }
    QStringList keys() const;
    QVariant value(const QString &key) const;
    Type type(const QString &key) const;   // Text for a missing key

    // Copies every entry of `other` into this set, replacing entries with the same key.
    void merge(const PropertiesNode &other);

    // The set as a JSON object: 64-bit integers exact, decimals always written with a
    // point or an exponent so that their type survives, texts in UTF-8.
    QByteArray toJson() const;

    // A JSON string literal (quotes included) in UTF-8.
    static QByteArray quote(const QString &text);

private:
    struct Item {
        QString key;
        Type type;
        QVariant value;
    };
    int indexOf(const QString &key) const;
    void set(const QString &key, Type type, const QVariant &value);

    QVector<Item> m_items;
};

} // namespace sensors_analytics
