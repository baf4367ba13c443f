#pragma once
// The patrol scheme editor: the scheme table (check to delete, radio to enable) and the
// details of the selected scheme. Every action goes straight to PatrolSchemeManager.

#include "drop_shadow_widget.h"
#include "patrol_scheme_manager.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

class QStandardItemModel;
class SplitScreenConsoleWidget;

namespace Ui {
class PatrolConfigDlg;
}

// Column 0 of the scheme table: a check box for checkable items, then the text.
class CheckBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    static QRect boxRect(const QRect &cell);
};

// Column 1: the enabled scheme's radio button; a release anywhere in the cell picks the row.
class RadioButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
signals:
    void radioButtonClicked(int row);
};

// A horizontal header whose first section carries a check-all box.
class CheckBoxHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit CheckBoxHeaderView(QWidget *parent = nullptr);
    bool isChecked() const { return m_checked; }
signals:
    void checkStateChanged(bool checked);
protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
private:
    bool m_checked = false;
    int m_checkSection = 0;
};

class PatrolConfigDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit PatrolConfigDlg(QWidget *parent = nullptr);
    ~PatrolConfigDlg() override;

    void reloadScheme();
    void showScheme(const PatrolScheme &scheme);
    void initSchemeTable();
    void showDevices(const PatrolScheme &scheme);
    QList<int> getSelectedDeviceIndexes() const;

    QString currentSchemeId() const { return m_curSchemeId; }
    QStandardItemModel *schemeModel() const { return m_schemeModel; }
    CheckBoxHeaderView *headerView() const { return m_headerView; }
    SplitScreenConsoleWidget *splitScreenWidget() const { return m_splitScreenWidget; }

public slots:
    void onbtnCloseclicked();
    void onHeaderCheckStateChanged(bool checked);
    void onRadioButtonClicked(int row);
    void onBtnAddSchemeClicked();
    void onBtnDelSchemeClicked();
    void onTableRowClicked(const QModelIndex &index);
    void onBtnAddDeviceClicked();
    void onBtnDelDeviceClicked();
    void onBtnSaveSchemeClicked();
    void slotSwitchSplitScreen(int ScreenNumber);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void onFollowSplitClicked(bool checked);
    void showTips(const QString &text);
    void flashDeviceTips();

    Ui::PatrolConfigDlg *ui = nullptr;
    QStandardItemModel *m_schemeModel = nullptr;
    CheckBoxHeaderView *m_headerView = nullptr;
    CheckBoxDelegate *m_checkDelegate = nullptr;
    RadioButtonDelegate *m_radioDelegate = nullptr;
    SplitScreenConsoleWidget *m_splitScreenWidget = nullptr;
    QString m_curSchemeId;
    int m_curRow = -1;
};
