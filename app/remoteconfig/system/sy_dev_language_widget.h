#pragma once
// The "Devices Language" page (502, LAN devices): the device's interface language, read
// from 205 and written with 227 as "zh_cn", "zh_tw" or "en_us"; the 227 answer decides the
// result box. The form is built on the first answer. GUI thread only.

#include "remote_cfg_widget.h"

#include <QByteArray>

class PushButton;
class QComboBox;

class SY_DevLanguage_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    SY_DevLanguage_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~SY_DevLanguage_Widget() override;

    // stores the device and reads 205 on the page's channel
    void requestConfig(DKV_DEV_INFO *device) override;
    // builds the form on the first call, then selects the answer's language
    void onRefreshUI(const char *xml, int cmd);
    // the device value of a combo index (empty outside the three)
    static QByteArray languageValue(int index);
    // the 227 body of the selected language (empty before the form)
    QByteArray configBody() const;

    // ---- for the dialog and the tests
    bool controlsBuilt() const { return m_built; }
    QComboBox *languageBox() const { return m_language; }
    PushButton *saveButton() const { return m_saveBtn; }

public slots:
    void onLanguageSetBtnClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initUI();

    bool m_built = false;
    QComboBox *m_language = nullptr;
    PushButton *m_saveBtn = nullptr;
};
