#include "qsys_cnf_general_setting.h"

#include "c_nvr_config.h"
#include "nvr_settings_answers.h"
#include "nvr_write_tracker.h"

#include "dkv_dev_info.h"
#include "qnvr_web_message_box.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

namespace {

QStringList generalDefaultResolutions()
{
    return {QStringLiteral("1024*768"), QStringLiteral("1280*800"), QStringLiteral("1280*1024"),
            QStringLiteral("1366*768"), QStringLiteral("1440*900"), QStringLiteral("1920*1080"),
            QStringLiteral("3840*2160")};
}

QString generalDeviceText(const QByteArray &bytes)
{
    // the recorder's texts are UTF-8 or its 8-bit code page
    const QString utf8 = QString::fromUtf8(bytes);
    if (!utf8.contains(QChar::ReplacementCharacter))
        return utf8;
    return RemoteCfgBodyWriter::fromGbk(bytes);
}

} // namespace

QSysCnfGeneralSetting::QSysCnfGeneralSetting(int itemId, QWidget *parent)
    : QWidget(parent), m_nPageId(itemId), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent))
{
    setObjectName(QStringLiteral("QSysCnfGeneralSetting"));
    setWindowTitle(QStringLiteral("QSysCnfGeneralSetting"));
    resize(532, 317);
    buildForm();
    connect(m_btnSave, &QPushButton::clicked, this, &QSysCnfGeneralSetting::onSaveBtnClicked);
    resetPage();
}

void QSysCnfGeneralSetting::buildForm()
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setVerticalSpacing(12);
    auto row = [&](int r, QLabel *&label, const QString &text, QWidget *field) {
        label = new QLabel(text, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, r, 0);
        grid->addWidget(field, r, 1);
    };
    m_cbxTransparency = new QComboBox(this);
    m_cbxTransparency->setObjectName(QStringLiteral("m_cbxTransparency"));
    m_cbxTransparency->setEditable(false);
    m_cbxTransparency->setDuplicatesEnabled(false);
    m_cbxTransparency->addItems({tr("Opaque"), tr("Translucent"), tr("Transparent")});
    m_lineEditDeviceID = new QLineEdit(this);
    m_lineEditDeviceID->setObjectName(QStringLiteral("m_lineEditDeviceID"));
    m_cbxResolution = new QComboBox(this);
    m_cbxResolution->setObjectName(QStringLiteral("m_cbxResolution"));
    m_cbxBootWizard = new QComboBox(this);
    m_cbxBootWizard->setObjectName(QStringLiteral("m_cbxBootWizard"));
    m_cbxBootWizard->addItems({tr("Disable"), tr("Enable")});
    row(0, m_labelTransparency, tr("Transparency"), m_cbxTransparency);
    row(1, m_labelDeviceID, tr("Device ID"), m_lineEditDeviceID);
    row(2, m_labelResolution, tr("Resolution"), m_cbxResolution);
    row(3, m_labelBootWizard, tr("Wizard For Startup"), m_cbxBootWizard);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 4, 0, 1, 2);
    auto *horizontalLayout = new QHBoxLayout;
    horizontalLayout->addStretch();
    m_btnSave = new QPushButton(tr("Apply"), this);
    m_btnSave->setObjectName(QStringLiteral("m_btnSave"));
    horizontalLayout->addWidget(m_btnSave);
    grid->addLayout(horizontalLayout, 5, 0, 1, 2);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(1, 1);
    setTabOrder(m_cbxTransparency, m_lineEditDeviceID);
    setTabOrder(m_lineEditDeviceID, m_cbxResolution);
    setTabOrder(m_cbxResolution, m_cbxBootWizard);
}

void QSysCnfGeneralSetting::resetPage()
{
    m_szLanguage[0] = '\0';
    m_strResolution.clear();
    m_cbxTransparency->setCurrentIndex(0);
    m_lineEditDeviceID->setText(QStringLiteral("0"));
    m_lineEditDeviceID->setEnabled(false);
    fillResolutions(generalDefaultResolutions());
    m_cbxResolution->setCurrentIndex(0);
    m_cbxBootWizard->setCurrentIndex(0);
    m_btnSave->setEnabled(false);
}

void QSysCnfGeneralSetting::refreshPage()
{
}

void QSysCnfGeneralSetting::fillResolutions(const QStringList &items)
{
    m_cbxResolution->clear();
    m_cbxResolution->addItems(items);
}

void QSysCnfGeneralSetting::parseGeneralConfig(const char *xml)
{
    if (!m_pNvrConfig || !m_pNvrConfig->device())
        return;
    QVector<NvrGeneralStep> steps;
    if (!readGeneralAnswer(xml, &steps))
        return;   // the form stays as it was
    m_lastAnswer = QByteArray(xml);
    for (const NvrGeneralStep &s : qAsConst(steps)) {
        switch (s.kind) {
        case NvrGeneralStep::Language:
            nvrCopyField(m_szLanguage, int(sizeof m_szLanguage), s.bytes.constData());
            break;
        case NvrGeneralStep::Transparency: m_cbxTransparency->setCurrentIndex(s.index); break;
        case NvrGeneralStep::DevID: m_lineEditDeviceID->setText(generalDeviceText(s.bytes)); break;
        case NvrGeneralStep::Resolution: {
            m_strResolution = s.text;
            const int i = m_cbxResolution->findText(s.text);
            if (i >= 0)
                m_cbxResolution->setCurrentIndex(i);
            break;
        }
        case NvrGeneralStep::GuideEnable: m_cbxBootWizard->setCurrentIndex(s.index); break;
        case NvrGeneralStep::ResolutionList: {
            fillResolutions(s.list);
            const int i = m_cbxResolution->findText(m_strResolution);
            if (i >= 0)
                m_cbxResolution->setCurrentIndex(i);
            break;
        }
        }
    }
    m_btnSave->setEnabled(true);
}

QByteArray QSysCnfGeneralSetting::saveBody() const
{
    const int t = m_cbxTransparency->currentIndex();
    const QByteArray transparency = t == 0 ? "0" : t == 1 ? "1" : "2";
    const QByteArray guide = m_cbxBootWizard->currentIndex() == 1 ? "1" : "0";
    QByteArray body = "<GeneralConfig\r\nLanguage=\"";
    body += RemoteCfgBodyWriter::escapeAttribute(QByteArray(m_szLanguage));
    body += "\"\r\nTransparency=\"" + transparency;
    // the id goes back in the recorder's 8-bit code page
    body += "\"\r\nDevID=\"" + RemoteCfgBodyWriter::escapeAttribute(RemoteCfgBodyWriter::toGbk(m_lineEditDeviceID->text()));
    body += "\"\r\nResolution=\"" + RemoteCfgBodyWriter::escapeAttribute(m_cbxResolution->currentText().toUtf8());
    body += "\"\r\nGuideEnable=\"" + guide + "\"\n/>";
    return body;
}

void QSysCnfGeneralSetting::onSaveBtnClicked()
{
    DKV_DEV_INFO *d = m_pNvrConfig ? m_pNvrConfig->device() : nullptr;
    QNvrWebMessageBox *box = m_pNvrConfig ? m_pNvrConfig->hintBox() : nullptr;
    if (!d || d->lLoginHandle <= 0) {
        if (box) {
            box->setTitle(tr("Hint"));
            box->setText(tr("Please Login Device First!"));
            box->show();
        }
        return;
    }
    if (!m_btnSave->isEnabled())
        return;   // this recorder's values were not read yet
    const QByteArray body = saveBody();
    const int rc = RemoteCfgSender::instance()->setConfig(d, CMD_NVR_SET_GENERAL, body.constData(), -1);
    m_pNvrConfig->writeTracker()->track(CMD_NVR_SET_GENERAL, rc, tr("Config Success"), tr("Config Fail"));
}
