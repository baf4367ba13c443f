#pragma once
// The recorder's general settings page (item 1): the menus' transparency, the output
// resolution, the start-up wizard and the (read-only) device id of the 2500 answer; Apply
// writes them back with 2520. Apply stays disabled until the current recorder's own answer
// was shown, so one recorder's language and id never go to another. GUI thread only.

#include <QString>
#include <QWidget>

class CNVRConfig;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class QSysCnfGeneralSetting : public QWidget
{
    Q_OBJECT
public:
    QSysCnfGeneralSetting(int itemId, QWidget *parent);

    void refreshPage();
    void parseGeneralConfig(const char *xml);
    // the window got another recorder: the form returns to its first state
    void resetPage();
    int pageId() const { return m_nPageId; }
    // the last answer the page took
    QByteArray lastAnswer() const { return m_lastAnswer; }

    QComboBox *transparencyCombo() const { return m_cbxTransparency; }
    QComboBox *resolutionCombo() const { return m_cbxResolution; }
    QComboBox *wizardCombo() const { return m_cbxBootWizard; }
    QLineEdit *deviceIdEdit() const { return m_lineEditDeviceID; }
    QPushButton *saveButton() const { return m_btnSave; }
    QByteArray language() const { return QByteArray(m_szLanguage); }
    // the 2520 body Apply sends
    QByteArray saveBody() const;

public slots:
    void onSaveBtnClicked();

private:
    void buildForm();
    void fillResolutions(const QStringList &items);

    int m_nPageId;
    CNVRConfig *m_pNvrConfig;
    char m_szLanguage[16] = {};
    QString m_strResolution;
    QByteArray m_lastAnswer;
    QLabel *m_labelTransparency, *m_labelDeviceID, *m_labelResolution, *m_labelBootWizard;
    QComboBox *m_cbxTransparency, *m_cbxResolution, *m_cbxBootWizard;
    QLineEdit *m_lineEditDeviceID;
    QPushButton *m_btnSave;
};
