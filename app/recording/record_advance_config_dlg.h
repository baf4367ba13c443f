#pragma once
// How one strategy stores its video: full-storage policy, file length, stream, audio and
// the storage roots it writes under. Reads the caller's working copy when built and
// writes it back on Save.

#include "drop_shadow_widget.h"

#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;
struct RecordScheme;

class recordAdvanceConfigDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    // roots: the storage roots in list order; by default LocalConfig's list.
    explicit recordAdvanceConfigDlg(RecordScheme *scheme, QWidget *parent = nullptr);
    recordAdvanceConfigDlg(RecordScheme *scheme, const QStringList &roots, QWidget *parent = nullptr);

    bool m_bChanged = false;

    QList<QCheckBox *> pathBoxes() const { return m_pathBoxes; }
    // The operator's folder choice (a mount point's root becomes its "Vantora" folder):
    // joins the storage list and is checked here. Empty when it cannot be made.
    QString addPath(const QString &picked);
    // Takes the folder of box index out of the storage list; refused (false, with a hint)
    // while a running recording writes there or when it is the last folder.
    bool removePath(int index);

public slots:
    void on_m_btnOK_clicked();
    void onCbxPathClicked(bool checked);
    void on_m_btnCancle_clicked();
    void on_m_btnClose_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build(const QStringList &roots);
    // listed: a folder of the storage list (removable); else a stored path that is not
    QCheckBox *addPathBox(const QString &path, bool listed);
    void onAddPathClicked();

    RecordScheme *m_scheme = nullptr;
    QLabel *m_lblTitle = nullptr;
    QPushButton *m_btnClose = nullptr;
    QRadioButton *m_radioDelete = nullptr;
    QRadioButton *m_radioStop = nullptr;
    QComboBox *m_cbxFileLength = nullptr;
    QComboBox *m_cbxStreamType = nullptr;
    QCheckBox *m_chkAudio = nullptr;
    QGridLayout *m_pathGrid = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancle = nullptr;
    QPushButton *m_btnAddPath = nullptr;
    QList<QCheckBox *> m_pathBoxes;   // roots in list order, then stored paths that are no roots
    QList<QPushButton *> m_removeButtons;   // per box; null for stored paths that are no roots
    QStringList m_paths;              // the path of each box
};
