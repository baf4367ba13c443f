#pragma once

#include <QWidget>

#include "local_config_records.h"

#include <functional>

namespace Ui { class CSysPathConfig; }
class QLineEdit;
class QNvrWebMessageBox;
class QPushButton;

// The "Path setting" page: the manual recording, screenshot and playback backup folders.
class CSysPathConfig : public QWidget
{
    Q_OBJECT
public:
    explicit CSysPathConfig(QWidget *parent = nullptr);
    ~CSysPathConfig() override;

    void loadPaths(const TStoragePaths *paths);
    QNvrWebMessageBox *messageBox() const { return m_msgBox; }
    QLineEdit *pathEdit(int row) const;
    QPushButton *openButton(int row) const;

    // Asks for a folder, starting at the given one; empty when cancelled. Tests replace it.
    using FolderChooser = std::function<QString(QWidget *parent, const QString &start)>;
    void setFolderChooser(FolderChooser chooser) { m_chooser = std::move(chooser); }

public slots:
    void OnManualRecrodBtnClicked();
    void OnScreenShotBtnClicked();
    void OnRecordBackupBtnClicked();
    void OnOpenManualRecrodBtnClicked();
    void OnOpenScreenShotBtnClicked();
    void OnOpenRecordBackupBtnClicked();
    void OnSaveBtnClicked();

private:
    void showPath(int row, const QString &path);
    void choose(int row);
    void open(int row);

    Ui::CSysPathConfig *ui;
    QNvrWebMessageBox *m_msgBox;
    FolderChooser m_chooser;
};
