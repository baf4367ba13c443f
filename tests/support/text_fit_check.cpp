#include "text_fit_check.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QtMath>
#include <QToolButton>

namespace vantora::test {

namespace {

// Heights get this much slack: a font's line height holds more than its glyphs.
constexpr int kHeightSlack = 3;

QString withoutMnemonic(QString text)
{
    for (int i = 0; i < text.size() - 1; ++i) {
        if (text.at(i) == QLatin1Char('&'))
            text.remove(i, 1);   // "&&" leaves one '&', skipped by the loop
    }
    return text;
}

int advance(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, fm.horizontalAdvance(line));
    return widest;
}

QString nameOf(const QWidget *w)
{
    if (!w->objectName().isEmpty())
        return w->objectName();
    // unnamed: the class under its nearest named ancestor
    QString path = QString::fromLatin1(w->metaObject()->className());
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
            path = p->objectName() + QLatin1Char('/') + path;
            break;
        }
    }
    return path;
}

// The part of the widget (its own coordinates) its ancestors up to the window leave on
// show. A scroll area's viewport scrolls instead of cutting, so the walk stops there.
QRect shownRect(const QWidget *w)
{
    QRect r = w->rect();
    QPoint offset;
    for (const QWidget *c = w; c && !c->isWindow(); c = c->parentWidget()) {
        const QWidget *p = c->parentWidget();
        if (!p)
            break;
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(p->parentWidget()))
            if (area->viewport() == p)
                break;
        offset += c->pos();
        r &= p->rect().translated(-offset);
    }
    return r;
}

struct Check {
    QString windowName;
    QList<ClippedText> found;

    void report(const QWidget *w, const QString &kind, const QString &text, int need, int room)
    {
        found << ClippedText{windowName, nameOf(w), kind, text, need, room};
    }

    // The text's box of that size aligned in `area`, checked against the area and what the
    // ancestors leave of it.
    void place(const QWidget *w, const QString &kind, const QString &text, QRect area, QSize need,
               Qt::Alignment align)
    {
        if (need.width() > area.width()) {
            report(w, kind, text, need.width(), area.width());
            return;
        }
        if (need.height() > area.height() + kHeightSlack) {
            report(w, kind + QLatin1String(" height"), text, need.height(), area.height());
            return;
        }
        QRect box(QPoint(), need);
        if (align & Qt::AlignRight)
            box.moveRight(area.right());
        else if (align & Qt::AlignHCenter)
            box.moveLeft(area.left() + (area.width() - need.width()) / 2);
        else
            box.moveLeft(area.left());
        box.moveTop(area.top() + qMax(0, (area.height() - need.height()) / 2));
        const QRect shown = shownRect(w);
        if (box.left() < shown.left() - 1 || box.right() > shown.right() + 1) {
            const int room = qMax(0, qMin(box.right(), shown.right()) - qMax(box.left(), shown.left()) + 1);
            report(w, kind + QLatin1String(" (cut by its parent)"), text, need.width(), room);
            return;
        }
        // a sibling stacked above it hides part of the text (widgets squeezed into each other)
        const QWidget *parent = w->parentWidget();
        if (!parent || w->isWindow())
            return;
        const QRect inParent = box.translated(w->pos()).adjusted(1, 1, -1, -1);
        const QObjectList &siblings = parent->children();
        for (int i = siblings.indexOf(const_cast<QWidget *>(w)) + 1; i < siblings.size(); ++i) {
            auto *s = qobject_cast<QWidget *>(siblings.at(i));
            if (!s || s->isWindow() || !s->isVisible() || s->testAttribute(Qt::WA_TransparentForMouseEvents)
                || !s->geometry().intersects(inParent))
                continue;
            const QRect hidden = s->geometry() & inParent;
            report(w, kind + QStringLiteral(" (covered by %1)").arg(nameOf(s)), text, need.width(),
                   need.width() - hidden.width());
            return;
        }
    }

    void label(const QLabel *l)
    {
        if (l->text().isEmpty() || (l->pixmap() && !l->pixmap()->isNull()) || l->movie())
            return;
        // a status label the program draws elided, its whole text in its tooltip
        if (l->property("textFitElide").toBool())
            return;
        const int m = l->margin();
        QRect cr = l->contentsRect().adjusted(m, m, -m, -m);
        const bool rich = l->textFormat() == Qt::RichText
                          || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
        QSize need;
        QString shown = l->text();
        if (rich) {
            QTextDocument doc;
            doc.setDefaultFont(l->font());
            doc.setDocumentMargin(0);
            doc.setHtml(l->text());
            shown = doc.toPlainText().simplified();
            if (shown.isEmpty())
                return;   // a picture only
            if (l->wordWrap()) {
                doc.setTextWidth(cr.width());
                need = QSize(qCeil(doc.idealWidth()), qCeil(doc.size().height()));
            } else {
                need = QSize(qCeil(doc.idealWidth()), qCeil(doc.size().height()));
            }
        } else {
            if (l->buddy())
                shown = withoutMnemonic(shown);
            const QFontMetrics fm = l->fontMetrics();
            if (l->wordWrap()) {
                need = fm.boundingRect(cr, int(l->alignment()) | Qt::TextWordWrap, shown).size();
            } else {
                need = QSize(advance(fm, shown), fm.height() * (shown.count(QLatin1Char('\n')) + 1));
            }
        }
        if (l->wordWrap() && need.height() > cr.height() + kHeightSlack) {
            report(l, QStringLiteral("wrapped label"), shown, need.height(), cr.height());
            return;
        }
        place(l, QStringLiteral("label"), shown, cr, need, l->alignment());
    }

    void button(const QAbstractButton *b)
    {
        const QString text = withoutMnemonic(b->text());
        if (text.trimmed().isEmpty())
            return;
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
        Qt::Alignment align = Qt::AlignHCenter;
        if (qobject_cast<const QCheckBox *>(b)) {
            area = b->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, b);
            align = Qt::AlignLeft;
        } else if (qobject_cast<const QRadioButton *>(b)) {
            area = b->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, b);
            align = Qt::AlignLeft;
        } else if (b->inherits("PushButton")) {
            area = b->rect();   // the skin's button: its text centred over the whole image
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
                return;
            if (tb->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
                need.setWidth(advance(fm, text));
            const int fw = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b);
            area = b->rect().adjusted(fw, fw, -fw, -fw);
        } else {
            return;   // a button that draws itself
        }
        place(b, QStringLiteral("button"), text, area, need, align);
    }

    void tabs(const QTabBar *bar)
    {
        const QFontMetrics fm = bar->fontMetrics();
        const bool vertical = bar->shape() == QTabBar::RoundedWest || bar->shape() == QTabBar::RoundedEast
                              || bar->shape() == QTabBar::TriangularWest || bar->shape() == QTabBar::TriangularEast;
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            const QString text = withoutMnemonic(bar->tabText(i));
            if (text.isEmpty())
                continue;
            QStyleOptionTab opt;
            opt.initFrom(bar);
            opt.rect = bar->tabRect(i);
            opt.text = bar->tabText(i);
            opt.shape = bar->shape();
            opt.icon = bar->tabIcon(i);
            opt.iconSize = bar->iconSize();
            opt.documentMode = bar->documentMode();
            if (QWidget *l = bar->tabButton(i, QTabBar::LeftSide))
                opt.leftButtonSize = l->size();
            if (QWidget *r = bar->tabButton(i, QTabBar::RightSide))
                opt.rightButtonSize = r->size();
            const QRect textRect = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar);
            const int room = vertical ? textRect.height() : textRect.width();
            const int need = advance(fm, text);
            if (need > room)
                report(bar, QStringLiteral("tab"), text, need, room);
        }
    }

    void header(const QHeaderView *h)
    {
        const QAbstractItemModel *model = h->model();
        if (!model)
            return;
        const int count = h->orientation() == Qt::Horizontal ? model->columnCount(h->rootIndex())
                                                            : model->rowCount(h->rootIndex());
        for (int logical = 0; logical < count; ++logical) {
            if (h->isSectionHidden(logical) || h->sectionSize(logical) <= 0)
                continue;
            const QString text = model->headerData(logical, h->orientation(), Qt::DisplayRole).toString();
            if (text.trimmed().isEmpty())
                continue;
            const QVariant fontData = model->headerData(logical, h->orientation(), Qt::FontRole);
            const QFont font = fontData.isValid() ? qvariant_cast<QFont>(fontData) : h->font();
            const QFontMetrics fm(font);
            QStyleOptionHeader opt;
            opt.initFrom(h);
            opt.section = logical;
            opt.orientation = h->orientation();
            opt.text = text;
            opt.textAlignment = Qt::Alignment(h->defaultAlignment());
            const int pos = h->sectionViewportPosition(logical);
            opt.rect = h->orientation() == Qt::Horizontal ? QRect(pos, 0, h->sectionSize(logical), h->height())
                                                          : QRect(0, pos, h->width(), h->sectionSize(logical));
            if (h->isSortIndicatorShown() && h->sortIndicatorSection() == logical)
                opt.sortIndicator = h->sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                                  : QStyleOptionHeader::SortUp;
            const QVariant icon = model->headerData(logical, h->orientation(), Qt::DecorationRole);
            QRect area = h->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, h);
            if (icon.isValid())
                area.setLeft(area.left() + h->style()->pixelMetric(QStyle::PM_SmallIconSize, &opt, h) + 2);
            const int need = advance(fm, text);
            if (need > area.width())
                report(h, QStringLiteral("header"), text, need, area.width());
        }
    }

    void groupBox(const QGroupBox *g)
    {
        if (g->title().isEmpty())
            return;
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.lineWidth = 1;
        opt.midLineWidth = 0;
        opt.textAlignment = g->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (g->isCheckable())
            opt.subControls |= QStyle::SC_GroupBoxCheckBox;
        if (g->isFlat())
            opt.features |= QStyleOptionFrame::Flat;
        const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        const QString text = withoutMnemonic(g->title());
        const int need = advance(g->fontMetrics(), text);
        const QRect shown = shownRect(g);
        const int right = qMin(shown.right(), g->rect().right());
        const int room = qMin(label.width(), right - label.left() + 1);
        if (need > room)
            report(g, QStringLiteral("group title"), text, need, room);
    }

    void combo(const QComboBox *c)
    {
        if (c->isEditable() || c->count() == 0)
            return;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = false;
        opt.frame = c->hasFrame();
        opt.currentText = c->currentText();
        opt.subControls = QStyle::SC_All;
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        const QFontMetrics fm = c->fontMetrics();
        // every item, not only the chosen one: the operator picks the others
        int widest = -1, need = 0;
        for (int i = 0; i < c->count(); ++i) {
            int w = fm.horizontalAdvance(c->itemText(i));
            if (!c->itemIcon(i).isNull())
                w += c->iconSize().width() + 4;
            if (w > need) {
                need = w;
                widest = i;
            }
        }
        if (widest >= 0 && need > field.width())
            report(c, QStringLiteral("combo"), c->itemText(widest), need, field.width());
    }

    void widget(const QWidget *w)
    {
        if (auto *l = qobject_cast<const QLabel *>(w))
            label(l);
        else if (auto *b = qobject_cast<const QAbstractButton *>(w))
            button(b);
        else if (auto *t = qobject_cast<const QTabBar *>(w))
            tabs(t);
        else if (auto *h = qobject_cast<const QHeaderView *>(w))
            header(h);
        else if (auto *c = qobject_cast<const QComboBox *>(w))
            combo(c);
        if (auto *g = qobject_cast<const QGroupBox *>(w))
            groupBox(g);
    }
};

bool shows(const QWidget *w)
{
    return w->isVisible() && w->width() > 0 && w->height() > 0 && !shownRect(w).isEmpty();
}

} // namespace

QString ClippedText::describe(const QString &language) const
{
    return QStringLiteral("%1 | %2 | %3 | %4 \"%5\" needs %6 px, has %7")
        .arg(window, object, language, kind, text)
        .arg(need)
        .arg(room);
}

QList<ClippedText> clippedTexts(QWidget *window, const QString &windowName)
{
    Check check{windowName, {}};
    if (!window || !window->isVisible())
        return check.found;
    if (shows(window))
        check.widget(window);
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // another window (a dialog, a popup) is checked as a window of its own
        if (w->window() != window->window() || !shows(w))
            continue;
        check.widget(w);
    }
    return check.found;
}

bool saveWindowShot(QWidget *window, const QString &dir, const QString &name)
{
    if (!window || !QDir().mkpath(dir))
        return false;
    return window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace vantora::test
