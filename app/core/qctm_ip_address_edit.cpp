#include "qctm_ip_address_edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

struct QCtmIPAddressEditPrivate
{
    QTextLayout sections[4];
    QVector<QTextLayout::FormatRange> selections[4];
    int cursor = 0;
    int caretOffsetY = 0;
    int pressSection = 0;
    int anchor = 0;
    bool dragging = false;
    bool caretVisible = false;
    bool readOnly = false;
    QTimer blinkTimer;
    QAction *copyAction = nullptr;
    QAction *pasteAction = nullptr;
    QMenu *menu = nullptr;
};

namespace {

// Digits only, value 0-255; an empty text is an empty section.
bool acceptableSection(const QString &text)
{
    if (text.isEmpty())
        return true;
    if (text.size() > 3)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return text.toInt() <= 255;
}

QTextLayout::FormatRange rangeBetween(int a, int b, const QPalette &pal)
{
    QTextLayout::FormatRange r;
    a %= 4;
    b %= 4;
    r.start = std::min(a, b);
    r.length = std::abs(a - b);
    r.format.setBackground(pal.brush(QPalette::Highlight));
    r.format.setForeground(pal.brush(QPalette::HighlightedText));
    return r;
}

} // namespace

QCtmIPAddressEdit::QCtmIPAddressEdit(QWidget *parent)
    : QWidget(parent), d(new QCtmIPAddressEditPrivate)
{
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    setContextMenuPolicy(Qt::CustomContextMenu);
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);

    d->blinkTimer.setInterval(std::max(1, QApplication::cursorFlashTime() / 2));
    connect(&d->blinkTimer, &QTimer::timeout, this, [this] {
        d->caretVisible = !d->caretVisible;
        update();
    });
    connect(this, &QWidget::customContextMenuRequested, this,
            &QCtmIPAddressEdit::onCustomContextMenuRequested);

    d->copyAction = new QAction(tr("Copy"), this);
    d->copyAction->setShortcut(QKeySequence::Copy);
    d->copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(d->copyAction, &QAction::triggered, this, &QCtmIPAddressEdit::copy);
    d->pasteAction = new QAction(tr("Paste"), this);
    d->pasteAction->setShortcut(QKeySequence::Paste);
    d->pasteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(d->pasteAction, &QAction::triggered, this, &QCtmIPAddressEdit::paste);
    addAction(d->copyAction);
    addAction(d->pasteAction);

    QMetaObject::invokeMethod(this, "init", Qt::QueuedConnection);
}

QCtmIPAddressEdit::~QCtmIPAddressEdit()
{
    delete d;
}

void QCtmIPAddressEdit::init()
{
    QTextOption option(Qt::AlignCenter);
    for (int i = 0; i < 4; ++i) {
        d->sections[i].setTextOption(option);
        d->sections[i].setCacheEnabled(true);
        d->sections[i].setFont(font());
        layoutSection(i);
    }
    update();
}

void QCtmIPAddressEdit::layoutSection(int section)
{
    QTextLayout &layout = d->sections[section];
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setNumColumns(3);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    if (line.isValid())
        d->caretOffsetY = qRound(line.ascent()) - fontMetrics().ascent();
}

void QCtmIPAddressEdit::setText(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return;
    for (const QString &p : parts) {
        if (p.isEmpty() || p.size() > 3 || !acceptableSection(p))
            return;
    }
    for (int i = 0; i < 4; ++i)
        setSectionText(i, parts[i]);
    update();
}

QString QCtmIPAddressEdit::text() const
{
    QStringList parts;
    for (int i = 0; i < 4; ++i) {
        const QString t = d->sections[i].text();
        parts << (t.isEmpty() ? QStringLiteral("0") : t);
    }
    return parts.join(QLatin1Char('.'));
}

QString QCtmIPAddressEdit::sectionText(int section) const
{
    if (section < 0 || section > 3)
        return QString();
    return d->sections[section].text();
}

bool QCtmIPAddressEdit::setSectionText(int section, const QString &text)
{
    if (section < 0 || section > 3 || !acceptableSection(text))
        return false;
    d->sections[section].setText(text);
    layoutSection(section);
    emit editChanged();
    return true;
}

void QCtmIPAddressEdit::setReadOnly(bool readOnly)
{
    d->readOnly = readOnly;
    update();
}

bool QCtmIPAddressEdit::isReadOnly() const { return d->readOnly; }

void QCtmIPAddressEdit::clearSelection()
{
    for (auto &s : d->selections)
        s.clear();
}

bool QCtmIPAddressEdit::hasSelection() const
{
    return std::any_of(std::begin(d->selections), std::end(d->selections),
                       [](const auto &s) { return !s.isEmpty(); });
}

QPair<int, int> QCtmIPAddressEdit::sectionSelection(int section) const
{
    if (section < 0 || section > 3 || d->selections[section].isEmpty())
        return {0, 0};
    const auto &r = d->selections[section].first();
    return {r.start, r.length};
}

void QCtmIPAddressEdit::deleteSelection()
{
    for (int i = 0; i < 4; ++i) {
        if (d->selections[i].isEmpty())
            continue;
        const auto &r = d->selections[i].first();
        QString t = d->sections[i].text();
        t.remove(r.start, r.length);
        setSectionText(i, t);
        d->cursor = 4 * i + d->sections[i].text().size();
    }
    clearSelection();
}

int QCtmIPAddressEdit::cursorPosition() const { return d->cursor; }

int QCtmIPAddressEdit::currentSection() const { return std::min(d->cursor / 4, 3); }

void QCtmIPAddressEdit::createOrExtendSelection(int from, int to)
{
    auto &list = d->selections[currentSection()];
    if (list.isEmpty()) {
        list.append(rangeBetween(from, to, palette()));
        return;
    }
    auto &r = list.first();
    const int c = from % 4;
    const int target = to % 4;
    int anchor = c;
    if (r.length > 0 && c == r.start)
        anchor = r.start + r.length;
    else if (r.length > 0 && c == r.start + r.length)
        anchor = r.start;
    r.start = std::min(anchor, target);
    r.length = std::abs(anchor - target);
}

void QCtmIPAddressEdit::initFrameOption(QStyleOptionFrame *option) const
{
    option->initFrom(this);
    option->rect = contentsRect();
    option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
    option->midLineWidth = 0;
    option->state |= QStyle::State_Sunken;
    if (d->readOnly)
        option->state |= QStyle::State_ReadOnly;
    option->features = QStyleOptionFrame::None;
}

QRect QCtmIPAddressEdit::frameContents() const
{
    QStyleOptionFrame option;
    initFrameOption(&option);
    QRect r = style()->subElementRect(QStyle::SE_FrameContents, &option, this);
    if (r.isEmpty())
        r = QRect(QPoint(0, 0), size());
    return r;
}

QRect QCtmIPAddressEdit::sectionCellRect(int section) const
{
    const QRect r = frameContents();
    const int w = fontMetrics().horizontalAdvance(QStringLiteral(" 000 "));
    const int dot = fontMetrics().horizontalAdvance(QLatin1Char('.'));
    return QRect(r.left() + section * (w + dot), r.top(), w, r.height());
}

QRect QCtmIPAddressEdit::sectionTextRect(int section) const
{
    const QRect cell = sectionCellRect(section);
    const QTextLine line = d->sections[section].lineCount() > 0
                               ? d->sections[section].lineAt(0) : QTextLine();
    const qreal w = line.isValid() ? line.naturalTextWidth() : 0;
    const qreal h = line.isValid() ? line.height() : fontMetrics().height();
    const qreal x = cell.x() + (cell.width() - w) / 2.0;
    const qreal y = cell.y() + (cell.height() - h) / 2.0;
    return QRect(qRound(x), qRound(y), qRound(w), qRound(h));
}

int QCtmIPAddressEdit::cursorIndexAt(const QPoint &pos) const
{
    auto nearest = [this, &pos](int i) {
        const QTextLayout &layout = d->sections[i];
        if (layout.lineCount() == 0)
            return 0;
        return layout.lineAt(0).xToCursor(pos.x() - sectionTextRect(i).left());
    };
    for (int i = 0; i < 4; ++i) {
        const QRect cell = sectionCellRect(i);
        if (pos.x() >= cell.left() && pos.x() <= cell.right())
            return 4 * i + nearest(i);
    }
    if (pos.x() > sectionCellRect(3).right())
        return 12 + nearest(3);
    return 0;
}

QAction *QCtmIPAddressEdit::copyAction() const { return d->copyAction; }
QAction *QCtmIPAddressEdit::pasteAction() const { return d->pasteAction; }

QSize QCtmIPAddressEdit::minimumSizeHint() const
{
    ensurePolished();
    const QFontMetrics fm = fontMetrics();
    const QMargins m = contentsMargins();
    const int w = fm.horizontalAdvance(QStringLiteral(" 000 . 000 . 000 . 000 ")) + m.left() + m.right();
    const int h = fm.height() + std::max(2, fm.leading()) + m.top() + m.bottom();
    QStyleOptionFrame option;
    initFrameOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                     QSize(w, h).expandedTo(QApplication::globalStrut()), this);
}

QSize QCtmIPAddressEdit::sizeHint() const { return minimumSizeHint(); }

void QCtmIPAddressEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (event->modifiers() == Qt::NoModifier) {
        clearSelection();
        d->cursor = cursorIndexAt(event->pos());
        d->pressSection = std::min(d->cursor / 4, 3);
        d->anchor = d->cursor;
        d->dragging = true;
        update();
    } else if (event->modifiers() & Qt::ShiftModifier) {
        const int index = cursorIndexAt(event->pos());
        if (std::min(index / 4, 3) == currentSection()) {
            createOrExtendSelection(d->cursor, index);
            d->cursor = index;
            update();
        }
    }
}

void QCtmIPAddressEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier)
        d->dragging = false;
}

void QCtmIPAddressEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier)
        return;
    clearSelection();
    const int s = std::min(cursorIndexAt(event->pos()) / 4, 3);
    const int len = d->sections[s].text().size();
    d->selections[s].append(rangeBetween(0, len, palette()));
    d->cursor = 4 * s + len;
    update();
}

void QCtmIPAddressEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (event->modifiers() != Qt::NoModifier || !d->dragging)
        return;
    const int index = cursorIndexAt(event->pos());
    if (std::min(index / 4, 3) != d->pressSection)
        return;
    auto &list = d->selections[d->pressSection];
    if (!list.isEmpty()) {
        createOrExtendSelection(d->cursor, index);
    } else {
        list.append(rangeBetween(d->anchor, index, palette()));
    }
    d->cursor = index;
    update();
}

void QCtmIPAddressEdit::keyPressEvent(QKeyEvent *event)
{
    event->accept();   // Return and Escape never reach a dialog's buttons
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const QString keyText = event->text();
    const int s = currentSection();
    const int offset = d->cursor % 4;
    const QString t = d->sections[s].text();

    if (keyText == QLatin1String(".")) {
        if (s <= 2 && !t.isEmpty() && offset == t.size())
            d->cursor = 4 * (s + 1);
        update();
        return;
    }
    if (keyText.size() == 1 && keyText[0] >= QLatin1Char('0') && keyText[0] <= QLatin1Char('9')) {
        if (!d->readOnly) {
            if (hasSelection())
                deleteSelection();
            const int sec = currentSection();
            const int off = d->cursor % 4;
            QString cur = d->sections[sec].text();
            if (cur.size() < 3) {
                const bool appended = off >= cur.size();
                if (appended)
                    cur.append(keyText);
                else
                    cur.insert(off, keyText);
                if (setSectionText(sec, cur)) {
                    d->cursor += 1;
                    if (appended && cur.size() == 3 && sec <= 2)
                        d->cursor = 4 * (sec + 1);
                }
            }
        }
        update();
        return;
    }

    switch (event->key()) {
    case Qt::Key_Backspace:
        if (d->readOnly)
            break;
        if (hasSelection()) {
            deleteSelection();
        } else if (offset > 0 && !t.isEmpty()) {
            QString nt = t;
            nt.remove(offset - 1, 1);
            d->cursor -= 1;
            setSectionText(s, nt);
        } else if (offset == 0 && s >= 1) {
            QString prev = d->sections[s - 1].text();
            d->cursor = 4 * (s - 1) + prev.size();
            if (!prev.isEmpty()) {
                prev.chop(1);
                d->cursor -= 1;
            }
            setSectionText(s - 1, prev);
        }
        break;
    case Qt::Key_Delete:
        if (d->readOnly)
            break;
        if (hasSelection()) {
            deleteSelection();
        } else if (offset < t.size()) {
            QString nt = t;
            nt.remove(offset, 1);
            setSectionText(s, nt);
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (shift) {
            if (offset == 0)
                return;
            createOrExtendSelection(d->cursor, d->cursor - 1);
            d->cursor -= 1;
        } else if (hasSelection()) {
            clearSelection();
        } else if (d->cursor > 0) {
            d->cursor -= 1;
            const int ns = std::min(d->cursor / 4, 3);
            const int len = d->sections[ns].text().size();
            if (d->cursor % 4 > len)
                d->cursor = 4 * ns + len;
        }
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (shift) {
            if (offset == 3)
                return;
            createOrExtendSelection(d->cursor, d->cursor + 1);
            d->cursor += 1;
        } else if (hasSelection()) {
            clearSelection();
        } else if (d->cursor < 16) {
            if (offset != t.size())
                d->cursor += 1;
            else if (s <= 2)
                d->cursor = 4 * (s + 1);
        }
        break;
    case Qt::Key_Escape:
        clearSelection();
        break;
    default:
        break;
    }
    update();
}

void QCtmIPAddressEdit::focusInEvent(QFocusEvent *event)
{
    Q_UNUSED(event);
    d->caretVisible = true;
    d->blinkTimer.start();
    update();
}

void QCtmIPAddressEdit::focusOutEvent(QFocusEvent *event)
{
    d->caretVisible = false;
    d->blinkTimer.stop();
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        clearSelection();
    update();
    emit editFinished();
}

void QCtmIPAddressEdit::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter p(this);
    QStyleOptionFrame option;
    initFrameOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &p, this);

    const int dot = fontMetrics().horizontalAdvance(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        const QRect tr = sectionTextRect(i);
        d->sections[i].draw(&p, tr.topLeft(), d->selections[i], tr);
        if (i < 3) {
            const QRect cell = sectionCellRect(i);
            p.drawText(QRectF(cell.x() + cell.width(), tr.top(), dot, tr.height()),
                       QStringLiteral("."), QTextOption());
        }
    }
    if (d->caretVisible && hasFocus() && !d->readOnly) {
        const int s = d->cursor < 16 ? d->cursor / 4 : 3;
        const QRect tr = sectionTextRect(s);
        const int pos = std::min(d->cursor % 4, int(d->sections[s].text().size()));
        d->sections[s].drawCursor(&p, QPointF(tr.left(), tr.top() + d->caretOffsetY), pos);
    }
}

void QCtmIPAddressEdit::onCustomContextMenuRequested(const QPoint &pos)
{
    if (!d->menu)
        d->menu = new QMenu(this);
    d->menu->clear();
    const bool selected = std::any_of(std::begin(d->selections), std::end(d->selections),
                                      [](const auto &s) { return !s.isEmpty() && s.first().length > 0; });
    if (selected)
        d->menu->addAction(d->copyAction);
    if (!QApplication::clipboard()->text().isEmpty() && !d->readOnly)
        d->menu->addAction(d->pasteAction);
    if (!d->menu->isEmpty())
        d->menu->popup(mapToGlobal(pos));
}

void QCtmIPAddressEdit::copy()
{
    for (int i = 0; i < 4; ++i) {
        if (d->selections[i].isEmpty())
            continue;
        const auto &r = d->selections[i].first();
        QApplication::clipboard()->setText(d->sections[i].text().mid(r.start, r.length));
        return;
    }
}

void QCtmIPAddressEdit::paste()
{
    const QString clip = QApplication::clipboard()->text();
    if (d->readOnly || clip.isEmpty())
        return;
    if (clip.split(QLatin1Char('.'), Qt::KeepEmptyParts).size() == 4) {
        setText(clip);
        return;
    }
    const int s = currentSection();
    const QString t = d->sections[s].text();
    QString result;
    int cursor;
    if (!d->selections[s].isEmpty()) {
        const auto r = d->selections[s].first();
        result = t.left(r.start) + clip + t.mid(r.start + r.length);
        cursor = 4 * s + r.start + r.length;
    } else {
        result = t;
        result.insert(std::min(d->cursor % 4, int(t.size())), clip);
        cursor = d->cursor + 1;
    }
    if (result.size() > 3)
        return;
    setSectionText(s, result);
    d->cursor = cursor;
    clearSelection();
    update();
}
