#include "text_fit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHelpEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QStylePainter>
#include <QTabBar>
#include <QTextDocument>
#include <QtMath>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace TextFit {

namespace {

const char *const kElide = "textFitElide";
// A little more than the text's advance: glyphs reach past it by a pixel or two.
constexpr int kSlack = 2;
constexpr int kHeightSlack = 3;

QString withoutMnemonic(QString text)
{
    for (int i = 0; i < text.size() - 1; ++i)
        if (text.at(i) == QLatin1Char('&'))
            text.remove(i, 1);
    return text;
}

int advance(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, fm.horizontalAdvance(line));
    return widest;
}

// What a widget lacks to show its text: extra width and height, both 0 when it fits.
struct Lack {
    int dx = 0, dy = 0;
    bool any() const { return dx > 0 || dy > 0; }
};

bool isRich(const QLabel *l)
{
    return l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
}

QSize labelNeed(const QLabel *l, const QRect &cr, bool wrap)
{
    if (isRich(l)) {
        QTextDocument doc;
        doc.setDefaultFont(l->font());
        doc.setDocumentMargin(0);
        doc.setHtml(l->text());
        if (doc.toPlainText().trimmed().isEmpty())
            return QSize();
        if (wrap)
            doc.setTextWidth(cr.width());
        return QSize(qCeil(doc.idealWidth()), qCeil(doc.size().height()));
    }
    const QString text = l->buddy() ? withoutMnemonic(l->text()) : l->text();
    const QFontMetrics fm = l->fontMetrics();
    if (wrap)
        return fm.boundingRect(cr, int(l->alignment()) | Qt::TextWordWrap, text).size();
    return QSize(advance(fm, text), fm.height() * (text.count(QLatin1Char('\n')) + 1));
}

QRect labelArea(const QLabel *l)
{
    const int m = l->margin();
    return l->contentsRect().adjusted(m, m, -m, -m);
}

Lack labelLack(QLabel *l)
{
    if (l->text().isEmpty() || (l->pixmap() && !l->pixmap()->isNull()) || l->movie()
        || l->property(kElide).toBool())
        return {};
    const QRect cr = labelArea(l);
    const QSize need = labelNeed(l, cr, l->wordWrap());
    if (need.isEmpty())
        return {};
    Lack lack;
    if (need.width() > cr.width())
        lack.dx = need.width() - cr.width() + kSlack;
    if (need.height() > cr.height() + kHeightSlack)
        lack.dy = need.height() - cr.height();
    // a single line in a label with room for two wraps instead, when two lines hold it
    if (lack.dx > 0 && !l->wordWrap() && !isRich(l) && !l->text().contains(QLatin1Char('\n'))
        && cr.height() >= 2 * l->fontMetrics().lineSpacing() && l->text().contains(QLatin1Char(' '))) {
        const QSize wrapped = labelNeed(l, cr, true);
        if (wrapped.width() <= cr.width() && wrapped.height() <= cr.height() + kHeightSlack) {
            l->setWordWrap(true);
            return {};
        }
    }
    return lack;
}

Lack buttonLack(const QAbstractButton *b)
{
    const QString text = withoutMnemonic(b->text());
    if (text.trimmed().isEmpty())
        return {};
    const QFontMetrics fm = b->fontMetrics();
    QSize need(advance(fm, text), fm.height());
    if (!b->icon().isNull())
        need.rwidth() += b->iconSize().width() + 4;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    QRect area;
    if (qobject_cast<const QCheckBox *>(b)) {
        area = b->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, b);
    } else if (qobject_cast<const QRadioButton *>(b)) {
        area = b->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, b);
    } else if (b->inherits("PushButton")) {
        area = b->rect();
    } else if (auto *pb = qobject_cast<const QPushButton *>(b)) {
        if (pb->isFlat())
            opt.features |= QStyleOptionButton::Flat;
        if (pb->menu()) {
            opt.features |= QStyleOptionButton::HasMenu;
            need.rwidth() += b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, b);
        }
        area = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    } else if (auto *tb = qobject_cast<const QToolButton *>(b)) {
        if (tb->toolButtonStyle() == Qt::ToolButtonIconOnly
            || (tb->toolButtonStyle() == Qt::ToolButtonFollowStyle && !tb->icon().isNull()))
            return {};
        if (tb->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
            need.setWidth(advance(fm, text));
        const int fw = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b);
        area = b->rect().adjusted(fw, fw, -fw, -fw);
    } else {
        return {};
    }
    Lack lack;
    // a grown button keeps a little room either side of its text
    if (need.width() > area.width())
        lack.dx = need.width() - area.width() + kSlack + 6;
    if (need.height() > area.height() + kHeightSlack)
        lack.dy = need.height() - area.height();
    return lack;
}

Lack groupLack(const QGroupBox *g)
{
    if (g->title().isEmpty())
        return {};
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.textAlignment = g->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (g->isFlat())
        opt.features |= QStyleOptionFrame::Flat;
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    const int need = advance(g->fontMetrics(), withoutMnemonic(g->title()));
    const int room = qMin(label.width(), g->rect().right() - label.left() + 1);
    Lack lack;
    if (need > room)
        lack.dx = need - room + kSlack + 4;
    return lack;
}

Lack comboLack(const QComboBox *c)
{
    if (c->isEditable() || c->count() == 0 || c->property(kElide).toBool())
        return {};
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = false;
    opt.frame = c->hasFrame();
    opt.currentText = c->currentText();
    opt.subControls = QStyle::SC_All;
    const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    const QFontMetrics fm = c->fontMetrics();
    int need = 0;
    for (int i = 0; i < c->count(); ++i) {
        int w = fm.horizontalAdvance(c->itemText(i));
        if (!c->itemIcon(i).isNull())
            w += c->iconSize().width() + 4;
        need = qMax(need, w);
    }
    Lack lack;
    if (need > field.width())
        lack.dx = need - field.width() + kSlack;
    return lack;
}

// Header sections too narrow for their titles are widened; a view whose sections stretch
// to its width grows instead. The width the view lacks.
int fitHeader(QHeaderView *h)
{
    const QAbstractItemModel *model = h->model();
    if (!model || h->orientation() != Qt::Horizontal)
        return 0;
    int lacking = 0;
    bool widened = false;
    for (int logical = 0; logical < model->columnCount(h->rootIndex()); ++logical) {
        if (h->isSectionHidden(logical) || h->sectionSize(logical) <= 0)
            continue;
        const QString text = model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        if (text.trimmed().isEmpty())
            continue;
        const QVariant fontData = model->headerData(logical, Qt::Horizontal, Qt::FontRole);
        const QFontMetrics fm(fontData.isValid() ? qvariant_cast<QFont>(fontData) : h->font());
        QStyleOptionHeader opt;
        opt.initFrom(h);
        opt.section = logical;
        opt.orientation = Qt::Horizontal;
        opt.text = text;
        opt.rect = QRect(0, 0, h->sectionSize(logical), h->height());
        if (h->isSortIndicatorShown() && h->sortIndicatorSection() == logical)
            opt.sortIndicator = QStyleOptionHeader::SortDown;
        QRect area = h->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, h);
        if (model->headerData(logical, Qt::Horizontal, Qt::DecorationRole).isValid())
            area.setLeft(area.left() + h->style()->pixelMetric(QStyle::PM_SmallIconSize, &opt, h) + 2);
        const int need = advance(fm, text);
        if (need <= area.width())
            continue;
        const int wanted = h->sectionSize(logical) + need - area.width() + kSlack + 4;
        const QHeaderView::ResizeMode mode = h->sectionResizeMode(logical);
        if (mode == QHeaderView::Stretch || (h->stretchLastSection() && logical == h->logicalIndex(h->count() - 1))) {
            lacking += wanted - h->sectionSize(logical);
            h->setMinimumSectionSize(qMax(h->minimumSectionSize(), qMin(wanted, 400)));
        } else if (mode == QHeaderView::Interactive || mode == QHeaderView::Fixed) {
            h->resizeSection(logical, wanted);
            widened = true;
        }
    }
    // widened sections now past the view's width: it grows by what they take beyond it
    if (widened && h->length() > h->width())
        lacking = qMax(lacking, h->length() - h->width());
    return lacking;
}

bool inLayout(const QWidget *w)
{
    const QWidget *p = w->parentWidget();
    return p && p->layout() && p->layout()->indexOf(const_cast<QWidget *>(w)) >= 0;
}

bool isScrollViewport(const QWidget *w)
{
    auto *area = w ? qobject_cast<const QAbstractScrollArea *>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w;
}

QList<QWidget *> shownSiblings(const QWidget *w)
{
    QList<QWidget *> out;
    if (!w->parentWidget())
        return out;
    for (QObject *o : w->parentWidget()->children()) {
        auto *s = qobject_cast<QWidget *>(o);
        if (s && s != w && !s->isWindow() && !s->isHidden())
            out << s;
    }
    return out;
}

void growWindow(QWidget *win, int dx, int dy)
{
    if (win->isMaximized() || win->isFullScreen())
        return;
    QSize room(4096, 4096);
    if (QScreen *s = win->screen())
        room = s->availableGeometry().size();
    const QSize want(qMin(win->width() + qMax(dx, 0), qMax(room.width(), win->width())),
                     qMin(win->height() + qMax(dy, 0), qMax(room.height(), win->height())));
    if (want == win->size())
        return;
    if (win->minimumSize() == win->maximumSize())
        win->setFixedSize(want);
    else {
        win->setMaximumSize(win->maximumSize().expandedTo(want));
        win->resize(want);
    }
}

void grow(QWidget *w, int dx, int dy, int depth = 0);

// Makes the parent hold its children again once one of them grew.
void holdChildren(QWidget *p, int depth)
{
    if (!p || isScrollViewport(p))
        return;
    int dx = 0, dy = 0;
    if (p->layout()) {
        const QSize min = p->layout()->totalMinimumSize();
        dx = min.width() - p->width();
        dy = p->layout()->hasHeightForWidth() ? p->layout()->totalHeightForWidth(p->width()) - p->height()
                                              : min.height() - p->height();
    } else {
        QRect bound;
        for (QObject *o : p->children()) {
            auto *c = qobject_cast<QWidget *>(o);
            if (c && !c->isWindow() && !c->isHidden())
                bound |= c->geometry();
        }
        if (bound.isNull())
            return;
        dx = bound.right() + 1 - p->width();
        dy = bound.bottom() + 1 - p->height();
    }
    if (dx > 0 || dy > 0)
        grow(p, qMax(dx, 0), qMax(dy, 0), depth + 1);
}

void grow(QWidget *w, int dx, int dy, int depth)
{
    if ((dx <= 0 && dy <= 0) || depth > 12)
        return;
    if (w->isWindow()) {
        growWindow(w, dx, dy);
        return;
    }
    QWidget *p = w->parentWidget();
    const QSize want = w->size() + QSize(qMax(dx, 0), qMax(dy, 0));
    if (inLayout(w)) {
        w->setMaximumSize(w->maximumSize().expandedTo(want));
        w->setMinimumSize(w->minimumSize().expandedTo(QSize(dx > 0 ? want.width() : 0, dy > 0 ? want.height() : 0)));
        p->layout()->activate();
        holdChildren(p, depth);
        return;
    }
    // placed by hand: grow into free room, else move what stands beyond it aside
    const QRect old = w->geometry();
    QRect wanted(old.topLeft(), want);
    int shiftX = 0, shiftY = 0;
    const QList<QWidget *> siblings = shownSiblings(w);
    for (QWidget *s : siblings) {
        const QRect g = s->geometry();
        if (!g.intersects(wanted) || g.intersects(old))
            continue;
        if (dx > 0 && g.left() > old.right() && g.top() <= wanted.bottom() && g.bottom() >= wanted.top())
            shiftX = qMax(shiftX, wanted.right() + 1 - g.left() + 4);
        if (dy > 0 && g.top() > old.bottom() && g.left() <= wanted.right() && g.right() >= wanted.left())
            shiftY = qMax(shiftY, wanted.bottom() + 1 - g.top() + 2);
    }
    // a right-aligned text grows to the left when the room is there
    if (shiftX > 0 && qobject_cast<QLabel *>(w) && (static_cast<QLabel *>(w)->alignment() & Qt::AlignRight)) {
        const QRect left(old.left() - dx, old.top(), dx, old.height());
        bool free = left.left() >= 0;
        for (QWidget *s : siblings)
            free = free && !s->geometry().intersects(left);
        if (free) {
            wanted.moveLeft(old.left() - dx);
            shiftX = 0;
        }
    }
    for (QWidget *s : siblings) {
        const QRect g = s->geometry();
        QPoint to = g.topLeft();
        if (shiftX > 0 && g.left() > old.right())
            to.rx() += shiftX;
        if (shiftY > 0 && g.top() > old.bottom())
            to.ry() += shiftY;
        if (to != g.topLeft())
            s->move(to);
    }
    if (w->maximumSize().width() < want.width() || w->maximumSize().height() < want.height())
        w->setMaximumSize(w->maximumSize().expandedTo(want));
    if (w->minimumSize() == old.size())
        w->setMinimumSize(want);
    w->setGeometry(wanted);
    holdChildren(p, depth);
}

Lack lackOf(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return labelLack(l);
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return buttonLack(b);
    if (auto *c = qobject_cast<QComboBox *>(w))
        return comboLack(c);
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return groupLack(g);
    return {};
}

bool shows(const QWidget *w) { return w->isVisible() && w->width() > 0 && w->height() > 0; }

bool hasText(const QWidget *w)
{
    if (auto *l = qobject_cast<const QLabel *>(w))
        return !l->text().isEmpty();
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return !b->text().trimmed().isEmpty();
    return false;
}

// A layout given less than its minimum squeezes its widgets into each other: a text widget
// overlapped by a neighbour of the same layout.
bool squeezed(QWidget *p)
{
    QLayout *layout = p->layout();
    if (!layout)
        return false;
    const QSize min = layout->totalMinimumSize();
    if (min.width() <= p->width() && min.height() <= p->height())
        return false;
    QList<QWidget *> texts, all;
    for (QWidget *c : p->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (c->isWindow() || !shows(c))
            continue;
        all << c;
        if (hasText(c))
            texts << c;
    }
    for (QWidget *t : texts)
        for (QWidget *o : all)
            if (o != t && (o->geometry() & t->geometry()).width() > 1 && (o->geometry() & t->geometry()).height() > 1)
                return true;
    return false;
}

// ---- elided status labels: drawn elided, their own text kept as it is

bool elidedLabelFits(const QLabel *l)
{
    return isRich(l) || l->wordWrap() || l->fontMetrics().horizontalAdvance(l->text()) <= labelArea(l).width();
}

// Draws the label as QLabel does (its frame, then its text), with the text elided.
void paintElided(QLabel *l)
{
    QPainter p(l);
    QStyleOptionFrame frame;
    frame.initFrom(l);
    frame.frameShape = QFrame::Shape(int(l->frameShape()));
    frame.rect = l->frameRect();
    frame.lineWidth = l->lineWidth();
    frame.midLineWidth = l->midLineWidth();
    l->style()->drawControl(QStyle::CE_ShapedFrame, &frame, &p, l);
    const QRect area = labelArea(l);
    const QString shown = l->fontMetrics().elidedText(l->text(), Qt::ElideRight, area.width());
    l->style()->drawItemText(&p, area, int(QStyle::visualAlignment(l->layoutDirection(), l->alignment())),
                             l->palette(), l->isEnabled(), shown, l->foregroundRole());
}

// ---- elided combo boxes: the current text drawn elided, the items kept whole

// QComboBox fills its style option in a protected member; a pointer to it taken through a
// class that makes it public calls it on any combo box.
struct ComboOption : QComboBox {
    using QComboBox::initStyleOption;
};

QStyleOptionComboBox comboOption(const QComboBox *c)
{
    QStyleOptionComboBox opt;
    void (QComboBox::*init)(QStyleOptionComboBox *) const = &ComboOption::initStyleOption;
    (c->*init)(&opt);
    return opt;
}

// The width the label of the box has for its text: its edit field, less the style's pixel
// either side and the icon.
int comboTextRoom(const QComboBox *c, const QStyleOptionComboBox &opt)
{
    int room = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).width() - 2;
    if (!opt.currentIcon.isNull())
        room -= opt.iconSize.width() + 4;
    return room;
}

bool elidedComboFits(const QComboBox *c)
{
    if (c->isEditable() || c->currentText().isEmpty())
        return true;
    const QStyleOptionComboBox opt = comboOption(c);
    return c->fontMetrics().horizontalAdvance(opt.currentText) <= comboTextRoom(c, opt);
}

// Draws the box as QComboBox does (frame and arrow, then the label), with the text elided.
void paintElided(QComboBox *c)
{
    QStylePainter p(c);
    p.setPen(c->palette().color(QPalette::Text));
    QStyleOptionComboBox opt = comboOption(c);
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    opt.currentText = c->fontMetrics().elidedText(opt.currentText, Qt::ElideMiddle, comboTextRoom(c, opt));
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

// ---- cells of item views

bool cellTip(QAbstractItemView *view, QHelpEvent *e)
{
    const QModelIndex index = view->indexAt(e->pos());
    if (!index.isValid() || index.data(Qt::ToolTipRole).isValid())
        return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return false;
    const QRect cell = view->visualRect(index);
    const QVariant fontData = index.data(Qt::FontRole);
    const QFontMetrics fm(fontData.isValid() ? qvariant_cast<QFont>(fontData) : view->font());
    int room = cell.width() - 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    if (index.data(Qt::DecorationRole).isValid())
        room -= view->iconSize().isValid() ? view->iconSize().width() + 4 : 20;
    if (index.flags() & Qt::ItemIsUserCheckable)
        room -= view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view) + 4;
    if (advance(fm, text) <= room)
        return false;
    QToolTip::showText(e->globalPos(), text, view->viewport(), cell);
    return true;
}

class Filter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *o, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::LayoutRequest:
        case QEvent::LanguageChange:
            if (o->isWidgetType())
                queue(static_cast<QWidget *>(o)->window());
            break;
        case QEvent::Paint:
            if (auto *l = qobject_cast<QLabel *>(o))
                if (l->property(kElide).toBool() && !elidedLabelFits(l)) {
                    paintElided(l);
                    return true;
                }
            if (auto *c = qobject_cast<QComboBox *>(o))
                if (c->property(kElide).toBool() && !elidedComboFits(c)) {
                    paintElided(c);
                    return true;
                }
            break;
        case QEvent::ToolTip:
            if (auto *l = qobject_cast<QLabel *>(o))
                if (l->property(kElide).toBool() && l->toolTip().isEmpty() && !elidedLabelFits(l)) {
                    QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), l->text(), l);
                    return true;
                }
            if (auto *c = qobject_cast<QComboBox *>(o))
                if (c->property(kElide).toBool() && c->toolTip().isEmpty() && !elidedComboFits(c)) {
                    QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), c->currentText(), c);
                    return true;
                }
            if (o->isWidgetType())
                if (auto *view = qobject_cast<QAbstractItemView *>(static_cast<QWidget *>(o)->parentWidget()))
                    if (view->viewport() == o)
                        return cellTip(view, static_cast<QHelpEvent *>(e));
            break;
        default:
            break;
        }
        return false;
    }

private:
    void queue(QWidget *window)
    {
        if (!window || m_queued.contains(window) || window->windowType() == Qt::ToolTip
            || window->windowType() == Qt::Popup)
            return;
        m_queued.insert(window);
        QPointer<QWidget> guard(window);
        QTimer::singleShot(0, this, [this, guard, window] {
            m_queued.remove(window);
            if (guard && guard->isVisible())
                fitWindow(guard);
        });
    }

    QSet<QWidget *> m_queued;
};

} // namespace

bool fitWindow(QWidget *window)
{
    if (!window)
        return false;
    bool changed = false;
    for (int pass = 0; pass < 4; ++pass) {
        bool grew = false;
        QList<QWidget *> all = window->findChildren<QWidget *>();
        all.prepend(window);
        for (QWidget *w : all) {
            if (w->window() != window || !shows(w))
                continue;
            if (auto *h = qobject_cast<QHeaderView *>(w)) {
                const int before = h->length();
                const int lacking = fitHeader(h);
                grew = grew || h->length() != before;
                if (lacking > 0)
                    if (auto *view = qobject_cast<QWidget *>(h->parentWidget())) {
                        grow(view, lacking, 0);
                        grew = true;
                    }
                continue;
            }
            if (squeezed(w)) {
                const QSize before = window->size();
                holdChildren(w, 0);
                grew = grew || window->size() != before;
            }
            const Lack lack = lackOf(w);
            if (lack.any()) {
                const QSize before = w->size();
                grow(w, lack.dx, lack.dy);
                grew = grew || w->size() != before;
            }
        }
        if (!grew)
            break;
        changed = true;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    return changed;
}

void install()
{
    static QPointer<Filter> filter;
    if (filter || !qApp)
        return;
    filter = new Filter(qApp);
    qApp->installEventFilter(filter);
}

void setElided(QLabel *label, bool on)
{
    if (!label)
        return;
    label->setProperty(kElide, on);
    label->update();
}

void setElided(QComboBox *combo, bool on)
{
    if (!combo)
        return;
    combo->setProperty(kElide, on);
    combo->update();
}

} // namespace TextFit
