#pragma once

#include <QWidget>

class QAction;
class QStyleOptionFrame;
struct QCtmIPAddressEditPrivate;

// A line-edit-like editor for a dotted IPv4 address: four sections of up to three
// digits with fixed dots between them, a caret, selection within one section, and copy
// and paste through the clipboard.
class QCtmIPAddressEdit : public QWidget
{
    Q_OBJECT
public:
    explicit QCtmIPAddressEdit(QWidget *parent = nullptr);
    ~QCtmIPAddressEdit() override;

    void setText(const QString &address);
    QString text() const;
    bool setSectionText(int section, const QString &text);
    QString sectionText(int section) const;

    void setReadOnly(bool readOnly);
    bool isReadOnly() const;

    void clearSelection();
    bool hasSelection() const;
    void deleteSelection();
    // The selected part of a section: start and length (both 0 when there is none).
    QPair<int, int> sectionSelection(int section) const;

    int cursorPosition() const;   // 4 x section + offset
    int cursorIndexAt(const QPoint &pos) const;
    QRect sectionTextRect(int section) const;
    QRect sectionCellRect(int section) const;

    QAction *copyAction() const;
    QAction *pasteAction() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void editChanged();
    void editFinished();

public slots:
    void init();
    void onCustomContextMenuRequested(const QPoint &pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void initFrameOption(QStyleOptionFrame *option) const;
    QRect frameContents() const;
    int currentSection() const;
    void layoutSection(int section);
    void createOrExtendSelection(int from, int to);
    void copy();
    void paste();

    QCtmIPAddressEditPrivate *d;
};
