#include "record_advance_config_dlg.h"

#include "local_config.h"
#include "record_hint_box.h"
#include "record_schedule_manager.h"
#include "record_scheme.h"
#include "skin_utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

const int kFileLengths[7] = {5, 10, 20, 30, 40, 50, 60};

bool samePath(const QString &a, const QString &b)
{
    return a == b || QDir::cleanPath(a) == QDir::cleanPath(b);
}

} // namespace

recordAdvanceConfigDlg::recordAdvanceConfigDlg(RecordScheme *scheme, QWidget *parent)
    : DropShadowWidget(parent), m_scheme(scheme)
{
    build(LocalConfig::instance()->getStorageRoots());
}

recordAdvanceConfigDlg::recordAdvanceConfigDlg(RecordScheme *scheme, const QStringList &roots, QWidget *parent)
    : DropShadowWidget(parent), m_scheme(scheme)
{
    build(roots);
}

void recordAdvanceConfigDlg::build(const QStringList &roots)
{
    setObjectName(QStringLiteral("recordAdvanceConfigDlg"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(622, 270);
    const auto named = [](QWidget *w, const char *name) { w->setObjectName(QLatin1String(name)); return w; };

    m_lblTitle = new QLabel(tr("Advanced Configuration"), this);
    named(m_lblTitle, "m_lblTitle");
    m_lblTitle->setAlignment(Qt::AlignCenter);
    m_btnClose = new QPushButton(this);
    named(m_btnClose, "m_btnClose");
    m_btnClose->setMaximumSize(20, 20);

    auto *policy = new QGroupBox(tr("Save Policy"), this);
    named(policy, "groupBox");
    m_radioDelete = new QRadioButton(tr("Delete the old video when it's full"), policy);
    named(m_radioDelete, "m_radioDelete");
    m_radioStop = new QRadioButton(tr("Stop the video when it's full"), policy);
    named(m_radioStop, "m_radioStop");
    auto *policyRow = new QHBoxLayout(policy);
    policyRow->addWidget(m_radioDelete);
    policyRow->addWidget(m_radioStop);

    auto *file = new QGroupBox(tr(" File config"), this);
    named(file, "groupBox_4");
    m_cbxFileLength = new QComboBox(file);
    named(m_cbxFileLength, "m_cbxFileLength");
    m_cbxStreamType = new QComboBox(file);
    named(m_cbxStreamType, "m_cbxStreamType");
    m_chkAudio = new QCheckBox(tr("Record Audio"), file);
    named(m_chkAudio, "m_chkAudio");
    auto *fileRow = new QHBoxLayout(file);
    fileRow->addWidget(named(new QLabel(tr("Single File time"), file), "label_2"));
    fileRow->addWidget(m_cbxFileLength);
    fileRow->addWidget(named(new QLabel(tr("Min"), file), "label_3"));
    fileRow->addWidget(named(new QLabel(tr("Stream type"), file), "label_6"));
    fileRow->addWidget(m_cbxStreamType);
    fileRow->addWidget(m_chkAudio);

    auto *paths = new QGroupBox(tr("Save path"), this);
    named(paths, "groupBox_3");
    auto *pathColumn = new QVBoxLayout(paths);
    m_pathGrid = new QGridLayout;
    pathColumn->addLayout(m_pathGrid);
    m_btnAddPath = new QPushButton(tr("Add folder..."), paths);
    named(m_btnAddPath, "m_btnAddPath");
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(m_btnAddPath);
    addRow->addStretch(1);
    pathColumn->addLayout(addRow);
    connect(m_btnAddPath, &QPushButton::clicked, this, [this] { onAddPathClicked(); });

    m_btnOK = new QPushButton(tr("Save"), this);
    named(m_btnOK, "m_btnOK");
    m_btnCancle = new QPushButton(tr("Cancel"), this);
    named(m_btnCancle, "m_btnCancle");

    auto *title = new QHBoxLayout;
    title->addSpacing(20);
    title->addWidget(m_lblTitle, 1);
    title->addWidget(m_btnClose);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancle);
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(10, 4, 10, 10);
    top->addLayout(title);
    top->addWidget(policy);
    top->addWidget(file);
    top->addWidget(paths);
    top->addStretch(1);
    top->addLayout(buttons);

    setButtonSkin(m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    for (QPushButton *b : {m_btnOK, m_btnCancle}) {
        b->setFixedSize(80, 28);   // the skin picture's size; the text alone would shrink it
        setButtonSkin(b, SkinMainWindow, QStringLiteral("btnCommon.png"), QStringLiteral("btnCommonA.png"),
                      QStringLiteral("btnCommonA.png"));
    }
    for (int minutes : kFileLengths)
        m_cbxFileLength->addItem(QString::number(minutes));
    m_cbxFileLength->setCurrentIndex(0);

    for (const QString &root : roots)
        addPathBox(root, true);

    m_cbxStreamType->addItem(tr("Main stream"));
    m_cbxStreamType->addItem(tr("Sub stream"));
    QMetaObject::connectSlotsByName(this);

    const RecordScheme *s = m_scheme;
    if (!s)
        return;
    (s->iSavePolicy != 0 ? m_radioStop : m_radioDelete)->setChecked(true);
    const int count = qBound(0, s->iStoragePathCount, kRecordSchemeMaxPaths);
    for (int i = 0; i < count; ++i) {
        const QString stored = QString::fromUtf8(s->storagePath[i], int(strnlen(s->storagePath[i], 256)));
        if (stored.isEmpty())
            continue;
        int match = -1;
        for (int b = 0; b < m_paths.size() && match < 0; ++b)
            if (samePath(m_paths[b], stored))
                match = b;
        if (match >= 0) {
            m_pathBoxes[match]->setChecked(true);
        } else {
            // A stored folder that is no root any more stays chosen, so that Save keeps it.
            addPathBox(stored, false)->setChecked(true);
        }
    }
    for (int i = 0; i < 7; ++i)
        if (s->iTimeFile == kFileLengths[i])
            m_cbxFileLength->setCurrentIndex(i);
    m_chkAudio->setChecked(s->iRecordAudio == 1);
    m_cbxStreamType->setCurrentIndex(s->iDevCount >= 1 && s->devices[0].iStreamType != 0 ? 1 : 0);
}

QCheckBox *recordAdvanceConfigDlg::addPathBox(const QString &path, bool listed)
{
    QWidget *group = m_btnAddPath->parentWidget();
    auto *box = new QCheckBox(path, group);
    // A path that does not fit the record's 256-byte entry could only be stored cut off.
    const bool fits = path.toUtf8().size() < 256;
    box->setEnabled(listed && fits && QDir(path).exists());
    if (!fits)
        box->setToolTip(tr("The path is too long to be stored"));
    connect(box, &QCheckBox::clicked, this, &recordAdvanceConfigDlg::onCbxPathClicked);
    QPushButton *remove = nullptr;
    if (listed) {
        remove = new QPushButton(tr("Remove"), group);
        remove->setObjectName(QStringLiteral("m_btnRemovePath"));
        connect(remove, &QPushButton::clicked, this, [this, box] { removePath(m_pathBoxes.indexOf(box)); });
    }
    const int row = m_pathGrid->rowCount();
    m_pathGrid->addWidget(box, row, 0);
    if (remove)
        m_pathGrid->addWidget(remove, row, 1);
    m_pathGrid->setColumnStretch(0, 1);
    m_pathBoxes << box;
    m_removeButtons << remove;
    m_paths << path;
    return box;
}

void recordAdvanceConfigDlg::onAddPathClicked()
{
    const QString picked = QFileDialog::getExistingDirectory(this, tr("Save path"), QDir::homePath());
    if (!picked.isEmpty())
        addPath(picked);
}

QString recordAdvanceConfigDlg::addPath(const QString &picked)
{
    LocalConfig *config = LocalConfig::instance();
    const QString folder = config ? config->addStorageRoot(picked) : QString();
    if (folder.isEmpty()) {
        showRecordHint(tr("Hint"), tr("The folder cannot be created"), true);
        return QString();
    }
    for (int b = 0; b < m_paths.size(); ++b) {
        if (samePath(m_paths[b], folder)) {
            m_pathBoxes[b]->setChecked(true);
            m_bChanged = true;
            return folder;
        }
    }
    // a new folder is the one the operator wants this strategy to write to
    addPathBox(folder, true)->setChecked(true);
    m_bChanged = true;
    return folder;
}

bool recordAdvanceConfigDlg::removePath(int index)
{
    if (index < 0 || index >= m_paths.size())
        return false;
    const QString path = m_paths[index];
    RecordScheduleManager *engine = RecordScheduleManager::instance();
    if (engine && engine->isStoragePathInUse(path)) {
        showRecordHint(tr("Hint"), tr("A running recording writes to this folder; stop it first"), true);
        return false;
    }
    LocalConfig *config = LocalConfig::instance();
    const QStringList listed = config ? config->getStorageRoots() : QStringList();
    int left = 0;
    for (const QString &r : listed)
        left += !samePath(r, path);
    if (left == 0) {
        showRecordHint(tr("Hint"), tr("Please add at least one video save path"), true);
        return false;
    }
    if (config)
        config->removeStorageRoot(path);
    if (m_pathBoxes[index]->isChecked())
        m_bChanged = true;
    delete m_pathBoxes.takeAt(index);
    delete m_removeButtons.takeAt(index);
    m_paths.removeAt(index);
    return true;
}

void recordAdvanceConfigDlg::onCbxPathClicked(bool checked)
{
    Q_UNUSED(checked);
    m_bChanged = true;
}

void recordAdvanceConfigDlg::on_m_btnOK_clicked()
{
    RecordScheme *s = m_scheme;
    if (!s)
        return;
    const int policy = m_radioDelete->isChecked() ? 0 : 1;
    m_bChanged = m_bChanged || policy != s->iSavePolicy;
    s->iSavePolicy = policy;
    const int minutes = kFileLengths[qBound(0, m_cbxFileLength->currentIndex(), 6)];
    m_bChanged = m_bChanged || minutes != s->iTimeFile;
    s->iTimeFile = minutes;
    const int audio = m_chkAudio->isChecked() ? 1 : 0;
    m_bChanged = m_bChanged || audio != s->iRecordAudio;
    s->iRecordAudio = audio;
    const int stream = m_cbxStreamType->currentIndex();
    m_bChanged = m_bChanged || stream != s->devices[0].iStreamType;
    for (RecordSchemeDevice &d : s->devices)
        d.iStreamType = stream;

    std::memset(s->storagePath, 0, sizeof s->storagePath);
    s->iStoragePathCount = 0;
    for (int b = 0; b < m_pathBoxes.size() && s->iStoragePathCount < kRecordSchemeMaxPaths; ++b) {
        if (!m_pathBoxes[b]->isChecked())
            continue;
        const QByteArray path = m_paths[b].toUtf8();
        if (path.size() >= 256)
            continue;
        std::memcpy(s->storagePath[s->iStoragePathCount], path.constData(), size_t(path.size()));
        ++s->iStoragePathCount;
    }
    if (s->iStoragePathCount > 0) {
        s->iReserved1 = 0;
        s->iReserved2 = 3;
        s->iReserved3 = 30;
        accept();
        return;
    }
    showRecordHint(tr("Hint"), tr("Please add at least one video save path"), true);
}

void recordAdvanceConfigDlg::on_m_btnCancle_clicked() { reject(); }
void recordAdvanceConfigDlg::on_m_btnClose_clicked() { reject(); }

void recordAdvanceConfigDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    QPainter p;
    if (!p.begin(this))
        return;
    p.drawPixmap(QRect(0, 0, width(), 27), QPixmap(skinFilePath(SkinMainWindow, QStringLiteral("drop_title.png"))));
}
