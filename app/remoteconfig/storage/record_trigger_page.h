#pragma once
// What the alarm recording, alarm snapshot and network-loss storage pages share: one
// element of the recording configuration (700) on an enable combo, optional stream,
// format and media rows, two time edits and optional upload rows, filled from the store
// and saved with the whole document (720). Each page gives its texts (in its own class's
// translation context), its rows and its checks. GUI thread only.

#include "record_cfg_document.h"
#include "record_cfg_page.h"

#include <QList>
#include <QString>

class PushButton;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;

class RecordTriggerPage : public RecordCfgPage {
    Q_OBJECT

public:
    // ---- for hosts and tests (null where the page has no such row)
    QGroupBox *groupBox() const { return m_group; }
    QComboBox *enableBox() const { return m_enable; }
    QComboBox *streamBox() const { return m_stream; }
    QComboBox *formatBox() const { return m_format; }
    QComboBox *mediaTypeBox() const { return m_mediaType; }
    QLineEdit *preTimeEdit() const { return m_pre; }
    QLineEdit *timeEdit() const { return m_time; }
    QComboBox *ftpBox() const { return m_ftp; }
    QComboBox *emailBox() const { return m_email; }
    PushButton *saveButton() const { return m_saveBtn; }
    RecordCfgDocument::Section section() const { return m_layout.section; }

    // the text's value as the checks read it: a decimal number, 0 for anything else
    static int timeValue(const QString &text);

public slots:
    void onClickedComboBoxEnable(int index);

protected:
    // Texts are given untranslated and shown in the page class's context (pageTr).
    struct Layout {
        RecordCfgDocument::Section section;
        bool record;   // PreRecordTime/RecordTime, else PreTakeTime/TotalTakeTime
        const char *title;
        int groupHeight;
        bool streamRows;   // stream, format and media type combos
        const char *firstStream;   // first item of the stream combo (QWidget context)
        const char *preLabel;
        const char *timeLabel;
        const char *timeUnit;   // the text after the second edit
        bool uploadRows;   // FTP and e-mail combos
        bool endStretch;   // a stretch after the final spacing
        // whole-text patterns of the two edits, none when null
        const char *preFilter;
        const char *timeFilter;
    };

    RecordTriggerPage(DKV_DEV_INFO *device, QWidget *parent, const Layout &layout);

    // builds the controls; the derived constructor calls it (so pageTr finds its class)
    void build();
    // fills the controls from the store's element and Common LocalEnable
    void refresh();
    // the page's values for its element, as the controls show them
    QList<RecordCfgDocument::Value> values() const;
    // the value list with the time edits' texts replaced
    static void replace(QList<RecordCfgDocument::Value> &values, const char *attribute, const std::string &text);
    const char *preAttribute() const { return m_layout.record ? "PreRecordTime" : "PreTakeTime"; }
    const char *timeAttribute() const { return m_layout.record ? "RecordTime" : "TotalTakeTime"; }
    // a check's message, untranslated, under an empty title
    void refuse(const QString &text) { showMessage(QString(), text); }
    // after a Save that reached the store: what the controls show now is what is stored,
    // so a later change back to the refreshed values is a change again
    void rememberSaved();
    // saves the values and remembers them unless the save was refused before the answer
    void saveValues(const QList<RecordCfgDocument::Value> &values);

private:
    QList<QWidget *> switchedControls() const;
    std::string editText(const QLineEdit *edit, const QString &refreshed, const char *attribute) const;

    Layout m_layout;
    QGroupBox *m_group = nullptr;
    QGridLayout *m_grid = nullptr;
    QComboBox *m_enable = nullptr;
    QComboBox *m_stream = nullptr;
    QComboBox *m_format = nullptr;
    QComboBox *m_mediaType = nullptr;
    QLineEdit *m_pre = nullptr;
    QLineEdit *m_time = nullptr;
    QComboBox *m_ftp = nullptr;
    QComboBox *m_email = nullptr;
    PushButton *m_saveBtn = nullptr;
    // what the last refresh showed: an enable choice or an edit left so goes back as stored
    int m_refreshedEnable = -1;
    bool m_enableChosen = false;
    QString m_refreshedPre;
    QString m_refreshedTime;
};
