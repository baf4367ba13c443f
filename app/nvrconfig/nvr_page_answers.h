#pragma once
// What a recorder page keeps of the answers its readers took until its own form reads
// them: the last good text of each reader, shown read-only on the page, and the checks by
// which a reader tells a good answer from a malformed or cut one. GUI thread only.

#include <QByteArray>
#include <QDomElement>
#include <QMap>
#include <QPlainTextEdit>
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

class NvrAnswerView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit NvrAnswerView(QWidget *parent);

    // Keeps the text as the reader's last good answer and shows it.
    void keep(const char *reader, const QByteArray &text);
    QByteArray last(const char *reader) const { return m_last.value(QByteArray(reader)); }
    // Empties what is shown; the kept texts stay.
    void clearShown();

private:
    void redraw();
    QMap<QByteArray, QByteArray> m_last;
};
