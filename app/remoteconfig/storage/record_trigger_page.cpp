#include "record_trigger_page.h"

#include "app_globals.h"
#include "push_button.h"
#include "remote_cfg_store.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstring>

namespace {

// combo items are translated in the QWidget context
QString triggerWidgetTr(const char *text)
{
    return QCoreApplication::translate("QWidget", text);
}

const char *const kTriggerItems[] = {
    QT_TRANSLATE_NOOP("QWidget", "Disable"),    QT_TRANSLATE_NOOP("QWidget", "Enable"),
    QT_TRANSLATE_NOOP("QWidget", "Sub Stream"), QT_TRANSLATE_NOOP("QWidget", "AVI"),
    QT_TRANSLATE_NOOP("QWidget", "Video"),      QT_TRANSLATE_NOOP("QWidget", "Video And Audio"),
    QT_TRANSLATE_NOOP("QWidget", "Main Stream"), QT_TRANSLATE_NOOP("QWidget", "Main Strem"),
};

// the element's values in the store
struct ElementTexts {
    const TTriggerRecordValues *record = nullptr;
    const TTriggerCaptureValues *capture = nullptr;
};

ElementTexts elementOf(const TRecordConfigSection &s, RecordCfgDocument::Section part)
{
    using S = RecordCfgDocument::Section;
    switch (part) {
    case S::MotionDetectRecord: return {&s.MotionDetectRecord, nullptr};
    case S::InputAlarmRecord: return {&s.InputAlarmRecord, nullptr};
    case S::LinkdownRecord: return {&s.LinkdownRecord, nullptr};
    case S::MotionDetectCapture: return {nullptr, &s.MotionDetectCapture};
    case S::InputAlarmCapture: return {nullptr, &s.InputAlarmCapture};
    case S::LinkdownCapture: return {nullptr, &s.LinkdownCapture};
    default: return {};
    }
}

} // namespace

RecordTriggerPage::RecordTriggerPage(DKV_DEV_INFO *dev, QWidget *parent, const Layout &layout)
    : RecordCfgPage(dev, parent), m_layout(layout)
{
    Q_UNUSED(kTriggerItems);
}

int RecordTriggerPage::timeValue(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

void RecordTriggerPage::build()
{
    const QStringList onOff = {triggerWidgetTr("Disable"), triggerWidgetTr("Enable")};
    auto *pageLayout = new QVBoxLayout;

    m_group = new QGroupBox(pageTr(m_layout.title), this);
    m_group->setFixedSize(550, m_layout.groupHeight);
    m_group->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(10, 0, 60, 0);

    // one empty label stands in every free cell of columns 2 and 3
    auto *filler = new QLabel(QString());
    int row = 0;
    auto addRow = [&](const QString &caption, QWidget *control, const QString &unit = QString()) {
        control->setFixedWidth(130);
        m_grid->addWidget(new QLabel(caption, this), row, 0);
        m_grid->addWidget(control, row, 1);
        if (unit.isEmpty()) {
            m_grid->addWidget(filler, row, 2, 1, 2);
        } else {
            auto *after = new QLabel(unit, this);
            // the network-loss hint is wider than the fixed group: it wraps over both
            // columns instead of being cut, and its tip holds it whole
            after->setWordWrap(true);
            after->setToolTip(unit);
            m_grid->addWidget(after, row, 2, 1, 2);
        }
        ++row;
    };
    auto combo = [this](const QStringList &items) {
        auto *box = new QComboBox(this);
        for (const QString &item : items)
            box->addItem(QIcon(), item);
        return box;
    };
    auto edit = [this](const char *pattern) {
        auto *e = new QLineEdit(this);
        e->setEchoMode(QLineEdit::Normal);
        e->setMaxLength(31);
        if (pattern) {
            // whole text; a prefix of an accepted value may be typed on the way
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), e));
        }
        return e;
    };

    m_enable = combo(onOff);
    addRow(pageTr(m_layout.title), m_enable);
    if (m_layout.streamRows) {
        m_stream = combo({triggerWidgetTr(m_layout.firstStream), triggerWidgetTr("Sub Stream")});
        addRow(pageTr("Video"), m_stream);
        m_format = combo({triggerWidgetTr("AVI")});
        addRow(pageTr("Video Format"), m_format);
        m_mediaType = combo({triggerWidgetTr("Video"), triggerWidgetTr("Video And Audio")});
        addRow(pageTr("Media Type"), m_mediaType);
    }
    m_pre = edit(m_layout.preFilter);
    addRow(pageTr(m_layout.preLabel), m_pre, pageTr("Second(s)"));
    m_time = edit(m_layout.timeFilter);
    addRow(pageTr(m_layout.timeLabel), m_time, pageTr(m_layout.timeUnit));
    if (m_layout.uploadRows) {
        m_ftp = combo(onOff);
        addRow(pageTr("Upload To FTP"), m_ftp);
        m_email = combo(onOff);
        addRow(pageTr("Send To Email"), m_email);
    }
    // after the items, so a fresh page shows "Disable" with its inputs enabled
    connect(m_enable, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &RecordTriggerPage::onClickedComboBoxEnable);

    auto *bar = new QWidget(this);
    bar->setFixedSize(200, 50);
    m_saveBtn = new PushButton(this);
    m_saveBtn->setButtonText(pageTr("Save"));
    m_saveBtn->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    m_saveBtn->setFixedSize(75, 23);
    auto *barLayout = new QHBoxLayout;
    barLayout->addWidget(m_saveBtn);
    barLayout->addStretch(16);
    bar->setLayout(barLayout);

    auto *groupLayout = new QVBoxLayout;
    groupLayout->addLayout(m_grid);
    groupLayout->addLayout(new QGridLayout);
    groupLayout->addStretch(1);
    m_group->setLayout(groupLayout);

    pageLayout->setMargin(5);
    pageLayout->addWidget(m_group);
    pageLayout->addWidget(bar);
    pageLayout->addWidget(new QWidget);
    pageLayout->addSpacing(20);
    if (m_layout.endStretch)
        pageLayout->addStretch(0);
    setLayout(pageLayout);
}

QList<QWidget *> RecordTriggerPage::switchedControls() const
{
    QList<QWidget *> out;
    for (QWidget *w : {static_cast<QWidget *>(m_stream), static_cast<QWidget *>(m_format),
                       static_cast<QWidget *>(m_mediaType), static_cast<QWidget *>(m_pre),
                       static_cast<QWidget *>(m_time), static_cast<QWidget *>(m_ftp),
                       static_cast<QWidget *>(m_email)})
        if (w)
            out.append(w);
    return out;
}

void RecordTriggerPage::onClickedComboBoxEnable(int index)
{
    // the refresh sets the combo with its signal blocked: this is the operator's choice
    m_enableChosen = true;
    m_enable->setCurrentIndex(index != 0 ? 1 : 0);
    for (QWidget *w : switchedControls())
        w->setEnabled(index != 0);
}

void RecordTriggerPage::refresh()
{
    const TRecordConfigSection &stored = RemoteCfgStore::instance()->RecordConfig;
    const ElementTexts e = elementOf(stored, m_layout.section);
    if (!e.record && !e.capture)
        return;
    const std::string &localStore = e.record ? e.record->LocalStore : e.capture->LocalStore;
    const std::string &remoteStore = e.record ? e.record->RemoteStore : e.capture->RemoteStore;

    m_enable->setEnabled(true);
    const QList<QWidget *> switched = switchedControls();
    for (QWidget *w : switched)
        w->setEnabled(true);
    const bool off = localStore == "0" && remoteStore == "0";
    {
        // the enabled states follow the stored texts, not the combo's signal
        const QSignalBlocker block(m_enable);
        m_enable->setCurrentIndex(off ? 0 : 1);
    }
    for (QWidget *w : switched)
        w->setEnabled(!off);

    if (e.record && m_stream) {
        m_stream->setCurrentIndex(e.record->Stream == "2" ? 1 : 0);
        if (e.record->FileFormat == "AVI")
            m_format->setCurrentIndex(0);
        else if (e.record->FileFormat == "MP4")
            m_format->setCurrentIndex(1);   // no such item: no current item, and Save keeps "MP4"
        m_mediaType->setCurrentIndex(e.record->MediaType == "AV" ? 1 : 0);
    }
    m_refreshedPre = QString::fromStdString(e.record ? e.record->PreRecordTime : e.capture->PreTakeTime);
    m_refreshedTime = QString::fromStdString(e.record ? e.record->RecordTime : e.capture->TotalTakeTime);
    // shown as stored, past the edits' validators
    m_pre->setText(m_refreshedPre);
    m_time->setText(m_refreshedTime);
    if (m_ftp) {
        m_ftp->setCurrentIndex((e.record ? e.record->FtpUpload : e.capture->FtpUpload) == "0" ? 0 : 1);
        m_email->setCurrentIndex((e.record ? e.record->EmailUpload : e.capture->EmailUpload) == "0" ? 0 : 1);
    }
    // local storage off locks the page but for Save
    if (stored.Common.LocalEnable == "0") {
        m_enable->setEnabled(false);
        for (QWidget *w : switched)
            w->setEnabled(false);
    }
    m_refreshedEnable = m_enable->currentIndex();
    m_enableChosen = false;
    markConfigRead();
}

void RecordTriggerPage::rememberSaved()
{
    m_refreshedPre = m_pre->text();
    m_refreshedTime = m_time->text();
    m_refreshedEnable = m_enable->currentIndex();
    m_enableChosen = false;
}

void RecordTriggerPage::saveValues(const QList<RecordCfgDocument::Value> &values)
{
    if (RecordCfgDocument::save(this, values) != -2)
        rememberSaved();
}

std::string RecordTriggerPage::editText(const QLineEdit *edit, const QString &refreshed, const char *attribute) const
{
    // still the refreshed text: the device's own bytes go back
    if (m_refreshedEnable >= 0 && edit->text() == refreshed) {
        TRecordConfigSection &stored = RemoteCfgStore::instance()->RecordConfig;
        if (const std::string *text = RecordCfgDocument::field(stored, m_layout.section, attribute))
            return *text;
    }
    return RecordCfgDocument::typed(edit->text());
}

QList<RecordCfgDocument::Value> RecordTriggerPage::values() const
{
    const RecordCfgDocument::Section s = m_layout.section;
    QList<RecordCfgDocument::Value> out;
    if (m_stream) {
        if (m_stream->currentIndex() == 0 || m_stream->currentIndex() == 1)
            out.append({s, "Stream", m_stream->currentIndex() == 0 ? "1" : "2"});
        if (m_format->currentIndex() == 0)
            out.append({s, "FileFormat", "AVI"});
        out.append({s, "MediaType", m_mediaType->currentIndex() == 0 ? "VIDEO" : "AV"});
    }
    out.append({s, preAttribute(), editText(m_pre, m_refreshedPre, preAttribute())});
    out.append({s, timeAttribute(), editText(m_time, m_refreshedTime, timeAttribute())});
    // an enable combo the operator left as the refresh set it keeps the device's text
    if (m_refreshedEnable < 0 || m_enableChosen)
        out.append({s, "LocalStore", m_enable->currentIndex() == 1 ? "1" : "0"});
    if (m_ftp) {
        out.append({s, "FtpUpload", std::to_string(m_ftp->currentIndex())});
        out.append({s, "EmailUpload", std::to_string(m_email->currentIndex())});
    }
    return out;
}

void RecordTriggerPage::replace(QList<RecordCfgDocument::Value> &values, const char *attribute, const std::string &text)
{
    for (RecordCfgDocument::Value &v : values)
        if (std::strcmp(v.attribute, attribute) == 0)
            v.text = text;
}
