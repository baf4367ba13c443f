#include "update_content_wt.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextEdit>
#include <QVBoxLayout>

UpdateContentWt::UpdateContentWt(QWidget *parent)
    : QWidget(parent), m_scrollArea(new QScrollArea(this)), m_contents(new QWidget), m_edit(new QTextEdit)
{
    resize(316, 78);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *inner = new QVBoxLayout(m_contents);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(m_edit);
    m_scrollArea->setWidget(m_contents);
    layout->addWidget(m_scrollArea);

    m_edit->setReadOnly(true);
    m_edit->setStyleSheet(QStringLiteral("QTextEdit { border: none;background-color: #f0f0f0;}"));
    m_edit->setLineWrapMode(QTextEdit::WidgetWidth);
    m_edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // the scroll area scrolls; the view grows to its text
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void UpdateContentWt::setUpgradeInfo(TUpgradeInfo upgradeInfo)
{
    m_info = upgradeInfo;
    refreshText();
}

QString UpdateContentWt::text() const { return m_edit->toPlainText(); }

void UpdateContentWt::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshText();
}

void UpdateContentWt::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshText();
}

void UpdateContentWt::refreshText()
{
    // the server's notes are plain text, never markup
    const QString text = tr("Update content:") + QLatin1Char('\n') + m_info.releaseNotes.trimmed();
    QTextDocument *doc = m_edit->document();
    const int width = qMax(1, m_scrollArea->viewport()->width());
    auto layoutText = [&](const QString &t) {
        m_edit->setPlainText(t);
        doc->setTextWidth(width);
        return doc->size().height();
    };
    const double height = layoutText(text);
    int lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        lines += b.layout() ? qMax(1, b.layout()->lineCount()) : 1;
    if (height > 0 && lines > 0) {
        const double lineHeight = height / lines;
        const int visible = int(m_scrollArea->viewport()->height() / lineHeight);
        if (lines < visible)
            layoutText(QString((visible - lines) / 2, QLatin1Char('\n')) + text);
    }
    // the view is as tall as its text, so the scroll area scrolls long notes
    m_edit->setMinimumHeight(int(doc->size().height()) + 2);
}
