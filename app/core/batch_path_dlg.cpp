#include "batch_path_dlg.h"
#include "ui_batch_path_dlg.h"

#include "app_globals.h"
#include "system_integration.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

BatchPathDlg::BatchPathDlg(QWidget *parent) : QDialog(parent), ui(new Ui::BatchPathDlg)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->label->setWordWrap(true);
    connect(ui->preDirBtn, &QPushButton::clicked, this, &BatchPathDlg::slotPreDirBtnClicked);
    connect(ui->nextDirBtn, &QPushButton::clicked, this, &BatchPathDlg::slotNextDirBtnClicked);
    connect(ui->openDirBtn, &QPushButton::clicked, this, &BatchPathDlg::slotOpenDirBtnClicked);
    ui->label_image->setAlignment(Qt::AlignCenter);
    ui->label_image->setScaledContents(true);
    ui->preDirBtn->installEventFilter(this);
    ui->nextDirBtn->installEventFilter(this);
    ui->openDirBtn->installEventFilter(this);
    m_opener = [](const QString &path) { openInExplorer(path); };
}

BatchPathDlg::~BatchPathDlg()
{
    delete ui;
}

QString BatchPathDlg::text() const { return ui->label->text(); }
bool BatchPathDlg::isPreviousEnabled() const { return ui->preDirBtn->isEnabled(); }
bool BatchPathDlg::isNextEnabled() const { return ui->nextDirBtn->isEnabled(); }
bool BatchPathDlg::isOpenEnabled() const { return ui->openDirBtn->isEnabled(); }

QPixmap BatchPathDlg::shownPicture() const
{
    const QPixmap *p = ui->label_image->pixmap();
    return p ? *p : QPixmap();
}

void BatchPathDlg::setSavedFiles(int kind, const QList<TSavedFileInfo> &files)
{
    m_currentIndex = 1;
    m_kind = kind;
    m_files = files;
    std::stable_sort(m_files.begin(), m_files.end());
    QTimer::singleShot(kFirstShowDelayMs, this, [this] {
        m_currentIndex = std::max(0, m_currentIndex - 1);
        updateStepButtons();
        showCurrent();
        ui->openDirBtn->setDefault(false);
    });
}

void BatchPathDlg::updateStepButtons()
{
    ui->preDirBtn->setEnabled(m_currentIndex != 0);
    ui->nextDirBtn->setEnabled(m_currentIndex != m_files.size() - 1);
}

QString BatchPathDlg::makeTitle(int viewIndex) const
{
    QString kind;
    if (m_kind == 0)
        kind = tr("screenshot");
    else if (m_kind == 1)
        kind = tr("video record");
    else
        kind = tr("unknown");
    return kind + QStringLiteral("-%1 [%2/%3]").arg(viewIndex + 1).arg(m_currentIndex + 1).arg(m_files.size());
}

void BatchPathDlg::showCurrent()
{
    // An empty list has nothing to show; the dialog keeps its previous look.
    if (m_currentIndex < 0 || m_currentIndex >= m_files.size())
        return;
    const TSavedFileInfo &entry = m_files[m_currentIndex];
    setWindowTitle(makeTitle(entry.viewIndex));
    QPixmap picture;
    if (!entry.failureText.isEmpty()) {
        ui->label->setText(entry.failureText);
        picture = QPixmap(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/no_image.png"));
        ui->openDirBtn->setEnabled(false);
    } else {
        ui->label->setText(tr("Save Path:%1").arg(entry.filePath));
        picture = m_kind == 0 ? QPixmap(entry.filePath) : entry.preview;
        ui->openDirBtn->setEnabled(true);
    }
    const QSize target = ui->label_image->size();
    if (!target.isEmpty() && !picture.isNull())
        picture = picture.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ui->label_image->setPixmap(picture);
}

void BatchPathDlg::slotPreDirBtnClicked()
{
    m_currentIndex = std::max(0, m_currentIndex - 1);
    updateStepButtons();
    showCurrent();
}

void BatchPathDlg::slotNextDirBtnClicked()
{
    m_currentIndex += 1;
    if (m_currentIndex >= m_files.size() - 1)
        m_currentIndex = std::max(0, int(m_files.size()) - 1);
    updateStepButtons();
    showCurrent();
}

void BatchPathDlg::slotOpenDirBtnClicked()
{
    if (m_currentIndex >= 0 && m_currentIndex < m_files.size() && m_opener)
        m_opener(m_files[m_currentIndex].filePath);
}

bool BatchPathDlg::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ui->preDirBtn || watched == ui->nextDirBtn || watched == ui->openDirBtn)
        && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void BatchPathDlg::closeEvent(QCloseEvent *event)
{
    m_files.clear();
    ui->label_image->setPixmap(QPixmap());
    event->accept();
}
