#pragma once

#include <QDialog>
#include <QList>
#include <QPixmap>

namespace Ui { class BatchPathDlg; }

// One saved result of a snapshot or recording of a video pane.
struct TSavedFileInfo
{
    int viewIndex = 0;       // pane index, from 0
    QString filePath;
    QString failureText;     // empty when the file was saved
    QPixmap preview;         // recordings only

    bool operator<(const TSavedFileInfo &other) const { return viewIndex < other.viewIndex; }
};

// Shows where the results just saved went, one at a time, with a preview and a button
// that opens the file manager on the current file.
class BatchPathDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kFirstShowDelayMs = 50;

    explicit BatchPathDlg(QWidget *parent = nullptr);
    ~BatchPathDlg() override;

    void setSavedFiles(int kind, const QList<TSavedFileInfo> &files);
    void showCurrent();
    QString makeTitle(int viewIndex) const;

    int currentIndex() const { return m_currentIndex; }
    QString text() const;
    bool isPreviousEnabled() const;
    bool isNextEnabled() const;
    bool isOpenEnabled() const;
    QPixmap shownPicture() const;

    // The file opener; the desktop's file manager by default (tests replace it).
    void setOpener(std::function<void(const QString &)> opener) { m_opener = std::move(opener); }

public slots:
    void slotPreDirBtnClicked();
    void slotNextDirBtnClicked();
    void slotOpenDirBtnClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void updateStepButtons();

    Ui::BatchPathDlg *ui;
    int m_currentIndex = 0;
    int m_kind = 0;
    QList<TSavedFileInfo> m_files;
    std::function<void(const QString &)> m_opener;
};
